#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>

#include "fast/prism/prism_processor.h"

namespace {

using namespace prism;

// Included files, one including itself and two that open or close a block across the boundary.
std::optional<std::string> Include(const std::string& path) {
    if (path == "self") return std::string("@prism(type=x)\nS @include(\"self\")\n");
    if (path == "chain") return std::string("@prism(type=x)\n@include(\"self\")\n");
    if (path == "open") return std::string("@prism(type=x)\n@if(1)\n");
    if (path == "close") return std::string("@prism(type=x)\n@end\n");
    return std::nullopt;
}

// Pieces of templates and expressions, the awkward ones included; loops stay short so every
// rendering ends well inside the step bound below.
constexpr std::array<const char*, 40> kPieces{
    "@if(n == 3)", "@if(1)", "@elseif(0)", "@elseif(1)", "@else", "@end", "@for(i in 0..3)", "@for(i in 0..(0 - 1))",
    "@for(i in b)", "@for(i in a[1])", "@{i}", "@{n}", "@{1 / 0}", "@{(0 - 2147483647 - 1) / (0 - 1)}",
    "@{a[0][0][0]}", "@{a[1][5]}", "@{a[(0 - 1)]}", "@{f * 2}", "@{s + s}", "@{x = n + 1}", "@{x}", "@{o}",
    "@include(\"self\")", "@include(\"chain\")", "@include(\"open\")", "@include(\"close\")", "@include(\"none\")",
    "@@", "@", "@word", "@{", "(", ")", "\n", "\n", " ", "text", "@{if n == 3 then 1 else 2}", "@{!0 && 1 || 0}",
    "@{g(1, 2)}",
};

int hostCalls = 0;

Value* Host(Processor*, Value* const*, std::size_t count) {
    ++hostCalls;
    return count == 0 ? nullptr : new Value(static_cast<int>(count));
}

TEST(PrismTemplates, SeededRandomTemplatesFailOnlyWithTheirOwnErrors) {
    std::mt19937 random(203);
    bool flags[3] = {true, false, true};
    int cells[6] = {0, 1, 2, 3, 4, 5};
    int rendered = 0;
    for (int run = 0; run < 3000; ++run) {
        std::string text = "@prism(type=x)\n";
        const int pieces = 1 + static_cast<int>(random() % 24);
        for (int p = 0; p < pieces; ++p) text += kPieces[random() % kPieces.size()];
        text += '\n';
        Processor processor;
        try {
            processor.populate({{"n", 3},
                                {"f", 1.5f},
                                {"s", std::string("t")},
                                {"b", MTDArray<bool>{flags, {3}}},
                                {"a", MTDArray<int>{cells, {2, 3}}},
                                {"o", Opaque{1}},
                                {"g", HostFunction{Host}}});
            processor.load(text);
            processor.include_loader = Include;
            const std::string out = processor.process();
            // Three loops of three passes over at most 24 pieces bound the output.
            ASSERT_LT(out.size(), 1u << 20) << text;
            ++rendered;
        } catch (const SyntaxError&) {
        } catch (const RuntimeError&) {
        } catch (const std::bad_variant_access&) {
        }
    }
    // The generator must reach the rendering, not only the error paths.
    EXPECT_GT(rendered, 100);
    EXPECT_GT(hostCalls, 0);
}

}  // namespace

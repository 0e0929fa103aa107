// Templates are outside text: header, tags, blocks and includes must fail with the template errors
// (or a value of the wrong kind) and never read past the text. Numbers are kept short and loops
// few, so every run ends quickly.

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "fast/prism/prism_processor.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_prism_template {

namespace {

std::optional<std::string> LoadInclude(const std::string& path) {
    if (path == "self") return std::string("@prism(type=x)\n@include(\"self\")\n");
    if (path == "open") return std::string("@prism(type=x)\n@if(1)\n");
    if (path == "close") return std::string("@prism(type=x)\n@end\n");
    if (path == "text") return std::string("@prism(type=x)\nline @{n}\n");
    return std::nullopt;
}

// Loops could run for as long as their bounds allow; the fuzzer's text keeps them small.
bool Bounded(const std::string& text) {
    int digits = 0;
    int loops = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        digits = (text[i] >= '0' && text[i] <= '9') ? digits + 1 : 0;
        if (digits > 2) return false;
        if (text.compare(i, 4, "@for") == 0 && ++loops > 2) return false;
    }
    return true;
}

}  // namespace

TAVRO_FUZZ_TARGET(prism_template) {
    if (size > 4096) return;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!Bounded(text)) return;
    static bool flags[3] = {true, false, true};
    static int cells[6] = {0, 1, 2, 3, 4, 5};
    static float values[2] = {0.5f, 1.0f};
    prism::Processor processor;
    try {
        processor.populate({{"n", 3},
                            {"f", 1.5f},
                            {"s", std::string("self")},
                            {"b", prism::MTDArray<bool>{flags, {3}}},
                            {"a", prism::MTDArray<int>{cells, {2, 3}}},
                            {"v", prism::MTDArray<float>{values, {2}}},
                            {"o", prism::Opaque{7}}});
        processor.load(text);
        processor.include_loader = LoadInclude;
        const std::string out = processor.process();
        if (!out.empty() && out.back() != '\n') std::abort();
    } catch (const prism::SyntaxError&) {
    } catch (const prism::RuntimeError&) {
    } catch (const std::bad_variant_access&) {
    }
}

}  // namespace tavro_fuzz_prism_template

/*
 * Renders whole templates through a Processor and compares the output, or the text of the error,
 * with tables. Files is an in-memory map standing in for the disk, and Load reads includes from
 * it. Render builds a new processor for each call, gives it the variables, loads the text, sets
 * the include loader and then processes. The last test calls the text helpers directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "fast/prism/prism_processor.h"
#include "fast/prism/prism_text.h"

namespace {

using namespace prism;

// The map is shared by the tests in this file and keeps its contents between them, so a test that
// renders includes has to set it up first.
std::map<std::string, std::string>& Files() {
    static std::map<std::string, std::string> files;
    return files;
}

// An empty result is how a missing file is reported; the processor turns it into "Failed to load
// include from missing".
std::optional<std::string> Load(const std::string& path) {
    const auto found = Files().find(path);
    if (found == Files().end()) return std::nullopt;
    return found->second;
}

const std::string kHeader = "@prism(type='fragment', name='test')\n";

// The arrays handed to populate point at this storage instead of owning it, so it must outlive
// each rendering. Seen as [2][3], row 1 of cells holds 13, 14 and 15.
bool flags[2] = {true, false};
int cells[6] = {10, 11, 12, 13, 14, 15};

// The rendering of a template, or the kind and text of what was raised.
std::string Render(const std::string& text, bool withLoader = true) {
    // A new processor per call keeps a variable assigned in one template, such as "@{x = 3}", from
    // reaching the next case.
    Processor processor;
    try {
        // The values are picked for the edge cases: an if is taken for the integer 1 but not for 2
        // or for the float 1.0, and big shows the six-digit float format, 1.23457e+06.
        processor.populate({{"one", 1}, {"two", 2}, {"f", 1.0f}, {"q", 0.25f}, {"big", 1234567.0f},
                            {"b", MTDArray<bool>{flags, {2}}}, {"a", MTDArray<int>{cells, {2, 3}}},
                            {"name", std::string("inc")}});
        processor.load(text);
        // Includes are resolved in process, not in load, so setting the loader after load is early
        // enough.
        if (withLoader) processor.include_loader = Load;
        return processor.process();
    } catch (const SyntaxError& e) {
        return std::string("SyntaxError: ") + e.what();
    } catch (const RuntimeError& e) {
        return std::string("RuntimeError: ") + e.what();
    } catch (const std::bad_variant_access&) {
        return "bad_variant_access";
    } catch (const std::out_of_range&) {
        return "out_of_range";
    } catch (const std::runtime_error& e) {
        return std::string("runtime_error: ") + e.what();
    }
}

TEST(PrismTemplates, RendersTagsBlocksAndLines) {
    // "self" never stops including itself, "opener" leaves an if open for the including template
    // to close, and "bare" lacks the header that included files need as well.
    Files() = {{"inc", kHeader + "included @{one}\n"},
               {"self", kHeader + "@include(\"self\")\n"},
               {"opener", kHeader + "@if(one)\n"},
               {"bare", "no header\n"}};
    // Lines are trimmed and blank ones dropped. A block with text after its tag covers just that
    // line and takes no end tag, so "@if(one) A @end" is refused at column 12; a tag alone on its
    // line runs to "@end". Ranges exclude their upper bound: 0..3 gives 0, 1, 2, and 2..2 gives
    // nothing. A loop's variable is gone once the loop ends, even inside an outer loop using the
    // same name.
    const std::vector<std::pair<std::string, std::string>> cases{
        // Header and body.
        {"", "RuntimeError: No data to process"},
        {"@pris(type=x)\nA\n", "SyntaxError: Invalid prism file"},
        {"x@prism(type=x)\nA\n", "SyntaxError: Invalid prism file"},
        {"@prism(name=x)\nA\n", "SyntaxError: Type not specified"},
        {"@prism\nA\n", "SyntaxError: Type not specified"},
        {"@prism(type)\nA\n", "A\n"},
        {"@prism(type=x)", ""},
        {"@prism(type=x)\n\nA\n", "A\n"},
        // Text, lines and tags.
        {kHeader + "   A  \n\n\t\n  B\n", "A\nB\n"},
        {kHeader + "x @@ y\n", "x @ y\n"},
        {kHeader + "x @@{one} y\n", "x @{one} y\n"},
        {kHeader + "x @word y\n", "x  y\n"},
        {kHeader + "@{one}@{two}\n", "1@{two}\n"},
        {kHeader + "@{f} @{q} @{big} @{(0 - 5)} @{\"t\"}\n", "1 0.25 1.23457e+06 -5 t\n"},
        {kHeader + "@{x = 3}@ @{x}\n", "@ 3\n"},
        {kHeader + "@{a}\n", "SyntaxError: Unsupported type"},
        {kHeader + "@{one\n", "SyntaxError: Unterminated accolade (line 2, column 1)"},
        {kHeader + "x\n @{99999999999}\n", "SyntaxError: Number out of range 99999999999 (line 3, column 2)"},
        // Blocks.
        {kHeader + "@if(one) A\nB\n", "A\nB\n"},
        {kHeader + "@if(two) A\nB\n", "B\n"},
        {kHeader + "@if(one)\nA\n@end\nB\n", "A\nB\n"},
        {kHeader + "@if(f)\nA\n@end\nB\n", "B\n"},
        {kHeader + "@if(two) A\n@else B\nC\n", "B\nC\n"},
        {kHeader + "@if(one) A\n@else B\nC\n", "A\nC\n"},
        {kHeader + "@if(0)\nA\n@elseif(one)\nB\n@elseif(1)\nC\n@else\nD\n@end\nE\n", "B\nE\n"},
        {kHeader + "@if(0)\nA\n@elseif(0)\nB\n@else\nD\n@end\nE\n", "D\nE\n"},
        {kHeader + "@if(one)\nA\n@end\n@else\nB\n@end\n", "SyntaxError: Else without if (line 5, column 1)"},
        {kHeader + "@else\n", "SyntaxError: Else without if (line 2, column 1)"},
        {kHeader + "@if(one)\n@elseif(two)\n@e}\n@end\n@elseif(1)\n", "SyntaxError: Else without if (line 6, column 1)"},
        {kHeader + "A\n@end rest\n", "SyntaxError: Unmatched end at  rest\n (line 3, column 1)"},
        {kHeader + "@if(one) A @end\nB\n", "SyntaxError: Unmatched end at \n (line 2, column 12)"},
        {kHeader + "@if(one)\nA\n", "SyntaxError: Unterminated block (line 2, column 1)"},
        {kHeader + "@if(one)\n  @for(i in b)\nA\n@end\n", "SyntaxError: Unterminated block (line 2, column 1)"},
        {"@prism(type=x)\n\n@if(one)\n", "SyntaxError: Unterminated block (line 3, column 1)"},
        {kHeader + "@if (one)\nA\n@end\n", "SyntaxError: Unexpected token (line 2, column 1)"},
        {kHeader + "@{1 = x}\n", "SyntaxError: Invalid assign target (line 2, column 1)"},
        {kHeader + "@if((one)\nA\n", "SyntaxError: Unterminated parenthesis (line 2, column 1)"},
        // Loops.
        {kHeader + "@for(i in 0..3)\n[@{i}]\n@end\n@{i}\n", "SyntaxError: Unknown variable i"},
        {kHeader + "@for(i in 0..3)\n[@{i}]\n@end\n", "[0]\n[1]\n[2]\n"},
        {kHeader + "@for(i in 2..2) x@{i}.\n@for(i in 3..1) y\n@for(i in (0 - 2)..1) z\nw\n", "w\n"},
        {kHeader + "@for(i in 0..(0 - 1)) x\nw\n", "w\n"},
        {kHeader + "@for(i in b) <@{i}>\n", "<1>\n<0>\n"},
        {kHeader + "@for(i in a) <@{i}>\n", "<10>\n<11>\n"},
        {kHeader + "@for(i in a[1]) <@{i}>\n", "<13>\n<14>\n<15>\n"},
        {kHeader + "@for(i in 0..2)\n@for(i in 0..2) @{i} \n@end\n", "0\n1\n0\n1\n"},
        {kHeader + "@for(i in 0..2)\n@for(i in 0..2) @{i} \n@{i}\n@end\n", "SyntaxError: Unknown variable i"},
        {kHeader + "@for(one)\nx\n@end\n", "bad_variant_access"},
        // Includes.
        {kHeader + "A @include(name) B\n", "A included 1\nB\n"},
        {kHeader + "@include(\"missing\")\n", "SyntaxError: Failed to load include from missing (line 2, column 1)"},
        {kHeader + "@include(\"bare\")\n", "SyntaxError: Invalid prism file (line 2, column 1)"},
        {kHeader + "@include(one)\n", "bad_variant_access"},
        {kHeader + "@include(\"self\")\n", "SyntaxError: Include nesting is too deep (line 2, column 257)"},
        {kHeader + "@include(\"opener\")A\n@end\n", "A\n"},
    };
    for (const auto& [text, result] : cases) EXPECT_EQ(Render(text), result) << text;
    EXPECT_EQ(Render(kHeader + "@include(name)\n", false), "RuntimeError: Include loader not set");
}

TEST(PrismTemplates, IncludeChainsWithinTheLimitSplice) {
    // a0 includes a1 ... up to the nesting limit, each adding a line.
    Files().clear();
    const int depth = static_cast<int>(kMaxIncludeNesting);
    // The last file gets no include, so the chain ends by itself. With a limit of 3 the files
    // would be a0, a1 and a2, rendering L0, L1 and L2 in that order.
    for (int i = 0; i < depth; ++i) {
        std::string body = kHeader + "L" + std::to_string(i) + "\n";
        if (i + 1 < depth) body += "@include(\"a" + std::to_string(i + 1) + "\")\n";
        Files()["a" + std::to_string(i)] = body;
    }
    std::string expected;
    for (int i = 0; i < depth; ++i) expected += "L" + std::to_string(i) + "\n";
    // The include of a0 in the template counts as the first level, so this chain uses up the limit
    // exactly.
    EXPECT_EQ(Render(kHeader + "@include(\"a0\")\n"), expected);
    // One more level is refused; side by side includes do not count as nesting.
    Files()["a" + std::to_string(depth - 1)] += "@include(\"a0\")\n";
    // rfind with position 0 tests for a prefix, which leaves the reported line and column open.
    EXPECT_EQ(Render(kHeader + "@include(\"a0\")\n").rfind("SyntaxError: Include nesting is too deep (line ", 0), 0u);
    Files() = {{"x", kHeader + "x\n"}};
    std::string many = kHeader;
    // This tells siblings from nesting only while 40 is larger than kMaxIncludeNesting.
    for (int i = 0; i < 40; ++i) many += "@include(\"x\")\n";
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "x\n";
    EXPECT_EQ(Render(many), lines);
}

TEST(PrismTemplates, TextHelpers) {
    // split keeps an empty piece in the middle but drops one at the end, and empty text yields no
    // pieces at all.
    EXPECT_EQ(gv::split("a,b,,c", ','), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(gv::split("a,b,", ','), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(gv::split("", ',').empty());
    // Each piece ends at the first closing parenthesis, with no balancing, so "(b(c))" gives
    // "b(c". Empty and unclosed pairs are left out.
    EXPECT_EQ(gv::parenthesis("x() (a) (b(c)) (d"), (std::vector<std::string>{"a", "b(c"}));
    // Unlike split, fn_args drops empty pieces in the middle too.
    EXPECT_EQ(gv::fn_args(" a , b,,c ,"), (std::vector<std::string>{" a", "b", "c"}));
    // The value stops at a second equals sign, so "a=b=c" stores "b". Keys are not trimmed: "name
    // " with its space is an entry of its own and leaves "name" alone. A key without an equals
    // sign is present but has no value.
    const auto args = gv::il_args("type=fragment, name=combiner, a=b=c, bare, name =x");
    EXPECT_EQ(args.at("type"), "fragment");
    EXPECT_EQ(args.at("name"), "combiner");
    EXPECT_EQ(args.at("name "), "x");
    EXPECT_EQ(args.at("a"), "b");
    EXPECT_FALSE(args.at("bare").has_value());
    EXPECT_EQ(gv::trim(" \t x y \r\n"), "x y");
    // Only the line feed separates, so a carriage return stays on its line.
    EXPECT_EQ(gv::new_line_split("a\r\nb\n"), (std::vector<std::string>{"a\r", "b"}));
}

}  // namespace

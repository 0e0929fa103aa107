/*
 * Runs short Prism expressions through lexer, parser and processor and compares the outcome as
 * text. Values and errors both become strings, so one table can hold results and failures side by
 * side. The processor is filled with arrays, plain values and two host functions that count their
 * calls.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "fast/prism/prism_lexer.h"
#include "fast/prism/prism_processor.h"

namespace {

using namespace prism;

// A variant holds one alternative, so at most one branch writes. A type without a branch, such as
// a float array, gives an empty string.
std::string Show(const Value& v) {
    std::ostringstream s;
    if (std::holds_alternative<Void>(v)) s << "void";
    if (auto* i = std::get_if<int>(&v)) s << "int " << *i;
    if (auto* f = std::get_if<float>(&v)) s << "float " << *f;
    if (auto* t = std::get_if<std::string>(&v)) s << "text " << *t;
    if (auto* r = std::get_if<GeneratedRange>(&v)) s << "range " << r->start << " " << r->end;
    if (auto* c = std::get_if<ForContext>(&v)) {
        s << "for " << c->name;
        if (auto* r = std::get_if<GeneratedRange>(&c->iterable)) s << " range " << r->start << " " << r->end;
        if (std::holds_alternative<MTDArray<int>>(c->iterable)) s << " ints";
    }
    if (auto* a = std::get_if<MTDArray<int>>(&v)) {
        // Reads the first element, so the array must not be empty. For a[1] it is cells[3], which
        // shows that the result points into the original data.
        s << "ints from " << *a->data << " shape";
        for (auto e : a->shape) s << " " << e;
    }
    return s.str();
}

// Shared by both host functions and not reset between evaluators, so a test that reads it sets it
// to 0 first.
int calls = 0;

Value* ReturnsNull(Processor*, Value* const*, std::size_t) {
    ++calls;
    return nullptr;
}

// The sum of its int arguments, plus the count times a hundred.
Value* Sum(Processor*, Value* const* arguments, std::size_t count) {
    ++calls;
    // The hundreds show how many arguments arrived and the rest their sum: sum(1, 2) gives 200 + 3
    // = 203.
    int total = static_cast<int>(count) * 100;
    for (std::size_t i = 0; i < count; ++i) total += std::get<int>(*arguments[i]);
    return new Value(total);
}

// The processor's arrays point into the members above it, so an evaluator must stay in place while
// it is used; the processor of a copy would still point to the first one's cells.
struct Evaluator {
    int cells[6] = {0, 1, 2, 3, 4, 5};
    bool flags[2] = {true, false};
    int five[32] = {};
    Processor processor;
    Evaluator() {
        processor.populate({{"a", MTDArray<int>{cells, {2, 3}}},
                            {"b", MTDArray<bool>{flags, {2}}},
                            {"g", MTDArray<float>{nullptr, {0}}},
                            {"five", MTDArray<int>{five, {2, 2, 2, 2, 2}}},
                            {"n", 4},
                            {"s", std::string("abc")},
                            {"nothing", Void{}},
                            {"null", HostFunction{ReturnsNull}},
                            {"sum", HostFunction{Sum}}});
    }
    // The parser is new for each call but the processor is not, so variables assigned in one call
    // can be read in the next.
    std::string Run(const std::string& text) {
        try {
            ast::Parser parser(lexer::Lexer(text).tokenize());
            return Show(processor.evaluate(parser.parse()));
        } catch (const SyntaxError& e) {
            return std::string("SyntaxError: ") + e.what();
        } catch (const RuntimeError& e) {
            return std::string("RuntimeError: ") + e.what();
        } catch (const std::bad_variant_access&) {
            return "bad_variant_access";
        }
    }
};

TEST(PrismEvaluation, ComputesEachNodeKind) {
    // One argument more than the 20 a call accepts. The comma after the last argument is allowed
    // by the parser.
    const std::string args21 = [] {
        std::string text = "sum(";
        for (int i = 0; i < 21; ++i) text += "1,";
        return text + ")";
    }();
    const std::string args20 = [] {
        std::string text = "sum(";
        for (int i = 0; i < 20; ++i) text += "1,";
        return text + ")";
    }();
    // Several rows use an undefined name to show what gets evaluated. "1 || x" fails, so the right
    // side is evaluated even when the left is true, while "if 0 then y else 2" succeeds because
    // the branch not taken is skipped. "nope(y)" reports the function, not y, so the name is
    // checked before the arguments. The array a has shape 2 by 3, so a[1][2] is cell 1 * 3 + 2 =
    // 5.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"2 * 3 + 1", "int 8"},
        {"1 + 2.5", "float 3.5"},
        {"7 / 2", "int 3"},
        {"(0 - 7) / 2", "int -3"},
        {"7 / 2.0", "float 3.5"},
        {"2147483647 + 1", "int -2147483648"},
        {"(0 - 2147483647 - 1) / (0 - 1)", "int -2147483648"},
        {"1 / 0", "SyntaxError: Division by zero"},
        {"1.0 / 0", "float inf"},
        {"\"ab\" + s", "text ababc"},
        {"s + 1", "SyntaxError: Invalid ADD operation"},
        {"s - s", "SyntaxError: Invalid SUB operation"},
        {"s * 2", "SyntaxError: Invalid MUL operation"},
        {"s / 2", "SyntaxError: Invalid DIV operation"},
        {"1 == 1.0", "SyntaxError: Invalid EQUAL operation"},
        {"2.0 == 2.0", "int 1"},
        {"n == 4", "int 1"},
        {"2 && 1", "int 0"},
        {"1 || 0", "int 1"},
        {"s || 1", "int 1"},
        {"1.0 && 1", "SyntaxError: Invalid AND operation, float are not supported"},
        {"1 || 1.0", "SyntaxError: Invalid OR operation, float are not supported"},
        {"1 || x", "SyntaxError: Unknown variable x"},
        {"if 0 then y else 2", "int 2"},
        {"if 0 then 1 elseif 1 then 5 else y", "int 5"},
        {"!0", "int 1"},
        {"!5", "int 0"},
        {"!1.5", "SyntaxError: Invalid NOT operation"},
        {"x = \"t\"", "SyntaxError: Invalid assign operation"},
        {"x = 0..3", "SyntaxError: Invalid assign operation"},
        {"i in 0..4", "for i range 0 4"},
        {"i in a", "for i ints"},
        {"i in 5", "SyntaxError: Invalid IN operation"},
        {"0..1.5", "SyntaxError: Invalid range"},
        {"0..(0 - 1)", "range 0 -1"},
        {"nothing", "SyntaxError: Unsupported type"},
        {"a[1][2]", "int 5"},
        {"a[1]", "ints from 3 shape 3"},
        {"a[2]", "RuntimeError: Index out of bounds"},
        {"a[(0 - 1)]", "RuntimeError: Index out of bounds"},
        {"a[1][3]", "RuntimeError: Index out of bounds"},
        {"a[1.0]", "bad_variant_access"},
        {"a[0][0][0]", "SyntaxError: Too many array indices"},
        {"g[0]", "RuntimeError: Index out of bounds"},
        {"b[0]", "int 1"},
        {"b[1]", "int 0"},
        {"n[0]", "SyntaxError: Invalid array access"},
        {"q[0]", "SyntaxError: Unknown variable q"},
        {"five[0][0][0][0][0]", "SyntaxError: We dont support array indexes bigger than 4"},
        {"five[0][0][0][0]", "SyntaxError: We dont support array indexes bigger than 3"},
        {"five[1][1][1][1][1][1]", "SyntaxError: We dont support array indexes bigger than 3"},
        {"null()", "void"},
        {"sum(1, 2)", "int 203"},
        {args20, "int 2020"},
        {args21, "void"},
        {"n(1)", "SyntaxError: Unsupported function call n"},
        {"nope(y)", "SyntaxError: Unsupported function call nope"},
    };
    for (const auto& [text, result] : cases) {
        // A new evaluator for each row keeps an assignment in one from defining a name for
        // another.
        Evaluator e;
        EXPECT_EQ(e.Run(text), result) << text;
    }
}

TEST(PrismEvaluation, AssignmentStoresAndHostResultsMayBeVoid) {
    Evaluator e;
    EXPECT_EQ(e.Run("x = 3"), "void");
    EXPECT_EQ(e.Run("x"), "int 3");
    calls = 0;
    EXPECT_EQ(e.Run("v = null()"), "void");
    EXPECT_EQ(calls, 1);
    // The null result was stored as void, so v exists, and reading it fails as it does for the
    // variable "nothing" and not as an unknown name.
    EXPECT_EQ(e.Run("v"), "SyntaxError: Unsupported type");
    std::string many = "sum(";
    for (int i = 0; i < 21; ++i) many += "1, ";
    EXPECT_EQ(e.Run(many + ")"), "void");
    EXPECT_EQ(calls, 1) << "21 arguments must make no call";
    EXPECT_EQ(e.Run("x = s"), "SyntaxError: Invalid assign operation");
    // The rejected assignment left the old value in place.
    EXPECT_EQ(e.Run("x"), "int 3");
}

}  // namespace

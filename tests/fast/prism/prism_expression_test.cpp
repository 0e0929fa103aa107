/*
 * Checks the expression lexer and parser by turning their results into short strings and comparing
 * these with tables of inputs and expected text. Lex flattens a token list into one line. Parse
 * lexes and parses, then either prints the tree through Tree, Pair and List or returns the kind
 * and message of the exception. Accepted and refused inputs can therefore share one table. The
 * last test ties its inputs to the parser's own nesting constant.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "fast/prism/prism_ast.h"
#include "fast/prism/prism_errors.h"
#include "fast/prism/prism_lexer.h"

namespace {

using namespace prism;
using lexer::TokenType;

// The tokens as "type:text" words, to compare whole sequences at once.
std::string Lex(const std::string& text) {
    std::string out;
    for (const auto& token : lexer::Lexer(text).tokenize()) {
        if (!out.empty()) out += ' ';
        // The type is written as its enumerator's number, so adding or reordering TokenType
        // members changes the expected strings. "i in 0..count" gives "0:i 17:in 1:0 23:.. 0:count
        // 26:", where the closing 26 has no text; it ends each expected sequence, even that of
        // empty input.
        out += std::to_string(static_cast<int>(token.type)) + ":" + token.text;
    }
    return out;
}

// Declared ahead because Pair and List call Tree while Tree calls them.
std::string Tree(const ast::NodePtr& node);

// Takes the shared base of the two-operand nodes, so the operator's name has to come from the
// caller.
std::string Pair(const char* name, const ast::BinaryNode& n) {
    return std::string("(") + name + " " + Tree(n.left) + " " + Tree(n.right) + ")";
}

// Puts the space before each item, so an empty list adds nothing: "f()" prints "(call f)" and
// "f(a)" prints "(call f a)". The list pointer itself must be set.
std::string List(const ast::NodeList& list) {
    std::string out;
    for (const auto& item : *list) out += " " + Tree(item);
    return out;
}

std::string Tree(const ast::NodePtr& node) {
    using namespace ast;
    // The template tree has nodes of these names too.
    using ast::IfNode;
    using ast::VariableNode;
    // The node is dereferenced without a null test, so each child that gets printed must exist.
    // For the else branch the parser sees to that: "if c then 1" is refused.
    const ASTNodeVariant& v = *node;
    if (auto* n = std::get_if<VariableNode>(&v)) return n->name;
    // Booleans arrive here too: "true false" is expected to print "1".
    if (auto* n = std::get_if<IntegerNode>(&v)) return std::to_string(n->value);
    // The prefix keeps a float apart from an integer of the same value; "1.5" prints "f1.5".
    if (auto* n = std::get_if<FloatNode>(&v)) {
        std::ostringstream s;
        s << "f" << n->value;
        return s.str();
    }
    if (auto* n = std::get_if<QuoteNode>(&v)) return "\"" + n->text + "\"";
    // Chained subscripts sit in one node as a flat list, so "a[1][2]" prints "([] a 1 2)" and not
    // a nested access.
    if (auto* n = std::get_if<ArrayAccessNode>(&v)) return "([] " + n->variable->name + List(n->indices) + ")";
    if (auto* n = std::get_if<FunctionCallNode>(&v)) return "(call " + n->function->name + List(n->arguments) + ")";
    if (auto* n = std::get_if<AssignNode>(&v)) return "(= " + n->name + " " + Tree(n->value) + ")";
    if (auto* n = std::get_if<NotNode>(&v)) return "(! " + Tree(n->operand) + ")";
    if (auto* n = std::get_if<IfNode>(&v)) {
        std::string out = "(if " + Tree(n->condition) + " " + Tree(n->thenBranch);
        // Each elseif gets its own group between the first branch and the else, as in "(if c 1
        // (elseif d 2) 3)".
        for (const auto& e : *n->elseIfs) out += " (elseif " + Tree(e->condition) + " " + Tree(e->body) + ")";
        return out + " " + Tree(n->elseBranch) + ")";
    }
    if (auto* n = std::get_if<OrNode>(&v)) return Pair("||", *n);
    if (auto* n = std::get_if<AndNode>(&v)) return Pair("&&", *n);
    if (auto* n = std::get_if<EqualNode>(&v)) return Pair("==", *n);
    if (auto* n = std::get_if<AddNode>(&v)) return Pair("+", *n);
    if (auto* n = std::get_if<SubNode>(&v)) return Pair("-", *n);
    if (auto* n = std::get_if<MulNode>(&v)) return Pair("*", *n);
    if (auto* n = std::get_if<DivNode>(&v)) return Pair("/", *n);
    if (auto* n = std::get_if<InNode>(&v)) return Pair("in", *n);
    if (auto* n = std::get_if<RangeNode>(&v)) return Pair("..", *n);
    // A node type without a line above prints this mark, which shows up as a mismatch in the
    // table.
    return "?";
}

// The parsed tree, or the kind and text of what was raised.
std::string Parse(const std::string& text) {
    // The lexer runs inside the try as well, so its errors are reported in the same form as the
    // parser's. Exception types without a handler here pass on to the test framework.
    try {
        ast::Parser parser(lexer::Lexer(text).tokenize());
        return Tree(parser.parse());
    } catch (const SyntaxError& e) {
        return std::string("SyntaxError: ") + e.what();
    } catch (const std::bad_variant_access&) {
        return "bad_variant_access";
    } catch (const std::out_of_range&) {
        return "out_of_range";
    } catch (const std::runtime_error& e) {
        return std::string("runtime_error: ") + e.what();
    }
}

// A keyword can split off the front of a longer word: "index" becomes "in" and "dex", yet
// "includes" stays whole. "elseif" wins over "else". "1.2..3" reads as 1.2, a range and 3. A
// semicolon yields no token, and an unclosed quote ends the list without an error.
TEST(PrismExpressions, LexesKeywordsNumbersAndQuotes) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "26:"},
        {" \t\r\n\v\f", "26:"},
        {"index", "17:in 0:dex 26:"},
        {"iffy elsewhere trueColor thenceforth", "19:if 0:fy 21:else 0:where 24:true 0:Color 20:then 0:ceforth 26:"},
        {"include_dir includes _in True", "0:include_dir 0:includes 0:_in 0:True 26:"},
        {"elseif else false", "22:elseif 21:else 25:false 26:"},
        {"10..20", "1:10 23:.. 1:20 26:"},
        {"i in 0..count", "0:i 17:in 1:0 23:.. 0:count 26:"},
        {"1.5 1. 1.2..3", "2:1.5 2:1. 2:1.2 23:.. 1:3 26:"},
        {"1e5", "1:1 0:e5 26:"},
        {"a==b=c!d;&&||", "0:a 10:== 0:b 11:= 0:c 12:! 0:d 9:&& 8:|| 26:"},
        {"(a[0],b)+-*/", "3:( 0:a 5:[ 1:0 6:] 7:, 0:b 4:) 13:+ 14:- 15:* 16:/ 26:"},
        {"\"a b\nc\" x", "18:a b\nc 0:x 26:"},
        {"\"abc", "26:"},
        {"x \"", "0:x 26:"},
    };
    for (const auto& [text, tokens] : cases) EXPECT_EQ(Lex(text), tokens) << text;
}

// A dot needs a digit before it or a second dot beside it, and "&" and "|" must be doubled. The
// message holds a single byte, so a two-byte UTF-8 letter is reported by its first byte alone.
TEST(PrismExpressions, RefusesCharactersThatStartNoToken) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {".5", "Unexpected character ."}, {"a & b", "Unexpected character &"}, {"a | b", "Unexpected character |"},
        {"a.", "Unexpected character ."}, {"a # b", "Unexpected character #"}, {"\xC3\xA9", "Unexpected character \xC3"},
        {"&", "Unexpected character &"}, {"1.2.3", "Unexpected character ."},
    };
    for (const auto& [text, message] : cases) {
        try {
            (void)lexer::Lexer(text).tokenize();
            // Reached only when nothing was thrown; without it such a case would pass unnoticed.
            ADD_FAILURE() << text;
        } catch (const SyntaxError& e) {
            EXPECT_EQ(e.what(), message) << text;
        }
    }
}

// The nesting shows which operator binds tighter: "-" before "+", and both "/" and "+" before "*",
// so "2 * 3 + 1" is 2 * (3 + 1). The parser stops after one complete expression and ignores the
// rest, hence "a b" gives "a". There is no unary minus; negatives are written "0 - 1". A subscript
// with an operator needs parentheses, as in "a[(i + 1)]".
TEST(PrismExpressions, ParsesByTheLevelsOfBinding) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"2 * 3 + 1", "(* 2 (+ 3 1))"},
        {"a * b / c", "(* a (/ b c))"},
        {"a / b * c", "(* (/ a b) c)"},
        {"a + b - c", "(+ a (- b c))"},
        {"a - b + c", "(+ (- a b) c)"},
        {"1 + 2 == 3", "(== (+ 1 2) 3)"},
        {"a == b && c || d", "(|| (&& (== a b) c) d)"},
        {"i in 0..n", "(in i (.. 0 n))"},
        {"i in 0..n + 1", "(+ (in i (.. 0 n)) 1)"},
        {"!a == b", "(== (! a) b)"},
        {"x = 1 + 2", "(= x (+ 1 2))"},
        {"(a)", "a"},
        {"a b", "a"},
        {"a;b", "a"},
        {"0 - 1", "(- 0 1)"},
        {"true false", "1"},
        {"1.5", "f1.5"},
        {"\"text\"", "\"text\""},
        {"if c then 1 elseif d then 2 else 3", "(if c 1 (elseif d 2) 3)"},
        {"f()", "(call f)"},
        {"f(a)", "(call f a)"},
        {"f(a,)", "(call f a)"},
        {"f(a, b = 1)", "(call f a (= b 1))"},
        {"a[1][2]", "([] a 1 2)"},
        {"a[(i + 1)]", "([] a (+ i 1))"},
        {"f(x)(y)", "(call f x)"},
        {"a[0][1](2)", "([] a 0 1)"},
        {"2147483647", "2147483647"},
        // Failures.
        {"", "SyntaxError: Unexpected token"},
        {"\"abc", "SyntaxError: Unexpected token"},
        {"index", "SyntaxError: Unexpected token"},
        {"-1", "SyntaxError: Unexpected token"},
        {"if c then 1", "SyntaxError: Unexpected token"},
        {"if c 1 else 2", "SyntaxError: Unexpected token"},
        {"(a", "SyntaxError: Unexpected token"},
        {"f(a b)", "SyntaxError: Unexpected token"},
        {"a[i + 1]", "SyntaxError: Unexpected token"},
        {"a[", "SyntaxError: Unexpected token"},
        {"x = y = 1", "SyntaxError: Invalid assign target"},
        {"1 = x", "SyntaxError: Invalid assign target"},
        {"a[0] = 1", "SyntaxError: Invalid assign target"},
        {"2147483648", "SyntaxError: Number out of range 2147483648"},
        {"1" + std::string(60, '0') + ".0", "SyntaxError: Number out of range 1" + std::string(60, '0') + ".0"},
    };
    // Integers end at 2147483647, the largest 32-bit signed value. The 1 with sixty zeros is 1e60,
    // far above the float maximum of about 3.4e38.
    for (const auto& [text, tree] : cases) EXPECT_EQ(Parse(text), tree) << text;
}

TEST(PrismExpressions, DeepNestingIsRefusedInsteadOfExhaustingTheStack) {
    // Derived from the parser's constant, so changing the limit needs no change here.
    const int deep = ast::kMaxExpressionNesting + 1;
    EXPECT_EQ(Parse(std::string(deep, '(') + "a" + std::string(deep, ')')),
              "SyntaxError: Expression nesting is too deep");
    // Negation recurses without any closing character, so it has to count towards the same limit.
    EXPECT_EQ(Parse(std::string(deep, '!') + "a"), "SyntaxError: Expression nesting is too deep");
    const int fine = ast::kMaxExpressionNesting - 1;
    // Parentheses leave no node behind, so the whole stack of them reduces to the bare name.
    EXPECT_EQ(Parse(std::string(fine, '(') + "a" + std::string(fine, ')')), "a");
}

}  // namespace

/*
 * Builds an expression tree from the lexer's tokens by recursive descent, with one method per
 * binding strength. parse enters at parseAssign, each level asks the next tighter one for its
 * operands, and parsePrimary at the bottom goes back up to parseAssign for parentheses, call
 * arguments and the parts of an if. The methods share current, which moves forward as tokens are
 * accepted, so a method that returns leaves it on the first token it did not use. A token that
 * does not fit inside an expression throws SyntaxError, and no partial tree is returned.
 */
#include <stdexcept>
#include <string>

#include "fast/prism/prism_ast.h"
#include "fast/prism/prism_errors.h"

namespace prism::ast {

using lexer::Token;
using lexer::TokenType;

namespace {

// Counts the parsePrimary calls open at the same time. The parser's recursion always passes
// through parsePrimary, so this limit bounds the call stack for input such as a long run of
// opening parentheses.
class NestingGuard {
public:
    explicit NestingGuard(int& depth) : depth_(depth) {
        if (++depth_ > kMaxExpressionNesting) {
            // The destructor does not run when the constructor throws, so the count is restored
            // here.
            --depth_;
            throw SyntaxError("Expression nesting is too deep");
        }
    }
    ~NestingGuard() { --depth_; }
    // A copy would lower the count a second time.
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& depth_;
};

template <typename Node>
NodePtr Binary(NodePtr left, NodePtr right) {
    Node node;
    node.left = std::move(left);
    node.right = std::move(right);
    return std::make_shared<ASTNode>(std::move(node));
}

// The lexer hands over digit runs of any length; one too large for its type is the text's fault.
int ParseInteger(const std::string& text) {
    // std::stoi reports failure with out_of_range or invalid_argument, both of them logic_errors.
    // With a 32-bit int, 2147483647 passes and 2147483648 is refused.
    try {
        return std::stoi(text, nullptr, 10);
    } catch (const std::logic_error&) {
        throw SyntaxError("Number out of range " + text);
    }
}

float ParseFloat(const std::string& text) {
    try {
        return std::stof(text);
    } catch (const std::logic_error&) {
        throw SyntaxError("Number out of range " + text);
    }
}

}  // namespace

// The bounds check lets match and expect run after the last token: they find no match instead of
// reading past the end.
bool Parser::isNext(TokenType type) const { return current < tokens.size() && tokens[current].type == type; }

bool Parser::match(TokenType type) {
    if (!isNext(type)) return false;
    ++current;
    return true;
}

// With nothing consumed yet, the result is a default Token: EndOfInput with empty text.
Token Parser::previous() const { return current == 0 || current > tokens.size() ? Token{} : tokens[current - 1]; }

Token Parser::expect(TokenType type) {
    if (!isNext(type)) throw SyntaxError("Unexpected token");
    return tokens[current++];
}

NodePtr Parser::parse() { return parseAssign(); }

// After one assignment left holds an AssignNode, so a = b = 3 fails the target check at the second
// sign. a = (b = 3) passes, because the parentheses make the inner assignment a value.
NodePtr Parser::parseAssign() {
    NodePtr left = parseOr();
    while (match(TokenType::Assign)) {
        // Only a plain variable can be assigned.
        const auto* variable = std::get_if<VariableNode>(left.get());
        if (variable == nullptr) throw SyntaxError("Invalid assign target");
        std::string name = variable->name;
        NodePtr value = parseOr();
        left = std::make_shared<ASTNode>(AssignNode{std::move(name), std::move(value)});
    }
    return left;
}

// Each expansion loops instead of recursing into itself, which groups equal operators to the left:
// 10 - 2 - 3 becomes (10 - 2) - 3.
#define PRISM_BINARY_LEVEL(function, next, token, node)       \
    NodePtr Parser::function() {                             \
        NodePtr left = next();                               \
        while (match(TokenType::token)) {                    \
            NodePtr right = next();                          \
            left = Binary<node>(std::move(left), std::move(right)); \
        }                                                    \
        return left;                                         \
    }

// Each row binds tighter than the one above, so the row order is the precedence. x in 1..5 tests x
// against the whole range, and 2 * 3 + 4 groups as 2 * (3 + 4).
PRISM_BINARY_LEVEL(parseOr, parseAnd, Or, OrNode)
PRISM_BINARY_LEVEL(parseAnd, parseEqual, And, AndNode)
PRISM_BINARY_LEVEL(parseEqual, parseMul, EqualEqual, EqualNode)
PRISM_BINARY_LEVEL(parseMul, parseDiv, Star, MulNode)
PRISM_BINARY_LEVEL(parseDiv, parseAdd, Slash, DivNode)
PRISM_BINARY_LEVEL(parseAdd, parseSub, Plus, AddNode)
PRISM_BINARY_LEVEL(parseSub, parseIn, Minus, SubNode)
PRISM_BINARY_LEVEL(parseIn, parseRange, In, InNode)
PRISM_BINARY_LEVEL(parseRange, parsePrimary, DotDot, RangeNode)

#undef PRISM_BINARY_LEVEL

NodePtr Parser::parsePrimary() {
    NestingGuard guard(depth_);
    if (current >= tokens.size()) throw SyntaxError("Unexpected token");
    const Token token = tokens[current];
    switch (token.type) {
        case TokenType::LeftParen: {
            ++current;
            NodePtr inner = parseAssign();
            expect(TokenType::RightParen);
            return inner;
        }
        case TokenType::Integer:
            ++current;
            return std::make_shared<ASTNode>(IntegerNode{ParseInteger(token.text)});
        case TokenType::Float:
            ++current;
            return std::make_shared<ASTNode>(FloatNode{ParseFloat(token.text)});
        // Truth values become the integers 1 and 0, so the tree no longer tells true from a
        // written 1.
        case TokenType::True: ++current; return std::make_shared<ASTNode>(IntegerNode{1});
        case TokenType::False: ++current; return std::make_shared<ASTNode>(IntegerNode{0});
        case TokenType::If: {
            ++current;
            IfNode node;
            node.condition = parseAssign();
            expect(TokenType::Then);
            node.thenBranch = parseAssign();
            node.elseIfs = std::make_shared<std::vector<std::shared_ptr<ElseIfNode>>>();
            // Only an else leaves this loop normally, so an if expression without one is an error.
            // The else part takes as much as it can: in if a then 1 else 2 + 3 it is 2 + 3.
            while (true) {
                if (match(TokenType::ElseIf)) {
                    NodePtr condition = parseAssign();
                    expect(TokenType::Then);
                    NodePtr body = parseAssign();
                    node.elseIfs->push_back(std::make_shared<ElseIfNode>(ElseIfNode{std::move(condition), std::move(body)}));
                } else if (match(TokenType::Else)) {
                    node.elseBranch = parseAssign();
                    return std::make_shared<ASTNode>(std::move(node));
                } else {
                    throw SyntaxError("Unexpected token");
                }
            }
        }
        case TokenType::Quote: ++current; return std::make_shared<ASTNode>(QuoteNode{token.text});
        case TokenType::Not: {
            ++current;
            // Taking just a primary makes ! bind tighter than the binary operators: !a == b is
            // (!a) == b.
            NodePtr operand = parsePrimary();
            return std::make_shared<ASTNode>(NotNode{std::move(operand)});
        }
        case TokenType::Identifier: {
            ++current;
            auto variable = std::make_shared<VariableNode>(VariableNode{previous().text});
            if (match(TokenType::LeftBracket)) {
                auto indices = std::make_shared<std::vector<NodePtr>>();
                do {
                    // An index is a single primary, so a sum needs parentheses, as in a[(i + 1)].
                    // For a[1][2] both indices go into one ArrayAccessNode, in source order.
                    indices->push_back(parsePrimary());
                    expect(TokenType::RightBracket);
                } while (match(TokenType::LeftBracket));
                return std::make_shared<ASTNode>(ArrayAccessNode{std::move(variable), std::move(indices)});
            }
            if (match(TokenType::LeftParen)) {
                auto arguments = std::make_shared<std::vector<NodePtr>>();
                // Checked up front so that f() gets an empty list; parseAssign would throw on the
                // closing parenthesis.
                if (!isNext(TokenType::RightParen)) {
                    while (true) {
                        arguments->push_back(parseAssign());
                        if (!match(TokenType::Comma)) break;
                        if (isNext(TokenType::RightParen)) break;  // a trailing comma is accepted
                    }
                }
                expect(TokenType::RightParen);
                return std::make_shared<ASTNode>(FunctionCallNode{std::move(variable), std::move(arguments)});
            }
            // A bare name is stored directly as a VariableNode, the form parseAssign looks for in
            // an assignment target.
            return std::make_shared<ASTNode>(std::move(*variable));
        }
        default: throw SyntaxError("Unexpected token");
    }
}

}  // namespace prism::ast

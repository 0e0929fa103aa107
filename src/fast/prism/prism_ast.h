/*
 * Defines the expression tree that the parser hands to the evaluator and the debugging dump. A
 * node is a variant over the node kinds, and children are held through shared pointers, so
 * subtrees can be shared and a missing child is null. Code that walks the tree visits the variant
 * and recurses into the children.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "fast/prism/prism_lexer.h"

namespace prism::ast {

// The variant alias below names these types before they are defined. They must be complete by the
// time ASTNode derives from it.
struct VariableNode;
struct IntegerNode;
struct FloatNode;
struct ArrayAccessNode;
struct FunctionCallNode;
struct AssignNode;
struct OrNode;
struct AndNode;
struct IfNode;
struct ElseIfNode;
struct EqualNode;
struct AddNode;
struct SubNode;
struct DivNode;
struct MulNode;
struct InNode;
struct RangeNode;
struct NotNode;
struct QuoteNode;

using ASTNodeVariant = std::variant<VariableNode, IntegerNode, FloatNode, ArrayAccessNode, FunctionCallNode, AssignNode,
                                    OrNode, AndNode, IfNode, ElseIfNode, EqualNode, AddNode, SubNode, DivNode, MulNode,
                                    InNode, RangeNode, NotNode, QuoteNode>;
// A named struct can be declared ahead, which lets the node types point to ASTNode although it
// contains them.
struct ASTNode;
using NodePtr = std::shared_ptr<ASTNode>;
using NodeList = std::shared_ptr<std::vector<NodePtr>>;

struct VariableNode {
    std::string name;
};
struct IntegerNode {
    std::int32_t value = 0;
};
struct FloatNode {
    float value = 0.0f;
};
struct ArrayAccessNode {
    std::shared_ptr<VariableNode> variable;
    NodeList indices;
};
struct FunctionCallNode {
    std::shared_ptr<VariableNode> function;
    NodeList arguments;
};
struct AssignNode {
    std::string name;
    NodePtr value;
};
// Shared shape of the two-operand nodes. The derived types add no data; their type alone tells a
// visitor which operation is meant.
struct BinaryNode {
    NodePtr left;
    NodePtr right;
};
struct OrNode : BinaryNode {};
struct AndNode : BinaryNode {};
struct ElseIfNode {
    NodePtr condition;
    NodePtr body;
};
// The else-if list must be non-null even when empty, because the evaluator and the dump loop over
// it unchecked. A null elseBranch means there is no else, and evaluation then throws if no
// condition holds.
struct IfNode {
    NodePtr condition;
    NodePtr thenBranch;
    std::shared_ptr<std::vector<std::shared_ptr<ElseIfNode>>> elseIfs;
    NodePtr elseBranch;
};
struct EqualNode : BinaryNode {};
struct AddNode : BinaryNode {};
struct SubNode : BinaryNode {};
struct DivNode : BinaryNode {};
struct MulNode : BinaryNode {};
// The left side must be a VariableNode, since the evaluator takes the loop variable's name from it
// without evaluating it.
struct InNode : BinaryNode {};
struct RangeNode : BinaryNode {};
struct NotNode {
    NodePtr operand;
};
struct QuoteNode {
    std::string text;
};

// Visitors cast a node back to ASTNodeVariant before calling std::visit.
struct ASTNode : ASTNodeVariant {
    using ASTNodeVariant::ASTNodeVariant;
};

// Recursive descent over one expression's tokens; trailing tokens are left unread.
class Parser {
public:
    explicit Parser(std::vector<lexer::Token> list) : tokens(std::move(list)) {}

    NodePtr parse();
    NodePtr parseAssign();
    NodePtr parseOr();
    NodePtr parseAnd();
    NodePtr parseEqual();
    NodePtr parseMul();
    NodePtr parseDiv();
    NodePtr parseAdd();
    NodePtr parseSub();
    NodePtr parseIn();
    NodePtr parseRange();
    NodePtr parsePrimary();

    lexer::Token expect(lexer::TokenType type);
    lexer::Token previous() const;
    bool match(lexer::TokenType type);
    bool isNext(lexer::TokenType type) const;

    std::vector<lexer::Token> tokens;
    std::uint64_t current = 0;

private:
    // Bounds the recursion of nested brackets, "!" and if-expressions, so hostile text cannot
    // exhaust the stack.
    int depth_ = 0;
};

// How deeply brackets, "!" and if-expressions may nest in one expression.
inline constexpr int kMaxExpressionNesting = 256;

// A debugging dump to standard output, one line per node.
void print_ast_node(std::shared_ptr<ASTNode> node, int indent);

}  // namespace prism::ast

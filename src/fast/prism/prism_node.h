#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "fast/prism/prism_ast.h"

namespace prism {

struct Node;
using NodeList = std::shared_ptr<std::vector<std::shared_ptr<Node>>>;

struct RootNode {
    NodeList children;
};
struct TextNode {
    std::string text;
};
struct VariableNode {
    std::shared_ptr<ast::ASTNode> expression;
};
struct IfNode {
    std::shared_ptr<ast::ASTNode> condition;
    NodeList children;
    std::shared_ptr<Node> else_node;
    std::vector<std::shared_ptr<Node>> elseif_nodes;
};
struct ElseIfNode {
    std::shared_ptr<ast::ASTNode> condition;
    NodeList children;
    std::shared_ptr<Node> if_node;
};
struct ElseNode {
    NodeList children;
};
struct ForNode {
    std::shared_ptr<ast::ASTNode> expression;
    NodeList children;
};

// One node of a template tree. Children hold their parents strongly, so a tree is released with
// delete_node.
struct Node {
    std::variant<RootNode, TextNode, VariableNode, IfNode, ElseIfNode, ElseNode, ForNode> content;
    std::shared_ptr<Node> parent;
};

// The list of a root, if, elseif, else or for node.
NodeList& get_children(const std::shared_ptr<Node>& node);
void delete_node(std::shared_ptr<Node>& node);
void print_node(const Node& node, int depth);

// How deeply included files may nest, and how many one rendering may splice in all.
inline constexpr std::size_t kMaxIncludeNesting = 16;
inline constexpr std::size_t kMaxIncludes = 1024;

}  // namespace prism

/*
 * Gives access to, frees and prints the nodes of a template tree, choosing the work by the
 * alternative each node's variant holds. delete_node and print_node both recurse through the child
 * lists, the first taking a subtree apart from the leaves up.
 */
#include "fast/prism/prism_node.h"

#include <iostream>
#include <string>

#include "fast/prism/prism_errors.h"

namespace prism {

// Returns the node's own handle, so assigning to the result replaces the list inside the node. The
// node must not be null, but the handle may be.
NodeList& get_children(const std::shared_ptr<Node>& node) {
    if (auto* n = std::get_if<RootNode>(&node->content)) return n->children;
    if (auto* n = std::get_if<IfNode>(&node->content)) return n->children;
    if (auto* n = std::get_if<ElseIfNode>(&node->content)) return n->children;
    if (auto* n = std::get_if<ElseNode>(&node->content)) return n->children;
    if (auto* n = std::get_if<ForNode>(&node->content)) return n->children;
    throw SyntaxError("Unsupported node type");
}

void delete_node(std::shared_ptr<Node>& node) {
    if (!node) return;
    auto each = [](NodeList& list) {
        if (!list) return;
        for (auto& child : *list) delete_node(child);
    };
    if (auto* n = std::get_if<IfNode>(&node->content)) {
        each(n->children);
        // Branches are stored outside children, so they need their own pass or their parent links
        // would stay.
        for (auto& branch : n->elseif_nodes) delete_node(branch);
        delete_node(n->else_node);
    } else if (std::holds_alternative<RootNode>(node->content) || std::holds_alternative<ElseIfNode>(node->content) ||
               std::holds_alternative<ElseNode>(node->content) || std::holds_alternative<ForNode>(node->content)) {
        each(get_children(node));
    }
    if (auto* n = std::get_if<ElseIfNode>(&node->content)) n->if_node.reset();
    // While a child owns its parent and the parent's list owns the child, neither count can reach
    // zero; this breaks the cycle.
    node->parent.reset();
    node.reset();
}

void print_node(const Node& node, int depth) {
    // A negative depth is clamped because the cast would turn it into an enormous length.
    const std::string marks(static_cast<std::size_t>(depth < 0 ? 0 : depth), '>');
    std::cout << marks;
    // Contents go one level deeper than their heading: a for node at depth 1 prints >For, its
    // expression and children at depth 2, then >End.
    auto block = [&](const char* name, const std::shared_ptr<ast::ASTNode>* expression, const NodeList& children) {
        std::cout << name << '\n';
        if (expression != nullptr) ast::print_ast_node(*expression, depth + 1);
        if (children) {
            for (const auto& child : *children) print_node(*child, depth + 1);
        }
        std::cout << marks << "End\n";
    };
    if (auto* n = std::get_if<TextNode>(&node.content)) std::cout << n->text << '\n';
    if (auto* n = std::get_if<VariableNode>(&node.content)) {
        std::cout << "Variable\n";
        ast::print_ast_node(n->expression, depth + 1);
    }
    if (auto* n = std::get_if<IfNode>(&node.content)) block("If", &n->condition, n->children);
    if (auto* n = std::get_if<ElseIfNode>(&node.content)) block("ElseIf", &n->condition, n->children);
    if (auto* n = std::get_if<ForNode>(&node.content)) block("For", &n->expression, n->children);
    if (auto* n = std::get_if<ElseNode>(&node.content)) block("Else", nullptr, n->children);
}

}  // namespace prism

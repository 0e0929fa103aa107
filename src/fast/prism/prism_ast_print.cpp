/*
 * Prints an expression tree depth first, indenting by one space per level. Logical, comparison,
 * loop and range nodes share one helper that prints a label and then both operands. Node kinds
 * without a handler, such as calls, assignments, arithmetic and quoted text, fall to the empty
 * catch-all, so neither they nor their children are printed.
 */
#include <iostream>
#include <string>

#include "fast/prism/prism_ast.h"
#include "fast/prism/prism_overload.h"

namespace prism::ast {

void print_ast_node(std::shared_ptr<ASTNode> node, int indent) {
    // Null ends the recursion, so callers can pass optional children unchecked.
    if (!node) return;
    // A negative indent is treated as zero, because converting it to std::size_t would ask for an
    // enormous string.
    const std::string pad(static_cast<std::size_t>(indent < 0 ? 0 : indent), ' ');
    auto pair = [&](const char* label, const BinaryNode& binary) {
        std::cout << pad << label << '\n';
        print_ast_node(binary.left, indent + 1);
        print_ast_node(binary.right, indent + 1);
    };
    std::visit(Overload{
                   [&](const VariableNode& n) { std::cout << pad << "Variable: " << n.name << '\n'; },
                   [&](const IntegerNode& n) { std::cout << pad << "Integer: " << n.value << '\n'; },
                   [&](const FloatNode& n) { std::cout << pad << "Float: " << n.value << '\n'; },
                   [&](const ArrayAccessNode& n) {
                       std::cout << pad << "Array Access: " << n.variable->name << '\n';
                       for (const auto& index : *n.indices) print_ast_node(index, indent + 1);
                   },
                   [&](const OrNode& n) { pair("OR", n); },
                   [&](const AndNode& n) { pair("AND", n); },
                   [&](const EqualNode& n) { pair("EQUAL", n); },
                   [&](const InNode& n) { pair("IN", n); },
                   [&](const RangeNode& n) { pair("RANGE", n); },
                   [&](const IfNode& n) {
                       std::cout << pad << "IF\n";
                       print_ast_node(n.condition, indent + 1);
                       print_ast_node(n.thenBranch, indent + 1);
                       // Else-if branches carry no label of their own; each appears as its
                       // condition followed by its body, at the same depth as the first pair.
                       for (const auto& branch : *n.elseIfs) {
                           print_ast_node(branch->condition, indent + 1);
                           print_ast_node(branch->body, indent + 1);
                       }
                       // Prints nothing when the if has no else.
                       print_ast_node(n.elseBranch, indent + 1);
                   },
                   [&](const NotNode& n) {
                       std::cout << pad << "NOT\n";
                       print_ast_node(n.operand, indent + 1);
                   },
                   [](const auto&) {},
               },
               static_cast<const ASTNodeVariant&>(*node));
}

}  // namespace prism::ast

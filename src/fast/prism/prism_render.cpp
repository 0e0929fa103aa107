/*
 * Renders a template to text in three stages: parse builds a node tree from the source,
 * evaluate_node walks it depth first and appends to the shared output stream, and process then
 * tidies the lines. Loops pass their current value to nested expressions through the variables
 * map, so the name is set before each pass over the body. The tree must be released by hand on
 * success and on failure, because children and parents hold each other.
 */
#include <cstdint>
#include <string>

#include "fast/prism/prism_processor.h"
#include "fast/prism/prism_text.h"

namespace prism {

namespace {

// Only the int 1 counts as true: 2, the float 1.0 and the text "1" all select no branch.
bool IsOne(const Value& value) {
    const int* i = std::get_if<int>(&value);
    return i != nullptr && *i == 1;
}

}  // namespace

std::string Processor::process() {
    // The root comes back as a copy, but its child list is shared, so clearing these children
    // releases the whole tree.
    Node root = parse(source);
    NodeList& children = std::get<RootNode>(root.content).children;
    try {
        evaluate_node(children);
    } catch (...) {
        for (auto& child : *children) delete_node(child);
        throw;
    }
    for (auto& child : *children) delete_node(child);
    std::string result;
    // Blank lines left behind by tags vanish here: "  a \n\n b" becomes "a\nb\n".
    for (const std::string& line : gv::new_line_split(output.str())) {
        std::string trimmed = gv::trim(line);
        if (trimmed.empty()) continue;
        result += trimmed;
        result += '\n';
    }
    return result;
}

template <typename T>
void Processor::array_iterate(ForNode& node, ForContext& context) {
    const std::string name = context.name;
    const MTDArray<T> array = std::get<MTDArray<T>>(context.iterable);
    const std::uint64_t n = array.shape.empty() ? 0 : array.shape[0];
    for (std::uint64_t i = 0; i < n; ++i) {
        const int index = static_cast<int>(static_cast<std::uint32_t>(i));
        // Tests the narrowed index, not i: at i = 2147483648 the int turns negative, widens to a
        // huge unsigned value and throws instead of reading before the data.
        if (static_cast<std::uint64_t>(static_cast<std::int64_t>(index)) >= n) throw RuntimeError("Index out of bounds");
        if constexpr (std::is_same_v<T, float>) {
            variables[name] = array.data[index];
        } else {
            // Value has no bool alternative, so a true element becomes the int 1 that IsOne
            // accepts.
            variables[name] = static_cast<int>(array.data[index]);
        }
        evaluate_node(node.children);
    }
    variables.erase(name);
}

template void Processor::array_iterate<bool>(ForNode&, ForContext&);
template void Processor::array_iterate<int>(ForNode&, ForContext&);
template void Processor::array_iterate<float>(ForNode&, ForContext&);

void Processor::evaluate_node(NodeList& children) {
    if (!children) return;
    for (const std::shared_ptr<Node>& node : *children) {
        if (auto* text = std::get_if<TextNode>(&node->content)) {
            output << text->text;
        } else if (auto* tag = std::get_if<VariableNode>(&node->content)) {
            const Value value = evaluate(tag->expression);
            if (auto* i = std::get_if<int>(&value)) {
                output << *i;
            } else if (auto* f = std::get_if<float>(&value)) {
                output << *f;
            } else if (auto* s = std::get_if<std::string>(&value)) {
                output << *s;
            } else if (!std::holds_alternative<Void>(value)) {
                throw SyntaxError("Unsupported type");
            }
        } else if (auto* ifNode = std::get_if<IfNode>(&node->content)) {
            if (IsOne(evaluate(ifNode->condition))) {
                evaluate_node(ifNode->children);
                continue;
            }
            bool matched = false;
            for (const auto& branch : ifNode->elseif_nodes) {
                auto& elseIf = std::get<ElseIfNode>(branch->content);
                if (IsOne(evaluate(elseIf.condition))) {
                    evaluate_node(elseIf.children);
                    matched = true;
                    break;
                }
            }
            // Else and elseif nodes also sit in the sibling list, where the loop passes over them;
            // they render only through their if.
            if (!matched && ifNode->else_node) evaluate_node(std::get<ElseNode>(ifNode->else_node->content).children);
        } else if (auto* forNode = std::get_if<ForNode>(&node->content)) {
            ForContext context = std::get<ForContext>(evaluate(forNode->expression));
            if (auto* range = std::get_if<GeneratedRange>(&context.iterable)) {
                // Both orders must agree, so 0..-1 is empty rather than nearly endless.
                if (range->start < range->end &&
                    static_cast<std::uint64_t>(range->start) < static_cast<std::uint64_t>(range->end)) {
                    for (std::int64_t counter = range->start; counter != range->end; ++counter) {
                        variables[context.name] = static_cast<int>(static_cast<std::uint32_t>(counter));
                        evaluate_node(forNode->children);
                    }
                }
            } else if (std::holds_alternative<MTDArray<bool>>(context.iterable)) {
                array_iterate<bool>(*forNode, context);
            } else if (std::holds_alternative<MTDArray<int>>(context.iterable)) {
                array_iterate<int>(*forNode, context);
            } else {
                array_iterate<float>(*forNode, context);
            }
            // Needed for the range arm; array_iterate already erases its own name.
            variables.erase(context.name);
        }
    }
}

}  // namespace prism

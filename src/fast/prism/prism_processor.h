#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>

#include "fast/prism/prism_ast.h"
#include "fast/prism/prism_node.h"
#include "fast/prism/prism_value.h"

namespace prism {

using IncludeLoader = std::optional<std::string> (*)(const std::string& path);

// One template's variables, source and output; used by one thread for one shader build.
class Processor {
public:
    // Replaces every variable with `values`; a reserved key is refused and nothing changes.
    void populate(const std::unordered_map<std::string, Value>& values);

    // The value of an expression tree against `variables`; an assignment writes them.
    Value evaluate(const std::shared_ptr<ast::ASTNode>& node);

    // Checks the header and keeps the body; on error `source` is unchanged.
    void load(const std::string& text);
    // The body of a template text, after its "@prism" header line.
    std::string parse_header(const std::string& text);
    // The node tree of a body; includes are spliced into this copy only.
    Node parse(std::string text);

    // Parses, renders and releases the tree; the lines come back trimmed, blank ones dropped.
    std::string process();
    void evaluate_node(NodeList& children);
    template <typename T>
    void array_iterate(ForNode& node, ForContext& context);

    std::unordered_map<std::string, Value> variables;
    std::stringstream output;
    std::string source;
    // The template line `source` starts on, for the positions in parse errors.
    std::size_t source_first_line = 1;
    IncludeLoader include_loader = nullptr;
};

// Calls a host function with the processor and `count` argument values; more than the limit
// makes no call and gives null.
Value* invoke(HostFunction function, Processor* processor, Value* const* arguments, std::size_t count);

// The element or sub-array an access addresses in a variable holding MTDArray<T>.
template <typename T>
Value read_array(Processor* processor, ast::ArrayAccessNode& node);

}  // namespace prism

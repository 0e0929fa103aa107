/*
 * Turns template text into the node tree that the renderer walks. load checks and strips the
 * header and remembers which line the body starts on; parse then scans the body once with a
 * cursor, tracking the innermost open block and the start of the text not yet stored. Included
 * files are spliced into the text being scanned, so their tags go through the same loop. Whatever
 * fails during the scan releases the partial tree and leaves through RethrowAt, which adds the
 * position of the current tag.
 */
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/prism/prism_processor.h"
#include "fast/prism/prism_text.h"

namespace prism {

namespace {

// Digits are not word characters, so a tag word stops before one: "@end1" is the end tag followed
// by the text "1".
bool IsWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::shared_ptr<ast::ASTNode> ParseExpression(const std::string& text) {
    ast::Parser parser(lexer::Lexer(text).tokenize());
    return parser.parse();
}

// The "(...)" run at `cursor`, parentheses included; a single character when none opens there.
std::string get_parenthesis(const std::string& text, std::size_t& cursor) {
    // Counts nesting, so "(a(b))c" yields "(a(b))" and leaves the cursor on c.
    const std::size_t begin = cursor;
    int count = 0;
    while (cursor < text.size()) {
        const char c = text[cursor++];
        if (c == '(') ++count;
        if (c == ')') --count;
        if (count == 0) return text.substr(begin, cursor - begin);
    }
    throw SyntaxError("Unterminated parenthesis");
}

// The text inside the brace pair starting at `cursor`; the cursor ends after the closing brace.
std::string get_accolade(const std::string& text, std::size_t& cursor) {
    // The cursor must be on the opening brace, since begin skips one character unseen: "{a{b}}c"
    // yields "a{b}".
    const std::size_t begin = cursor + 1;
    int count = 0;
    while (cursor < text.size()) {
        const char c = text[cursor++];
        if (c == '{') ++count;
        if (c == '}') --count;
        if (count == 0) return text.substr(begin, cursor - 1 - begin);
    }
    throw SyntaxError("Unterminated accolade");
}

std::shared_ptr<Node> MakeNode(auto content, const std::shared_ptr<Node>& parent) {
    auto node = std::make_shared<Node>();
    node->content = std::move(content);
    node->parent = parent;
    return node;
}

NodeList EmptyList() { return std::make_shared<std::vector<std::shared_ptr<Node>>>(); }

// The error in flight, given the line and column of the tag at `at` unless it has a position.
[[noreturn]] void RethrowAt(const std::string& text, std::size_t at, std::size_t firstLine) {
    at = std::min(at, text.size());
    std::size_t line = firstLine;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    try {
        throw;
    } catch (const SyntaxError& failure) {
        if (failure.line != 0) throw;
        throw SyntaxError(failure.message, line, at - lineStart + 1);
    }
}

}  // namespace

void Processor::load(const std::string& text) {
    // A bad header throws here, before either member changes.
    std::string body = parse_header(text);
    // The header line, and the blank line after it when there is one, are not part of the body.
    const std::vector<std::string> lines = gv::new_line_split(text);
    // Must skip the same lines as parse_header, or reported line numbers drift from the text.
    source_first_line = lines.size() > 1 && lines[1].empty() ? 3 : 2;
    source = std::move(body);
}

std::string Processor::parse_header(const std::string& text) {
    const std::vector<std::string> lines = gv::new_line_split(text);
    if (lines.empty()) throw RuntimeError("No data to process");
    const std::string& first = lines[0];
    if (first.size() < 6 || first.compare(0, 6, "@prism") != 0) throw SyntaxError("Invalid prism file");
    const std::vector<std::string> groups = gv::parenthesis(first.substr(6));
    // Only the presence of the key in the first group matters; its value is not looked at.
    if (groups.empty() || !gv::il_args(groups[0]).contains("type")) throw SyntaxError("Type not specified");
    std::size_t from = 1;
    if (from < lines.size() && lines[from].empty()) ++from;
    std::string body;
    // Each line gets a newline, even a last one that had none, so a same-line block on the final
    // line still meets the newline that closes it.
    for (std::size_t i = from; i < lines.size(); ++i) body += lines[i] + '\n';
    return body;
}

// Takes the text by value because includes are inserted into it. The returned root is a copy that
// shares the child list, while top-level nodes keep the original root as their parent.
Node Processor::parse(std::string text) {
    auto root = std::make_shared<Node>();
    root->content = RootNode{EmptyList()};
    if (text.empty()) {
        std::get<RootNode>(root->content).children->push_back(MakeNode(TextNode{""}, nullptr));
        return *root;
    }
    std::shared_ptr<Node> block = root;
    // After a block opens, pending holds until its form is known. Only white space up to the
    // newline means a block that runs to its end tag; anything else sets inlineBlock, and the
    // newline closes it, as in "@if(x) yes".
    bool pending = false;
    bool inlineBlock = false;
    std::size_t cursor = 0;
    std::size_t textStart = 0;
    // End offsets of the spliced includes the cursor is inside, innermost last.
    std::vector<std::size_t> includeEnds;
    std::size_t includes = 0;
    // Where the tag being read starts, and where each open block's tag started.
    std::size_t tagAt = 0;
    std::vector<std::size_t> openTags;

    auto list = [&]() -> NodeList& { return get_children(block); };
    // Stores a node even for an empty run. The else lookup relies on this: exactly one text node
    // lies between a closed same-line block and the tag after it.
    auto appendText = [&](std::size_t end) {
        list()->push_back(MakeNode(TextNode{text.substr(textStart, end - textStart)}, block));
    };
    auto close = [&](std::size_t restFrom) {
        if (block == root) throw SyntaxError("Unmatched end at " + text.substr(std::min(restFrom, text.size())));
        block = block->parent;
        if (!openTags.empty()) openTags.pop_back();
    };
    // The node joins the current block's list first and only then becomes the block; the other
    // order would put it in its own list.
    auto open = [&](std::shared_ptr<Node> node) {
        list()->push_back(node);
        block = std::move(node);
        openTags.push_back(tagAt);
        pending = true;
        inlineBlock = false;
    };

    try {
        while (cursor < text.size()) {
            const char x = text[cursor];
            if (pending) {
                if (IsSpace(x) && !inlineBlock) {
                    if (x == '\n') pending = false;
                } else {
                    inlineBlock = true;
                    if (x == '\n') {
                        appendText(cursor + 1);
                        // A same-line block closed by its own end leaves nothing to close here.
                        close(cursor);
                        pending = false;
                        // The newline ends the block's text and also begins the text after it, so
                        // following output starts on a new line even when the branch is not
                        // rendered. The extra blank line is dropped by process.
                        textStart = cursor;
                        ++cursor;
                        continue;
                    }
                }
            }
            if (x != '@') {
                ++cursor;
                continue;
            }
            appendText(cursor);
            tagAt = cursor;
            const char next = cursor + 1 < text.size() ? text[cursor + 1] : '\0';
            if (next == '{') {
                std::size_t end = cursor + 1;
                const std::string expression = get_accolade(text, end);
                list()->push_back(MakeNode(VariableNode{ParseExpression(expression)}, block));
                textStart = end;
                cursor = end + 1;
                continue;
            }
            if (!IsWordChar(next)) {
                // Drops the "@" and keeps the next character as text without reading it as a tag,
                // so "@@if" prints "@if".
                textStart = cursor + 1;
                cursor += 2;
                continue;
            }
            std::size_t wordEnd = cursor + 1;
            while (wordEnd < text.size() && IsWordChar(text[wordEnd])) ++wordEnd;
            const std::string word = text.substr(cursor + 1, wordEnd - cursor - 1);
            textStart = wordEnd;
            if (word == "if" || word == "for") {
                std::size_t end = wordEnd;
                auto expression = ParseExpression(get_parenthesis(text, end));
                if (word == "if") {
                    open(MakeNode(IfNode{expression, EmptyList(), nullptr, {}}, block));
                } else {
                    open(MakeNode(ForNode{expression, EmptyList()}, block));
                }
                // Resumes right after the parenthesis, so the pending check sees the rest of the
                // line.
                textStart = cursor = end;
            } else if (word == "else" || word == "elseif") {
                std::shared_ptr<Node> owner;
                if (std::holds_alternative<IfNode>(block->content) || std::holds_alternative<ElseIfNode>(block->content)) {
                    owner = block;
                    // An else ends the open branch without an end tag. Its offset goes because
                    // open pushes the new one; otherwise the stack would outgrow the open blocks.
                    if (!openTags.empty()) openTags.pop_back();
                } else {
                    const auto& nodes = *list();
                    if (nodes.size() < 2) throw SyntaxError("Else without if");
                    // The last node is the text just stored before this tag, so the one before it
                    // is the candidate. inlineBlock is still set from the block that the newline
                    // closed.
                    const std::shared_ptr<Node>& candidate = nodes[nodes.size() - 2];
                    if (!inlineBlock || !(std::holds_alternative<IfNode>(candidate->content) ||
                                          std::holds_alternative<ElseIfNode>(candidate->content))) {
                        throw SyntaxError("Else without if");
                    }
                    owner = candidate;
                }
                // An elseif leads back to the first if, which collects all branches of the chain.
                if (auto* branch = std::get_if<ElseIfNode>(&owner->content)) owner = branch->if_node;
                // The branch becomes a sibling of its if, so one end tag closes the whole chain.
                block = owner->parent;
                auto& ifNode = std::get<IfNode>(owner->content);
                if (word == "else") {
                    auto node = MakeNode(ElseNode{EmptyList()}, block);
                    ifNode.else_node = node;
                    open(node);
                    cursor = wordEnd;
                } else {
                    std::size_t end = wordEnd;
                    auto condition = ParseExpression(get_parenthesis(text, end));
                    auto node = MakeNode(ElseIfNode{condition, EmptyList(), owner}, block);
                    ifNode.elseif_nodes.push_back(node);
                    open(node);
                    textStart = cursor = end;
                }
            } else if (word == "end") {
                close(wordEnd);
                cursor = wordEnd + 1;
            } else if (word == "include") {
                if (include_loader == nullptr) throw RuntimeError("Include loader not set");
                std::size_t end = wordEnd;
                // The path is evaluated during parsing, before evaluate_node sets any loop
                // variable, and the file is loaded even inside a branch that is never rendered. A
                // value that is not a string throws.
                const std::string path = std::get<std::string>(evaluate(ParseExpression(get_parenthesis(text, end))));
                while (!includeEnds.empty() && includeEnds.back() <= cursor) includeEnds.pop_back();
                // A file including itself would never finish.
                if (includeEnds.size() >= kMaxIncludeNesting) throw SyntaxError("Include nesting is too deep");
                // The nesting limit bounds depth; this one bounds the total, which many includes
                // side by side would otherwise escape.
                if (++includes > kMaxIncludes) throw SyntaxError("Too many includes");
                const std::optional<std::string> loaded = include_loader(path);
                if (!loaded) throw SyntaxError("Failed to load include from " + path);
                // An included file needs its own header, which is stripped before the splice.
                const std::string body = parse_header(*loaded);
                text.insert(end, body);
                // Enclosing regions grow with the splice: with end 22, an outer end of 40 and a
                // body of 5, the outer end becomes 45 and the new one 27. Offsets of open tags lie
                // before the splice and stay valid.
                for (std::size_t& regionEnd : includeEnds) regionEnd += body.size();
                includeEnds.push_back(end + body.size());
                textStart = cursor = end;
            } else {
                // An unknown word adds no node: neither it nor its "@" is printed.
                cursor = wordEnd + 1;
            }
        }
        appendText(text.size());
        if (block != root) {
            // Points the error at the innermost block left open instead of the last tag read.
            if (!openTags.empty()) tagAt = openTags.back();
            throw SyntaxError("Unterminated block");
        }
    } catch (...) {
        // The tree holds parent cycles; release what was built before passing the error on.
        for (auto& child : *std::get<RootNode>(root->content).children) delete_node(child);
        RethrowAt(text, tagAt, source_first_line);
    }
    return *root;
}

}  // namespace prism

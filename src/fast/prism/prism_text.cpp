/*
 * Cuts header and body text into pieces for the template reader by plain searching. il_args builds
 * on fn_args and split to read the header's arguments, and new_line_split serves both the header
 * check and the final clean-up of rendered lines.
 */
#include "fast/prism/prism_text.h"

#include <sstream>

namespace prism::gv {

std::vector<std::string> split(std::string text, char delimiter) {
    std::vector<std::string> pieces;
    // Empty text gives no pieces at all, which parse_header reports as no data; "a==b" split at
    // "=" gives "a", "" and "b".
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, delimiter)) pieces.push_back(piece);
    return pieces;
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Leftmost, non-overlapping matches of "\(([^)]+)\)".
std::vector<std::string> parenthesis(std::string text) {
    std::vector<std::string> groups;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = text.find('(', from);
        if (open == std::string::npos) break;
        const std::size_t close = text.find(')', open + 1);
        if (close == std::string::npos) break;
        // An empty pair is no match, so the search resumes just inside it: "()(a)" yields only
        // "a".
        if (close == open + 1) {
            from = open + 1;
            continue;
        }
        groups.push_back(text.substr(open + 1, close - open - 1));
        from = close + 1;
    }
    return groups;
}

// The pieces between the matches of "\s*,\s*".
std::vector<std::string> fn_args(std::string text) {
    std::vector<std::string> pieces;
    std::size_t pieceStart = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = text.find(',', from);
        if (comma == std::string::npos) break;
        std::size_t left = comma;
        while (left > pieceStart && IsSpace(text[left - 1])) --left;
        std::size_t right = comma + 1;
        while (right < text.size() && IsSpace(text[right])) ++right;
        // Neighbouring commas leave nothing between them: "a , ,b" gives "a" and "b".
        if (left > pieceStart) pieces.push_back(text.substr(pieceStart, left - pieceStart));
        pieceStart = from = right;
    }
    // White space at the two ends of the whole text stays in the pieces.
    if (pieceStart < text.size()) pieces.push_back(text.substr(pieceStart));
    return pieces;
}

std::unordered_map<std::string, std::optional<std::string>> il_args(std::string text) {
    std::unordered_map<std::string, std::optional<std::string>> map;
    for (const std::string& piece : fn_args(text)) {
        const std::vector<std::string> parts = split(piece, '=');
        if (parts.empty()) continue;  // a piece that is only "="
        // A repeated key keeps its last value. "k=a=b" stores "a", and "k=" stores k without a
        // value.
        map[parts[0]] = parts.size() > 1 ? std::optional<std::string>(parts[1]) : std::nullopt;
    }
    return map;
}

std::vector<std::string> new_line_split(std::string text) { return split(std::move(text), '\n'); }

std::string trim(std::string text) {
    static constexpr const char* kSpace = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kSpace);
    // An all-blank line becomes empty, which process tests for.
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

}  // namespace prism::gv

/*
 * Rewrites GLSL text line by line, without a full parser. A line that starts with a known type and
 * a listed name is taken as a declaration and split into declarators; other lines are copied
 * unchanged. With a and b listed, "vec2 a = vec2(x, y), b;" adds "vec2 a;" and "vec2 b;" to the
 * hoisted text and leaves "a = vec2(x, y);" in place.
 */
#include "fast/tavro/shaders/variants/pica_glsl_declaration_hoisting.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace Fast::Renderer3ds {

namespace {

// A declaration of a type outside this table is copied through, even when its name is listed.
constexpr std::array<std::string_view, 6> kTypes{"vec2", "vec3", "float", "bool", "uint", "PbrSeamBlend"};

bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view IdentifierAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsIdentifierChar(text[end])) ++end;
    return text.substr(at, end - at);
}

// The empty name, which IdentifierAt returns when no identifier starts there, never matches.
bool Listed(std::span<const std::string_view> names, std::string_view name) {
    return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string HoistPicaGlslDeclarations(std::string_view source, std::span<const std::string_view> names,
                                      std::string& hoisted) {
    std::string out;
    out.reserve(source.size());
    std::size_t pos = 0;
    while (pos < source.size()) {
        const std::size_t newline = source.find('\n', pos);
        const std::size_t line_end = newline == std::string_view::npos ? source.size() : newline + 1;
        const std::string_view line = source.substr(pos, line_end - pos);
        // A last line of nothing but spaces finds no other character, so the npos result is cut to
        // the line's length.
        const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
        std::string_view type;
        for (const std::string_view candidate : kTypes) {
            const std::size_t after = indent + candidate.size();
            // The space after the type keeps constructor calls such as "vec3(" and longer words
            // such as "float_x" from being taken for declarations.
            if (line.substr(indent, candidate.size()) == candidate && after < line.size() && line[after] == ' ' &&
                after + 1 < line.size() && line[after + 1] != '\n') {
                type = candidate;
                break;
            }
        }
        std::size_t first = pos + indent + type.size() + 1;
        while (!type.empty() && first < source.size() && source[first] == ' ') ++first;
        // The first declarator's name decides for the whole statement.
        if (type.empty() || !Listed(names, IdentifierAt(source, first))) {
            out.append(line);
            pos = line_end;
            continue;
        }

        // Declarators up to the first ";" outside parentheses, split at commas outside them.
        std::size_t start = pos + indent + type.size();
        // The scan runs over the source and not over the line, so an initialiser may span several
        // lines.
        std::size_t at = start;
        int depth = 0;
        bool terminated = false;
        while (!terminated) {
            if (at >= source.size()) throw std::logic_error("unterminated PBR declaration");
            const char c = source[at];
            if (c == '(') ++depth;
            if (c == ')') --depth;
            if (depth != 0 || (c != ',' && c != ';')) {
                ++at;
                continue;
            }
            const std::string_view declarator = source.substr(start, at - start);
            const std::size_t name_at = std::min(declarator.find_first_not_of(" \t\n"), declarator.size());
            const std::string_view name = IdentifierAt(declarator, name_at);
            // The type is dropped from the statement, so an unlisted name in it would lose its
            // declaration.
            if (!Listed(names, name)) throw std::logic_error("PBR declaration mixes hoisted and local names");
            hoisted.append("    ").append(type).append(" ").append(name).append(";\n");
            // A declarator without an initialiser leaves nothing behind; its variable is merely
            // declared in the hoisted text.
            const std::size_t equals = declarator.find('=', name_at + name.size());
            if (equals != std::string_view::npos) {
                out.append(indent, ' ').append(name).append(" =").append(declarator.substr(equals + 1)).append(";\n");
            }
            terminated = c == ';';
            start = ++at;
        }
        // The rest of the terminating line goes, with its newline.
        const std::size_t rest = source.find('\n', at);
        // Scanning resumes on the next line, so a listed declaration has to be the last thing on
        // its own line.
        pos = rest == std::string_view::npos ? source.size() : rest + 1;
    }
    return out;
}

}  // namespace Fast::Renderer3ds

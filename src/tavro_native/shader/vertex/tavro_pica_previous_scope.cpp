/*
 * Copies shader text in one left-to-right pass, splitting it into identifiers and single other
 * characters, and adds a suffix to the identifiers that name emulator state. It does not parse
 * GLSL, so words inside comments are treated like code.
 */
#include "tavro_native/shader/vertex/tavro_pica_previous_scope.h"

#include <algorithm>
#include <array>

namespace TavroNativeGame {

namespace {

// Matched whole, so `uniforms` is renamed while the block name `PicaVertexUniforms` is not.
constexpr std::array<std::string_view, 9> kScopedNames{
    "uniforms",         "pica_ndc_z",        "exec_shader",         "sanitize_mul",          "pica_position",
    "conditional_code", "address_registers", "get_offset_register", "pica_raw_primary_color"};
// Prefixes cover numbered names such as `pica_output3`. A second pass would add the suffix to
// these again.
constexpr std::array<std::string_view, 3> kScopedPrefixes{"pica_output", "reg_tmp", "sub_"};

bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

bool IsScoped(std::string_view identifier) {
    return std::find(kScopedNames.begin(), kScopedNames.end(), identifier) != kScopedNames.end() ||
           std::any_of(kScopedPrefixes.begin(), kScopedPrefixes.end(),
                       [&](std::string_view prefix) { return identifier.starts_with(prefix); });
}

}  // namespace

std::string PreviousScopedSource(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t position = 0;
    while (position < text.size()) {
        const char c = text[position];
        if (!IsIdentifierStart(c)) {
            out += c;
            ++position;
            continue;
        }
        // The identifier is read to its end before the test, so a listed name inside a longer one
        // is left alone.
        const std::size_t start = position;
        while (position < text.size() && IsIdentifierPart(text[position])) ++position;
        const std::string_view identifier = text.substr(start, position - start);
        out.append(identifier);
        if (IsScoped(identifier)) out.append("_previous");
    }
    return out;
}

}  // namespace TavroNativeGame

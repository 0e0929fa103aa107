#pragma once

// Moves declarations of listed variables out of a GLSL text so that code can sit inside a conditional
// block while its variables stay visible after it: each listed declaration becomes "    <type> <name>;"
// in `hoisted` and an assignment at its place.

#include <span>
#include <string>
#include <string_view>

namespace Fast::Renderer3ds {

// Throws std::logic_error "unterminated PBR declaration" or "PBR declaration mixes hoisted and local
// names"; both mean a defect in a fixed text, never in guest data.
std::string HoistPicaGlslDeclarations(std::string_view source, std::span<const std::string_view> names,
                                      std::string& hoisted);

}  // namespace Fast::Renderer3ds

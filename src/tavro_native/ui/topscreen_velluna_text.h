#pragma once

// The glyph quads of the title's generated text object (the song's name on the song guide) as
// interface primitives.

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_velluna_geometry.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

inline constexpr char kTopScreenGeneratedTextKey[] = "tavro/native/generated_text";

// Two models at `owner`, the second tinted with the song's colour. Both models are checked whole
// (layout, vertex count, flags, every vertex range mapped) before the first glyph is read, and
// nothing is appended unless both succeed.
bool ReadTopScreenVellunaTextPrimitives(NativeA32Memory& memory, std::uint32_t owner,
                                        const TopScreenVellunaGeometry& geometry,
                                        std::vector<tavro::ui::UiPrimitive>& primitives, std::string* error);

}  // namespace TavroNativeGame

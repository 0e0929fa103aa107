#pragma once

// The physically based pieces of the uber effect program, where whether PBR applies, the material's
// texture unit, fragment lighting, the spot table and seam softening are run-time conditions.

#include <string>
#include <string_view>

namespace Fast::Renderer3ds {

// GLSL expressions supplied by the uber program.
struct PicaPbrUberControls {
    std::string enabled;       // PBR applies to this draw
    std::string texture_slot;  // uint, 0 to 2
    std::string projective;    // texture 0 is sampled projectively
    std::string fragment_lighting;
    std::string spot;
    std::string seams;
};

struct PicaPbrUberShader {
    std::string declarations;
    std::string hoisted;  // declarations that must stand at function scope, before the prelude
    std::string prelude;
    std::string body;
    std::string_view debug_view;
};

// `fragment_lighting` and `seams` say whether the program carries those paths at all.
PicaPbrUberShader BuildPicaPbrUberShader(const PicaPbrUberControls& controls, bool fragment_lighting, bool seams);

}  // namespace Fast::Renderer3ds

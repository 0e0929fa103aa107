#pragma once

// The render-interface form of a PICA fragment program: every combined sampler declaration of the
// descriptor contract becomes a separate texture, a separate sampler and a define that keeps each use
// of the old name compiling. Pure; failures are returned, never thrown.

#include <string>
#include <string_view>

namespace Fast::Renderer3ds {

// Texture names spliced in by effects, declared "layout(set=0,binding=N) uniform sampler2D <name>;"
// with N 10, 27 and 29; their samplers go to 11, 28 and 30. Empty means absent.
struct PicaNriFragmentShaderExtensions {
    std::string_view directional_shadow_texture;
    std::string_view point_shadow_texture;
    std::string_view contact_shadow_texture;
};

struct PicaNriFragmentShaderVariant {
    std::string source;  // the rewritten text; the caller's text unchanged when not valid
    std::string error;
    bool valid = false;
};

PicaNriFragmentShaderVariant BuildPicaNriFragmentShaderVariant(std::string_view source,
                                                               const PicaNriFragmentShaderExtensions& extensions);

}  // namespace Fast::Renderer3ds

#pragma once

// Builds the combiner programs of the OpenGL backend: the feature record of an id pair becomes a
// fragment and a vertex text rendered from one template resource, and the vertex layout that goes
// with them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fast/interpreter/cc_features.h"
#include "fast/prism/prism_value.h"

namespace Fast {

// Floats per vertex of the program being built; the vertex template adds to it. One build at a time.
extern int numFloats;

// The template used when no custom shader is registered for the shader id.
inline constexpr const char* kDefaultCombinerTemplatePath = "shaders/opengl/default.shader.glsl";

// True only for the integer 1.
bool get_bool(const prism::Value& value);

// The operand text of one combiner item.
std::string shader_item_to_str(std::uint32_t item, bool withAlpha, bool onlyAlpha, bool inputsHaveAlpha,
                               bool firstCycle, bool multiplier);

// Host functions of the templates. "append_formula"(items, single, multiply, mix, with-alpha,
// only-alpha, inputs-have-alpha, first-cycle) gives the formula of one channel;
// "update_floats"(count) adds to numFloats. A wrong argument kind throws std::bad_variant_access.
prism::Value* append_formula(prism::Processor* processor, prism::Value* const* arguments, std::size_t count);
prism::Value* UpdateFloats(prism::Processor* processor, prism::Value* const* arguments, std::size_t count);

// The text of a resource of the mounted archives, or nothing.
std::optional<std::string> opengl_include_fs(const std::string& path);

// The template path of a shader id: the registered name + ".glsl", else the default.
std::string CombinerTemplatePath(std::int16_t shaderId);

// Test hook: where registered names come from (gfx_get_shader; null restores it).
using ShaderPathLookup = const char* (*)(std::int16_t shaderId);
void SetShaderPathLookupForTesting(ShaderPathLookup lookup);

// The rendered stage texts. Throw std::runtime_error when the template is missing, and the
// template's own errors (prism::SyntaxError, prism::RuntimeError) as they come.
std::string BuildFsShader(const CCFeatures& features, bool srgbMode, bool threePointFiltering);
// Sets numFloats to the stride the template reports.
std::string BuildVsShader(const CCFeatures& features);
// The same from a template text already at hand.
std::string RenderFsTemplate(const CCFeatures& features, bool srgbMode, bool threePointFiltering,
                             const std::string& text);
std::string RenderVsTemplate(const CCFeatures& features, const std::string& text);

struct CombinerAttribute {
    std::string name;
    std::uint8_t size = 0;
};

// The vertex attributes of a program, in vertex order. Throws std::runtime_error past 16.
std::vector<CombinerAttribute> CombinerAttributeLayout(const CCFeatures& features);

// The sampler uniforms to set and their units.
struct CombinerSampler {
    const char* name;
    int unit;
};
std::vector<CombinerSampler> CombinerSamplerUnits(const CCFeatures& features);

}  // namespace Fast

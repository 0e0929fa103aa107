#pragma once

// The state one instrumentation build shares between its stages. Private to the variant builder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_variant.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"

namespace Fast::Tavro::Instrumentation {

inline constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

std::uint64_t SaltedVariantKey(std::uint64_t key, std::string_view tag);
std::uint64_t SceneDomainVariantKey(std::uint64_t key, const PicaSceneDomainGuideFeatures& features, bool blended);
// The float the six-decimal classic-locale text of `value` reads back as.
float LiteralValue(float value);
std::string LiteralText(float value);
// FNV-1a over the key's eight bytes then `tag` then `bytes`, from the builder's offset basis.
std::uint64_t KeyContinuation(std::uint64_t key, std::string_view tag, std::string_view bytes);

struct Insertion {
    std::uint64_t offset = 0;
    std::string text;
};

struct Build {
    Build(const PicaFragmentInstrumentationRequest& r, PicaFragmentInstrumentationVariant& v) : request(r), variant(v) {}

    const PicaFragmentInstrumentationRequest& request;
    PicaFragmentInstrumentationVariant& variant;
    std::string declarations;
    std::vector<Insertion> insertions;
    std::string epilogue;
    std::string late_epilogue;
    bool usable = false;
    bool opaque = false;
    bool lit = false;
    std::optional<Renderer3ds::PicaPbrShader> pbr;
    bool normal_guide_present = false;
    bool view_derivatives_inserted = false;
    bool rigid_motion_wanted = false;
    bool ambient_declared = false;
    bool material_guide_present = false;

    bool Wants(PicaShaderInstrumentationFeature feature) const { return HasFeature(request.features, feature); }
    bool HasFlag(std::uint32_t flag) const { return (variant.hooks.flags & flag) != 0; }
    bool LocationFree(std::uint32_t location) const;
    bool WritesDepth() const { return (variant.decisions.interface_flags & 0x40000000u) != 0; }
    bool ColorWritten() const { return (request.color_write_mask & 0x7u) != 0; }
    void Salt(std::string_view tag) { variant.key = SaltedVariantKey(variant.key, tag); }
    void Apply(PicaShaderInstrumentationFeature feature) { variant.features |= ToBits(feature); }
    void Flag(std::uint32_t bits) { variant.decisions.interface_flags |= bits; }
    void Insert(std::uint64_t offset, std::string text) { insertions.push_back({offset, std::move(text)}); }
};

// The guide stages, in the order the builder runs them.
// The view derivatives line at the body offset, once per build.
void InsertViewDerivatives(Build& build);
bool WriteNormalGuide(Build& build, PicaEffectDecisions::NormalWriter writer);
void NormalGuideStage(Build& build);
void TextureReliefStage(Build& build);
void FogGuideStage(Build& build);
void GeometryGuideStage(Build& build);
void DiffuseAlbedoGuideStage(Build& build);
void AmbientGuideStage(Build& build);
void SceneDomainStage(Build& build);
// Declares the material guide with its baseline write; false when the layout or location 2 forbids it.
bool MakeMaterialGuidePresent(Build& build, PicaEffectDecisions::MaterialWriter writer);
void ReflectionMaterialGuide(Build& build);
void BaselineMaterialGuideStage(Build& build);
void RigidMotionGuideStage(Build& build);

}  // namespace Fast::Tavro::Instrumentation

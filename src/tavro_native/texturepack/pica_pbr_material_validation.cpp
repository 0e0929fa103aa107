/*
 * Checks a material record field by field against fixed limits and returns at the first violation,
 * so an earlier failure hides later ones. Two range predicates carry most of the floating-point
 * tests, while switches, channel masks and slots are compared directly.
 */
#include "tavro_native/texturepack/pica_pbr_material_validation.h"

#include <cmath>

namespace Fast::Tavro {
namespace {

// Finite, not negative (negative zero counts as zero) and at most `maximum`; NaN fails every test.
bool InZeroTo(float value, float maximum) {
    return std::isfinite(value) && value >= 0.0f && value <= maximum;
}

// Serves the fields for which zero itself is illegal; a value equal to either bound passes.
bool InRange(float value, float minimum, float maximum) {
    return std::isfinite(value) && value >= minimum && value <= maximum;
}

}  // namespace

std::string ValidateMaterialParameters(const Renderer3ds::PicaPbrMaterialParameters& p) {
    for (const float component : p.baseColorFactor) {
        if (!InZeroTo(component, 1.0f)) return "Base color factor must be in 0..1";
    }
    // The range test above runs first, so an alpha of 1.5 gets the range message and 0.5 gets this
    // one.
    if (p.baseColorFactor[3] != 1.0f) return "Material factors cannot change native alpha";
    for (const float component : p.emissiveFactor) {
        if (!InZeroTo(component, 65504.0f)) return "Emissive factor must be in 0..65504";
    }
    if (!InZeroTo(p.normalStrength, 8.0f)) return "Normal strength must be in 0..8";
    // NaN differs from both values, so it is refused here without a separate finiteness test.
    if (p.normalConvention != 1.0f && p.normalConvention != -1.0f) return "Normal convention must be +Y or -Y";
    if (!InZeroTo(p.occlusionStrength, 1.0f) || !InZeroTo(p.roughnessFactor, 1.0f) ||
        !InZeroTo(p.metallicFactor, 1.0f)) {
        return "ORM factors must be in 0..1";
    }
    if (!InZeroTo(p.glossinessStrength, 2.0f)) return "Glossiness strength must be in 0..2";
    if (!InZeroTo(p.specularLevel, 2.0f)) return "Dielectric reflectance must be in 0..2";
    if (!InZeroTo(p.specularWeight, 1.0f)) return "Specular weight must be in 0..1";
    if (!InZeroTo(p.screenSpaceReflectionWeight, 2.0f)) return "Screen-space reflection weight must be in 0..2";
    // Checked whether or not softening is on, so a saved record is legal when it is switched on.
    if (!InZeroTo(p.seamStrength, 1.0f) || !InRange(p.seamWidth, 0.001f, 0.25f) || p.seamChannels >= 2 * Renderer3ds::SeamChannelBit(Renderer3ds::PbrSeamChannel::Height)) {
        // The channel bound is twice the highest bit, 2 * 32 = 64, so masks 0 to 63 pass and an
        // empty mask is legal.
        return "UV seam strength must be in 0..1, width in 0.001..0.25, with valid channels";
    }
    if (!InRange(p.minimumRoughness, 0.045f, 1.0f)) return "Minimum roughness must be in 0.045..1";
    if (!InZeroTo(p.heightDepth, 0.1f)) return "Height depth must be in 0..0.1 UV";
    if (p.textureSlot > 2 && p.textureSlot != Renderer3ds::kAutomaticTextureSlot) {
        return "Texture slot must be automatic, 0, 1 or 2";
    }
    // Relies on Roughness being the highest view; one numbered above it would be refused until
    // this bound moves.
    if (p.materialView > static_cast<std::uint8_t>(Renderer3ds::PbrMaterialView::Roughness)) return "Invalid material preview view";
    return {};
}

}  // namespace Fast::Tavro

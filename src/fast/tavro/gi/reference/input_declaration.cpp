/*
 * Decides whether a host's statement about its inputs is acceptable, and holds the per-channel
 * colour formulas for source conversion and composition. FirstUnmetRequirement gives the verdict
 * as an index, which ValidateInputDeclaration maps to a message and IsCalibratedRadiance combines
 * with the radiance profile. The colour functions do not consult a declaration.
 */
#include "fast/tavro/gi/reference/input_declaration.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr double kDeclarationPi = 3.141592653589793;

// Index of the first unmet requirement in the checking order, or -1; shared so that the calibrated
// test and the validator can never disagree on what validates.
int FirstUnmetRequirement(const InputDeclaration& d) {
    if (d.depthEncoding == 0) return 0;
    if (d.viewForwardAxis == 0) return 1;
    // Stricter than its neighbours: any value but 1 fails, so undeclared and a different space
    // share one message.
    if (d.geometricNormalSpace != 1) return 2;
    if (d.motionDirection == 0) return 3;
    if (d.motionUnits == 0) return 4;
    if (d.jitterInMotion == 0) return 5;
    if (d.radianceProfile == 0) return 6;
    if (d.sourceEncoding == 0) return 7;
    // Both fields are known to be non-zero here. Profile 1 with encoding 2 fails, while profile 2
    // with encoding 2 passes.
    if (d.radianceProfile == 1 && d.sourceEncoding != 1) return 8;
    if (d.sourceQuantity == 0) return 9;
    if (d.receiverAlbedoEncoding == 0) return 10;
    if (d.exposurePolicy == 0) return 11;
    if (!d.skyDistinguishable) return 12;
    if (!d.unavailableDistinguishable) return 13;
    return -1;
}

// Indexed by the result of FirstUnmetRequirement, 0 to 13. A new check needs its message at the
// same position, and the later return values must shift with it.
constexpr std::string_view kMessages[] = {
    "depth encoding is undeclared",
    "view forward axis is undeclared",
    "the geometric normal must be declared in view space, the space of the reconstructed positions",
    "motion direction is undeclared",
    "motion units are undeclared",
    "jitter in motion is undeclared",
    "radiance profile is undeclared",
    "source encoding is undeclared",
    "a calibrated HDR source must be linear",
    "the source must be outgoing radiance: convert irradiance first",
    "receiver albedo encoding is undeclared",
    "exposure policy is undeclared",
    "sky must be distinguishable from geometry",
    "unavailable pixels must be distinguishable",
};

Rgb Mul(const Rgb& a, const Rgb& b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

}  // namespace

std::string_view ValidateInputDeclaration(const InputDeclaration& declaration) {
    const int unmet = FirstUnmetRequirement(declaration);
    if (unmet < 0) return {};
    // The view refers to a string literal, so it outlives the call and the declaration.
    return kMessages[unmet];
}

bool IsCalibratedRadiance(const InputDeclaration& declaration) {
    return FirstUnmetRequirement(declaration) < 0 && declaration.radianceProfile == 1;
}

Rgb SourceRadianceFromIrradiance(const Rgb& irradiance, const Rgb& albedo) {
    const Rgb product = Mul(irradiance, albedo);
    // An irradiance of pi with albedo 0.5 gives a radiance of 0.5.
    return {product.r / kDeclarationPi, product.g / kDeclarationPi, product.b / kDeclarationPi};
}

// No division by pi, because the illumination already includes it; dividing again would darken the
// result.
Rgb ComposeIndirect(const Rgb& albedo, const Rgb& illumination) { return Mul(albedo, illumination); }

Rgb ComposeNative(const NativeCompositionTerms& t) {
    const Rgb product = Mul(t.productLeft, t.productRight);
    // The scale applies to scaledTerm alone. Added terms 0.1, 0.2 and 0.3, a scaled term 2 at
    // scale 0.5 and a product 0.5 * 0.4 sum to 1.8.
    return {t.added0.r + t.added1.r + t.added2.r + t.scaledTerm.r * t.scale + product.r,
            t.added0.g + t.added1.g + t.added2.g + t.scaledTerm.g * t.scale + product.g,
            t.added0.b + t.added1.b + t.added2.b + t.scaledTerm.b * t.scale + product.b};
}

}  // namespace Fast::Renderer::DiffuseGi

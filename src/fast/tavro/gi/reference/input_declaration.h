#pragma once

#include <cstdint>
#include <string_view>

#include "fast/tavro/gi/reference/diffuse_gi_vector.h"

namespace Fast::Renderer::DiffuseGi {

// What a host states about the technique's inputs. Enumerations use 0 for "undeclared".
struct InputDeclaration {
    std::uint8_t depthEncoding = 0;
    std::uint8_t viewForwardAxis = 0;
    std::uint8_t geometricNormalSpace = 0;  // 1: view space, the only accepted value
    std::uint8_t reserved = 0;              // read by neither operation
    std::uint8_t motionDirection = 0;
    std::uint8_t motionUnits = 0;
    std::uint8_t jitterInMotion = 0;
    std::uint8_t radianceProfile = 0;  // 1: calibrated HDR, other non-zero values uncalibrated
    std::uint8_t sourceEncoding = 0;   // 1: linear, other non-zero values non-linear encodings
    std::uint8_t sourceQuantity = 0;   // 0: irradiance (not accepted), non-zero: outgoing radiance
    std::uint8_t receiverAlbedoEncoding = 0;
    std::uint8_t exposurePolicy = 0;
    bool skyDistinguishable = false;
    bool unavailableDistinguishable = false;
};

// The terms a renderer's native shading sums.
struct NativeCompositionTerms {
    Rgb added0;
    Rgb added1;
    Rgb added2;
    Rgb scaledTerm;
    Rgb productLeft;
    Rgb productRight;
    double scale = 0.0;
};

// The message of the first unmet requirement; an empty view when every requirement holds.
std::string_view ValidateInputDeclaration(const InputDeclaration& declaration);
// The declaration validates and declares calibrated HDR radiance.
bool IsCalibratedRadiance(const InputDeclaration& declaration);

// Lambertian outgoing radiance: irradiance * albedo / pi per channel.
Rgb SourceRadianceFromIrradiance(const Rgb& irradiance, const Rgb& albedo);
// The indirect term from the gathered illumination (cosine-weighted radiance / pi).
Rgb ComposeIndirect(const Rgb& albedo, const Rgb& illumination);
// added0 + added1 + added2 + scaledTerm * scale + productLeft * productRight per channel.
Rgb ComposeNative(const NativeCompositionTerms& terms);

}  // namespace Fast::Renderer::DiffuseGi

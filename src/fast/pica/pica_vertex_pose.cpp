/*
 * Evaluates on the CPU what the uniforms make of a vertex's texture coordinate and position. Bytes
 * in the hook layout name the registers and components to read, so a value is found in two steps:
 * layout byte first, uniform second. A read outside the uniforms yields NaN, which later
 * finiteness checks turn into a status or a false result. Pose reads its matrices and scales once
 * in the constructor; Position then reuses them for each vertex and keeps the bone matrices it
 * forms in the palette.
 */
#include "fast/pica/pica_vertex_pose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "fast/pica/vertex_geometry.h"

namespace Fast::Renderer3ds {

namespace {

constexpr std::uint32_t kRegisters = 96;
// Four floats of 4 bytes, so the 96 registers fill 1536 bytes.
constexpr std::size_t kRegisterBytes = 16;
constexpr float kCompareTolerance = 0.00001f;

// An index of 32 or more counts as off; testing it first also keeps the shift below the width of
// the word.
bool BooleanOn(std::uint32_t boolUniforms, std::uint8_t index) { return index < 32 && ((boolUniforms >> index) & 1u); }

std::array<float, 4> ReadRegister(std::span<const std::uint8_t> uniforms, std::uint32_t reg) {
    return {ReadPicaUniformComponent(uniforms, reg, 0), ReadPicaUniformComponent(uniforms, reg, 1),
            ReadPicaUniformComponent(uniforms, reg, 2), ReadPicaUniformComponent(uniforms, reg, 3)};
}

bool Finite(std::span<const float> values) {
    return std::ranges::all_of(values, [](float v) { return std::isfinite(v); });
}

// Both bounds are needed, as the span may be shorter or longer than 96 registers. With three rows
// the last valid `first` is 93.
bool HoldsRows(std::span<const std::uint8_t> uniforms, std::uint32_t first, std::uint32_t rows) {
    return first + rows <= kRegisters && (first + rows) * kRegisterBytes <= uniforms.size();
}

// Three consecutive registers as rows 0 to 2 of a column-major matrix whose row 3 is (0, 0, 0, 1);
// false unless all twelve values are inside the uniforms and finite.
bool ReadRows(std::span<const std::uint8_t> uniforms, std::uint32_t first, std::array<float, 16>& out) {
    if (!HoldsRows(uniforms, first, 3)) return false;
    out = {};
    out[15] = 1.0f;
    for (std::uint32_t row = 0; row < 3; ++row) {
        const std::array<float, 4> values = ReadRegister(uniforms, first + row);
        if (!Finite(values)) return false;
        for (std::uint32_t column = 0; column < 4; ++column) out[4 * column + row] = values[column];
    }
    return true;
}

// A location is two neighbouring layout bytes, the register and then the component.
float ReadLocation(std::span<const std::uint8_t> uniforms, const PicaVertexSurfaceLayout& surface, std::size_t at) {
    return ReadPicaUniformComponent(uniforms, surface.bytes[at], surface.bytes[at + 1]);
}

bool LocationValid(const PicaVertexSurfaceLayout& surface, std::size_t at) {
    return surface.bytes[at] < kRegisters && surface.bytes[at + 1] <= 3;
}

// Both sides must be finite, so two unreadable values never count as equal.
bool Matches(float value, float reference) {
    return std::isfinite(value) && std::isfinite(reference) && std::fabs(value - reference) <= kCompareTolerance;
}

}  // namespace

float ReadPicaUniformComponent(std::span<const std::uint8_t> uniforms, std::uint32_t reg, std::uint32_t component) {
    const std::uint64_t at = std::uint64_t{reg} * kRegisterBytes + std::uint64_t{component} * 4;
    // The offset is compared with the size before the subtraction, which would wrap round for an
    // offset past the end.
    if (reg >= kRegisters || component > 3 || at > uniforms.size() || uniforms.size() - at < sizeof(float)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    float value;
    std::memcpy(&value, uniforms.data() + at, sizeof(value));
    return value;
}

// The checks run in order and the first failure sets the status, leaving the matrix at zero for 1
// to 5. Status 6 is decided last, when the register and matrix are already filled in, so callers
// must look at the status before using them.
PicaAffineUv DecodePicaAffineUv(const PicaVertexTextureCoordinateLayout* layout, std::uint32_t boolUniforms,
                                std::span<const std::uint8_t> uniforms) {
    PicaAffineUv out;
    if (layout == nullptr || !layout->Available() || layout->bytes[0] != 1) return out;
    const auto& b = layout->bytes;
    if (uniforms.size() < kRegisters * kRegisterBytes) {
        out.status = 2;
        return out;
    }
    if (!BooleanOn(boolUniforms, b[1])) {
        out.status = 3;
        return out;
    }
    const auto read = [&](std::uint8_t reg, std::uint8_t component) {
        return ReadPicaUniformComponent(uniforms, reg, component);
    };
    const float mode = read(b[7], b[8]);
    if (Matches(mode, read(b[9], b[10])) || Matches(mode, read(b[9], b[11]))) {
        out.status = 4;
        return out;
    }
    const float selector = read(b[2], b[3]);
    const bool first = Matches(selector, read(b[4], b[5]));
    const bool second = Matches(selector, read(b[4], b[6]));
    // Matching only the first reference gives variant 0, only the second 1, neither 2 and both 3.
    const std::uint32_t variant = first ? (second ? 3 : 0) : (second ? 1 : 2);
    // Route entries are 4 bytes long: variant 0 starts at byte 16, variant 1 at 20, and variants 2
    // and 3 share 24.
    const std::size_t route = 16 + 4 * std::size_t{std::min<std::uint32_t>(variant, 2)};
    // The bound uses the unclamped variant, so variant 3 needs b[28] to be at least 4 although it
    // shares a route with variant 2.
    if (variant >= b[28] || !BooleanOn(boolUniforms, b[route + 3])) {
        out.status = 5;
        return out;
    }
    out.texcoordRegister = b[route];
    const float s = read(b[route + 1], b[route + 2]);
    const float d = read(b[14], b[15]);
    const std::array<float, 4> f = ReadRegister(uniforms, b[12]);
    const std::array<float, 4> e = ReadRegister(uniforms, b[13]);
    // With s = 2, d = 0.5, f = (1, 0, 0.25, 0.25) and e = (0, 1, 0.25, 0.25) this gives u' = 2u +
    // 0.25 and v' = -2v + 0.75.
    out.matrix = {s * f[0], s * f[1], (f[2] + f[3]) * d, -s * e[0], -s * e[1], 1.0f - (e[2] + e[3]) * d};
    out.status = Finite(out.matrix) && std::isfinite(s) && s != 0.0f ? 0 : 6;
    return out;
}

namespace VertexGeometry {

// Every early return except the rigid one leaves `ok` false, and Position then refuses each
// vertex. A rigid draw needs only the transform layout; a skinned one also needs the scales from
// the surface layout.
Pose::Pose(const PicaVertexShaderHookLayout& hookLayout, std::uint32_t boolUniforms,
           std::span<const std::uint8_t> uniforms_, const std::array<float, 16>& matrix)
    : uniforms(uniforms_) {
    namespace at = PicaVertexLayoutByte;
    const PicaVertexTransformLayout& transform = hookLayout.transform;
    if (!transform.Available()) return;
    std::array<float, 16> view{};
    if (!ReadRows(uniforms, transform.bytes[at::kViewBase], view)) return;
    if (!ReadRows(uniforms, transform.bytes[at::kModelBase], modelMatrix)) return;
    poseMatrix = Multiply(matrix, view);

    const PicaVertexSkeletonLayout& skeleton = hookLayout.skeleton;
    if (!skeleton.Available() || !BooleanOn(boolUniforms, skeleton.bytes[at::kSkinningBoolean])) {
        ok = true;
        return;
    }
    // Set before the remaining checks, so `skinned` can be true while `ok` is still false.
    skinned = true;
    const std::uint8_t blending = skeleton.bytes[at::kBlendingBoolean];
    weighted = blending != kPicaVertexLayoutUnset && BooleanOn(boolUniforms, blending);
    boneBase = skeleton.bytes[at::kBoneBase];

    const PicaVertexSurfaceLayout& surface = hookLayout.surface;
    if (!surface.Available() || !LocationValid(surface, at::kNormalScale)) return;
    // All six locations must be in range, even the selector and thresholds that an unweighted draw
    // does not read.
    if (!std::ranges::all_of(at::kPoseLocations, [&](std::size_t location) { return LocationValid(surface, location); })) {
        return;
    }
    positionScale = ReadLocation(uniforms, surface, at::kPositionScale);
    indexScale = ReadLocation(uniforms, surface, at::kBoneIndexScale);
    weightScale = ReadLocation(uniforms, surface, at::kBoneWeightScale);
    if (!std::isfinite(positionScale) || !std::isfinite(indexScale) || !std::isfinite(weightScale)) return;

    // Without weights a single bone moves the vertex, whatever count the layout gives. With
    // weights the count is capped at 4, the number of index and weight components per vertex.
    influenceCount = std::min<std::uint32_t>(skeleton.bytes[at::kInfluences], weighted ? 4 : 1);
    influenceEnabled[1] = weighted;
    if (weighted) {
        const float selector = ReadLocation(uniforms, surface, at::kInfluenceSelector);
        if (!std::isfinite(selector)) return;
        if (influenceCount >= 3) {
            const float threshold = ReadLocation(uniforms, surface, at::kFirstInfluenceThreshold);
            if (!std::isfinite(threshold)) return;
            // The third and fourth influences are switched per draw, not per vertex. With four
            // influences and thresholds 3 and 4, a selector of 4 turns both on and a selector of 3
            // only the third.
            influenceEnabled[2] = selector >= threshold;
        }
        if (influenceCount == 4) {
            const float threshold = ReadLocation(uniforms, surface, at::kSecondInfluenceThreshold);
            if (!std::isfinite(threshold)) return;
            influenceEnabled[3] = selector >= threshold;
        }
    }
    ok = true;
}

bool Pose::Position(const std::array<float, 4>& position, const std::array<float, 4>& boneIndices,
                    const std::array<float, 4>& boneWeights, std::array<float, 3>& out) {
    if (!ok) return false;
    if (!skinned) {
        const std::array<float, 3> q = Transform(modelMatrix, position);
        out = Transform(poseMatrix, {q[0], q[1], q[2], 1.0f});
        return Finite(out);
    }
    const std::array<float, 4> scaled{position[0] * positionScale, position[1] * positionScale,
                                      position[2] * positionScale, position[3] * positionScale};
    // The pose translation starts the sum, so weights that do not add up to 1 leave it unscaled.
    // The total is kept in double until the final rounding.
    std::array<double, 3> sum{poseMatrix[12], poseMatrix[13], poseMatrix[14]};
    for (std::uint32_t i = 0; i < influenceCount; ++i) {
        if (!influenceEnabled[i]) continue;
        const float k = boneIndices[i] * indexScale;
        // Negative zero compares equal to zero and passes.
        if (!std::isfinite(k) || k < 0.0f || k > 95.0f) return false;
        // The scaled index is a register offset from `boneBase`, truncated: 6.9 selects slot 6.
        // The range check has to come first, because casting a NaN or a negative out-of-range
        // float to an unsigned integer is undefined.
        const auto slot = static_cast<std::uint32_t>(k);
        if (!paletteComputed[slot]) {
            std::array<float, 16> bone{};
            // A bone takes three registers, so 93 is the last start that fits: with `boneBase` 20,
            // slot 73 passes and slot 74 fails.
            const std::uint32_t first = slot + boneBase;
            if (first > 93 || !ReadRows(uniforms, first, bone)) return false;
            // The bone's rows under the pose's rotation part; the pose's translation is added once per
            // vertex, and its w row is kept.
            std::array<float, 16> rotation = poseMatrix;
            rotation[12] = rotation[13] = rotation[14] = 0.0f;
            palette[slot] = Multiply(rotation, bone);
            for (int column = 0; column < 4; ++column) palette[slot][4 * column + 3] = poseMatrix[4 * column + 3];
            // Marked only after all rows were read, so a failed bone is tried again for the next
            // vertex instead of being reused.
            paletteComputed[slot] = true;
        }
        // The bone has been checked by now, so a bad index fails the vertex even when its weight
        // is zero.
        const double weight = weighted ? static_cast<double>(boneWeights[i] * weightScale) : 1.0;
        const std::array<float, 3> moved = Transform(palette[slot], scaled);
        for (int c = 0; c < 3; ++c) sum[c] += weight * moved[c];
    }
    for (int c = 0; c < 3; ++c) out[c] = RoundToFloat(sum[c]);
    // `out` has been written even when this returns false.
    return Finite(out);
}

}  // namespace VertexGeometry

}  // namespace Fast::Renderer3ds

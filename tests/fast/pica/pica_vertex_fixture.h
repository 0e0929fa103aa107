#pragma once

// A generated vertex program's hook layout with its uniforms, and a draw's repacked vertex input, as the
// pose, the texture-coordinate decode and the seam cache read them.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fast/pica/pica_shadow_geometry_view.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace pica_vertex_fixture {

using Fast::Renderer3ds::PicaVertexShaderHookLayout;
using Float4 = std::array<float, 4>;

// Registers of the program below.
inline constexpr std::uint8_t kProjection = 0;
inline constexpr std::uint8_t kView = 4;
inline constexpr std::uint8_t kModel = 7;
inline constexpr std::uint8_t kVariantSelector = 20;  // x
inline constexpr std::uint8_t kVariantCompare = 21;   // x, y
inline constexpr std::uint8_t kModeSelector = 22;     // x
inline constexpr std::uint8_t kModeCompare = 23;      // x, y
inline constexpr std::uint8_t kRowF = 24;
inline constexpr std::uint8_t kRowE = 25;
inline constexpr std::uint8_t kOffsetScale = 26;  // x
inline constexpr std::uint8_t kCoordinateScales = 27;  // x, y, z for the three variants
inline constexpr std::uint8_t kSkinScales = 28;        // bone index, bone weight, normal, position
inline constexpr std::uint8_t kInfluenceControl = 29;  // selector, first threshold, second threshold
inline constexpr std::uint8_t kBoneBase = 40;
inline constexpr std::uint8_t kUnusedRegister = 90;  // read by nothing but above the bone base
inline constexpr std::uint8_t kIgnoredRegister = 35;  // read by nothing at all

// Booleans.
inline constexpr std::uint8_t kCoordinateEnable = 0;
inline constexpr std::uint8_t kVariantEnable = 1;
inline constexpr std::uint8_t kSkinning = 2;
inline constexpr std::uint8_t kBlending = 3;
inline constexpr std::uint32_t kRigidBooleans = 1u << kCoordinateEnable | 1u << kVariantEnable;
inline constexpr std::uint32_t kSkinnedBooleans = kRigidBooleans | 1u << kSkinning;
inline constexpr std::uint32_t kWeightedBooleans = kSkinnedBooleans | 1u << kBlending;

// Vertex inputs: one interleaved record of float4 elements.
inline constexpr std::uint8_t kPositionInput = 0;
inline constexpr std::uint8_t kNormalInput = 1;
inline constexpr std::uint8_t kTexcoordInput = 2;
inline constexpr std::uint8_t kOtherTexcoordInput = 3;
inline constexpr std::uint8_t kBoneIndexInput = 4;
inline constexpr std::uint8_t kBoneWeightInput = 5;
inline constexpr std::uint32_t kElements = 6;

// Coordinate 0 reads input 2, coordinate 1 input 2 through another scale, coordinate 2 input 3.
inline PicaVertexShaderHookLayout Layout(std::uint8_t influences = 4) {
    PicaVertexShaderHookLayout layout;
    layout.transform.bytes = {1, kProjection, 4, kView, 3, kModel, 3, kPositionInput, kNormalInput};
    const std::uint8_t routeInputs[3] = {kTexcoordInput, kTexcoordInput, kOtherTexcoordInput};
    for (std::uint8_t c = 0; c < 3; ++c) {
        auto& b = layout.texture_coordinates[c].bytes;
        b = {1, kCoordinateEnable, kVariantSelector, 0, kVariantCompare, 0, 1, kModeSelector, 0, kModeCompare, 0, 1,
             kRowF, kRowE, kOffsetScale, 0};
        for (std::uint8_t route = 0; route < 3; ++route) {
            // Variant 0 carries this coordinate; the others read the other input.
            const std::uint8_t input = route == 0 ? routeInputs[c] : kOtherTexcoordInput;
            const std::uint8_t scale = route == 0 ? c : 0;
            const std::size_t at = 16 + 4 * std::size_t{route};
            b[at] = input;
            b[at + 1] = kCoordinateScales;
            b[at + 2] = scale;
            b[at + 3] = kVariantEnable;
        }
        b[28] = 3;
    }
    layout.skeleton.bytes = {1, kSkinning, kBlending, kBoneBase, 3, kBoneIndexInput, kBoneWeightInput, influences};
    // The lighting branch, then the bone-index, bone-weight, normal and position scales, the influence
    // selector and the two thresholds.
    layout.surface.bytes = {0, 4, 30, 30, 5, 1, 30, 0, 30, 0, 31, 32, 33,
                            kSkinScales, 0, kSkinScales, 1, kSkinScales, 2, kSkinScales, 3,
                            kInfluenceControl, 0, kInfluenceControl, 1, kInfluenceControl, 2};
    return layout;
}

struct Uniforms {
    Uniforms() {
        // Coordinates pass through unchanged: variant 0 selected, the mode not taken, unit scales.
        Set(kVariantSelector, {5, 0, 0, 0});
        Set(kVariantCompare, {5, 7, 0, 0});
        Set(kModeSelector, {0, 0, 0, 0});
        Set(kModeCompare, {1, 2, 0, 0});
        Set(kRowF, {1, 0, 0, 0});
        Set(kRowE, {0, -1, 1, 0});
        Set(kOffsetScale, {1, 0, 0, 0});
        Set(kCoordinateScales, {1, 2, 1, 0});
        Set(kSkinScales, {1, 1, 1, 1});
        Set(kInfluenceControl, {0, 1, 2, 0});
        Rows(kView, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
        Rows(kModel, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    }
    void Set(std::uint32_t reg, const Float4& value) { std::memcpy(bytes.data() + 16 * reg, value.data(), 16); }
    // Three registers from `first`, row-major.
    void Rows(std::uint32_t first, const std::array<float, 12>& rows) {
        for (std::uint32_t r = 0; r < 3; ++r) Set(first + r, {rows[4 * r], rows[4 * r + 1], rows[4 * r + 2], rows[4 * r + 3]});
    }

    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(96 * 16, 0);
};

struct Vertex {
    Float4 position{0, 0, 0, 1};
    Float4 normal{0, 0, 1, 0};
    Float4 texcoord{};
    Float4 otherTexcoord{};
    Float4 boneIndices{};
    Float4 boneWeights{};
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
};

// Vertex records from byte 0, then 16-bit indices, in one buffer standing for guest address 0x1000.
struct Geometry {
    Geometry(const std::vector<Vertex>& vertices, const std::vector<std::uint16_t>& indices, bool isIndexed = true) {
        constexpr std::uint32_t kStride = kElements * 16;
        for (const Vertex& vertex : vertices) {
            for (const Float4* element : {&vertex.position, &vertex.normal, &vertex.texcoord, &vertex.otherTexcoord,
                                          &vertex.boneIndices, &vertex.boneWeights}) {
                const auto* raw = reinterpret_cast<const std::uint8_t*>(element->data());
                bytes.insert(bytes.end(), raw, raw + 16);
            }
        }
        streams = {{0, kBase, bytes.size(), kStride}};
        for (std::uint32_t input = 0; input < kElements; ++input) attributes.push_back({input, 0, 16 * input});
        bindings = {{0, 0}};
        view.indexOffset = bytes.size();
        for (const std::uint16_t index : indices) {
            bytes.push_back(static_cast<std::uint8_t>(index));
            bytes.push_back(static_cast<std::uint8_t>(index >> 8));
        }
        view.bytes = bytes;
        view.streams = streams;
        view.attributes = attributes;
        view.bindings = bindings;
        view.baseAddress = kBase;
        view.indexed = isIndexed;
        view.count = static_cast<std::uint32_t>(isIndexed ? indices.size() : vertices.size());
    }
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    static constexpr std::uint64_t kBase = 0x1000;
    std::vector<std::uint8_t> bytes;
    std::vector<Fast::Renderer3ds::PicaShadowVertexStream> streams;
    std::vector<Fast::Renderer3ds::PicaShadowVertexAttribute> attributes;
    std::vector<Fast::Renderer3ds::PicaShadowVertexBinding> bindings;
    Fast::Renderer3ds::PicaShadowGeometryView view;
};

}  // namespace pica_vertex_fixture

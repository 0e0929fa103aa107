#pragma once

// What a generated vertex program does to a vertex, evaluated on the CPU from the program's hook layout
// and its uniforms: the affine transform of a texture coordinate and the posed (rigid or skinned)
// position.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

// Byte positions inside the hook layout's sub-layouts that more than one reader needs.
namespace PicaVertexLayoutByte {
inline constexpr std::size_t kViewBase = 3;  // transform layout
inline constexpr std::size_t kModelBase = 5;
inline constexpr std::size_t kPositionInput = 7;
inline constexpr std::size_t kNormalInput = 8;
inline constexpr std::size_t kSkinningBoolean = 1;  // skeleton layout
inline constexpr std::size_t kBlendingBoolean = 2;
inline constexpr std::size_t kBoneBase = 3;
inline constexpr std::size_t kBoneIndexInput = 5;
inline constexpr std::size_t kBoneWeightInput = 6;
inline constexpr std::size_t kInfluences = 7;
// Surface layout: the (register, component) pairs the skinned pose reads.
inline constexpr std::size_t kBoneIndexScale = 13;
inline constexpr std::size_t kBoneWeightScale = 15;
inline constexpr std::size_t kNormalScale = 17;  // range-checked only
inline constexpr std::size_t kPositionScale = 19;
inline constexpr std::size_t kInfluenceSelector = 21;
inline constexpr std::size_t kFirstInfluenceThreshold = 23;
inline constexpr std::size_t kSecondInfluenceThreshold = 25;
inline constexpr std::array<std::size_t, 6> kPoseLocations{kBoneIndexScale,    kBoneWeightScale,
                                                           kPositionScale,     kInfluenceSelector,
                                                           kFirstInfluenceThreshold, kSecondInfluenceThreshold};
}  // namespace PicaVertexLayoutByte

// A float uniform component: the float at bytes 16 * reg + 4 * component, NaN when the register is
// above 95, the component above 3 or the bytes lie outside `uniforms`.
float ReadPicaUniformComponent(std::span<const std::uint8_t> uniforms, std::uint32_t reg,
                               std::uint32_t component);

// u' = m0 u + m1 v + m2, v' = m3 u + m4 v + m5.
struct PicaAffineUv {
    // 0 decoded; 1 no recognised layout; 2 fewer than 96 uniform registers; 3 the layout's enable
    // boolean off; 4 the program maps coordinates its other way; 5 no usable variant; 6 a non-finite
    // value or a zero scale.
    std::uint32_t status = 1;
    std::uint8_t texcoordRegister = 255;  // the vertex input holding the raw coordinate; 255 none
    std::array<float, 6> matrix{};
};

// `layout` may be null (no layout for that coordinate).
PicaAffineUv DecodePicaAffineUv(const PicaVertexTextureCoordinateLayout* layout, std::uint32_t boolUniforms,
                                std::span<const std::uint8_t> uniforms);

namespace VertexGeometry {

// The vertex program's position transform for one draw. Keeps a view of `uniforms`, which must outlive
// it. Bone matrices are formed on first use, so `Position` is not const.
class Pose {
public:
    // `matrix` (column-major) is applied after the program's own view transform.
    Pose(const PicaVertexShaderHookLayout& hookLayout, std::uint32_t boolUniforms,
         std::span<const std::uint8_t> uniforms, const std::array<float, 16>& matrix);

    // The posed position (x, y, z); false when the pose is not ok, a bone is out of range or not finite,
    // or the result is not finite.
    bool Position(const std::array<float, 4>& position, const std::array<float, 4>& boneIndices,
                  const std::array<float, 4>& boneWeights, std::array<float, 3>& out);

    bool ok = false;
    bool skinned = false;
    bool weighted = false;  // several bones blended with weights

private:
    std::span<const std::uint8_t> uniforms;
    std::array<float, 16> poseMatrix{};   // the caller's matrix × the program's view matrix
    std::array<float, 16> modelMatrix{};  // rows 0 to 2 only; used when rigid
    std::uint8_t boneBase = 0;
    std::array<std::array<float, 16>, 96> palette{};
    std::bitset<96> paletteComputed;
    std::array<bool, 4> influenceEnabled{true, false, false, false};
    std::uint32_t influenceCount = 1;
    float positionScale = 1.0f;
    float indexScale = 1.0f;
    float weightScale = 1.0f;
};

}  // namespace VertexGeometry

}  // namespace Fast::Renderer3ds

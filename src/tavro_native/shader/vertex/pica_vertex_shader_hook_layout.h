#pragma once

// Where one generated vertex shader, and the PICA program behind it, keeps what the renderer's
// enhancements evaluate outside the shader. Sub-layouts are packed byte records; 255 is unset.

#include <array>
#include <cstdint>
#include <string_view>

namespace Fast::Renderer3ds {

inline constexpr std::uint8_t kPicaVertexLayoutUnset = 255;
inline constexpr std::uint64_t kPicaVertexOffsetUnset = ~std::uint64_t{0};

struct PicaVertexTextureCoordinateLayout {
    static PicaVertexTextureCoordinateLayout Absent();
    bool Available() const;
    friend bool operator==(const PicaVertexTextureCoordinateLayout&,
                           const PicaVertexTextureCoordinateLayout&) = default;

    std::array<std::uint8_t, 29> bytes{};
};

struct PicaVertexTransformLayout {
    static PicaVertexTransformLayout Absent();
    bool Available() const;
    friend bool operator==(const PicaVertexTransformLayout&, const PicaVertexTransformLayout&) = default;

    std::array<std::uint8_t, 9> bytes{};
};

struct PicaVertexSkeletonLayout {
    static PicaVertexSkeletonLayout Absent();
    bool Available() const;
    friend bool operator==(const PicaVertexSkeletonLayout&, const PicaVertexSkeletonLayout&) = default;

    std::array<std::uint8_t, 8> bytes{};
};

struct PicaVertexSurfaceLayout {
    static PicaVertexSurfaceLayout Absent();
    bool Available() const;
    bool SkinnedNormalsAvailable() const;
    friend bool operator==(const PicaVertexSurfaceLayout&, const PicaVertexSurfaceLayout&) = default;

    std::array<std::uint8_t, 27> bytes{};
};

namespace PicaVertexHookFlag {
inline constexpr std::uint32_t kRequired = 0x07;
inline constexpr std::uint32_t kTextureCoordinates = 0x08;
inline constexpr std::uint32_t kTransform = 0x10;
inline constexpr std::uint32_t kSkeleton = 0x20;
inline constexpr std::uint32_t kViewVector = 0x40;
inline constexpr std::uint32_t kSurface = 0x80;
inline constexpr std::uint32_t kNormalQuaternion = 0x100;  // all four normal-quaternion components mapped
}  // namespace PicaVertexHookFlag

// Default-constructed: every field unset and every sub-layout absent.
struct PicaVertexShaderHookLayout {
    static constexpr std::uint32_t kVersion = 10;

    // Version 10, all offsets set within the recorded size, in order, and the size equal to `text`'s.
    bool ValidFor(std::string_view text) const;
    // The surface sub-layout when it is available, else null.
    const PicaVertexSurfaceLayout* SurfaceProgram() const;
    // The transform sub-layout when it is available, else null.
    const PicaVertexTransformLayout* TransformProgram() const;
    friend bool operator==(const PicaVertexShaderHookLayout&, const PicaVertexShaderHookLayout&) = default;

    std::uint32_t version = kVersion;
    std::uint64_t text_length = 0;
    // Declarations start (twice), main start, body start, body end.
    std::array<std::uint64_t, 5> offsets{kPicaVertexOffsetUnset, kPicaVertexOffsetUnset, kPicaVertexOffsetUnset,
                                         kPicaVertexOffsetUnset, kPicaVertexOffsetUnset};
    std::uint32_t flags = PicaVertexHookFlag::kRequired;
    std::array<PicaVertexTextureCoordinateLayout, 3> texture_coordinates{PicaVertexTextureCoordinateLayout::Absent(),
                                                                         PicaVertexTextureCoordinateLayout::Absent(),
                                                                         PicaVertexTextureCoordinateLayout::Absent()};
    PicaVertexTransformLayout transform = PicaVertexTransformLayout::Absent();
    PicaVertexSkeletonLayout skeleton = PicaVertexSkeletonLayout::Absent();
    PicaVertexSurfaceLayout surface = PicaVertexSurfaceLayout::Absent();
};

}  // namespace Fast::Renderer3ds

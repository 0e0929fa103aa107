#pragma once

// Where a native draw lands on its render target: the whole-target picture classification and its
// fit (letterboxed, covering or stretched), the mapped viewport and scissor, the target's content
// generations, the picture bars and the rectangles of an exclusion scissor. Pure functions; the
// backend's member that applies them for one draw is declared with the backend.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <span>

#include "fast/backends/vulkan_pica/native_pica_render_target.h"
#include "fast/backends/vulkan_pica/pica_canvas_surround.h"
#include "fast/records/pica_draw_view.h"

namespace Fast {

// Texture formats without alpha (1, 3, 6, 7, 10, 12): a whole-target picture in them is opaque.
inline constexpr std::uint16_t kNativePicaOwnPictureFormats = 0x14CA;
bool IsNativePicaOwnPictureFormat(std::uint8_t format);

enum class NativePicaPictureKind : std::uint8_t {
    None = 0,
    CopyPicture = 1,  // every unit samples GPU texture copies, or the draw has no texture
    OwnPicture = 2,   // opaque: letterboxed with bars
    Overlay = 3,      // with alpha: covers the target
};

inline constexpr std::uint8_t kNativePicaWholeTargetDomain = 3;

struct NativePicaPictureClass {
    std::uint8_t effective_domain = 0;
    NativePicaPictureKind kind = NativePicaPictureKind::None;
    bool candidate = false;  // a whole-target user-interface draw over a scene
};

// The geometry test of the classification, replaceable so that tests can decide it.
using NativePicaViewportCoverage = bool (*)(const Renderer3ds::PicaDrawView& view, std::uint32_t booleanUniforms,
                                            std::span<const std::uint8_t> floatRegisters,
                                            std::uint32_t maxVertices);

// `sceneDrawOnTarget`: the frame has scene draws into the view's colour address.
NativePicaPictureClass ClassifyNativePicaPicture(const Renderer3ds::PicaDrawView& view, bool sceneDrawOnTarget,
                                                 NativePicaViewportCoverage coverage);
NativePicaPictureClass ClassifyNativePicaPicture(const Renderer3ds::PicaDrawView& view, bool sceneDrawOnTarget);

// Native pixels per guest pixel and the native position of the guest framebuffer's origin.
struct NativePicaPicturePlacement {
    std::array<float, 2> scale{1.0f, 1.0f};
    std::array<float, 2> offset{0.0f, 0.0f};
};

// `swapchainHeight` decides the aspect of a 480x400 main-screen framebuffer.
NativePicaPicturePlacement FitNativePicaPicture(std::uint32_t guestWidth, std::uint32_t guestHeight,
                                                std::uint32_t targetWidth, std::uint32_t targetHeight,
                                                std::uint32_t swapchainHeight, const NativePicaPictureClass& picture);

VkViewport MapNativePicaViewport(const Renderer3ds::PicaDrawView& view, const NativePicaPicturePlacement& placement);

// The view's scissor rectangle (inclusive guest corners) in native pixels; zero extent when inverted.
VkRect2D ScaleNativePicaScissorRect(const Renderer3ds::PicaDrawView& view,
                                    const NativePicaPicturePlacement& placement);

// The include scissor scaled, or the whole target for every other mode (exclusion is applied later).
VkRect2D MapNativePicaScissor(const Renderer3ds::PicaDrawView& view, const NativePicaPicturePlacement& placement,
                              std::uint32_t targetWidth, std::uint32_t targetHeight);

// Stamps a new content generation from `counter`. A user-interface draw carries the resolved and
// before-UI generations along when they were current; any other draw leaves them behind.
void AdvanceNativePicaContentGenerations(Renderer3ds::NativePicaRenderTarget& target, std::uint64_t& counter,
                                         std::uint8_t compositionDomain);

// Whether the mapped viewport and scissor reach over the whole target.
bool NativePicaViewportCoversTarget(const VkViewport& viewport, const VkRect2D& scissor, std::uint32_t targetWidth,
                                    std::uint32_t targetHeight);

// The guest framebuffer's area in native pixels (right and bottom exclusive).
struct NativePicaPictureArea {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};
NativePicaPictureArea NativePicaPictureRect(const NativePicaPicturePlacement& placement, std::uint32_t guestWidth,
                                            std::uint32_t guestHeight);

VkRect2D ClipNativePicaScissorToPicture(const VkRect2D& scissor, const NativePicaPictureArea& area);

// The black bars around an own picture inside the target: top, bottom, left, right, the empty ones
// left out; one bar over the whole target when the picture is empty.
Renderer3ds::PicaCanvasSurround BuildNativePicaPictureBars(NativePicaPictureArea area, std::uint32_t targetWidth,
                                                           std::uint32_t targetHeight);

// The rectangles a draw is recorded in, in order: the current scissor once, or for an exclusion
// scissor the parts of it outside the scaled exclusion rectangle; none when empty.
struct NativePicaScissorRects {
    std::array<VkRect2D, 4> rects{};
    std::uint32_t count = 0;
};
NativePicaScissorRects SplitNativePicaScissor(const Renderer3ds::PicaDrawView& view,
                                              const NativePicaPicturePlacement& placement, const VkRect2D& current);

}  // namespace Fast

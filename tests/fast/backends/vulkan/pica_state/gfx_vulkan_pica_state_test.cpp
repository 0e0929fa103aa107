/*
 * Drives the Vulkan renderer's saved-state operations on a real device: colour targets, display
 * images and the texture cache are captured into plain structs, the renderer is reset, and the
 * structs are restored and read back. PicaStateAccess reaches the renderer's internals to fill
 * images, change its scale, depth format or sample count, and look up what exists afterwards.
 * Colour and presentation restores need a reset first, a display image with a depth association
 * also needs its target back before it, and captures and restores run only between frames.
 * Refusals are checked by exact text and by what they leave unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "tavro_native/texturepack/city_hash.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "fast/pica/pica_guest_resample.h"
#include "fast/pica/pica_native_texture_rules.h"
#include "fast/pica/pica_state_snapshot_rules.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "scoped_env.h"
#include "pica_state_test_access.h"

namespace Fast {

namespace {

using PicaStateAccess = GfxRenderingAPIVulkanPicaStateTestAccess;
using Key = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;
using vulkan_backend_test::ScopedEnv;

// The last value is the render scale in thousandths and belongs to the target's identity: the same
// addresses at 1500 are another key. Tests read the image extent from the target they get and do
// not derive it from this key.
constexpr Key kTarget{1, 0x18000000, 0x18100000, 32, 16, 0, 3, 1000};

// Turns a refusal into its text, so that a test can compare the exact message. A call that returns
// normally gives "no exception", which matches no expected message and shows up as a failure.
// Exceptions of other types than std::runtime_error are not caught here and end the test.
std::string Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no exception";
}

// The tests share one renderer fixture and change its internals through references, so a test that
// overrides a value and goes on using the renderer has to put the value back itself.
class GfxVulkanPicaStateTest : public vulkan_backend_test::BackendRendererTest {
protected:
    // The device picks the depth format, and plain D32 has no stencil part. Tests ask this before
    // they compare stencil bytes, because a capture on such a device returns an empty stencil
    // list.
    bool HasStencil() {
        const VkFormat format = PicaStateAccess::DepthFormat(*renderer_);
        return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
    }
    // As a member it is constructed before the fixture's SetUp runs and destroyed after TearDown,
    // so the variable is set for the whole time a test has its renderer.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
};

// A depth ramp and a stencil pattern come back as written, in the device's depth format's precision.
TEST_F(GfxVulkanPicaStateTest, DepthAndStencilRoundTripThroughTheTarget) {
    // The renderer owns the target, and this is a reference to its record. The extent is read from
    // it because it depends on the render scale.
    auto& target = PicaStateAccess::Target(*renderer_, kTarget);
    const std::uint32_t n = target.width * target.height;
    std::vector<float> depth(n);
    std::vector<std::uint8_t> stencil(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Dividing by n - 1 makes the ramp reach both ends of the accepted range: with 512 pixels,
        // pixel 0 gets 0 and pixel 511 gets exactly 1.
        depth[i] = static_cast<float>(i) / static_cast<float>(n - 1);
        // The cast wraps at 256, so pixel 36 gets 252 and pixel 37 gets 3. Since 7 is odd, 256
        // pixels in a row take all 256 stencil values.
        stencil[i] = static_cast<std::uint8_t>(i * 7);
    }
    // Negative zero has its sign bit set but compares equal to zero, so a restore has to accept it
    // as in range. The comparison below holds for either sign of zero read back.
    depth[0] = -0.0f;
    PicaStateAccess::RestoreDepth(*renderer_, target.depth.image, target.width, target.height, depth, stencil);
    std::vector<float> readDepth;
    std::vector<std::uint8_t> readStencil;
    PicaStateAccess::CaptureDepth(*renderer_, target.depth.image, target.width, target.height, readDepth, readStencil);
    ASSERT_EQ(readDepth.size(), n);
    const bool d24 = PicaStateAccess::DepthFormat(*renderer_) == VK_FORMAT_D24_UNORM_S8_UINT;
    for (std::uint32_t i = 0; i < n; ++i) {
        // D24 stores depth as a 24-bit integer, so the value read back is the written one rounded
        // to that grid, worked out with the encode and decode helpers. The float formats hold the
        // written value exactly.
        const float expected = d24 ? DecodeNativePicaD24Depth(EncodeNativePicaD24Depth(depth[i])) : depth[i];
        ASSERT_EQ(readDepth[i], expected) << i;
    }
    if (HasStencil()) {
        EXPECT_EQ(readStencil, stencil);
        // No stencil list writes zeros.
        PicaStateAccess::RestoreDepth(*renderer_, target.depth.image, target.width, target.height, depth, {});
        // The same vectors are passed again while they still hold the first capture, so the
        // comparison also requires a capture to replace their contents and not append to them.
        PicaStateAccess::CaptureDepth(*renderer_, target.depth.image, target.width, target.height, readDepth, readStencil);
        EXPECT_EQ(readStencil, std::vector<std::uint8_t>(n, 0));
    } else {
        // The restore above was given a stencil pattern on this device too. It is accepted without
        // a stencil part to hold it, and the capture then reports none.
        EXPECT_TRUE(readStencil.empty());
    }
}

// The calls below start from a valid one and spoil one thing at a time: a value, the length of a
// list, the image handle, the extent or the format. The text must name the part at fault, so depth
// and stencil problems have separate messages.
TEST_F(GfxVulkanPicaStateTest, BadDepthPayloadsAreRefusedBeforeAnyTransfer) {
    auto& target = PicaStateAccess::Target(*renderer_, kTarget);
    const std::uint32_t w = target.width;
    const std::uint32_t h = target.height;
    const std::uint32_t n = w * h;
    const std::string invalid = "native PICA depth restore payload is invalid";
    // The first value is the nearest float above 1, so the upper limit has no tolerance. NaN is
    // false in every ordered comparison, so a check that only looks for values below 0 or above 1
    // would let it through.
    for (const float bad : {1.0000001f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()}) {
        std::vector<float> depth(n, 0.25f);
        // One bad value in the middle of otherwise valid data is enough for a refusal, so the
        // whole list has to be examined and not just its ends.
        depth[n / 2] = bad;
        EXPECT_EQ(Thrown([&] { PicaStateAccess::RestoreDepth(*renderer_, target.depth.image, w, h, depth, {}); }), invalid) << bad;
    }
    const std::vector<float> depth(n, 0.5f);
    const std::vector<float> shortDepth(n - 1, 0.5f);
    EXPECT_EQ(Thrown([&] { PicaStateAccess::RestoreDepth(*renderer_, target.depth.image, w, h, shortDepth, {}); }), invalid);
    EXPECT_EQ(Thrown([&] { PicaStateAccess::RestoreDepth(*renderer_, VK_NULL_HANDLE, w, h, depth, {}); }), invalid);
    // With a width of 0 the empty depth list has exactly the expected length, 0 times h. The
    // length check alone would pass, so the zero extent has to be refused for itself.
    EXPECT_EQ(Thrown([&] { PicaStateAccess::RestoreDepth(*renderer_, target.depth.image, 0, h, {}, {}); }), invalid);
    // A stencil list is either empty, which means zeros, or holds one byte for each pixel. One
    // byte short is neither, even though the depth list beside it is valid.
    const std::vector<std::uint8_t> shortStencil(n - 1, 1);
    EXPECT_EQ(Thrown([&] { PicaStateAccess::RestoreDepth(*renderer_, target.depth.image, w, h, depth, shortStencil); }),
              "native PICA stencil restore payload is invalid");
    // Both outputs start with one element, so finding them empty afterwards shows that a failed
    // capture clears them and leaves no stale data for a caller to use.
    std::vector<float> out{1.0f};
    std::vector<std::uint8_t> outStencil{1};
    EXPECT_EQ(Thrown([&] { PicaStateAccess::CaptureDepth(*renderer_, VK_NULL_HANDLE, w, h, out, outStencil); }),
              "native PICA depth image has an invalid identity");
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(outStencil.empty());

    // Other depth formats than D32, D24S8 and D32S8 are refused without a transfer.
    const VkFormat format = PicaStateAccess::DepthFormat(*renderer_);
    // The accessor returns a reference to the renderer's own field. Only the field changes here,
    // not the image, which keeps the format it was created with.
    PicaStateAccess::DepthFormat(*renderer_) = VK_FORMAT_D16_UNORM;
    EXPECT_EQ(Thrown([&] { PicaStateAccess::CaptureDepth(*renderer_, target.depth.image, w, h, out, outStencil); }),
              "native PICA depth capture format is unsupported");
    EXPECT_EQ(Thrown([&] { PicaStateAccess::RestoreDepth(*renderer_, target.depth.image, w, h, depth, {}); }),
              "native PICA depth restore format is unsupported");
    // The image still has its real format, so later use of the renderer needs the field to match
    // again. The checks above are EXPECT and not ASSERT, so a failure there does not skip this
    // line.
    PicaStateAccess::DepthFormat(*renderer_) = format;
}

// Colour written into level 0 reads back unchanged; the shadow storage clears to the unsigned value.
TEST_F(GfxVulkanPicaStateTest, ColourRestoresAndClearsReadBack) {
    auto& target = PicaStateAccess::Target(*renderer_, kTarget);
    const std::uint32_t w = target.width;
    const std::uint32_t h = target.height;
    std::vector<std::uint8_t> pixels(4ull * w * h);
    // Neighbouring bytes differ, the first pixel being 1, 14, 27, 40, so swapped channels or a
    // shift by a few bytes would not compare equal. The pattern repeats after 256 bytes.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 13 + 1);
    // The layout, stage and access describe how the image is used outside the transfer. The
    // capture that follows names the same three, so the restore must leave the image in that state
    // again.
    PicaStateAccess::RestoreColor(*renderer_, target.color.image, w, h, pixels, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColorAccess);
    EXPECT_EQ(PicaStateAccess::CaptureColor(*renderer_, target.color.image, w, h, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColorAccess),
              pixels);

    // The shadow image holds one unsigned 32-bit value per pixel, so the clear value is set
    // through the uint32 member. Writing a float such as 1.0 there would store the bit pattern of
    // that float and not the largest integer.
    VkClearColorValue shadow{};
    shadow.uint32[0] = 0xFFFFFFFFu;
    // Shaders both read and write this image as storage, hence the general layout and the two
    // access bits, in contrast to the colour attachment above.
    const std::uint32_t shaderAccess = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    PicaStateAccess::Clear(*renderer_, target.shadow_storage.image, shadow, VK_IMAGE_LAYOUT_GENERAL,
                  VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, shaderAccess);
    // One 32-bit value takes four bytes, as an RGBA8 pixel does, so the colour capture also serves
    // for this image and returns 0xFFFFFFFF as four bytes of 0xFF.
    EXPECT_EQ(PicaStateAccess::CaptureColor(*renderer_, target.shadow_storage.image, w, h, VK_IMAGE_LAYOUT_GENERAL,
                                   VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, shaderAccess),
              std::vector<std::uint8_t>(4ull * w * h, 0xFF));

    const std::string invalid = "native PICA RGBA8 restore payload is invalid";
    // The list is now one byte short of 4 * w * h. The image is valid, so the refusal comes from
    // the length.
    pixels.pop_back();
    EXPECT_EQ(Thrown([&] {
                  PicaStateAccess::RestoreColor(*renderer_, target.color.image, w, h, pixels,
                                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColorAccess);
              }),
              invalid);
    // Zero extent and an empty list agree with each other, so a length comparison alone would
    // accept this call. It is refused all the same.
    EXPECT_EQ(Thrown([&] {
                  PicaStateAccess::RestoreColor(*renderer_, VK_NULL_HANDLE, 0, 0, {}, VK_IMAGE_LAYOUT_GENERAL,
                                       VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0);
              }),
              invalid);
    EXPECT_EQ(Thrown([&] {
                  PicaStateAccess::Clear(*renderer_, VK_NULL_HANDLE, shadow, VK_IMAGE_LAYOUT_GENERAL,
                                VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0);
              }),
              "native PICA colour clear has no image");
}

// The reset leaves no target, display image, last presentation or completion, whatever frames queued,
// when no picture is on screen.
TEST_F(GfxVulkanPicaStateTest, ResetLeavesTheEmptyRendererState) {
    PicaStateAccess::Target(*renderer_, kTarget);
    PicaStateAccess::MakeDisplayImage(*renderer_, 1, 0x1F000000);
    // Completions 10, 11 and 12 are queued in three separate frames, and none is taken before the
    // reset. They must vanish with it, because they belong to the state being discarded.
    for (int frame = 0; frame < 3; ++frame) {
        Start();
        ASSERT_TRUE(renderer_->QueuePicaCompletion(10 + frame, nullptr));
        Finish();
    }
    // This default view is not the transfer of the display image made above, so no picture counts
    // as being on screen and the reset clears it. With a transfer such as LastTransfer() the reset
    // keeps the picture instead.
    PicaStateAccess::LastPresented(*renderer_) = Renderer3ds::PicaDisplayTransferView{};
    // Any value other than zero serves here, so that the zero found after the reset can only come
    // from the reset.
    PicaStateAccess::JitterSequenceFrame(*renderer_) = 5;
    std::string error;
    ASSERT_TRUE(renderer_->ResetPicaState(&error)) << error;
    EXPECT_EQ(PicaStateAccess::Targets(*renderer_), 0u);
    // The TAA history went with the targets, and its jitter sequence starts again.
    EXPECT_EQ(PicaStateAccess::JitterSequenceFrame(*renderer_), 0u);
    EXPECT_EQ(PicaStateAccess::DisplayImages(*renderer_), 0u);
    EXPECT_FALSE(PicaStateAccess::LastPresented(*renderer_).has_value());
    EXPECT_TRUE(renderer_->TakePicaCompletions().empty());
    // Frames after the reset bring back nothing queued before it.
    for (int frame = 0; frame < 2; ++frame) {
        Start();
        Finish();
    }
    // Asked again after two more frames, because a completion still attached to an earlier frame
    // could come out only when a later one starts or finishes.
    EXPECT_TRUE(renderer_->TakePicaCompletions().empty());
}

// Copies whose guest bytes cannot be resolved stop the reset there; the targets after that step stay.
TEST_F(GfxVulkanPicaStateTest, ARefusedCopyRetirementEndsTheReset) {
    PicaStateAccess::Target(*renderer_, kTarget);
    // The replaced callback reports that guest bytes could not be resolved. Retiring copies in
    // that state would lose data, so the reset gives up at this step, before it reaches the
    // targets.
    PicaStateAccess::SetFlush(*renderer_, [] { return false; });
    std::string error;
    EXPECT_FALSE(renderer_->ResetPicaState(&error));
    // The message is a fixed prefix followed by the cause of the step that failed; without a
    // device the same prefix is followed by a different cause.
    EXPECT_EQ(error, "native PICA state reset failed: cannot retire GPU copies with unresolved guest bytes");
    EXPECT_EQ(PicaStateAccess::Targets(*renderer_), 1u);
    // A reset that failed can be repeated once the cause is gone. The second call also passes no
    // error string, which is allowed.
    PicaStateAccess::SetFlush(*renderer_, [] { return true; });
    EXPECT_TRUE(renderer_->ResetPicaState(nullptr));
    EXPECT_EQ(PicaStateAccess::Targets(*renderer_), 0u);
}

// A title reset has to withdraw state that outlives a frame: the renderer's two scene views, and
// the perspective held by the process-wide SceneViewRuntime. If they remained, the next title
// would start with the previous one's scene.
TEST_F(GfxVulkanPicaStateTest, TitleResetForgetsThePublishedPerspectiveAndSceneView) {
    // A frame publishes its scene; the view stays active past the frame's end until something withdraws it.
    Start();
    // Both views are published while a frame is open. The checks after the frame confirm that
    // finishing it and waiting for the device do not withdraw them, so their later absence is the
    // work of the title reset.
    ASSERT_TRUE(PicaStateAccess::PublishSceneView(*renderer_));
    ASSERT_TRUE(PicaStateAccess::PublishSequenceSceneView(*renderer_));
    Finish();
    renderer_->WaitForIdle();
    ASSERT_TRUE(PicaStateAccess::SceneViewActive(*renderer_));
    ASSERT_TRUE(PicaStateAccess::SequenceSceneViewActive(*renderer_));
    // The runtime is a singleton shared by the whole process, so the perspective does not go away
    // with this renderer or this test unless something clears it.
    Tavro::SceneViewRuntime::Instance().PublishPerspective(1, 2, -1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f);
    ASSERT_TRUE(Tavro::SceneViewRuntime::Instance().LatestPerspective().has_value());
    // The text is there to show that a successful call does not write to the error string. A
    // caller has to go by the returned value and not by whether the string is empty.
    std::string error = "untouched";
    EXPECT_TRUE(renderer_->ResetTitleState(&error));
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(Tavro::SceneViewRuntime::Instance().LatestPerspective().has_value());
    EXPECT_FALSE(PicaStateAccess::SceneViewActive(*renderer_));
    EXPECT_FALSE(PicaStateAccess::SequenceSceneViewActive(*renderer_));
}

// Two solid targets with a depth ramp and stencil survive capture, reset and a guest-extent restore:
// the capture holds the framebuffer extent, the restore the resampled pictures with cleared shadow.
TEST_F(GfxVulkanPicaStateTest, GuestExtentColourTargetsSurviveCaptureResetAndRestore) {
    // The channels differ from each other, and one alpha is not 255, so swapped channels or a lost
    // alpha would be seen. Each picture has a single colour, so scaling it down gives the same
    // colour and the expected bytes need no resampling.
    const std::array<std::array<std::uint8_t, 4>, 2> colours{{{200, 10, 30, 255}, {5, 220, 90, 128}}};
    std::array<std::vector<float>, 2> depths;
    std::array<std::vector<std::uint8_t>, 2> stencils;
    // Captured at scale 2: the targets are twice the framebuffer extent.
    PicaStateAccess::Scale(*renderer_) = 2.0f;
    // The thousandths have to agree with the scale set above: at 2.0 the targets are looked up
    // under 2000. Their extents become 64 by 32 and 48 by 16, so mixing up the two targets would
    // also show in the sizes.
    const std::array<Key, 2> keys{Key{1, 0x18000000, 0x18100000, 32, 16, 0, 3, 2000},
                                  Key{1, 0x18200000, 0x18300000, 24, 8, 0, 3, 2000}};
    for (std::size_t t = 0; t < 2; ++t) {
        auto& target = PicaStateAccess::Target(*renderer_, keys[t]);
        ASSERT_EQ(target.width, 2u * keys[t].framebuffer_width);
        const std::uint32_t n = target.width * target.height;
        std::vector<std::uint8_t> pixels(4ull * n);
        for (std::uint32_t i = 0; i < n; ++i) std::copy(colours[t].begin(), colours[t].end(), pixels.begin() + 4 * i);
        PicaStateAccess::RestoreColor(*renderer_, target.color.image, target.width, target.height, pixels,
                             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                             kColorAccess);
        depths[t].resize(n);
        stencils[t].resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            // Depth depends only on the column and stencil only on the row, so exchanged axes
            // would be noticed. In a target 64 wide, column 16 has depth 0.25 in each row, and row
            // 5 has stencil 5 in each column.
            depths[t][i] = static_cast<float>(i % target.width) / static_cast<float>(target.width);
            stencils[t][i] = static_cast<std::uint8_t>(i / target.width);
        }
        PicaStateAccess::RestoreDepth(*renderer_, target.depth.image, target.width, target.height, depths[t], stencils[t]);
    }

    std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> captured;
    std::string error;
    ASSERT_TRUE(renderer_->CapturePicaColorTargets(captured, &error)) << error;
    ASSERT_EQ(captured.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        // Snapshots are matched to keys by index, so this loop relies on the capture listing the
        // target at 0x18000000 before the one at 0x18200000.
        const auto& snapshot = captured[t];
        const auto* target = PicaStateAccess::Find(*renderer_, keys[t]);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(snapshot.color_physical_address, keys[t].color_physical_address);
        // Zero marks a snapshot at guest extent: its picture has the framebuffer's size and is not
        // tied to a scale. A value such as 1500 marks a native one, which has to be restored at
        // that scale.
        EXPECT_EQ(snapshot.render_scale_permille, 0);
        EXPECT_EQ(snapshot.image_width, keys[t].framebuffer_width);
        EXPECT_EQ(snapshot.image_height, keys[t].framebuffer_height);
        EXPECT_EQ(snapshot.sample_count, 1);
        // Guides and shadow are left out at guest extent, so a restore has nothing to fill them
        // from and has to give them their cleared values.
        EXPECT_TRUE(snapshot.normal_guide_rgba8.empty());
        EXPECT_TRUE(snapshot.shadow_r32_uint_le.empty());
        std::vector<std::uint8_t> solid(4ull * snapshot.image_width * snapshot.image_height);
        for (std::size_t i = 0; i < solid.size(); ++i) solid[i] = colours[t][i % 4];
        EXPECT_EQ(snapshot.color_rgba8, solid);
        // Depth and stencil take the nearest source value. Averaging would produce depths between
        // two surfaces and stencil values that were never drawn.
        EXPECT_EQ(snapshot.depth_float32_le,
                  Renderer3ds::ResamplePicaNearest<float>(depths[t], target->width, target->height,
                                                          snapshot.image_width, snapshot.image_height));
        if (HasStencil()) {
            EXPECT_EQ(snapshot.stencil_u8, Renderer3ds::ResamplePicaNearest<std::uint8_t>(
                                               stencils[t], target->width, target->height, snapshot.image_width,
                                               snapshot.image_height));
        }
    }

    // The restore refuses to run while targets exist, so the reset between capture and restore is
    // required and not just tidying up.
    ASSERT_TRUE(renderer_->ResetPicaState(&error)) << error;
    ASSERT_TRUE(renderer_->RestorePicaColorTargets(captured, &error)) << error;
    // Restored at the settings' scale, whatever the capture ran at.
    const float scale = PicaStateAccess::Scale(*renderer_);
    // If the settings happened to ask for 2.0 as well, the checks below could not tell a restore
    // at the settings' scale from one at the captured scale.
    EXPECT_NE(scale, 2.0f);
    for (std::size_t t = 0; t < 2; ++t) {
        const auto& snapshot = captured[t];
        // The restored target has the same addresses and framebuffer extent but a key with the new
        // scale: a scale of 1.0 gives 1000. Looking it up under the old key with 2000 would find
        // nothing.
        Key restored = keys[t];
        restored.render_scale_permille = static_cast<std::uint16_t>(std::lround(scale * 1000.0f));
        const auto* target = PicaStateAccess::Find(*renderer_, restored);
        ASSERT_NE(target, nullptr);
        const std::uint32_t w = target->width;
        const std::uint32_t h = target->height;
        // The expected picture comes from the snapshot and not from the original pixels, because
        // detail above the framebuffer extent was already given up at capture.
        EXPECT_EQ(PicaStateAccess::CaptureColor(*renderer_, target->color.image, w, h, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColorAccess),
                  Renderer3ds::ResamplePicaRgba8(snapshot.color_rgba8, snapshot.image_width, snapshot.image_height, w,
                                                 h));
        std::vector<float> depth;
        std::vector<std::uint8_t> stencil;
        PicaStateAccess::CaptureDepth(*renderer_, target->depth.image, w, h, depth, stencil);
        EXPECT_EQ(depth, Renderer3ds::ResamplePicaNearest<float>(snapshot.depth_float32_le, snapshot.image_width,
                                                                 snapshot.image_height, w, h));
        const std::uint32_t shaderAccess = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
        // The snapshot has no shadow data, so the restored target has to hold the largest unsigned
        // value in each pixel, and no leftover memory contents.
        EXPECT_EQ(PicaStateAccess::CaptureColor(*renderer_, target->shadow_storage.image, w, h, VK_IMAGE_LAYOUT_GENERAL,
                                       VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, shaderAccess),
                  std::vector<std::uint8_t>(4ull * w * h, 0xFF));
    }
    // A second restore over the restored targets is refused.
    EXPECT_FALSE(renderer_->RestorePicaColorTargets(captured, &error));
    EXPECT_EQ(error, "native PICA color restore requires reset renderer state");
}

// Builds a complete native snapshot, with guides and shadow, for a framebuffer of 32 by 16. The
// caller has to pass an extent that fits the scale: 1500 goes with 48 by 24, and 2000 with 64 by
// 32.
Renderer3ds::PicaRenderTargetColorSnapshot NativeSnapshot(std::uint32_t address, std::uint16_t permille,
                                                          std::uint32_t w, std::uint32_t h) {
    Renderer3ds::PicaRenderTargetColorSnapshot s;
    s.render_target_namespace = 1;
    s.color_physical_address = address;
    s.depth_physical_address = address + 0x100000;
    s.framebuffer_width = 32;
    s.framebuffer_height = 16;
    s.framebuffer_depth_format = 3;
    s.render_scale_permille = permille;
    s.image_width = w;
    s.image_height = h;
    s.sample_count = 1;
    const std::size_t n = std::size_t{w} * h;
    // Each plane has its own length and most have their own fill value. Colour, guides and shadow
    // take 4 bytes per pixel, motion takes 8 for four 16-bit floats, and depth takes one float.
    // The stencil list stays empty, which a restore accepts.
    s.color_rgba8.assign(4 * n, 0x40);
    s.normal_guide_rgba8.assign(4 * n, 0x80);
    s.material_guide_rgba8.assign(4 * n, 0);
    s.ambient_guide_rgba8.assign(4 * n, 0xFF);
    s.shadow_r32_uint_le.assign(4 * n, 0x12);
    s.rigid_motion_guide_rgba16_float_le.assign(8 * n, 0);
    s.depth_float32_le.assign(n, 0.75f);
    return s;
}

// Native snapshots restore at the scale they were saved at; a list mixing two scales creates nothing.
TEST_F(GfxVulkanPicaStateTest, NativeExtentSnapshotsRestoreAtTheirOwnScale) {
    const float before = PicaStateAccess::Scale(*renderer_);
    // The test later expects the scale to become 1.5. Starting there would make that check pass
    // without any restore.
    ASSERT_NE(before, 1.5f);
    // Each entry is valid by itself; only the pair is refused. The renderer has one scale for its
    // targets, so it cannot hold both pictures at their own extent.
    std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> mixed{NativeSnapshot(0x18000000, 1500, 48, 24),
                                                                  NativeSnapshot(0x18400000, 2000, 64, 32)};
    std::string error;
    EXPECT_FALSE(renderer_->RestorePicaColorTargets(mixed, &error));
    EXPECT_EQ(error, "native PICA color snapshots were saved at different render scales (2000 and 1500/1000)");
    // The first entry could have been restored before the second was found to disagree. An
    // unchanged scale and no targets show that the scales are compared before anything is applied.
    EXPECT_EQ(PicaStateAccess::Scale(*renderer_), before);
    EXPECT_EQ(PicaStateAccess::Targets(*renderer_), 0u);

    mixed.pop_back();
    ASSERT_TRUE(renderer_->RestorePicaColorTargets(mixed, &error)) << error;
    // A native restore sets the renderer's own scale, here from 1500 thousandths to 1.5, whatever
    // it was before. A guest-extent restore uses the settings' scale instead.
    EXPECT_EQ(PicaStateAccess::Scale(*renderer_), 1.5f);
    ASSERT_EQ(PicaStateAccess::Targets(*renderer_), 1u);
    const Key key{1, 0x18000000, 0x18100000, 32, 16, 0, 3, 1500};
    const auto* target = PicaStateAccess::Find(*renderer_, key);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->width, 48u);
    EXPECT_EQ(target->height, 24u);
    // The target has the snapshot's extent, so the bytes go in without resampling and come back
    // identical.
    EXPECT_EQ(PicaStateAccess::CaptureColor(*renderer_, target->color.image, 48, 24, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColorAccess),
              mixed[0].color_rgba8);
    const std::uint32_t shaderAccess = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    // A native snapshot brings its shadow data, so the image holds the stored 0x12 bytes and not
    // the cleared 0xFF ones.
    EXPECT_EQ(PicaStateAccess::CaptureColor(*renderer_, target->shadow_storage.image, 48, 24, VK_IMAGE_LAYOUT_GENERAL,
                                   VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, shaderAccess),
              mixed[0].shadow_r32_uint_le);
}

// Inside a frame, and between its end and finish, captures and restores are refused and change nothing.
TEST_F(GfxVulkanPicaStateTest, ColourOperationsNeedAnIdleFrameBoundary) {
    PicaStateAccess::Target(*renderer_, kTarget);
    // One element is put in beforehand so that the refused capture can be seen to empty the list.
    std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> out(1);
    std::string error;
    // The two passes cover both ways of not being idle: with false the frame is still open, and
    // with true it has ended but FinishRender has not been called yet. EndFrame runs exactly once
    // in either pass.
    for (const bool ended : {false, true}) {
        Start();
        if (ended) renderer_->EndFrame();
        EXPECT_FALSE(renderer_->CapturePicaColorTargets(out, &error));
        EXPECT_EQ(error, "native PICA color capture requires an idle frame boundary");
        EXPECT_TRUE(out.empty());
        // Even an empty list is refused, so the frame state decides and not the contents of the
        // list.
        EXPECT_FALSE(renderer_->RestorePicaColorTargets({}, &error));
        EXPECT_EQ(error, "native PICA color restore requires an idle frame boundary");
        if (!ended) renderer_->EndFrame();
        renderer_->FinishRender();
    }
    EXPECT_EQ(PicaStateAccess::Targets(*renderer_), 1u);
}

constexpr std::uint32_t kDisplay = 0x1F000000;

// The transfer that counts as last presented. Its namespace and output address are those of the
// display image at (1, kDisplay), which ties it to the picture on screen, and completion id 9 lets
// the tests recognise it after a reset or restore.
Renderer3ds::PicaDisplayTransferView LastTransfer() {
    Renderer3ds::PicaDisplayTransferView v;
    v.completion_id = 9;
    v.target_namespace = 1;
    v.input_physical_address = 0x18000000;
    v.output_physical_address = kDisplay;
    v.input_width = 8;
    v.input_height = 4;
    v.output_width = 8;
    v.output_height = 4;
    v.present = true;
    return v;
}

// A display image with its picture, depth association and the last presentation comes back after a reset.
TEST_F(GfxVulkanPicaStateTest, PresentationSurvivesCaptureResetAndRestore) {
    PicaStateAccess::Target(*renderer_, kTarget);
    PicaStateAccess::MakeDisplayImage(*renderer_, 1, kDisplay);
    auto* display = PicaStateAccess::Display(*renderer_, 1, kDisplay);
    ASSERT_NE(display, nullptr);
    std::vector<std::uint8_t> pixels(4ull * display->width * display->height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 5 + 3);
    const std::uint32_t read = VK_ACCESS_SHADER_READ_BIT;
    PicaStateAccess::WriteNewDisplay(*renderer_, display->slot.image, display->width, display->height, pixels);
    // The picture was written straight into the image and not by a transfer, so the flag is set by
    // hand. The capture reports it together with the pixels.
    display->initialized = true;
    // Links the display image to the target whose depth belongs to it. The capture writes this
    // link down as the target's key values, since a pointer or handle would mean nothing after a
    // reset.
    PicaStateAccess::Associate(*renderer_, 1, kDisplay, kTarget);
    PicaStateAccess::LastPresented(*renderer_) = LastTransfer();

    Renderer3ds::PicaPresentationStateSnapshot state;
    std::string error;
    ASSERT_TRUE(renderer_->CapturePicaPresentationState(state, &error)) << error;
    ASSERT_EQ(state.display_images.size(), 1u);
    const auto& image = state.display_images[0];
    EXPECT_TRUE(image.initialized);
    EXPECT_EQ(image.image_width, display->width);
    EXPECT_EQ(image.color_rgba8, pixels);
    EXPECT_TRUE(image.has_depth_target);
    EXPECT_EQ(image.depth_target_color_physical_address, kTarget.color_physical_address);
    // The target's key says 1000, but the link is stored with 0, as guest-extent colour snapshots
    // are, so it is not tied to the scale in use at capture.
    EXPECT_EQ(image.depth_target_render_scale_permille, 0);
    ASSERT_TRUE(state.last_presented_transfer.has_value());

    // A restore over existing images is refused and keeps them.
    EXPECT_FALSE(renderer_->RestorePicaPresentationState(state, &error));
    EXPECT_EQ(error, "native PICA presentation restore requires reset renderer state");
    EXPECT_NE(PicaStateAccess::Display(*renderer_, 1, kDisplay), nullptr);

    // Without the associated target the restore fails and leaves no display image.
    ASSERT_TRUE(renderer_->ResetPicaState(&error)) << error;
    // The set-up is the one in which a reset keeps the picture on screen, and that kept image does
    // not make this restore refuse. The failure comes later, at the missing target, and then
    // neither the kept image nor the last presentation remains.
    EXPECT_FALSE(renderer_->RestorePicaPresentationState(state, &error));
    EXPECT_EQ(error, "native PICA display depth association is unavailable");
    EXPECT_EQ(PicaStateAccess::DisplayImages(*renderer_), 0u);
    EXPECT_FALSE(PicaStateAccess::LastPresented(*renderer_).has_value());

    // Targets have to exist before the presentation is restored, because the link to the depth
    // target is looked up during the restore and not left for later.
    PicaStateAccess::Target(*renderer_, kTarget);
    ASSERT_TRUE(renderer_->RestorePicaPresentationState(state, &error)) << error;
    // The pointer has to be looked up again: the image it pointed to was dropped, and the restore
    // has made a new one.
    display = PicaStateAccess::Display(*renderer_, 1, kDisplay);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->initialized);
    // A display image rests in the layout for sampling in a fragment shader and not as a colour
    // attachment, so the capture names that layout and a read access.
    EXPECT_EQ(PicaStateAccess::CaptureColor(*renderer_, display->slot.image, display->width, display->height,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, read),
              pixels);
    ASSERT_TRUE(PicaStateAccess::LastPresented(*renderer_).has_value());
    EXPECT_EQ(PicaStateAccess::LastPresented(*renderer_)->completion_id, 9u);
    // A second capture shows that the link to the depth target was set up again and not just
    // accepted by the restore.
    Renderer3ds::PicaPresentationStateSnapshot again;
    ASSERT_TRUE(renderer_->CapturePicaPresentationState(again, &error)) << error;
    ASSERT_EQ(again.display_images.size(), 1u);
    EXPECT_TRUE(again.display_images[0].has_depth_target);
    // The restored last transfer is not re-presented here: the frame path is the display graph's.
    ASSERT_TRUE(renderer_->ResetPicaState(&error)) << error;
}

// A state brings no picture: the reset keeps the one on screen, the last presented transfer's display
// image, as a plain image without its target, and drops every other one. The next frame without a
// transfer shows it again, and a state's own presentation takes its place.
TEST_F(GfxVulkanPicaStateTest, ResetKeepsThePresentedPictureUntilAStateBringsItsOwn) {
    PicaStateAccess::Target(*renderer_, kTarget);
    PicaStateAccess::MakeDisplayImage(*renderer_, 1, kDisplay);
    // This second image has no part in the last presentation, so the reset should drop it. That
    // only one image is left afterwards would prove little without it.
    PicaStateAccess::MakeDisplayImage(*renderer_, 1, kDisplay + 0x100000);
    auto* display = PicaStateAccess::Display(*renderer_, 1, kDisplay);
    ASSERT_NE(display, nullptr);
    std::vector<std::uint8_t> pixels(4ull * display->width * display->height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 3 + 1);
    PicaStateAccess::WriteNewDisplay(*renderer_, display->slot.image, display->width, display->height, pixels);
    display->initialized = true;
    // The flag starts as true so that the reset can be seen to clear it. The scene it speaks of
    // went with the targets, and the kept image is a plain picture from then on.
    display->scene_composed = true;
    PicaStateAccess::Associate(*renderer_, 1, kDisplay, kTarget);
    PicaStateAccess::LastPresented(*renderer_) = LastTransfer();

    std::string error;
    ASSERT_TRUE(renderer_->ResetPicaState(&error)) << error;
    EXPECT_EQ(PicaStateAccess::Targets(*renderer_), 0u);
    EXPECT_EQ(PicaStateAccess::DisplayImages(*renderer_), 1u);
    // Looked up again after the reset instead of relying on the old pointer, since the reset
    // removes entries and may change the kept one.
    display = PicaStateAccess::Display(*renderer_, 1, kDisplay);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->initialized);
    EXPECT_FALSE(display->scene_composed);
    EXPECT_EQ(PicaStateAccess::CaptureColor(*renderer_, display->slot.image, display->width, display->height,
                                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT),
              pixels);
    ASSERT_TRUE(PicaStateAccess::LastPresented(*renderer_).has_value());
    EXPECT_EQ(PicaStateAccess::LastPresented(*renderer_)->completion_id, 9u);
    // Checked before the frame, so that a true value afterwards is the result of that frame alone.
    EXPECT_FALSE(PicaStateAccess::DisplayGraphHasRun(*renderer_));
    // No transfer is queued in this frame, so the kept picture is the one thing it has to show.
    // FinishAndWait lets the frame complete before the result is examined.
    Start();
    FinishAndWait();
    EXPECT_TRUE(PicaStateAccess::DisplayGraphHasRun(*renderer_)) << "the frame did not show the kept picture";

    // Resetting again while only the kept picture is left succeeds, and what remains does not
    // block the restore below.
    ASSERT_TRUE(renderer_->ResetPicaState(&error)) << error;
    Renderer3ds::PicaPresentationStateSnapshot state;
    // This image carries no pixels, and the state has no last transfer. A restored state replaces
    // the kept picture even when it brings nothing to show itself.
    Renderer3ds::PicaDisplayImageColorSnapshot own;
    own.render_target_namespace = 1;
    own.output_physical_address = kDisplay + 0x200000;
    own.image_width = 8;
    own.image_height = 4;
    state.display_images.push_back(own);
    ASSERT_TRUE(renderer_->RestorePicaPresentationState(state, &error)) << error;
    EXPECT_EQ(PicaStateAccess::DisplayImages(*renderer_), 1u);
    EXPECT_EQ(PicaStateAccess::Display(*renderer_, 1, kDisplay), nullptr);
    EXPECT_NE(PicaStateAccess::Display(*renderer_, 1, kDisplay + 0x200000), nullptr);
    // The kept transfer named the image that was just replaced. Leaving it would point the next
    // frame at a display image that no longer exists.
    EXPECT_FALSE(PicaStateAccess::LastPresented(*renderer_).has_value());
}

// Malformed snapshots are refused before any image is made.
TEST_F(GfxVulkanPicaStateTest, IncompatiblePresentationSnapshotsCreateNothing) {
    Renderer3ds::PicaPresentationStateSnapshot state;
    Renderer3ds::PicaDisplayImageColorSnapshot image;
    image.render_target_namespace = 1;
    image.output_physical_address = kDisplay;
    image.image_width = 8;
    image.image_height = 4;
    image.initialized = true;
    // An initialised image of 8 by 4 needs 128 bytes, and this list has 127. The number of bytes
    // has to match exactly.
    image.color_rgba8.assign(8 * 4 * 4 - 1, 0);
    state.display_images.push_back(image);
    std::string error;
    EXPECT_FALSE(renderer_->RestorePicaPresentationState(state, &error));
    EXPECT_EQ(error, "native PICA display image snapshot is incompatible");
    EXPECT_EQ(PicaStateAccess::DisplayImages(*renderer_), 0u);

    state.display_images[0].color_rgba8.push_back(0);
    // Without pixels the image must not claim to be initialised; in this form it is accepted, as
    // the previous test shows. What is refused now is the last presentation, which names an image
    // that holds no picture.
    state.display_images[0].initialized = false;
    state.display_images[0].color_rgba8.clear();
    state.last_presented_transfer = LastTransfer();
    EXPECT_FALSE(renderer_->RestorePicaPresentationState(state, &error));
    EXPECT_EQ(error, "native PICA last presentation snapshot is incompatible");
    EXPECT_EQ(PicaStateAccess::DisplayImages(*renderer_), 0u);

    // Inside a frame the capture also empties the state it was given, so the restore after it is
    // refused with an empty state: the frame check does not depend on what the state contains.
    Start();
    EXPECT_FALSE(renderer_->CapturePicaPresentationState(state, &error));
    EXPECT_EQ(error, "native PICA presentation capture requires an idle frame boundary");
    EXPECT_TRUE(state.display_images.empty());
    EXPECT_FALSE(renderer_->RestorePicaPresentationState(state, &error));
    EXPECT_EQ(error, "native PICA presentation restore requires an idle frame boundary");
    Finish();
}

// Without a device nothing can be waited for or captured: every operation refuses with its text.
TEST(GfxVulkanPicaStateNoDevice, OperationsRefuseBeforeInit) {
    // Init is never called, so there is no device. The reset names that cause directly, while
    // captures and restores report it as a missing idle frame boundary.
    GfxRenderingAPIVulkan renderer(nullptr);
    std::string error;
    EXPECT_FALSE(renderer.ResetPicaState(&error));
    EXPECT_EQ(error, "native PICA state reset failed: no Vulkan device");
    std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> targets;
    EXPECT_FALSE(renderer.CapturePicaColorTargets(targets, &error));
    EXPECT_EQ(error, "native PICA color capture requires an idle frame boundary");
    EXPECT_FALSE(renderer.RestorePicaColorTargets({}, &error));
    EXPECT_EQ(error, "native PICA color restore requires an idle frame boundary");
    Renderer3ds::PicaPresentationStateSnapshot state;
    EXPECT_FALSE(renderer.CapturePicaPresentationState(state, &error));
    EXPECT_EQ(error, "native PICA presentation capture requires an idle frame boundary");
    EXPECT_FALSE(renderer.RestorePicaPresentationState(state, &error));
    EXPECT_EQ(error, "native PICA presentation restore requires an idle frame boundary");
}


// A valid texture entry whose content hash the caller chooses, which keeps several entries apart
// in the cache and fixes their order there.
Renderer3ds::PicaTextureCacheEntrySnapshot TextureEntry(std::uint64_t hash) {
    Renderer3ds::PicaTextureCacheEntrySnapshot e;
    e.content_hash = hash;
    // The generation a frame start finds once the packs have settled; another one is retired there.
    e.replacement_generation = ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Generation();
    e.physical_address = 0x18400000;
    e.source_width = 8;
    e.source_height = 8;
    // Wrap modes in the guest's numbering, where 2 is repeat and 3 is mirrored repeat. The
    // restored sampler uses other numbers for the same modes, 1 and 2.
    e.native_wrap_s = 2;
    e.native_wrap_t = 3;
    e.min_linear = true;
    e.mag_linear = true;
    e.mip_linear = true;
    e.lod_bias_raw = -3;
    e.min_mip_level = 0;
    e.max_mip_level = 1;
    e.image_width = 8;
    e.image_height = 8;
    e.mip_levels = 2;
    // Both levels lie in one list: 64 texels for the 8 by 8 level and 16 for the 4 by 4 one, at 4
    // bytes each, which makes 320 bytes.
    e.pixel_bytes.resize(4 * (64 + 16));
    for (std::size_t i = 0; i < e.pixel_bytes.size(); ++i) e.pixel_bytes[i] = static_cast<std::uint8_t>(i * 3);
    return e;
}

// An entry that stands for a copy made on the GPU and not for a decoded texture. It goes into the
// copy surfaces and not into the texture map, and it sets no content hash.
Renderer3ds::PicaTextureCacheEntrySnapshot ProducerEntry() {
    Renderer3ds::PicaTextureCacheEntrySnapshot e;
    e.has_copy_producer = true;
    e.copy_producer_namespace = 1;
    e.copy_producer_completion_id = 77;
    e.copy_producer_after_draw_submission_id = 5;
    e.copy_producer_source_physical_address = 0x18500000;
    e.copy_producer_source_width = 8;
    e.copy_producer_source_height = 4;
    e.copy_producer_source_native_format = 2;
    // The span gives the source address, the destination address and the guest size. That size, 64
    // bytes, is 8 by 4 pixels at 2 bytes each in the guest format, while the decoded pixels below
    // take 4 bytes each, 128 in all.
    e.copy_producer_spans.push_back({0x18500000, 0x18600000, 64});
    e.image_width = 8;
    e.image_height = 4;
    e.mip_levels = 1;
    e.pixel_bytes.assign(8 * 4 * 4, 0x33);
    return e;
}

// Restored textures wait as decoded bytes with their sampler; producers wait for their image and
// outlive frame starts as the latest copies of their address.
TEST_F(GfxVulkanPicaStateTest, TextureCacheRestoresTexturesAndProducers) {
    auto replaced = TextureEntry(0x22);
    replaced.custom_replacement = true;
    replaced.custom_replacement_hash = 0xABCDEF;
    replaced.custom_replacement_ready = true;
    // TextureEntry gives the current generation, and this one need not match it. The entry is
    // therefore examined before the first frame starts, since a frame start retires entries of
    // another generation.
    replaced.replacement_generation = 4;
    const std::vector<Renderer3ds::PicaTextureCacheEntrySnapshot> entries{TextureEntry(0x11), replaced,
                                                                         ProducerEntry()};
    std::string error;
    ASSERT_TRUE(renderer_->RestorePicaTextureCache(entries, &error)) << error;
    const auto& textures = PicaStateAccess::Textures(*renderer_);
    ASSERT_EQ(textures.size(), 2u);
    // The map is ordered with the lower content hash first here, so begin() is the plain texture
    // 0x11 and the next one is the replacement 0x22.
    const auto& [key, record] = *textures.begin();
    EXPECT_EQ(key.content_hash, 0x11u);
    EXPECT_EQ(key.copy_identity, 0u);
    EXPECT_EQ(key.lod_bias, -3);
    EXPECT_EQ(key.wrap_s, 2);
    EXPECT_EQ(record.width, 8u);
    EXPECT_EQ(record.mipLevels, 2u);
    // No image is made during the restore. The bytes wait in pendingPayload, so a null handle here
    // means the texture is not uploaded yet and not that it failed.
    EXPECT_EQ(record.image, VkImage{VK_NULL_HANDLE});
    EXPECT_EQ(record.pendingPayload, entries[0].pixel_bytes);
    EXPECT_EQ(record.samplerState.min_filter, NativePicaMinFilter(true, true, 2));
    EXPECT_EQ(record.samplerState.mag_filter, 1);
    EXPECT_EQ(record.samplerState.wrap_s, 1);  // repeat
    EXPECT_EQ(record.samplerState.wrap_t, 2);  // mirrored repeat
    // The highest level index and not the number of levels: two levels give 1.
    EXPECT_EQ(record.samplerState.max_level, 1u);
    EXPECT_EQ(record.packPayload, nullptr);
    const auto& pack = std::next(textures.begin())->second;
    ASSERT_NE(pack.packPayload, nullptr);
    EXPECT_EQ(pack.packPayload->hash, 0xABCDEFu);
    // The payload has two hashes from different sources: hash is taken from the entry, while
    // contentHash is computed from the pixel bytes during the restore.
    EXPECT_EQ(pack.packPayload->contentHash, ::Tavro::Renderer::RaziziCityHash64(replaced.pixel_bytes));
    EXPECT_TRUE(pack.replacementReady);

    ASSERT_EQ(PicaStateAccess::CopySurfaces(*renderer_).size(), 1u);
    const auto& surface = PicaStateAccess::CopySurfaces(*renderer_).begin()->second;
    EXPECT_EQ(surface.completion_id, 77u);
    // The guest size follows from the extent and the source format: 8 * 4 pixels at 2 bytes make
    // 64, the same as the span's size. It is not the length of the decoded pixels.
    EXPECT_EQ(surface.native_byte_size, 8u * 4 * 2);
    EXPECT_EQ(surface.pixel_bytes, entries[2].pixel_bytes);
    // Nothing draws with the copy in these frames. It has to survive anyway, because a later draw
    // may still sample the address it was copied to.
    for (int frame = 0; frame < 2; ++frame) {
        Start();
        Finish();
    }
    renderer_->WaitForIdle();
    EXPECT_EQ(PicaStateAccess::CopySurfaces(*renderer_).size(), 1u);
}

// Refused lists change nothing: the cache and the copies stay as the last restore left them.
TEST_F(GfxVulkanPicaStateTest, RefusedTextureListsLeaveTheCacheAsItWas) {
    std::string error;
    // Fills the cache with one texture and one copy, so that the refusals below have something
    // they could damage. An empty cache would also look unchanged after being cleared.
    ASSERT_TRUE(renderer_->RestorePicaTextureCache(std::vector{TextureEntry(0x11), ProducerEntry()}, &error)) << error;
    struct Case {
        std::uint8_t wrap;
        const char* message;
    };
    // Each unsupported wrap mode has a defined reason. Modes 4 and 5 share one, while 8 lies
    // outside the known modes and is called invalid, not unsupported.
    const Case wraps[] = {{1, "native PICA clamp-to-border requires border color state"},
                          {4, "native PICA asymmetric wrap mode is unsupported"},
                          {5, "native PICA asymmetric wrap mode is unsupported"},
                          {8, "invalid native PICA texture wrap mode"}};
    for (const Case& c : wraps) {
        auto bad = TextureEntry(0x99);
        bad.native_wrap_t = c.wrap;
        // The valid entry comes first. Were entries applied while the list is still being checked,
        // 0x55 would be in the cache when the second one is refused.
        EXPECT_FALSE(renderer_->RestorePicaTextureCache(std::vector{TextureEntry(0x55), bad}, &error));
        EXPECT_EQ(error, c.message);
    }
    auto shadow = TextureEntry(0x66);
    shadow.native_type = 2;
    shadow.image_format = 1;
    EXPECT_FALSE(renderer_->RestorePicaTextureCache(std::vector{shadow}, &error));
    EXPECT_EQ(error, "native PICA texture snapshot is incompatible");
    auto producer = ProducerEntry();
    // The unchanged ProducerEntry was accepted above with format 2, so this one field is what
    // makes the producer incompatible.
    producer.copy_producer_source_native_format = 5;
    EXPECT_FALSE(renderer_->RestorePicaTextureCache(std::vector{producer}, &error));
    EXPECT_EQ(error, "native PICA copy producer snapshot is incompatible");

    // After six refused lists the cache still holds 0x11 alone, and neither 0x55 nor 0x66 was
    // added.
    ASSERT_EQ(PicaStateAccess::Textures(*renderer_).size(), 1u);
    EXPECT_EQ(PicaStateAccess::Textures(*renderer_).begin()->first.content_hash, 0x11u);
    EXPECT_EQ(PicaStateAccess::CopySurfaces(*renderer_).size(), 1u);

    Start();
    EXPECT_FALSE(renderer_->RestorePicaTextureCache({}, &error));
    EXPECT_EQ(error, "native PICA texture restore requires an idle frame boundary");
    Finish();
}

// Textures come back from their stored bytes or, once made, from every level of their image; producers
// without an image yet, pack replacements and copy-derived textures are not captured.
TEST_F(GfxVulkanPicaStateTest, TextureCacheCaptureReadsStoredBytesAndImageLevels) {
    // Comes before the entries are built, because TextureEntry reads the current generation. If
    // the packs settled later, the generation could change and the frame start below would retire
    // the entries.
    vulkan_backend_test::SettleTexturePacks(*renderer_);
    auto replaced = TextureEntry(0x22);
    replaced.custom_replacement = true;
    const std::vector<Renderer3ds::PicaTextureCacheEntrySnapshot> entries{TextureEntry(0x11), replaced,
                                                                         TextureEntry(0x33), ProducerEntry()};
    std::string error;
    ASSERT_TRUE(renderer_->RestorePicaTextureCache(entries, &error)) << error;
    std::vector<Renderer3ds::PicaTextureCacheEntrySnapshot> captured;
    ASSERT_TRUE(renderer_->CapturePicaTextureCache(captured, &error)) << error;
    // Four entries went in and two come back. The replacement 0x22 is left out because its pixels
    // belong to a texture pack and not to the guest, and the producer because it has no image yet.
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0].content_hash, 0x11u);
    EXPECT_EQ(captured[1].content_hash, 0x33u);
    EXPECT_EQ(captured[0].pixel_bytes, entries[0].pixel_bytes);
    EXPECT_EQ(captured[0].lod_bias_raw, -3);
    EXPECT_EQ(captured[0].native_wrap_t, 3);
    EXPECT_TRUE(captured[0].mip_linear);
    EXPECT_EQ(captured[0].mip_levels, 2);

    Start();
    ASSERT_EQ(PicaStateAccess::Textures(*renderer_).size(), 3u);  // the frame start keeps them all
    // The third entry in map order is 0x33. Only this one gets an image, so the next capture has
    // to combine stored bytes for 0x11 with a read from the device for 0x33.
    PicaStateAccess::MakeTextureImage(*renderer_, std::next(PicaStateAccess::Textures(*renderer_).begin(), 2)->first);
    Finish();
    // The upload recorded in the frame has to be complete before the capture reads the image back.
    renderer_->WaitForIdle();
    ASSERT_TRUE(renderer_->CapturePicaTextureCache(captured, &error)) << error;
    ASSERT_EQ(captured.size(), 2u);
    // All 320 bytes match, so the capture read the 4 by 4 level as well and packed both levels in
    // the order the entry had them.
    EXPECT_EQ(captured[1].pixel_bytes, entries[2].pixel_bytes);
    Start();
    EXPECT_FALSE(renderer_->CapturePicaTextureCache(captured, &error));
    EXPECT_EQ(error, "native PICA texture capture requires an idle frame boundary");
    EXPECT_TRUE(captured.empty());
    Finish();
}

// Each channel changes differently with x and y, so a wrong row length or exchanged axes would be
// visible. Pixel (3, 2) becomes 48, 64, 231, 205. At 16 by 8, the size used here, no channel
// wraps.
std::vector<std::uint8_t> StateGradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> pixels(4ull * w * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t at = 4ull * (std::size_t{y} * w + x);
            pixels[at] = static_cast<std::uint8_t>(x * 16);
            pixels[at + 1] = static_cast<std::uint8_t>(y * 32);
            pixels[at + 2] = static_cast<std::uint8_t>(255 - x * 8);
            pixels[at + 3] = static_cast<std::uint8_t>(200 + x + y);
        }
    }
    return pixels;
}

// A producer whose image exists is read back from it after the textures, at its source extent, and a
// restore of that capture gives the same pixels again.
TEST_F(GfxVulkanPicaStateTest, CopyProducersWithImagesAreCapturedAtTheirSourceExtent) {
    vulkan_backend_test::SettleTexturePacks(*renderer_);
    auto producer = ProducerEntry();
    // These two fields are set to values that ProducerEntry does not set, so that their coming
    // back shows they travel through restore and capture.
    producer.copy_producer_color_encoding = 1;
    producer.copy_producer_scene_effects_resolved = true;
    std::string error;
    // The producer is listed first on purpose of order: the capture below returns the texture
    // first, so the order of the input does not carry over.
    ASSERT_TRUE(renderer_->RestorePicaTextureCache(std::vector{producer, TextureEntry(0x11)}, &error)) << error;
    // Captured at twice the source extent, as a copy at scale 2 holds it.
    ASSERT_EQ(PicaStateAccess::CopySurfaces(*renderer_).size(), 1u);
    auto& surface = PicaStateAccess::CopySurfaces(*renderer_).begin()->second;
    const std::vector<std::uint8_t> internal = StateGradient(16, 8);
    // Extent and pixels are replaced together, because the bytes have to fit the extent: 16 by 8
    // at 4 bytes is 512, where the restored copy had 128. The source extent stays at 8 by 4.
    surface.internal_width = 16;
    surface.internal_height = 8;
    surface.pixel_bytes = internal;
    Start();
    // Turns the waiting bytes of restored copies into images. It is called inside an open frame,
    // and the frame is finished and waited for before the image is read back.
    renderer_->MaterializeRestoredGpuTextureCopyProducers();
    ASSERT_NE(surface.image, VkImage{VK_NULL_HANDLE});
    Finish();
    renderer_->WaitForIdle();

    std::vector<Renderer3ds::PicaTextureCacheEntrySnapshot> captured;
    ASSERT_TRUE(renderer_->CapturePicaTextureCache(captured, &error)) << error;
    ASSERT_EQ(captured.size(), 2u);
    // The texture precedes the producer although it came second in the restored list.
    EXPECT_FALSE(captured[0].has_copy_producer);
    EXPECT_EQ(captured[0].content_hash, 0x11u);
    const auto& entry = captured[1];
    EXPECT_TRUE(entry.has_copy_producer);
    EXPECT_EQ(entry.copy_producer_namespace, producer.copy_producer_namespace);
    EXPECT_EQ(entry.copy_producer_completion_id, producer.copy_producer_completion_id);
    EXPECT_EQ(entry.copy_producer_after_draw_submission_id, producer.copy_producer_after_draw_submission_id);
    EXPECT_EQ(entry.copy_producer_source_physical_address, producer.copy_producer_source_physical_address);
    EXPECT_EQ(entry.copy_producer_source_width, 8u);
    EXPECT_EQ(entry.copy_producer_source_height, 4u);
    EXPECT_EQ(entry.copy_producer_source_native_format, producer.copy_producer_source_native_format);
    ASSERT_EQ(entry.copy_producer_spans.size(), 1u);
    EXPECT_EQ(entry.copy_producer_spans[0].destination_address, producer.copy_producer_spans[0].destination_address);
    EXPECT_EQ(entry.copy_producer_spans[0].size, producer.copy_producer_spans[0].size);
    EXPECT_EQ(entry.copy_producer_color_encoding, 1);
    EXPECT_TRUE(entry.copy_producer_scene_effects_resolved);
    EXPECT_EQ(entry.image_width, 8u);
    EXPECT_EQ(entry.image_height, 4u);
    EXPECT_EQ(entry.mip_levels, 1);
    EXPECT_EQ(entry.image_format, 0);
    EXPECT_EQ(entry.content_hash, 0u);
    // The image is 16 by 8, but the entry holds 8 by 4: the capture scales the copy back to its
    // source extent, so the saved pixels do not depend on the render scale.
    EXPECT_EQ(entry.pixel_bytes, Renderer3ds::ResamplePicaRgba8(internal, 16, 8, 8, 4));

    // No reset comes before this restore. Unlike the restores of targets and display images it
    // replaces what is there, and one copy is left, not two.
    ASSERT_TRUE(renderer_->RestorePicaTextureCache(captured, &error)) << error;
    ASSERT_EQ(PicaStateAccess::CopySurfaces(*renderer_).size(), 1u);
    const auto& restored = PicaStateAccess::CopySurfaces(*renderer_).begin()->second;
    // The internal extent is now the source extent, since that is all the entry held. The doubled
    // 16 by 8 is gone after a round trip.
    EXPECT_EQ(restored.internal_width, 8u);
    EXPECT_EQ(restored.pixel_bytes, entry.pixel_bytes);
    EXPECT_EQ(restored.completion_id, producer.copy_producer_completion_id);
}

// While targets are multisampled neither colour capture nor restore runs, and nothing changes.
TEST_F(GfxVulkanPicaStateTest, MultisampledTargetsRefuseColourCaptureAndRestore) {
    PicaStateAccess::Target(*renderer_, kTarget);
    const VkSampleCountFlagBits samples = PicaStateAccess::SampleCount(*renderer_);
    // Only the renderer's setting changes; the target made above stays as it is. The refusal
    // therefore goes by the setting, and no multisampled image is needed to provoke it.
    PicaStateAccess::SampleCount(*renderer_) = VK_SAMPLE_COUNT_4_BIT;
    std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> captured(1);
    std::string error;
    EXPECT_FALSE(renderer_->CapturePicaColorTargets(captured, &error));
    EXPECT_EQ(error, "native PICA color capture does not yet support multisampled targets; states need an "
                     "anti-aliasing mode other than MSAA (Settings > Graphics > Antialiasing and upscaling > Mode)");
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(PicaStateAccess::Targets(*renderer_), 1u);

    // A valid capture is needed for the restore half of the test, so the real sample count goes
    // back first. It also has to match the images before the renderer goes on using them.
    PicaStateAccess::SampleCount(*renderer_) = samples;
    ASSERT_TRUE(renderer_->CapturePicaColorTargets(captured, &error)) << error;
    ASSERT_EQ(captured.size(), 1u);
    ASSERT_TRUE(renderer_->ResetPicaState(&error)) << error;
    const float scale = PicaStateAccess::Scale(*renderer_);
    PicaStateAccess::SampleCount(*renderer_) = VK_SAMPLE_COUNT_4_BIT;
    EXPECT_FALSE(renderer_->RestorePicaColorTargets(captured, &error));
    EXPECT_EQ(error, "native PICA color restore does not yet support multisampled targets; states need an "
                     "anti-aliasing mode other than MSAA (Settings > Graphics > Antialiasing and upscaling > Mode)");
    EXPECT_EQ(PicaStateAccess::Targets(*renderer_), 0u);
    // A restore can change the renderer's scale, so an unchanged value shows that the refusal
    // comes before that step.
    EXPECT_EQ(PicaStateAccess::Scale(*renderer_), scale);
    // A load asks first, and gets the same reason.
    error.clear();
    // Asking with the mode Off does not help while the sample count is still 4: both the mode
    // asked about and the count in force have to be free of multisampling.
    EXPECT_FALSE(renderer_->CanRestorePicaColorTargets(Tavro::AntiAliasingMode::Off, &error));
    EXPECT_EQ(error, "native PICA color restore does not yet support multisampled targets; states need an "
                     "anti-aliasing mode other than MSAA (Settings > Graphics > Antialiasing and upscaling > Mode)");
    PicaStateAccess::SampleCount(*renderer_) = samples;
    EXPECT_TRUE(renderer_->CanRestorePicaColorTargets(Tavro::AntiAliasingMode::Off, &error));
}

// Settings that turn MSAA on multisample the targets from the next frame start, which drops every
// restored one. A save in the frame they were applied in still has single-sample targets, and its
// state would carry MSAA: the capture is refused. A load asks with the mode it will leave in force and
// is refused before that frame; the restore itself refuses under such settings.
TEST_F(GfxVulkanPicaStateTest, SettingsAskingForMsaaRefuseCaptureAndRestoreBeforeTheFrameTakesThem) {
    // The ending shared by the capture and restore messages; the checks below put the operation's
    // name in front of it.
    const std::string multisampled = "does not yet support multisampled targets; states need an anti-aliasing mode "
                                     "other than MSAA (Settings > Graphics > Antialiasing and upscaling > Mode)";
    PicaStateAccess::Target(*renderer_, kTarget);
    ASSERT_EQ(PicaStateAccess::SampleCount(*renderer_), VK_SAMPLE_COUNT_1_BIT);
    std::string error;
    std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> captured;
    // Taken while the settings are still free of MSAA. It gives the later restore a valid list, so
    // the refusal there cannot come from its contents.
    ASSERT_TRUE(renderer_->CapturePicaColorTargets(captured, &error)) << error;
    ASSERT_EQ(captured.size(), 1u);
    ASSERT_TRUE(renderer_->ResetPicaState(&error)) << error;

    // Whatever the current settings, the mode a load asks with decides.
    EXPECT_FALSE(renderer_->CanRestorePicaColorTargets(Tavro::AntiAliasingMode::MSAA, &error));
    EXPECT_EQ(error, std::string("native PICA color restore ") + multisampled);
    EXPECT_TRUE(renderer_->CanRestorePicaColorTargets(Tavro::AntiAliasingMode::TAA, &error));

    Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
    const Tavro::GraphicsSettings saved = runtime.Snapshot();
    // The settings are the process's: they go back however the test ends.
    const struct Restore {
        Tavro::GraphicsSettingsRuntime& runtime;
        const Tavro::GraphicsSettings& saved;
        ~Restore() { runtime.Apply(saved, false); }
    } restore{runtime, saved};
    Tavro::GraphicsSettings msaa = saved;
    msaa.Preset = Tavro::GraphicsPreset::Custom;
    msaa.AA.Mode = Tavro::AntiAliasingMode::MSAA;
    msaa.AA.MsaaSamples = 4;
    runtime.Apply(msaa, false);
    // The device can: the settings keep MSAA.
    ASSERT_EQ(runtime.SnapshotForRendering().Settings.AA.Mode, Tavro::AntiAliasingMode::MSAA);
    // No frame has started since the settings changed, so the sample count is still 1. The
    // refusals that follow therefore come from the settings alone.
    ASSERT_EQ(PicaStateAccess::SampleCount(*renderer_), VK_SAMPLE_COUNT_1_BIT);
    error.clear();
    EXPECT_FALSE(renderer_->RestorePicaColorTargets(captured, &error));
    EXPECT_EQ(error, std::string("native PICA color restore ") + multisampled);
    EXPECT_EQ(PicaStateAccess::Targets(*renderer_), 0u);

    // The earlier reset removed the targets, and the capture needs one that it could have saved.
    PicaStateAccess::Target(*renderer_, kTarget);
    std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> underMsaa(1);
    error.clear();
    EXPECT_FALSE(renderer_->CapturePicaColorTargets(underMsaa, &error));
    EXPECT_EQ(error, std::string("native PICA color capture ") + multisampled);
    EXPECT_TRUE(underMsaa.empty());
    EXPECT_EQ(PicaStateAccess::Targets(*renderer_), 1u);

    // With the old settings back, the same single-sample target can be captured at once: no frame
    // and no new target are needed in between.
    runtime.Apply(saved, false);
    EXPECT_TRUE(renderer_->CapturePicaColorTargets(underMsaa, &error)) << error;
}

// A guest-extent restore into a target with guides gives each guide its cleared value.
TEST_F(GfxVulkanPicaStateTest, GuestExtentRestoreClearsTheGuides) {
    // Has to be set before the restore, because the restore creates the target and the guides are
    // made along with it.
    PicaStateAccess::Requirements(*renderer_) = 0x3f;
    Renderer3ds::PicaRenderTargetColorSnapshot snapshot;
    snapshot.render_target_namespace = 1;
    snapshot.color_physical_address = 0x18000000;
    snapshot.depth_physical_address = 0x18100000;
    snapshot.framebuffer_width = 32;
    snapshot.framebuffer_height = 16;
    snapshot.framebuffer_depth_format = 3;
    // The image has the framebuffer's extent and no render scale is given, so this is a
    // guest-extent snapshot. It brings colour and depth but no guide data.
    snapshot.image_width = 32;
    snapshot.image_height = 16;
    snapshot.sample_count = 1;
    snapshot.color_rgba8.assign(32 * 16 * 4, 7);
    snapshot.depth_float32_le.assign(32 * 16, 1.0f);
    std::string error;
    ASSERT_TRUE(renderer_->RestorePicaColorTargets(std::vector{snapshot}, &error)) << error;
    // The restore creates the target at the renderer's current scale, so the key is completed with
    // that scale in thousandths, rounded in the same way as in the guest-extent round trip.
    const auto* target = PicaStateAccess::Find(*renderer_, {1, 0x18000000, 0x18100000, 32, 16, 0, 3,
                                                   static_cast<std::uint16_t>(std::lround(PicaStateAccess::Scale(*renderer_) * 1000))});
    ASSERT_NE(target, nullptr);
    // Stops the test if no guide was made, since reading a null image below would test nothing
    // about the cleared values.
    ASSERT_NE(target->normal_guide.image, VkImage{VK_NULL_HANDLE});
    const std::uint32_t w = target->width;
    const std::uint32_t h = target->height;
    // Returns just the first pixel, four bytes. A clear gives the whole image one value, so that
    // pixel stands for the rest.
    const auto read = [&](VkImage image) {
        const std::vector<std::uint8_t> bytes =
            PicaStateAccess::CaptureColor(*renderer_, image, w, h, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColorAccess);
        return std::array<std::uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]};
    };
    // The three guides have different neutral values. 128, 128, 255 is the usual encoding of a
    // normal pointing along positive Z, material is zero throughout, and ambient is white; alpha
    // is 0 in all three.
    EXPECT_EQ(read(target->normal_guide.image), (std::array<std::uint8_t, 4>{128, 128, 255, 0}));
    EXPECT_EQ(read(target->material_guide.image), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(read(target->ambient_guide.image), (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
}

}  // namespace
}  // namespace Fast

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pica_screen_window_fixture.h"
#include "pica_state_test_access.h"
#include "xwd_screenshot.h"

namespace Fast {
namespace {

using PicaStateAccess = GfxRenderingAPIVulkanPicaStateTestAccess;
using Key = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;
using Transfer = Renderer3ds::PicaDisplayTransferView;

constexpr const char* kPictureTitle = "pica state picture test";
constexpr std::uint32_t kPictureColor = 0x18000000;
constexpr std::uint32_t kPictureOutput = 0x1F000000;
// The bottom screen: 240 x 400 RGBA8 with D24S8 depth, shown letterboxed in a 1280 x 720 window.
constexpr Key kPictureScreen{1, kPictureColor, 0x18100000, 240, 400, 0, 3, 1000};

Transfer PictureInFrame(bool present) {
    Transfer view;
    view.completion_id = 1;
    view.target_namespace = 1;
    view.input_physical_address = kPictureColor;
    view.output_physical_address = kPictureOutput;
    view.input_width = view.output_width = kPictureScreen.framebuffer_width;
    view.input_height = view.output_height = kPictureScreen.framebuffer_height;
    view.present = present;
    return view;
}

// The window's pixels as xwd gives them, header included (the same window gives the same header).
std::vector<char> Screenshot(const std::string& display) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("pica_state_screenshot_" + std::to_string(::getpid()) + ".xwd"))
                                 .string();
    const std::string on = "DISPLAY=" + display + " ";
    const std::string capture =
        on + "xwd -silent -id $(" + on + "xdotool search --name '" + kPictureTitle + "' | head -n 1) -out " + file;
    EXPECT_EQ(std::system(capture.c_str()), 0) << capture;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(file);
    return bytes;
}

std::size_t DifferingBytes(const std::vector<char>& a, const std::vector<char>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i] ? 1 : 0;
    return count;
}

class GfxVulkanPicaStatePictureTest : public vulkan_backend_test::PicaScreenWindowTest<PicaStateAccess> {
protected:
    void SetUp() override {
        BackendWindowTest::SetUp();
        OpenWindow(kPictureTitle, 1280, 720);
    }

    // Presents the target through its display image: the in-frame transfer to O and the presentation of O.
    void Present(bool fill) {
        Start();
        if (fill) Fill(kPictureScreen, 0x203040FF);
        std::string error;
        ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(PictureInFrame(false), &error)) << error;
        ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(PictureInFrame(true), &error)) << error;
        FinishAndWait();
    }

    // Captures everything a savestate holds, resets, checks the frame after the reset still shows the
    // picture, restores, and checks a frame without draws shows the picture taken before the capture.
    void ExpectTheRestoredPictureWithoutDraws() {
        const std::vector<char> before = Screenshot(display_->Name());
        ASSERT_FALSE(before.empty());

        std::vector<Renderer3ds::PicaTextureCacheEntrySnapshot> textures;
        std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> targets;
        Renderer3ds::PicaPresentationStateSnapshot presentation;
        std::string error;
        ASSERT_TRUE(renderer_->CapturePicaTextureCache(textures, &error)) << error;
        ASSERT_TRUE(renderer_->CapturePicaColorTargets(targets, &error)) << error;
        ASSERT_TRUE(renderer_->CapturePicaPresentationState(presentation, &error)) << error;
        ASSERT_EQ(targets.size(), 1u);
        ASSERT_EQ(presentation.display_images.size(), 1u);
        ASSERT_TRUE(presentation.last_presented_transfer.has_value());

        ASSERT_TRUE(renderer_->ResetPicaState(&error)) << error;
        Start();
        FinishAndWait();
        // The picture stays on screen between the reset and the restore, never the cleared image.
        EXPECT_EQ(DifferingBytes(Screenshot(display_->Name()), before), 0u);

        ASSERT_TRUE(renderer_->RestorePicaTextureCache(textures, &error)) << error;
        ASSERT_TRUE(renderer_->RestorePicaColorTargets(targets, &error)) << error;
        ASSERT_TRUE(renderer_->RestorePicaPresentationState(presentation, &error)) << error;
        Start();
        FinishAndWait();
        EXPECT_EQ(DifferingBytes(Screenshot(display_->Name()), before), 0u);
        // And again: the restored presentation stays the frame's picture.
        Start();
        FinishAndWait();
        EXPECT_EQ(DifferingBytes(Screenshot(display_->Name()), before), 0u);
    }
};

// A load after the frame that asked to keep its picture: the frames after the reset and the restore show
// the window's picture of that frame, not the state's, until the loaded game sends a display transfer.
TEST_F(GfxVulkanPicaStatePictureTest, TheFrameBeforeALoadStaysOnScreenUntilTheLoadedGameShowsItsOwn) {
    PicaStateAccess::Target(*renderer_, kPictureScreen);
    Present(true);
    const std::vector<char> saved = Screenshot(display_->Name());
    std::vector<Renderer3ds::PicaTextureCacheEntrySnapshot> textures;
    std::vector<Renderer3ds::PicaRenderTargetColorSnapshot> targets;
    Renderer3ds::PicaPresentationStateSnapshot presentation;
    std::string error;
    ASSERT_TRUE(renderer_->CapturePicaTextureCache(textures, &error)) << error;
    ASSERT_TRUE(renderer_->CapturePicaColorTargets(targets, &error)) << error;
    ASSERT_TRUE(renderer_->CapturePicaPresentationState(presentation, &error)) << error;

    // The game went on to another picture; the load is asked for in its frame.
    renderer_->KeepPictureOverLoad();
    Start();
    Fill(kPictureScreen, 0x70A010FF);
    ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(PictureInFrame(false), &error)) << error;
    ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(PictureInFrame(true), &error)) << error;
    FinishAndWait();
    const std::vector<char> last = Screenshot(display_->Name());
    ASSERT_GT(DifferingBytes(last, saved), 0u);

    ASSERT_TRUE(renderer_->ResetPicaState(&error)) << error;
    ASSERT_TRUE(renderer_->RestorePicaTextureCache(textures, &error)) << error;
    ASSERT_TRUE(renderer_->RestorePicaColorTargets(targets, &error)) << error;
    ASSERT_TRUE(renderer_->RestorePicaPresentationState(presentation, &error)) << error;
    for (int frame = 0; frame < 2; ++frame) {
        Start();
        FinishAndWait();
        EXPECT_EQ(DifferingBytes(Screenshot(display_->Name()), last), 0u) << "frame " << frame << " after the load";
    }
    // The loaded game's own transfer of its restored target.
    Present(false);
    EXPECT_EQ(DifferingBytes(Screenshot(display_->Name()), saved), 0u);
    Start();
    FinishAndWait();
    EXPECT_EQ(DifferingBytes(Screenshot(display_->Name()), saved), 0u);
}

// The first picture: a filled target shown letterboxed, then saved and loaded.
TEST_F(GfxVulkanPicaStatePictureTest, FilledScreenComesBackWithoutDraws) {
    PicaStateAccess::Target(*renderer_, kPictureScreen);
    Present(true);
    ASSERT_EQ(PicaStateAccess::SwapchainExtent(*renderer_).width, 1280u);
    vulkan_backend_test::ExpectCheckedScreenshot(display_->Name(), kPictureTitle,
                                                 std::string("40 1240 0x20 0x30 0x40 ") +
                                                     (SrgbSwapchain() ? "1" : "0"));
    ExpectTheRestoredPictureWithoutDraws();
}

// Four quadrants: a flipped, turned or resampled restore shows as a different screenshot.
TEST_F(GfxVulkanPicaStatePictureTest, QuadrantScreenComesBackWithoutDraws) {
    auto& target = PicaStateAccess::Target(*renderer_, kPictureScreen);
    constexpr std::array<std::array<std::uint8_t, 4>, 4> kQuadrants{
        {{0xC0, 0x20, 0x20, 0xFF}, {0x20, 0xC0, 0x20, 0xFF}, {0x20, 0x20, 0xC0, 0xFF}, {0xC0, 0xC0, 0x20, 0xFF}}};
    std::vector<std::uint8_t> pixels(4ull * target.width * target.height);
    for (std::uint32_t y = 0; y < target.height; ++y) {
        for (std::uint32_t x = 0; x < target.width; ++x) {
            const auto& colour = kQuadrants[(y * 2 >= target.height ? 2 : 0) + (x * 2 >= target.width ? 1 : 0)];
            std::copy(colour.begin(), colour.end(), pixels.begin() + 4 * (std::size_t{y} * target.width + x));
        }
    }
    PicaStateAccess::RestoreColor(*renderer_, target.color.image, target.width, target.height, pixels,
                         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                         kColorAccess);
    Present(false);
    ExpectTheRestoredPictureWithoutDraws();
}

}  // namespace
}  // namespace Fast

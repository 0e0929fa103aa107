// The picture title run in process, as the recorder runs it, through the presentation scheduler into
// the Vulkan backend on lavapipe: its first guest frame draws with fragment programs from the built-in
// tables, and the renderer reports no validation message.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "elf_title/elf_title_session.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "pica_screen_window_fixture.h"
#include "pica_shader_corpus_recorder.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/planning/tavro_pica_visual_frame.h"
#include "tavro_test/temp_dir.h"
#include "title_draw_run.h"
#include "tavro_test/renderer_cache_environment.h"

namespace Fast {

// This program's own access to the renderer (the friend's name is borrowed from the scanout tests,
// which live in another program).
struct GfxRenderingAPIVulkanPicaScanoutTestAccess {
    using R = GfxRenderingAPIVulkan;
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    static VkFormat SwapchainFormat(R& r) { return r.mSwapchainState->mSwapchainFormat; }
    static std::uint64_t BuiltInFragmentHits(R& r) { return r.mShaderStores->mBuiltinFragmentHits.load(); }
};

namespace {

using Access = GfxRenderingAPIVulkanPicaScanoutTestAccess;
using namespace TavroNativeGame;

constexpr std::uint64_t kNamespace = 2;
// Enough refreshes for the first guest frame's transfer.
constexpr int kMaxRefreshes = 8;

class PictureOnLavapipe : public vulkan_backend_test::PicaScreenWindowTest<Access> {
protected:
    void SetUp() override {
        tavro_test::BindElfTitleModule(TAVRO_PICTURE_MODULE);
        BackendWindowTest::SetUp();
        OpenWindow("picture in process", 1280, 720);
    }
};

TEST_F(PictureOnLavapipe, TheRecordedDrawsRenderFromTheBuiltInFragmentTables) {
    tavro_test::TempDir saves;
    tavro_test::PicaShaderCorpusRecorder recorder("fixture.picture", "fixture:picture");
    TavroPicaPresentationScheduler scheduler;
    tavro_test::TitleDrawRun run(std::filesystem::path(TAVRO_PICTURE_DIR) / "process_manifest.json", saves.Path(),
                                 [&recorder](const auto& draw) { recorder.Observe(draw.packet, false); });
    run.PresentInto(&scheduler);
    std::optional<TavroPicaDisplayTransferSubmission> transfer;
    for (int i = 0; i < kMaxRefreshes && !transfer; ++i) {
        run.Refresh();
        transfer = run.TakeLastTransfer();
    }
    ASSERT_TRUE(transfer.has_value());
    std::optional<TavroPicaVisualFrame> frame = scheduler.FinishFrame(*transfer);
    ASSERT_TRUE(frame.has_value());
    // Three flat triangles and the textured one, after the colour and depth fill.
    ASSERT_EQ(frame->plans.size(), 4u);
    ASSERT_EQ(recorder.Corpus().entries.size(), 2u);
    TavroPicaVisualFrameViewSample sample;
    ASSERT_TRUE(ViewTavroPicaVisualFrame(*frame, sample, false));

    const std::uint64_t hitsBefore = Access::BuiltInFragmentHits(*renderer_);
    std::string error;
    Start();
    scheduler.BeginPresentation(1);
    EXPECT_TRUE(scheduler.Execute(*renderer_, sample, kNamespace, TavroPicaPresentationExecutionKind::Current, true,
                                  &error))
        << error;
    FinishAndWait();
    EXPECT_EQ(renderer_->NativePicaDrawCounts().draws, 4u);
    // One program each for the flat and the textured triangles, both from the tables.
    EXPECT_GE(Access::BuiltInFragmentHits(*renderer_) - hitsBefore, 2u);
}

}  // namespace
}  // namespace Fast

// The renderer caches stay private (the SPIR-V store is the run's shared one), not in the user's folder.
[[maybe_unused]] static ::testing::Environment* const kRendererCaches = tavro_test::AddRendererCacheEnvironment();

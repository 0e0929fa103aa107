/*
 * Starts and stops the Vulkan renderer under different environment variables and checks what it
 * logs, which features it reports and what it leaves behind. Two tests only parse setting values
 * and need no device. The rest share a fixture that gives them a cache directory and switches off
 * the NRI pipeline bridge and swapchain before Init runs, since the expected log lines depend on
 * both. Messages arrive by two routes, the text returned by Init or Shutdown and the text from
 * TakeLog, and each is checked separately. Thread counts are taken from before the renderer exists
 * until after it is destroyed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "backend_window_fixture.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/interop/passes/cacao_pass.h"
#include "fast/tavro/interop/passes/fidelityfx_sssr_pass.h"
#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "gfx_vulkan_test_access.h"
#include "tavro_test/shared_spirv_store.h"
#include "tavro_test/thread_census.h"

namespace Fast {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Access = GfxRenderingAPIVulkanTestAccess;
using Mode = GfxRenderingAPIVulkan::ShaderPreparationMode;
using vulkan_backend_test::ScopedEnv;
using tavro_test::ThreadCensus;

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t LogOccurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A quarter of the hardware threads, held between 1 and 3: 8 threads give 2, 16 give 3, and an
// unknown count of 0 gives 1. It has to agree with the renderer's own choice, as the log lines and
// thread counts below are built from it.
std::uint32_t ExpectedWorkers() { return std::clamp(std::thread::hardware_concurrency() / 4, 1u, 3u); }

// Only an unset variable falls back to Hybrid. Any other text that is not an exact name gives
// Sync, including the empty string, upper case and "complete " with its trailing space.
TEST(ShaderPreparationMode, OnlyTheExactLowerCaseNamesSelectAMode) {
    struct Case {
        const char* value;
        Mode mode;
    };
    const Case cases[] = {{nullptr, Mode::Hybrid},      {"hybrid", Mode::Hybrid}, {"HYBRID", Mode::Sync},
                          {"sync", Mode::Sync},         {"", Mode::Sync},         {"uber", Mode::Uber},
                          {"complete", Mode::Complete}, {"complete ", Mode::Sync}};
    for (const Case& c : cases) {
        EXPECT_EQ(GfxRenderingAPIVulkan::ParseShaderPreparationMode(c.value), c.mode)
            << (c.value != nullptr ? c.value : "(unset)");
    }
}

// "00" and "0 " begin with a zero but still leave the feature on. The variable can only turn it
// off: without device support the answer is false even for "1".
TEST(PicaDynamicRendering, OnlyTheOneCharacterZeroTurnsItOff) {
    struct Case {
        bool device;
        const char* value;
        bool wanted;
    };
    const Case cases[] = {{true, nullptr, true}, {true, "0", false}, {true, "00", true},      {true, "0 ", true},
                          {true, "", true},      {true, "1", true},  {false, nullptr, false}, {false, "1", false}};
    for (const Case& c : cases) {
        // A null char pointer must not be streamed, so the unset case is printed as a word.
        EXPECT_EQ(GfxRenderingAPIVulkan::PicaDynamicRenderingWanted(c.device, c.value), c.wanted)
            << c.device << " " << (c.value != nullptr ? c.value : "(unset)");
    }
}

class GfxVulkanLifecycleTest : public vulkan_backend_test::BackendWindowTest {
protected:
    // Returns only what is written to stderr during the call, which lets a test show that a second
    // Shutdown prints nothing.
    std::string Shutdown(GfxRenderingAPIVulkan& renderer) {
        ::testing::internal::CaptureStderr();
        renderer.Shutdown();
        return ::testing::internal::GetCapturedStderr();
    }

    tavro_test::SharedSpirvCacheDir cache_;  // pipeline caches of its own; no test here counts compilations
    // Must stay below cache_: members are initialised in declaration order and this one reads the
    // directory's path. It is also destroyed first, before the directory object.
    ScopedEnv cacheDirectory_{"CORVANE_RENDERER_CACHE_DIR", cache_.Path().c_str()};
    // With the bridge off, an unset or "uber" preparation mode ends up as complete, which the
    // tests below expect.
    ScopedEnv bridge_{"TAVRO_GRAPHICS_NRI_PICA_PIPELINES", "0"};
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
};

// Runs the whole cycle twice on one object, so state left over from the first Shutdown would show
// in the second Init.
TEST_F(GfxVulkanLifecycleTest, InitAndShutdownTwiceThenDestroyLeaveNothingBehind) {
    ScopedEnv preparation("CORVANE_SHADER_PREPARATION", nullptr);
    // Made before the renderer, so that the threads the renderer starts are counted from here.
    const ThreadCensus census;
    const std::string preparationLine =
        "CORVANE_SHADER_PREPARATION mode=complete threads=" + std::to_string(ExpectedWorkers()) + " libraries=";
    {
        GfxRenderingAPIVulkan renderer(window_.get());
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const std::string output = Init(renderer);
            EXPECT_THAT(output, HasSubstr(preparationLine));
            EXPECT_EQ(LogOccurrences(output, "CORVANE_UPSCALERS nis=0 fsr=0 dlss=0 "
                                          "nis_reason=\"NRI was built without a Vulkan NIS provider\" "),
                      1u);
            const std::string log = TakeLog();
            EXPECT_THAT(log, HasSubstr("TAVRO Vulkan NRI v180 interop enabled"));
            EXPECT_THAT(log, HasSubstr("TAVRO Vulkan NRI PICA pipeline bridge unavailable: disabled by environment"));
            EXPECT_THAT(log, HasSubstr("TAVRO Vulkan NRI swapchain unavailable: "));
            EXPECT_EQ(LogOccurrences(log, "TAVRO Vulkan DLSS unavailable: "), 1u);
            EXPECT_THAT(log, Not(HasSubstr("TAVRO Vulkan GTAO unavailable")));
            EXPECT_THAT(log, Not(HasSubstr("TAVRO NRI directional shadows unavailable")));
            EXPECT_THAT(log, Not(HasSubstr("TAVRO Vulkan interactive grass unavailable")));
            // Switching the NRI swapchain off through the environment is reported with the same
            // reason as a failed initialisation.
            EXPECT_EQ(Access::PresentationFallback(renderer),
                      TavroVulkanPresentationFallbackReason::NriSwapchainInitializeFailed);
            EXPECT_EQ(Access::PreparationMode(renderer), Mode::Complete);
            ASSERT_NE(Access::PreparationQueue(renderer), nullptr);

            // A second Init returns at once.
            EXPECT_EQ(Init(renderer), "");
            EXPECT_EQ(TakeLog(), "");

            const std::string stopped = Shutdown(renderer);
            EXPECT_THAT(stopped, HasSubstr("CORVANE_NRI_PIPELINE_CACHE {\"created\":0,"));
            EXPECT_THAT(stopped, HasSubstr("CORVANE_RAW_COPY copies=0 "));
            EXPECT_THAT(stopped, Not(HasSubstr("CORVANE_GPU_COPY_SAMPLER")));
            EXPECT_EQ(Shutdown(renderer), "");
            EXPECT_FALSE(renderer.HasActiveFrame());
            EXPECT_TRUE(Access::StartupThreads(renderer).empty());
            // Only the preparation queue's workers and the grass placement builder's two stay, idle,
            // until the object goes.
            EXPECT_TRUE(census.StartedOnceJoinedLeft(ExpectedWorkers() + 2));
        }
        ExpectNoValidationMessages(renderer);
    }
    // Stands outside the block so that the destructor has run; by now the idle workers must be
    // joined too.
    EXPECT_TRUE(census.StartedOnceJoinedLeft(0));
}

// The variable is set before Init, and the log must then name the environment as the cause,
// exactly once.
TEST_F(GfxVulkanLifecycleTest, DisplayCopiesThatCannotStartSayWhy) {
    ScopedEnv copies("TAVRO_GRAPHICS_NRI_PICA_DISPLAY_COPIES", "0");
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    EXPECT_EQ(LogOccurrences(TakeLog(), "TAVRO Vulkan NRI PICA display copies unavailable: NRI PICA display transfers "
                                     "disabled by environment"),
              1u);
    Shutdown(renderer);
    ExpectNoValidationMessages(renderer);
}

// The mode asked for is not always the mode used: with the bridge off, both an unset variable and
// "uber" end as complete with worker threads. A sync result has no threads and no queue.
TEST_F(GfxVulkanLifecycleTest, PreparationModeAfterTheBridgeDecides) {
    struct Case {
        const char* value;
        const char* line;
        bool queue;
    };
    const std::string workers = std::to_string(ExpectedWorkers());
    // The table keeps a pointer into this string, so it must outlive cases and stay unchanged.
    const std::string complete = "mode=complete threads=" + workers + " ";
    const Case cases[] = {{nullptr, complete.c_str(), true},
                          {"HYBRID", "mode=sync threads=0 ", false},
                          {"sync", "mode=sync threads=0 ", false},
                          {"", "mode=sync threads=0 ", false},
                          {"uber", complete.c_str(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        ScopedEnv preparation("CORVANE_SHADER_PREPARATION", c.value);
        // Each case needs a renderer of its own, because Init on a running one returns at once and
        // would not read the new value.
        GfxRenderingAPIVulkan renderer(window_.get());
        EXPECT_THAT(Init(renderer), HasSubstr(std::string("CORVANE_SHADER_PREPARATION ") + c.line));
        EXPECT_EQ(Access::PreparationQueue(renderer) != nullptr, c.queue);
        Shutdown(renderer);
        ExpectNoValidationMessages(renderer);
    }
}

TEST_F(GfxVulkanLifecycleTest, ARelativeCacheDirectoryStopsInitAndDestructionReleasesWhatWasMade) {
    // Overrides the fixture's absolute path for this test only.
    ScopedEnv relative("CORVANE_RENDERER_CACHE_DIR", "relative/cache");
    const ThreadCensus census;
    {
        // Shutdown is not called here on purpose of the check: the destructor alone has to clean
        // up after an Init that threw partway.
        GfxRenderingAPIVulkan renderer(window_.get());
        try {
            Init(renderer);
            // Records a failure without throwing, so the handler below sees only exceptions that
            // come from Init.
            ADD_FAILURE() << "Init accepted a relative cache directory";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "CORVANE_RENDERER_CACHE_DIR must be absolute");
        }
        // The shader stores read the directory first, before the instance exists.
        EXPECT_EQ(Access::Instance(renderer), VK_NULL_HANDLE);
        EXPECT_EQ(Access::Device(renderer), VK_NULL_HANDLE);
    }
    EXPECT_TRUE(census.StartedOnceJoinedLeft(0));
}

TEST_F(GfxVulkanLifecycleTest, CapabilitiesOnTheSoftwareDeviceWithTheInteropCore) {
    using Tavro::GraphicsCapability;
    GfxRenderingAPIVulkan renderer(window_.get());
    const std::string output = Init(renderer);
    const Tavro::GraphicsCapabilities capabilities = Tavro::GraphicsSettingsRuntime::Instance().Capabilities();

    // The reason is compared even when the feature is available. Id 16, for example, is available
    // and still carries its "unavailable" text.
    struct Case {
        unsigned id;
        bool available;
        std::string reason;
    };
    // The compiled-out passes' own texts, as they give them on this interop context.
    Tavro::CacaoPass cacao;
    Tavro::FidelityFxSssrPass sssr;
    // Both passes are initialised before the table is built, because the table copies their reason
    // texts.
    cacao.Initialize(nullptr, nullptr, Access::Interop(renderer));
    sssr.Initialize(nullptr, nullptr, Access::Interop(renderer));
    // Cuts out the text between the quotes after dlss_detail=, where 13 is the length of the key
    // with its equals sign and opening quote: dlss_detail="abc" gives abc. It relies on Init's
    // output holding that key.
    const std::string dlssDetail =
        output.substr(output.find("dlss_detail=\"") + 13,
                      output.find('"', output.find("dlss_detail=\"") + 13) - output.find("dlss_detail=\"") - 13);
    // Depends on the driver, so the expected value is read from the renderer instead of being
    // fixed.
    const bool depthResolve = Access::DepthResolveMode(renderer) != VK_RESOLVE_MODE_NONE;
    const Case cases[] = {
        {0, true, ""},
        {1, true, ""},
        {2, true, ""},
        {3, true, ""},
        {13, true, ""},
        {14, true, ""},
        {15, false, "2x color/depth sampling is unavailable"},
        {16, true, "4x color/depth sampling is unavailable"},
        {17, false, "8x color/depth sampling is unavailable"},
        {18, depthResolve, "multisampled depth resolve is unavailable"},
        {19, true, ""},
        {20, true, ""},
        {21, true, ""},
        {22, true, ""},
        {23, false, sssr.UnavailableReason()},
        {24, false, cacao.UnavailableReason()},
        {25, false, Access::Interop(renderer).NisUnavailableReason()},
        {26, false, Access::Interop(renderer).FsrUnavailableReason()},
        {27, false, "NRI XeSS is unavailable on the Vulkan backend"},
        {28, false, dlssDetail},
        {29, window_->CanDisableVsync(), ""},
        {30, true, ""},
        {31, true, ""},
        {32, false, "experimental, not part of this build"},
        {33, true, ""},  // MXAO: the scripted stand-in module lies beside this program
        {34, false, "experimental, not part of this build"},
    };
    // Ids that are not in the table, such as 4 to 12, are not checked.
    for (const Case& c : cases) {
        const Tavro::GraphicsCapabilityState& state = capabilities.Get(static_cast<GraphicsCapability>(c.id));
        EXPECT_EQ(state.available, c.available) << c.id;
        EXPECT_EQ(state.reason, c.reason) << c.id;
    }
    // Both texts also serve as expected values above, where an empty one would match an empty
    // reported reason; these checks rule that out.
    EXPECT_FALSE(dlssDetail.empty());
    EXPECT_FALSE(Access::Interop(renderer).FsrUnavailableReason().empty());
    EXPECT_TRUE(capabilities.Has(GraphicsCapability::VSyncOff));
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

// The first renderer writes the cache and the second reads it back from the same directory, so the
// two blocks must run in this order.
TEST_F(GfxVulkanLifecycleTest, PipelineCacheIsStoredAtShutdownAndLoadedByTheNextRun) {
    const std::filesystem::path file = cache_.Path() / "pipeline_cache.bin";
    {
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan pipeline cache: new"));
        EXPECT_EQ(Access::InteractiveGrass(renderer).CacheDirectory(), cache_.Path() / "grass_placements_v1");
        EXPECT_EQ(Tavro::GrassTextureSourceCache::Instance().SignatureStore(),
                  cache_.Path() / "grass_texture_signatures.bin");
        // The file must not appear during Init; it is written by Shutdown.
        EXPECT_FALSE(std::filesystem::exists(file));
        Shutdown(renderer);
        EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan pipeline cache: stored "));
        ExpectNoValidationMessages(renderer);
    }
    // ASSERT comes first because file_size throws when the file does not exist.
    ASSERT_TRUE(std::filesystem::exists(file));
    // The size in the log leaves out 56 bytes of the file: a file of 1056 bytes must be logged as
    // loaded with 1000 bytes.
    const std::uintmax_t bytes = std::filesystem::file_size(file) - 56;
    // Neither the grass folder nor the signature file is made.
    EXPECT_FALSE(std::filesystem::exists(cache_.Path() / "grass_placements_v1"));
    EXPECT_FALSE(std::filesystem::exists(cache_.Path() / "grass_texture_signatures.bin"));
    {
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan pipeline cache: loaded (" + std::to_string(bytes) + " bytes)"));
        Shutdown(renderer);
        ExpectNoValidationMessages(renderer);
    }
    // The source cache is one shared instance that outlives this test, so its path into the test's
    // own directory is cleared for whatever runs next.
    Tavro::GrassTextureSourceCache::Instance().SetSignatureStore({});
}

}  // namespace
}  // namespace Fast

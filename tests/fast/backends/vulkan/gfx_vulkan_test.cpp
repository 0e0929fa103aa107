#include "fast/backends/vulkan/gfx_vulkan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "scoped_env.h"
#include "tavro_test/temp_dir.h"
#include "tavro_test/thread_census.h"

namespace Fast {
namespace {

using vulkan_backend_test::ScopedEnv;
using tavro_test::ThreadCensus;

TEST(GfxRenderingAPIVulkan, ConstructionAndDestructionWithoutInitMakeNothing) {
    const ThreadCensus census;
    {
        GfxRenderingAPIVulkan renderer(nullptr);
        // Only the grass placement builder's two workers, which live as long as the renderer object.
        EXPECT_TRUE(census.Started(2));
        EXPECT_FALSE(renderer.HasActiveFrame());
        EXPECT_EQ(renderer.OverlayOutputSize(), std::make_pair(0u, 0u));
        EXPECT_FALSE(renderer.ValidationEnabled());
        const Renderer3ds::PicaPreparationStatus status = renderer.PreparationStatus();
        EXPECT_EQ(status.total_programs, 0u);
        EXPECT_EQ(status.prepared_programs, 0u);
        EXPECT_TRUE(status.programs_ready);
        EXPECT_TRUE(status.upscaler_ready);
        renderer.Shutdown();
        renderer.Shutdown();
        EXPECT_FALSE(renderer.HasActiveFrame());
    }
    EXPECT_TRUE(census.StartedOnceJoinedLeft(0));
}

TEST(GfxRenderingAPIVulkan, SlotsOfLaterPartsRefuseWithTheirReason) {
    GfxRenderingAPIVulkan renderer(nullptr);
    std::string error;
    // The title reset touches no device state, so it succeeds before Init.
    EXPECT_TRUE(renderer.ResetTitleState(nullptr));
    EXPECT_EQ(renderer.LookupShader(1, 2), nullptr);
    EXPECT_FALSE(renderer.UsesAlwaysAvailablePrograms());
    // An overlay needs an open frame, not a device.
    EXPECT_FALSE(renderer.PrepareOverlay(&error));
    EXPECT_EQ(error, "native PICA overlay requested outside an active frame");
    // Base behaviour kept: an empty pin list and the composition schema check need no backend.
    EXPECT_TRUE(renderer.SetPinnedPicaTextureCopies({}, &error));
    EXPECT_FALSE(renderer.PicaSequenceDrawPreparationNeedsFragmentState());
}

TEST(GfxRenderingAPIVulkan, StartupPreparationWithoutTheBridgeReturnsAtOnce) {
    const ThreadCensus census;
    GfxRenderingAPIVulkan renderer(nullptr);
    // No bridge owns draws: even a table set that pairing would refuse is never looked at.
    EXPECT_NO_THROW(renderer.PrepareNativePicaPrograms({}));
    EXPECT_TRUE(census.Started(2));  // the grass placement builder's workers only
    const Renderer3ds::PicaPreparationStatus status = renderer.PreparationStatus();
    EXPECT_EQ(status.total_programs, 0u);
    EXPECT_EQ(status.prepared_programs, 0u);
    EXPECT_TRUE(status.programs_ready);
    EXPECT_TRUE(status.upscaler_ready);
    EXPECT_NO_THROW(renderer.RegisterTitlePassPrograms({}));
}

TEST(GfxRenderingAPIVulkan, DeletingThroughEitherSecondaryInterfaceDestroysTheObjectOnce) {
    Tavro::TitleRenderBackend* title = new GfxRenderingAPIVulkan(nullptr);
    delete title;
    Renderer3ds::PicaProgramPreparationBackend* preparation = new GfxRenderingAPIVulkan(nullptr);
    delete preparation;
    GfxRenderingAPI* api = new GfxRenderingAPIVulkan(nullptr);
    // The secondary interfaces reach the same object.
    EXPECT_NE(dynamic_cast<Tavro::TitleRenderBackend*>(api), nullptr);
    EXPECT_NE(dynamic_cast<Renderer3ds::PicaProgramPreparationBackend*>(api), nullptr);
    delete api;
}

TEST(GfxRenderingAPIVulkan, InitWithoutAWindowBackendRefuses) {
    GfxRenderingAPIVulkan renderer(nullptr);
    try {
        renderer.Init();
        FAIL() << "Init succeeded without a window";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan renderer was paired with a non-Vulkan SDL backend");
    }
}

TEST(VulkanShaderCacheDirectory, PosixRuleAndPerUserFallback) {
    const tavro_test::TempDir data;
    ScopedEnv home("XDG_DATA_HOME", data.Path().c_str());
    {
        ScopedEnv cache("CORVANE_RENDERER_CACHE_DIR", "/var/cache/corvane");
        EXPECT_EQ(VulkanShaderCacheDirectory(), std::filesystem::path("/var/cache/corvane"));
    }
    for (const char* relative : {"cache", "./cache", "C:\\cache", "\\\\server\\share"}) {
        ScopedEnv cache("CORVANE_RENDERER_CACHE_DIR", relative);
        try {
            VulkanShaderCacheDirectory();
            ADD_FAILURE() << relative << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "CORVANE_RENDERER_CACHE_DIR must be absolute") << relative;
        }
    }
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv cache("CORVANE_RENDERER_CACHE_DIR", unset);
        const std::filesystem::path directory = VulkanShaderCacheDirectory();
        EXPECT_EQ(directory, data.Path() / "tavro_native_vulkan" / "shader_cache");
        EXPECT_TRUE(std::filesystem::is_directory(directory.parent_path()));
    }
}

TEST(VulkanShaderCacheDirectory, WindowsRule) {
    struct Case {
        const wchar_t* path;
        bool absolute;
    };
    const Case cases[] = {
        {L"cache", false},             // relative folder name
        {L"\\cache", false},           // rooted, no drive
        {L"/cache", false},            //
        {L"C:cache", false},           // drive-relative
        {L"C:", false},                //
        {L"C:\\cache", true},          // drive with root directory
        {L"d:/cache", true},           //
        {L"\\\\server\\share", true},  // network path
        {L"//server/share", true},     //
        {L"\\\\", false},              // no root name after the separators
        {L"\\\\\\cache", false},       //
        {L"1:\\cache", false},         // not a drive letter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAbsoluteWindowsCacheDirectory(c.path), c.absolute) << std::filesystem::path(c.path).string();
    }
}

}  // namespace
}  // namespace Fast

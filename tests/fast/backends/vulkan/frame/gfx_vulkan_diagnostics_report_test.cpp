// The renderer's diagnostics report on a real device: written at initialisation, rewritten after every
// frame with a flush interval of 1, GPU times arriving two frames late, and a failed write keeping the
// previous report. A texture made in one frame is counted in that frame only.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/records/pica_draw_view.h"
#include "scoped_env.h"
#include "tavro_test/temp_dir.h"

namespace vulkan_backend_test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

const nlohmann::json* FindFrame(const nlohmann::json& report, std::uint64_t index) {
    for (const nlohmann::json& frame : report.at("frames")) {
        if (frame.at("frame_index") == index) return &frame;
    }
    return nullptr;
}

class DiagnosticsReportTest : public BackendWindowTest {};

TEST_F(DiagnosticsReportTest, FramesReachTheReportWithLateGpuTimes) {
    const tavro_test::TempDir dir;
    const fs::path report = dir.Path() / "diagnostics" / "report.json";
    const ScopedEnv path("TAVRO_VULKAN_DIAGNOSTICS_PATH", report.c_str());
    const ScopedEnv interval("TAVRO_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL", "1");
    Fast::GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    nlohmann::json root = nlohmann::json::parse(ReadText(report));
    EXPECT_EQ(root.at("frame_count"), 0u);
    EXPECT_EQ(root.at("frames"), nlohmann::json::array());

    // Each frame's report is written as it closes, before the next frame begins.
    std::vector<nlohmann::json> reports;
    for (int frame = 0; frame < 5; ++frame) {
        renderer.StartFrame();
        ASSERT_TRUE(renderer.HasActiveFrame());
        renderer.EndFrame();
        renderer.FinishRender();
        reports.push_back(nlohmann::json::parse(ReadText(report)));
    }
    const nlohmann::json& last = reports.back();
    ASSERT_GE(last.at("frame_count").get<std::uint64_t>(), 5u);
    const std::uint64_t first = last.at("frames").front().at("frame_index");
    for (std::size_t k = 0; k + 2 < reports.size(); ++k) {
        const std::uint64_t index = first + k;
        const nlohmann::json* before = FindFrame(reports[k + 1], index);
        const nlohmann::json* after = FindFrame(reports[k + 2], index);
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        // The flush made as frame k + 1 closed precedes frame k + 2's start, where frame k's times arrive.
        EXPECT_TRUE(before->at("gpu").at("frame_ms").is_null()) << index;
        EXPECT_TRUE(after->at("gpu").at("frame_ms").is_number()) << index;
    }
    const nlohmann::json& newest = last.at("frames").back();
    EXPECT_EQ(newest.size(), 461u);
    EXPECT_EQ(newest.at("vulkan_validation_enabled"), true);
    EXPECT_EQ(newest.at("vulkan_validation_error_count"), 0u);
    EXPECT_EQ(newest.at("nri_pica_texture_upload_count"), 0u);
    EXPECT_EQ(newest.at("nri_pica_owned_texture_image_count"), 0u);

    // A lighting table is one 256 x 24 texel image uploaded in one piece through the render interface.
    std::vector<std::uint32_t> words(6144, 0x01020304u);
    Fast::Renderer3ds::PicaLightingLutView lut;
    lut.words = words;
    lut.content_hash = 0x5151;
    lut.content_hash_valid = true;
    renderer.StartFrame();
    std::string error;
    ASSERT_NE(renderer.GetOrCreateNativePicaLightingLut(lut, &error), nullptr) << error;
    renderer.EndFrame();
    renderer.FinishRender();
    const nlohmann::json textured = nlohmann::json::parse(ReadText(report));
    const nlohmann::json& uploaded = textured.at("frames").back();
    EXPECT_EQ(uploaded.at("nri_pica_texture_upload_count"), 1u);
    EXPECT_GE(uploaded.at("nri_pica_texture_upload_bytes").get<std::uint64_t>(), 256u * 24u * 4u);
    EXPECT_EQ(uploaded.at("nri_pica_texture_upload_owned"), true);
    EXPECT_EQ(uploaded.at("nri_pica_owned_texture_image_count"), 1u);
    EXPECT_EQ(uploaded.at("nri_pica_texture_images_owned"), true);

    // A report that cannot be replaced (a folder in its place) stays whole, nothing is left beside it,
    // and the renderer goes on.
    fs::remove(report);
    fs::create_directories(report / "inside");
    renderer.StartFrame();
    renderer.EndFrame();
    renderer.FinishRender();
    EXPECT_TRUE(fs::is_directory(report / "inside"));
    EXPECT_TRUE(tavro_test::TemporariesBeside(report).empty());
    fs::remove_all(report);

    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
    const nlohmann::json final = nlohmann::json::parse(ReadText(report));
    EXPECT_GT(final.at("frame_count").get<std::uint64_t>(), last.at("frame_count").get<std::uint64_t>());
}

}  // namespace
}  // namespace vulkan_backend_test

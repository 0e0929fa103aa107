#include "fast/tavro/diagnostics/tavro_vulkan_frame_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>

namespace Fast {
namespace {

std::set<std::string> Keys(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
    return keys;
}

TEST(TavroVulkanFrameJson, KeySetMatchesTheCommittedList) {
    std::ifstream file(TAVRO_DIAGNOSTICS_FRAME_KEYS);
    ASSERT_TRUE(file) << TAVRO_DIAGNOSTICS_FRAME_KEYS;
    std::set<std::string> committed;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) committed.insert(line);
    }
    const nlohmann::json frame = FrameToJson(TavroVulkanFrameDiagnostics{});
    EXPECT_EQ(committed.size(), 461u);
    EXPECT_EQ(frame.size(), 461u);
    EXPECT_EQ(Keys(frame), committed);
    EXPECT_EQ(frame.at("gpu").size(), 15u);
    EXPECT_EQ(frame.at("native_pica_cpu").size(), 31u);
    EXPECT_EQ(frame.begin().key(), "ambient_occlusion_ambient_composite_count");
    EXPECT_EQ((--frame.end()).key(), "whole_target_ui_draw_count");
}

TEST(TavroVulkanFrameJson, FreshRecordWritesItsDefaults) {
    const nlohmann::json frame = FrameToJson(TavroVulkanFrameDiagnostics{});
    for (auto it = frame.begin(); it != frame.end(); ++it) {
        const std::string& key = it.key();
        const nlohmann::json& value = it.value();
        if (key == "msaa_samples") {
            EXPECT_EQ(value, 1u);
        } else if (key == "internal_resolution_scale") {
            EXPECT_TRUE(value.is_number_float());
            EXPECT_EQ(value.get<double>(), 1.0);
        } else if (key == "presentation_vsync") {
            EXPECT_EQ(value, true);
        } else if (key == "render_mode") {
            EXPECT_EQ(value, "authentic");
        } else if (key == "gpu") {
            for (const nlohmann::json& time : value) EXPECT_TRUE(time.is_null());
        } else if (key == "native_pica_cpu") {
            for (const nlohmann::json& member : value) EXPECT_EQ(member.get<double>(), 0.0);
        } else if (key == "motion_provenance_draw_counts") {
            EXPECT_EQ(value, nlohmann::json::parse("[0,0,0,0]"));
        } else if (key == "temporal_match_reason_draw_counts") {
            EXPECT_EQ(value, nlohmann::json::parse("[0,0,0,0,0,0,0,0,0,0,0]"));
        } else if (key == "reflection_texture_usages") {
            EXPECT_EQ(value, nlohmann::json::array());
        } else if (value.is_string()) {
            EXPECT_EQ(value, "") << key;
        } else if (value.is_boolean()) {
            EXPECT_EQ(value, false) << key;
        } else {
            ASSERT_TRUE(value.is_number()) << key;
            EXPECT_EQ(value.get<double>(), 0.0) << key;
        }
    }
    EXPECT_TRUE(frame.at("cpu_frame_ms").is_number_float());
    EXPECT_TRUE(frame.at("last_depth_range").is_number_float());
    EXPECT_TRUE(frame.at("native_pica_vertex_count").is_number_unsigned());
}

TEST(TavroVulkanFrameJson, ValuesKeepTheirTypesAndDigits) {
    TavroVulkanFrameDiagnostics record;
    record.last_near_plane = 0.1f;
    record.cpu_frame_ms = 16.6667;
    record.nri_vsm_atlas_bytes = UINT64_MAX;
    record.pica_scene_frame_temporal_sample_multiplier = 200;
    record.gpu.frame_ms = 2.5;
    record.gpu.grass_blades_ms = 1.0;  // a sub-stage, not reported
    record.native_pica_cpu.total_ms = 0.25;
    record.reflection_texture_usages.push_back({0x1a, 64, 32, 2, 3, 1, 7, 4, 0.5f, 0.1f});
    record.reflection_texture_usages.push_back({UINT64_MAX, 1, 1, 0, 1, 0, 0, 0, 0.0f, 1.0f});
    const std::string text = FrameToJson(record).dump();
    EXPECT_NE(text.find("\"last_near_plane\":0.10000000149011612"), std::string::npos);
    EXPECT_NE(text.find("\"cpu_frame_ms\":16.6667"), std::string::npos);
    EXPECT_NE(text.find("\"nri_vsm_atlas_bytes\":18446744073709551615"), std::string::npos);
    EXPECT_NE(text.find("\"pica_scene_frame_temporal_sample_multiplier\":200"), std::string::npos);
    EXPECT_NE(text.find("\"frame_ms\":2.5"), std::string::npos);
    EXPECT_EQ(text.find("grass_blades"), std::string::npos);
    const nlohmann::json usages = FrameToJson(record).at("reflection_texture_usages");
    ASSERT_EQ(usages.size(), 2u);
    EXPECT_EQ(usages[0].dump(),
              "{\"draw_count\":3,\"height\":32,\"mapper_slot\":2,\"profile\":4,\"profiled\":true,"
              "\"profiled_draw_count\":1,\"reflectivity\":0.5,\"roughness\":0.10000000149011612,\"rule_id\":7,"
              "\"texture_hash\":\"000000000000001a\",\"width\":64}");
    EXPECT_EQ(usages[1].at("texture_hash"), "ffffffffffffffff");
    EXPECT_EQ(usages[1].at("profiled"), false);
}

TEST(TavroVulkanFrameJson, KeysAreWrittenInByteOrder) {
    const std::string text = FrameToJson(TavroVulkanFrameDiagnostics{}).dump();
    EXPECT_LT(text.find("\"d3d12_ngx_frame_contract_ready\""), text.find("\"d3d12_ngx_frame_prepared\""));
    EXPECT_LT(text.find("\"nri_vsm_keyframe_cuts\""), text.find("\"nri_vsm_keyframe_direction_x\""));
}

}  // namespace
}  // namespace Fast

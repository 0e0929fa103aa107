/*
 * Checks that resolving a shader pipeline goes through the cache and leaves a matching line in the
 * recorder's file. Each test opens a frame on the cache, resolves a request with that frame's
 * number and, where a recorder is configured, reads the JSON lines back and compares them with
 * what was asked and chosen. The recorder stays open while its file is read, so a line has to be
 * readable by the time the resolve returns.
 */
#include "fast/backends/vulkan_pica/pica_shader_pipeline_resolution.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "pica_shader_pipeline_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;
using nlohmann::json;
using pipeline_cache_test::SceneRequest;

// Parses one JSON document per line. A file that can't be opened gives an empty vector, so callers
// check the count before indexing; a blank or cut-off line makes json::parse throw and fails the
// test.
std::vector<json> Records(const std::filesystem::path& path) {
    std::vector<json> records;
    std::ifstream stream(path, std::ios::binary);
    for (std::string line; std::getline(stream, line);) records.push_back(json::parse(line));
    return records;
}

TEST(PicaShaderPipelineResolution, TheRecorderObservesWhatTheCacheChose) {
    tavro_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "requests.jsonl";
    PicaShaderPipelineCache cache;
    cache.BeginFrame(4);
    PicaVariantRequestRecorder recorder([](const EffectsSettings&, const GraphicsSettings& graphics) {
        return json{{"RenderScale", graphics.RenderScale}};
    });
    std::string error;
    ASSERT_TRUE(recorder.Configure(path, &error)) << error;
    const GraphicsSettings settings;
    const PicaShaderPipelineRequest request = SceneRequest();

    const PicaShaderPipelineResult& result = ResolvePicaShaderPipeline(cache, recorder, 0x77, request, settings, 4);
    bool hit = false;
    // Same request, same frame: this must come from the cache, and the count below shows that a
    // hit adds no second request line.
    ResolvePicaShaderPipeline(cache, recorder, 0x77, request, settings, 4, &hit);
    EXPECT_TRUE(hit);

    const std::vector<json> records = Records(path);
    ASSERT_EQ(records.size(), 3u) << "session, effects, one request";
    const json& witness = records[2].at("witness");
    EXPECT_EQ(records[2].at("pipeline_id"), "0000000000000077");
    EXPECT_EQ(records[2].at("revision"), 4);
    // Sixteen hex digits and the terminator, zero padded as in pipeline_id, where 0x77 becomes
    // 0000000000000077.
    char hash[17];
    std::snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(result.fragment_source_identity.hash_a));
    EXPECT_EQ(witness.at("fragment").at(0), hash);
    EXPECT_EQ(witness.at("fragment").at(2), result.fragment_source_identity.source_length);

    // A refused request is not recorded.
    PicaShaderPipelineRequest refused = request;
    // The identity claims one byte more than the vertex text has, so the request contradicts
    // itself; the throw has to come before anything is written.
    refused.vertex_source_identity = {1, 1, request.vertex_source.size() + 1};
    EXPECT_THROW(ResolvePicaShaderPipeline(cache, recorder, 0x78, refused, settings, 4), std::logic_error);
    EXPECT_EQ(Records(path).size(), 3u);
}

// A draw whose effects are off is resolved and recorded under the effects it was given, with the
// frame's settings document beside them.
TEST(PicaShaderPipelineResolution, TheGivenEffectsGovernResolutionAndRecording) {
    tavro_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "requests.jsonl";
    PicaShaderPipelineCache cache;
    cache.BeginFrame(2);
    PicaVariantRequestRecorder recorder([](const EffectsSettings& effects, const GraphicsSettings& graphics) {
        return json{{"toon", static_cast<int>(effects.Toon.Mode)}, {"RenderScale", graphics.RenderScale}};
    });
    std::string error;
    ASSERT_TRUE(recorder.Configure(path, &error)) << error;
    GraphicsSettings settings;
    settings.Effects.Toon.Mode = ToonMode::PicaMaterial;
    settings.RenderScale = 0.5f;
    // A copy with toon off, while the settings keep PicaMaterial. A 0 in the record then proves
    // the callback got the effects passed in and not settings.Effects.
    EffectsSettings off = settings.Effects;
    off.Toon.Mode = ToonMode::Off;

    ResolvePicaShaderPipeline(cache, recorder, 0x79, SceneRequest(), off, settings, 2);
    const std::vector<json> records = Records(path);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].at("graphics").at("toon"), 0);
    EXPECT_EQ(records[1].at("graphics").at("RenderScale"), 0.5);
}

TEST(PicaShaderPipelineResolution, AClosedRecorderOnlyResolves) {
    PicaShaderPipelineCache cache;
    cache.BeginFrame(1);
    // Never configured, so it has no file; resolving must work all the same.
    PicaVariantRequestRecorder recorder;
    const PicaShaderPipelineResult& result =
        ResolvePicaShaderPipeline(cache, recorder, 1, SceneRequest(), GraphicsSettings{}, 1);
    EXPECT_EQ(result.domain, PicaShaderDomain::Canonical);
    EXPECT_FALSE(recorder.Recording());
}

}  // namespace

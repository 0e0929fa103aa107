/*
 * Supplies fixed inputs for tests that record shader variants, and reads back what was written to
 * disk. The identities in the sample request and result all differ, so a swapped pair shows up.
 * TestEncoder turns settings into a small JSON document, while the file helpers return a recording
 * as bytes or as lines. ReferenceCheck hands a recording to a Python script for a second opinion,
 * so the writer must have flushed the file by then.
 */
#pragma once

// Requests, results and an effects encoder of the tests' own for the variant recording tests.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_request.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"

namespace recording_test {

// A scene draw with every recorded field away from its default.
inline Fast::Tavro::PicaShaderPipelineRequest SampleRequest() {
    Fast::Tavro::PicaShaderPipelineRequest request;
    // Both shader identities lie above 2^53, so a JSON reader that goes through a double would
    // round them. The second also has its top bit set and does not fit a signed 64-bit integer.
    request.vertex_shader_identity = 0x0123456789ABCDEFull;
    request.fragment_shader_identity = 0xFEDCBA9876543210ull;
    request.framebuffer_width = 800;
    request.framebuffer_height = 480;
    request.fragment_operation_mode = 3;
    request.depth_test = 1;
    request.depth_write = 1;
    // 1.0e-30f has no exact binary form, so a blend constant written with too few digits, or in
    // short fixed notation, does not come back as the same bits.
    request.blend = {1, 4, 3, 6, 7, 1, 9, {0.25f, -1.5f, 1.0e-30f, 1.0f}};
    request.color_write_mask = 0xF;
    request.perspective = 1;
    request.directional_shadow_receiver = 1;
    request.composition_domain = 1;
    request.depth_compare = 5;
    request.composition_layer = 2;
    request.point_shadow_receiver = 1;
    request.water = 1;
    request.isolated = 1;
    request.temporal_effects = 1;
    request.effects_off = 0;
    request.vertex_source_identity = {0x11, 0x12, 0x13};
    request.fragment_source_identity = {0x21, 0x22, 0x23};
    request.surface_lighting_built = 1;
    request.material_word = {2, 1, 0, 1};
    request.relief_unit = 1;
    return request;
}

inline Fast::Tavro::PicaShaderPipelineResult SampleResult() {
    Fast::Tavro::PicaShaderPipelineResult result;
    result.vertex_shader_identity = 0xAAAA;
    result.vertex_source_identity = {0x31, 0x32, 0x33};
    result.fragment_shader_identity = 0xBBBB;
    result.fragment_source_identity = {0x41, 0x42, 0x43};
    result.requested_features = 0x1F2;
    result.applied_features = 0x0F2;
    return result;
}

// A small document that tells effect sets apart by their ambient-occlusion strength and the
// settings by their render scale, counting its calls.
struct TestEncoder {
    nlohmann::json operator()(const Fast::Tavro::EffectsSettings& effects,
                              const Fast::Tavro::GraphicsSettings& graphics) const {
        ++*calls;
        nlohmann::json document = nlohmann::json::object();
        document["Effects"] = {{"Strength", effects.AO.Strength}};
        document["RenderScale"] = graphics.RenderScale;
        // 0xFF 0xFE is not UTF-8. Building the document still succeeds; nlohmann::json throws when
        // dump() serializes it with its default strict handling.
        if (invalid_text) document["Name"] = std::string("\xFF\xFE");
        return document;
    }
    // Held by pointer so that copies of the encoder share one count and the const call operator
    // can raise it.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    bool invalid_text = false;
};

// A file that cannot be opened reads as an empty string, not as an error.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A trailing newline adds no empty entry: "a\nb\n" and "a\nb" both give two lines.
inline std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream stream(ReadFile(path));
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// variant_request_reference.py check <path>: 0 when every line holds.
inline int ReferenceCheck(const std::filesystem::path& path) {
    const std::string command = std::string(TAVRO_PYTHON3) + " '" + std::string(TAVRO_RECORDING_TEST_DIR)
                                + "/variant_request_reference.py' check '" + path.string() + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code: on Linux a script that exits with 1
    // yields 256. A shell ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace recording_test

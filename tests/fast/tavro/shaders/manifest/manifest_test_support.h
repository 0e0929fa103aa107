/*
 * Supplies the manifest tests with two ready-made pipeline entries, plain file access and a way to
 * run the Python reference script. InstrumentedEntry starts from PlainEntry and changes it, so
 * both share a schema version and can be recorded in one inventory. Reference passes its arguments
 * to a shell, so paths go through Quote first.
 */
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_entry.h"

namespace manifest_test {

constexpr std::uint32_t kSchema = 3;

// The smallest valid pipeline: outside the scene domain, one binding, one attribute.
inline Fast::Tavro::PicaGraphicsPipelineManifestEntry PlainEntry() {
    Fast::Tavro::PicaGraphicsPipelineManifestEntry entry;
    entry.descriptor_schema_version = kSchema;
    entry.vertex_shader_key = 0x1111;
    entry.fragment_shader_key = 0x2222;
    // Both sources must be filled in, as an entry without them does not count as valid.
    entry.vertex_source = {0xA1, 0xA2, 300};
    entry.fragment_source = {0xB1, 0xB2, 400};
    entry.vertex_bindings = {{0, 16, false}};
    entry.vertex_attributes = {{0, 0, 3, 4, 0}};
    return entry;
}

// A scene-domain pipeline with guides and a render-interface form.
inline Fast::Tavro::PicaGraphicsPipelineManifestEntry InstrumentedEntry() {
    // Vertex and fragment keys and sources stay those of the plain entry. A change to PlainEntry
    // therefore reaches this one too.
    Fast::Tavro::PicaGraphicsPipelineManifestEntry entry = PlainEntry();
    entry.domain = 1;
    entry.nri_fragment_available = true;
    entry.nri_fragment_source = {0xC1, 0xC2, 500};
    entry.requested_instrumentation_features = 0x118;
    entry.applied_instrumentation_features = 0x4018;
    entry.attachment_requirements_key = 0x45;
    entry.sample_count = 4;
    entry.writes_reactive_mask = true;
    entry.outline_occlusion_only = true;
    entry.topology = 1;
    entry.cull_mode = 2;
    entry.framebuffer_flipped = true;
    entry.vertex_bindings = {{0, 12, false}, {3, 0xFFFF, true}};
    entry.vertex_attributes = {{1, 3, 1, 2, 0xFFF0}, {0, 0, 3, 3, 0}};
    entry.color_write_mask = 0xF;
    entry.fragment_operation_mode = 3;
    entry.logic_operation = 15;
    entry.blend = {true, 4, 1, 14, 7, 6, 2};
    entry.alpha_test_enabled = true;
    entry.depth_test_enabled = true;
    entry.depth_write_enabled = true;
    entry.depth_compare = 7;
    entry.stencil = {true, 5, 0x80, 0xFF, 0x0F, 7, 2, 1};
    entry.shader_outputs.scene_domain_blended_overlay = 1;
    entry.shader_outputs.scene_domain_transparent_depth_overlay = 1;
    entry.shader_outputs.writes_ambient_guide = 1;
    entry.shader_outputs.writes_diffuse_albedo_guide = 1;
    // Statistics are not part of the pipeline's structure. An inventory that observes this entry
    // counts its own requests and drops the 7, but keeps the ids and revisions below.
    entry.observation_count = 7;
    entry.canonical_pipeline_ids = {0xFFFFFFFFFFFFFFFFull, 0xAB};
    // The two ends of the 64-bit range, which show up any signed or floating-point step on the way
    // through JSON.
    entry.settings_revisions = {0, 18446744073709551615ull};
    return entry;
}

// Gives an empty string when the file cannot be opened, so a missing file and an empty one look
// alike. Binary mode keeps line endings as they are on disk.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Replaces existing content. The parent folder must already exist, because opening a stream does
// not create it.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs manifest_reference.py with the arguments (paths without quotes in them); its exit status.
inline int Reference(const std::string& arguments) {
    const std::string command =
        std::string(TAVRO_PYTHON3) + " '" + std::string(TAVRO_MANIFEST_TEST_DIR) + "/manifest_reference.py' " + arguments;
    // The result is a wait status, not an exit code, so it has to be decoded. A script ended by a
    // signal, or a shell that could not be started, gives -1.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep spaces and dollar signs in the path from being interpreted by the shell.
inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace manifest_test

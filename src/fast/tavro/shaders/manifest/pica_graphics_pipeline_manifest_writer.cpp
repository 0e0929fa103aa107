/*
 * Turns a list of pipeline entries into one JSON manifest and publishes it at the target path. The
 * entries are first checked and gathered in a map by structural id, where repeated ones are folded
 * together; the map is then rendered to text, and only after that is the disk touched. A bad entry
 * therefore fails the whole write before a directory or file is changed. Because the map and the
 * id sets are sorted, the text does not depend on the order in which the entries arrive.
 */
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_writer.h"

#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_format.h"
#include "platform/durable_replace.h"

namespace Fast::Tavro {
namespace {

// nlohmann::json keeps object members in ascending key order, which is the document's text form.
using nlohmann::json;

// Callers may pass a null pointer when they want only the boolean result.
void SetError(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
}

// Both hashes are written as formatted id text, while the length stays a JSON number.
json SourceJson(const PicaAotShaderSourceIdentity& source) {
    return {
        {"source_id", FormatPicaAotShaderId(source.hash_a)},
        {"secondary_hash", FormatPicaAotShaderId(source.hash_b)},
        {"source_size", source.source_length},
    };
}

json BindingsJson(const std::vector<PicaGraphicsPipelineVertexBinding>& bindings) {
    // Starting from json::array() makes an empty list come out as [] and not as null.
    json array = json::array();
    for (const PicaGraphicsPipelineVertexBinding& binding : bindings) {
        array.push_back({
            {"binding", binding.binding},
            {"byte_stride", binding.byte_stride},
            {"per_instance", binding.per_instance},
        });
    }
    return array;
}

json AttributesJson(const std::vector<PicaGraphicsPipelineVertexAttribute>& attributes) {
    json array = json::array();
    // The stored order is kept, since StructuralId() hashes the attributes in that order.
    for (const PicaGraphicsPipelineVertexAttribute& attribute : attributes) {
        array.push_back({
            {"location", attribute.location},
            {"binding", attribute.binding},
            {"format", attribute.format},
            {"component_count", attribute.component_count},
            {"byte_offset", attribute.byte_offset},
        });
    }
    return array;
}

json BlendJson(const PicaGraphicsPipelineBlendState& blend) {
    return {
        {"enabled", blend.enabled},
        {"equation_rgb", blend.equation_rgb},
        {"equation_alpha", blend.equation_alpha},
        {"source_rgb", blend.source_rgb},
        {"dest_rgb", blend.dest_rgb},
        {"source_alpha", blend.source_alpha},
        {"dest_alpha", blend.dest_alpha},
    };
}

json StencilJson(const PicaGraphicsPipelineStencilState& stencil) {
    return {
        {"enabled", stencil.enabled},
        {"compare", stencil.compare},
        {"reference", stencil.reference},
        {"compare_mask", stencil.compare_mask},
        {"write_mask", stencil.write_mask},
        {"fail", stencil.fail},
        {"depth_fail", stencil.depth_fail},
        {"pass", stencil.pass},
    };
}

// Each output field is written as true or false, the same reduction to zero or non-zero that
// StructuralId() uses.
json ShaderOutputsJson(const PicaFragmentInstrumentationOutputLayout& outputs) {
    return {
        {"scene_domain_blended_overlay", outputs.scene_domain_blended_overlay != 0},
        {"scene_domain_normal_overlay", outputs.scene_domain_normal_overlay != 0},
        {"scene_domain_ambient_overlay", outputs.scene_domain_ambient_overlay != 0},
        {"scene_domain_transparent_depth_overlay", outputs.scene_domain_transparent_depth_overlay != 0},
        {"scene_domain_albedo_overlay", outputs.scene_domain_albedo_overlay != 0},
        {"writes_ambient_guide", outputs.writes_ambient_guide != 0},
        {"writes_fog_guide", outputs.writes_fog_guide != 0},
        {"writes_outline_geometry_guide", outputs.writes_outline_geometry_guide != 0},
        {"writes_face_normal_guide", outputs.writes_face_normal_guide != 0},
        {"writes_diffuse_albedo_guide", outputs.writes_diffuse_albedo_guide != 0},
    };
}

json IdSet(const std::set<std::uint64_t>& ids) {
    json array = json::array();
    // A std::set iterates in ascending numeric order without duplicates, so equal sets give equal
    // arrays.
    for (std::uint64_t id : ids) {
        array.push_back(FormatPicaAotShaderId(id));
    }
    return array;
}

// Every member, so a reader of any age finds what it requires.
json EntryJson(const PicaGraphicsPipelineManifestEntry& entry) {
    // The pipeline id is computed from the fields here, not read from the entry. An unavailable
    // NRI source is written as null, but its key stays present. Canonical ids become text through
    // IdSet(), while settings revisions remain numbers. The two schema versions are not repeated
    // per entry: they stand once at the document root, which works because the writer accepts only
    // entries that agree with them.
    return {
        {"pipeline_id", FormatPicaAotShaderId(entry.StructuralId())},
        {"observation_count", entry.observation_count},
        {"canonical_pipeline_ids", IdSet(entry.canonical_pipeline_ids)},
        {"settings_revisions", entry.settings_revisions},
        {"domain", entry.domain},
        {"vertex_shader_key", FormatPicaAotShaderId(entry.vertex_shader_key)},
        {"fragment_shader_key", FormatPicaAotShaderId(entry.fragment_shader_key)},
        {"vertex_source", SourceJson(entry.vertex_source)},
        {"fragment_source", SourceJson(entry.fragment_source)},
        {"nri_fragment_available", entry.nri_fragment_available},
        {"nri_fragment_source", entry.nri_fragment_available ? SourceJson(entry.nri_fragment_source) : json()},
        {"requested_instrumentation_features", entry.requested_instrumentation_features},
        {"applied_instrumentation_features", entry.applied_instrumentation_features},
        {"attachment_requirements_key", entry.attachment_requirements_key},
        {"sample_count", entry.sample_count},
        {"writes_reactive_mask", entry.writes_reactive_mask},
        {"outline_occlusion_only", entry.outline_occlusion_only},
        {"topology", entry.topology},
        {"cull_mode", entry.cull_mode},
        {"framebuffer_flipped", entry.framebuffer_flipped},
        {"vertex_bindings", BindingsJson(entry.vertex_bindings)},
        {"vertex_attributes", AttributesJson(entry.vertex_attributes)},
        {"color_write_mask", entry.color_write_mask},
        {"fragment_operation_mode", entry.fragment_operation_mode},
        {"logic_operation", entry.logic_operation},
        {"blend", BlendJson(entry.blend)},
        {"alpha_test_enabled", entry.alpha_test_enabled},
        {"depth_test_enabled", entry.depth_test_enabled},
        {"depth_write_enabled", entry.depth_write_enabled},
        {"depth_compare", entry.depth_compare},
        {"stencil", StencilJson(entry.stencil)},
        {"shader_outputs", ShaderOutputsJson(entry.shader_outputs)},
    };
}

}  // namespace

// Returns true only once the file has been replaced. The caller's entries are never modified, as
// merging works on copies.
bool WritePicaGraphicsPipelineManifest(const std::filesystem::path& target, std::uint32_t descriptorSchemaVersion,
                                       std::span<const PicaGraphicsPipelineManifestEntry> entries,
                                       std::string* error) {
    // The limit counts the entries as passed in, before duplicates are folded: 65537 entries are
    // refused even if many of them describe the same pipeline.
    if (descriptorSchemaVersion == 0 || target.empty() || entries.empty() ||
        entries.size() > kPicaGraphicsPipelineManifestMaxPipelines) {
        SetError(error, "PICA pipeline manifest input is invalid");
        return false;
    }

    // Keyed by structural id, which gives one entry per id and the ascending order in which the
    // manifest lists them.
    std::map<std::uint64_t, PicaGraphicsPipelineManifestEntry> pipelines;
    for (const PicaGraphicsPipelineManifestEntry& entry : entries) {
        // An entry made for another descriptor schema is refused, because the document can state
        // just one version for all its pipelines.
        if (!entry.Valid() || entry.descriptor_schema_version != descriptorSchemaVersion) {
            SetError(error, "PICA pipeline manifest entry is invalid");
            return false;
        }
        // Copies the entry only when its id is new; otherwise `stored` points at the copy already
        // there, which is left unchanged.
        const auto [stored, inserted] = pipelines.try_emplace(entry.StructuralId(), entry);
        if (inserted) {
            continue;
        }
        // One id with differing fields means two distinct pipelines. Merging them would silently
        // drop one, so the write fails instead.
        if (!stored->second.StructurallyEquivalent(entry)) {
            SetError(error, "PICA pipeline manifest identity collision");
            return false;
        }
        // The first copy keeps its fields and takes on the statistics: counts of 3 and 4 become
        // one entry with 7.
        MergePicaGraphicsPipelineObservations(stored->second, entry);
    }

    json array = json::array();
    for (const auto& [id, entry] : pipelines) {
        array.push_back(EntryJson(entry));
    }
    // The count is that of distinct pipelines: three inputs of which two are equivalent give a
    // pipeline_count of 2.
    const json document = {
        {"format", kPicaGraphicsPipelineManifestFormat},
        {"schema_version", kPicaGraphicsPipelineManifestSchemaVersion},
        {"descriptor_schema_version", descriptorSchemaVersion},
        {"pipeline_count", pipelines.size()},
        {"pipelines", std::move(array)},
    };
    // Indented by two spaces and ended with a newline. The complete text exists in memory before
    // the target is touched.
    const std::string text = document.dump(2) + "\n";

    // A bare file name has no parent, and asking for an empty directory path would report an
    // error.
    if (target.has_parent_path()) {
        std::error_code code;
        std::filesystem::create_directories(target.parent_path(), code);
        // The error code is tested, not the return value, because create_directories also returns
        // false when the directory already exists.
        if (code) {
            SetError(error, "could not create pipeline manifest directory: " + code.message());
            return false;
        }
    }
    // Replaced, never removed first: a failed publish keeps the old manifest.
    tavro_platform::ReplacementFailure failure;
    if (!tavro_platform::ReplaceFileContents(target, {text}, &failure)) {
        SetError(error, tavro_platform::DescribeReplacementFailure("PICA pipeline manifest", failure));
        return false;
    }
    return true;
}

}  // namespace Fast::Tavro

/*
 * Loads a pipeline manifest from JSON into a list of validated entries. The header is checked
 * first, then each element is read field by field, validated as a whole and compared with its own
 * structural id. The small readers share one convention: they return false on a missing member, a
 * wrong type or a value out of range, and a chain of `&&` carries the first failure up. One bad
 * element refuses the entire file, and Load then leaves the object empty.
 */
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_format.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

// Applied separately to the bindings and to the attributes of a pipeline.
constexpr std::size_t kMaxVertexInputs = 16;
// The low 18 bits. Used as an upper limit it admits any combination of them, while 0x40000 is
// refused.
constexpr std::uint32_t kAllFeatures = 0x3FFFF;

// Returns false so that a caller can store the message and fail in one statement; `error` may be
// null.
bool Fail(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

// 1 to 16 hexadecimal digits of either case, optionally after "0x" or "0X", and nothing else.
bool ParseHex64(const json& value, std::uint64_t& out) {
    if (!value.is_string()) {
        return false;
    }
    // A view into the string held by the JSON value; no copy is made, so it is valid only as long
    // as that value.
    std::string_view text = value.get_ref<const std::string&>();
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    // Sixteen hexadecimal digits fill exactly 64 bits, so the conversion below cannot overflow.
    // "0x1F" gives 31, while "0x" alone and 17 digits are refused.
    if (text.empty() || text.size() > 16) {
        return false;
    }
    // Checked byte by byte, so signs, blanks and a second prefix are refused before the
    // conversion.
    for (char c : text) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) {
            return false;
        }
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// False both when the key is absent and when its text is not a valid id; callers do not learn
// which.
bool ReadId(const json& object, const char* key, std::uint64_t& out) {
    const auto found = object.find(key);
    return found != object.end() && ParseHex64(*found, out);
}

// A non-negative integer, written without sign, fraction or exponent, not above `max`.
template <typename Unsigned>
bool ReadUnsigned(const json& object, const char* key, Unsigned& out,
                  Unsigned max = std::numeric_limits<Unsigned>::max()) {
    const auto found = object.find(key);
    // The JSON library keeps the kind of number it parsed: -1 is signed and 1.0 is a float, so
    // this one type test refuses both.
    if (found == object.end() || !found->is_number_unsigned()) {
        return false;
    }
    // Read at full width and compared before narrowing: 256 for a byte field is refused instead of
    // wrapping to 0.
    const std::uint64_t value = found->get<std::uint64_t>();
    if (value > max) {
        return false;
    }
    out = static_cast<Unsigned>(value);
    return true;
}

bool ReadBool(const json& object, const char* key, bool& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) {
        return false;
    }
    out = found->get<bool>();
    return true;
}

// Absent reads as false; present, it must be a boolean.
bool ReadOptionalBool(const json& object, const char* key, bool& out) {
    if (!object.contains(key)) {
        out = false;
        return true;
    }
    return ReadBool(object, key, out);
}

// The JSON side must be a real boolean, so the numbers 0 and 1 are refused; `optional` only
// decides whether the member may be missing.
bool ReadFlagByte(const json& object, const char* key, std::uint8_t& out, bool optional) {
    bool value = false;
    if (!(optional ? ReadOptionalBool(object, key, value) : ReadBool(object, key, value))) {
        return false;
    }
    out = value ? 1 : 0;
    return true;
}

// Elements are plain numbers, unlike the hexadecimal strings of ReadIdSet. Duplicates collapse in
// the set, and an empty array is accepted.
bool ReadIntegerSet(const json& value, std::set<std::uint64_t>& out) {
    if (!value.is_array()) {
        return false;
    }
    for (const json& element : value) {
        if (!element.is_number_unsigned()) {
            return false;
        }
        out.insert(element.get<std::uint64_t>());
    }
    return true;
}

bool ReadIdSet(const json& value, std::set<std::uint64_t>& out) {
    if (!value.is_array()) {
        return false;
    }
    for (const json& element : value) {
        std::uint64_t id = 0;
        // On failure the ids read so far stay in `out`; that does no harm because the caller
        // discards the whole entry.
        if (!ParseHex64(element, id)) {
            return false;
        }
        out.insert(id);
    }
    return true;
}

// The source is identified by two hashes and its length together; a length of 0 is refused.
bool ReadSource(const json& value, PicaAotShaderSourceIdentity& out) {
    return value.is_object() && ReadId(value, "source_id", out.hash_a) && ReadId(value, "secondary_hash", out.hash_b) &&
           ReadUnsigned(value, "source_size", out.source_length) && out.source_length != 0;
}

bool ReadMember(const json& object, const char* key, const json*& out) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return false;
    }
    // Points into the document instead of copying, so it is valid only while the document lives
    // and is not changed.
    out = &*found;
    return true;
}

bool ReadBindings(const json& value, std::vector<PicaGraphicsPipelineVertexBinding>& out) {
    // The size is checked before the loop, so an oversized array is refused without reading its
    // elements.
    if (!value.is_array() || value.size() > kMaxVertexInputs) {
        return false;
    }
    for (const json& element : value) {
        PicaGraphicsPipelineVertexBinding binding;
        if (!element.is_object() || !ReadUnsigned(element, "binding", binding.binding) ||
            !ReadUnsigned(element, "byte_stride", binding.byte_stride) ||
            !ReadBool(element, "per_instance", binding.per_instance)) {
            return false;
        }
        // Appended in file order; this reader does not look for duplicate binding numbers.
        out.push_back(binding);
    }
    return true;
}

bool ReadAttributes(const json& value, std::vector<PicaGraphicsPipelineVertexAttribute>& out) {
    if (!value.is_array() || value.size() > kMaxVertexInputs) {
        return false;
    }
    for (const json& element : value) {
        PicaGraphicsPipelineVertexAttribute attribute;
        // Format codes run from 0 to 3. The other numbers are limited only by the width of their
        // fields here, and entry.Valid() judges the entry afterwards.
        if (!element.is_object() || !ReadUnsigned(element, "location", attribute.location) ||
            !ReadUnsigned(element, "binding", attribute.binding) ||
            !ReadUnsigned<std::uint8_t>(element, "format", attribute.format, 3) ||
            !ReadUnsigned(element, "component_count", attribute.component_count) ||
            !ReadUnsigned(element, "byte_offset", attribute.byte_offset)) {
            return false;
        }
        out.push_back(attribute);
    }
    return true;
}

bool ReadBlend(const json& value, PicaGraphicsPipelineBlendState& out) {
    // The template argument is spelled out wherever a limit is given as a literal: deduction would
    // see a byte from `out` and an int from the limit, and fail to compile. Equations end at 4 and
    // factors at 14, so an equation of 5 is refused.
    return value.is_object() && ReadBool(value, "enabled", out.enabled) &&
           ReadUnsigned<std::uint8_t>(value, "equation_rgb", out.equation_rgb, 4) &&
           ReadUnsigned<std::uint8_t>(value, "equation_alpha", out.equation_alpha, 4) &&
           ReadUnsigned<std::uint8_t>(value, "source_rgb", out.source_rgb, 14) &&
           ReadUnsigned<std::uint8_t>(value, "dest_rgb", out.dest_rgb, 14) &&
           ReadUnsigned<std::uint8_t>(value, "source_alpha", out.source_alpha, 14) &&
           ReadUnsigned<std::uint8_t>(value, "dest_alpha", out.dest_alpha, 14);
}

bool ReadStencil(const json& value, PicaGraphicsPipelineStencilState& out) {
    // The compare code and the three operations go up to 7. The reference and both masks have no
    // limit beyond their type.
    return value.is_object() && ReadBool(value, "enabled", out.enabled) &&
           ReadUnsigned<std::uint8_t>(value, "compare", out.compare, 7) &&
           ReadUnsigned(value, "reference", out.reference) && ReadUnsigned(value, "compare_mask", out.compare_mask) &&
           ReadUnsigned(value, "write_mask", out.write_mask) &&
           ReadUnsigned<std::uint8_t>(value, "fail", out.fail, 7) &&
           ReadUnsigned<std::uint8_t>(value, "depth_fail", out.depth_fail, 7) &&
           ReadUnsigned<std::uint8_t>(value, "pass", out.pass, 7);
}

bool ReadShaderOutputs(const json& value, PicaFragmentInstrumentationOutputLayout& out) {
    // The first four flags must be present. The other six may be missing and then read as false,
    // so a file without them still loads; a present one of the wrong type is an error.
    return value.is_object() &&
           ReadFlagByte(value, "scene_domain_blended_overlay", out.scene_domain_blended_overlay, false) &&
           ReadFlagByte(value, "scene_domain_normal_overlay", out.scene_domain_normal_overlay, false) &&
           ReadFlagByte(value, "scene_domain_ambient_overlay", out.scene_domain_ambient_overlay, false) &&
           ReadFlagByte(value, "writes_ambient_guide", out.writes_ambient_guide, false) &&
           ReadFlagByte(value, "scene_domain_transparent_depth_overlay", out.scene_domain_transparent_depth_overlay,
                        true) &&
           ReadFlagByte(value, "scene_domain_albedo_overlay", out.scene_domain_albedo_overlay, true) &&
           ReadFlagByte(value, "writes_fog_guide", out.writes_fog_guide, true) &&
           ReadFlagByte(value, "writes_outline_geometry_guide", out.writes_outline_geometry_guide, true) &&
           ReadFlagByte(value, "writes_face_normal_guide", out.writes_face_normal_guide, true) &&
           ReadFlagByte(value, "writes_diffuse_albedo_guide", out.writes_diffuse_albedo_guide, true);
}

// Null exactly when no render-interface form exists.
bool ReadNriSource(const json& object, PicaGraphicsPipelineManifestEntry& entry) {
    const json* value = nullptr;
    if (!ReadBool(object, "nri_fragment_available", entry.nri_fragment_available) ||
        !ReadMember(object, "nri_fragment_source", value)) {
        return false;
    }
    // Both members must be present in either case. With the flag true, null fails in ReadSource
    // because it is not an object; with the flag false, anything but null is refused.
    return entry.nri_fragment_available ? ReadSource(*value, entry.nri_fragment_source) : value->is_null();
}

// Fills `entry` from one element of "pipelines"; `id` receives the element's "pipeline_id".
bool ReadEntry(const json& element, std::uint64_t& id, PicaGraphicsPipelineManifestEntry& entry) {
    // Reused for each nested value. ReadMember sets it, and `&&` evaluates from left to right, so
    // it is dereferenced only after it was found; moving a reader in front of its ReadMember would
    // use null or the previous member.
    const json* member = nullptr;
    return element.is_object() && ReadId(element, "pipeline_id", id) &&
           ReadUnsigned(element, "observation_count", entry.observation_count) &&
           ReadMember(element, "canonical_pipeline_ids", member) &&
           ReadIdSet(*member, entry.canonical_pipeline_ids) &&
           ReadMember(element, "settings_revisions", member) && ReadIntegerSet(*member, entry.settings_revisions) &&
           ReadUnsigned<std::uint8_t>(element, "domain", entry.domain, 1) &&
           ReadId(element, "vertex_shader_key", entry.vertex_shader_key) &&
           ReadId(element, "fragment_shader_key", entry.fragment_shader_key) &&
           ReadMember(element, "vertex_source", member) && ReadSource(*member, entry.vertex_source) &&
           ReadMember(element, "fragment_source", member) && ReadSource(*member, entry.fragment_source) &&
           ReadNriSource(element, entry) &&
           ReadUnsigned(element, "requested_instrumentation_features", entry.requested_instrumentation_features,
                        kAllFeatures) &&
           ReadUnsigned(element, "applied_instrumentation_features", entry.applied_instrumentation_features,
                        kAllFeatures) &&
           ReadUnsigned(element, "attachment_requirements_key", entry.attachment_requirements_key) &&
           ReadUnsigned(element, "sample_count", entry.sample_count) &&
           ReadBool(element, "writes_reactive_mask", entry.writes_reactive_mask) &&
           ReadOptionalBool(element, "outline_occlusion_only", entry.outline_occlusion_only) &&
           ReadUnsigned<std::uint8_t>(element, "topology", entry.topology, 3) &&
           ReadUnsigned<std::uint8_t>(element, "cull_mode", entry.cull_mode, 2) &&
           ReadBool(element, "framebuffer_flipped", entry.framebuffer_flipped) &&
           ReadUnsigned(element, "color_write_mask", entry.color_write_mask) &&
           ReadUnsigned(element, "fragment_operation_mode", entry.fragment_operation_mode) &&
           ReadUnsigned<std::uint8_t>(element, "logic_operation", entry.logic_operation, 15) &&
           ReadBool(element, "alpha_test_enabled", entry.alpha_test_enabled) &&
           ReadBool(element, "depth_test_enabled", entry.depth_test_enabled) &&
           ReadBool(element, "depth_write_enabled", entry.depth_write_enabled) &&
           ReadUnsigned<std::uint8_t>(element, "depth_compare", entry.depth_compare, 7) &&
           ReadMember(element, "vertex_bindings", member) && ReadBindings(*member, entry.vertex_bindings) &&
           ReadMember(element, "vertex_attributes", member) && ReadAttributes(*member, entry.vertex_attributes) &&
           ReadMember(element, "blend", member) && ReadBlend(*member, entry.blend) &&
           ReadMember(element, "stencil", member) && ReadStencil(*member, entry.stencil) &&
           ReadMember(element, "shader_outputs", member) && ReadShaderOutputs(*member, entry.shader_outputs);
}

// The header's schema: a number that converts to the unsigned 32-bit value 2. Values outside the
// 32-bit range are out of range rather than wrapped.
bool HeaderSchemaIsCurrent(const json& document) {
    // A whole number must equal 2. A float is truncated first, so 2.0 and 2.9 both pass, while
    // 3.0, -0.5 and 4294967298.0 do not.
    const auto found = document.find("schema_version");
    if (found == document.end()) {
        return false;  // absent counts as 0
    }
    if (found->is_number_unsigned()) {
        return found->get<std::uint64_t>() == kPicaGraphicsPipelineManifestSchemaVersion;
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // The range test has to come before the cast, because converting a double that does not
        // fit the integer type is undefined in C++.
        return std::isfinite(value) && value >= 0.0 && value < 4294967296.0 &&
               static_cast<std::uint32_t>(value) == kPicaGraphicsPipelineManifestSchemaVersion;
    }
    return false;  // a negative integer is out of range; any other type is wrong
}

// Proves the types of the members that LoadManifestJson later reads without looking them up again,
// so it must run before any of them is used.
bool HeaderValid(const json& document) {
    if (!document.is_object()) {
        return false;
    }
    const auto format = document.find("format");
    if (format == document.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != kPicaGraphicsPipelineManifestFormat) {
        return false;
    }
    if (!HeaderSchemaIsCurrent(document)) {
        return false;
    }
    const auto schema = document.find("descriptor_schema_version");
    const auto count = document.find("pipeline_count");
    const auto pipelines = document.find("pipelines");
    // Each iterator is compared with end() before it is dereferenced. The stated count must equal
    // the array's length, so a list that was shortened or extended without updating the count is
    // refused.
    return schema != document.end() && schema->is_number_unsigned() && count != document.end() &&
           count->is_number_unsigned() && pipelines != document.end() && pipelines->is_array() &&
           pipelines->size() <= kPicaGraphicsPipelineManifestMaxPipelines &&
           count->get<std::uint64_t>() == pipelines->size();
}

bool LoadManifestJson(const std::filesystem::path& path, std::uint32_t& descriptorSchemaVersion,
                      std::vector<PicaGraphicsPipelineManifestEntry>& entries, std::string* error) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return Fail(error, "could not open PICA pipeline manifest: " + path.string());
    }
    json document;
    try {
        // The stream operator reports malformed text by throwing, hence the try block around it.
        stream >> document;  // what follows the first complete value is not read
    } catch (const json::exception& parseError) {  // a number past double's range too
        return Fail(error, std::string("could not parse PICA pipeline manifest: ") + parseError.what());
    }

    if (!HeaderValid(document)) {
        return Fail(error, "PICA pipeline manifest header is invalid");
    }
    // HeaderValid has shown that this member is an unsigned number. It is read as 64 bits so that
    // 4294967296 is refused below instead of wrapping to 0.
    const std::uint64_t schema = document["descriptor_schema_version"].get<std::uint64_t>();
    if (schema == 0 || schema > std::numeric_limits<std::uint32_t>::max()) {
        return Fail(error, "PICA pipeline descriptor schema is invalid");
    }
    descriptorSchemaVersion = static_cast<std::uint32_t>(schema);

    // Keyed by id, to find duplicates while reading and to give the result in ascending id order
    // whatever the file's order.
    std::map<std::uint64_t, PicaGraphicsPipelineManifestEntry> pipelines;
    for (const json& element : document["pipelines"]) {
        PicaGraphicsPipelineManifestEntry entry;
        // ReadEntry does not read a schema from the elements, so the header's value is put in
        // before Valid and StructuralId examine the entry.
        entry.descriptor_schema_version = descriptorSchemaVersion;
        std::uint64_t id = 0;
        // The id is computed again from the fields just read. An element whose fields were changed
        // without its id is refused here, and so is one whose id was made by a different
        // calculation.
        if (!ReadEntry(element, id, entry) || !entry.Valid() || entry.StructuralId() != id) {
            return Fail(error, "PICA pipeline manifest entry is invalid");
        }
        // try_emplace leaves its argument unmoved when the key already exists, which is why
        // `entry` can still be used below. emplace gives no such guarantee.
        const auto [stored, inserted] = pipelines.try_emplace(id, std::move(entry));
        if (inserted) {
            continue;
        }
        // Equal ids with different structure mean that the id no longer names one pipeline, so the
        // file cannot be used.
        if (!stored->second.StructurallyEquivalent(entry)) {
            return Fail(error, "PICA pipeline manifest identity collision");
        }
        // A repeated pipeline is folded into the first one, so the resulting list can be shorter
        // than the header's pipeline_count.
        MergePicaGraphicsPipelineObservations(stored->second, entry);
    }

    // The output list is replaced only after all elements have passed.
    entries.clear();
    entries.reserve(pipelines.size());
    for (auto& [id, entry] : pipelines) {
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

bool PicaGraphicsPipelineManifest::Load(const std::filesystem::path& path, std::string* error) {
    // Earlier contents are dropped before the file is opened, so a failed load does not fall back
    // to them.
    Clear();
    bool loaded = false;
    try {
        loaded = LoadManifestJson(path, descriptorSchemaVersion_, entries_, error);
    } catch (const std::exception& failure) {  // whatever the library throws is this load's failure
        // The catch covers what the inner one does not, such as running out of memory, so callers
        // see a false return and a message rather than a standard exception.
        loaded = Fail(error, std::string("could not load PICA pipeline manifest: ") + failure.what());
    }
    if (!loaded) {
        // Needed again because the schema version may already have been stored when a later
        // element failed.
        Clear();
        return false;
    }
    // Set last, so a failed load does not leave a path behind.
    path_ = path;
    return true;
}

// Returns to the unloaded state: no path, schema 0 and no entries.
void PicaGraphicsPipelineManifest::Clear() {
    path_.clear();
    descriptorSchemaVersion_ = 0;
    entries_.clear();
}

}  // namespace Fast::Tavro

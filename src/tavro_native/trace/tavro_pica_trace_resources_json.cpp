/*
 * Describes the buffers and textures a draw plan reads, as one JSON object for geometry and one
 * array for textures. Both public functions walk the plan's bindings, take each binding's byte
 * span through Bytes(), and write its size and a canonical content id beside the fields of the
 * binding. Geometry also decodes a few leading float records per attribute, by looking up the
 * vertex binding that the attribute names. Nothing in the plan is changed. Optional values become
 * null for a vertex content version, but fall back to another hash or to 0 for textures.
 */
#include "tavro_native/trace/tavro_pica_trace_resources_json.h"

#include <bit>

#include <nlohmann/json.hpp>

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/pica/decode/tavro_pica_texture_levels.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

namespace {

// Attributes of this format are read as four-byte floats; those of other formats get an empty
// record list.
constexpr std::uint8_t kFloatFormat = 3;
// Bounds the work and output per attribute however many vertices the binding holds.
constexpr std::uint64_t kMaximumRecords = 6;

// Builds the word from bytes, lowest first, so neither the alignment of the data nor the host's
// byte order matters: 00 00 80 3F becomes 0x3F800000, which is 1.0. The caller must make sure that
// four bytes exist at the offset; there is no check here.
nlohmann::json FloatAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::uint8_t* at = bytes.data() + offset;
    const std::uint32_t word = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                               static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    // An exponent of all ones means infinity or NaN, which JSON numbers cannot hold.
    if ((word & 0x7F800000u) == 0x7F800000u) return nullptr;
    return static_cast<double>(std::bit_cast<float>(word));
}

// Samples the start of the attribute's data. With stride 20, byte offset 12 and two components,
// records start at 12, 32 and 52 and take 8 bytes each; a 40-byte binding yields the first two,
// because 52 lies past its end.
nlohmann::json FirstFloatRecords(const TavroPicaVulkanDrawPlan& plan, const TavroPicaVulkanVertexAttribute& attribute) {
    nlohmann::json records = nlohmann::json::array();
    if (attribute.format != kFloatFormat) return records;
    const std::uint64_t recordBytes = 4ull * attribute.component_count;
    for (const TavroPicaVulkanVertexBinding& binding : plan.vertex_bindings) {
        // A stride of 0 would return the same record six times. The loop goes on after a match, so
        // bindings that share a number would each add their records.
        if (binding.binding != attribute.binding || binding.stride == 0) continue;
        const std::span<const std::uint8_t> bytes = binding.Bytes();
        const std::uint64_t n = bytes.size();
        for (std::uint64_t r = 0; r < kMaximumRecords; ++r) {
            const std::uint64_t offset = r * binding.stride + attribute.byte_offset;
            // The first test must come before the subtraction: with unsigned values, n - offset
            // would wrap to a huge number and let an out-of-range read through.
            if (offset > n || n - offset < recordBytes) break;
            nlohmann::json record = nlohmann::json::array();
            for (std::uint64_t i = 0; i < attribute.component_count; ++i) {
                record.push_back(FloatAt(bytes, static_cast<std::size_t>(offset + 4 * i)));
            }
            records.push_back(std::move(record));
        }
    }
    return records;
}

}  // namespace

nlohmann::json TavroPicaTraceGeometryJson(const TavroPicaVulkanDrawPlan& plan) {
    nlohmann::json bindings = nlohmann::json::array();
    for (const TavroPicaVulkanVertexBinding& binding : plan.vertex_bindings) {
        const std::span<const std::uint8_t> bytes = binding.Bytes();
        // The content id is hashed from the bytes on each call, so the cost grows with the size of
        // the binding; the version is taken from the binding as it is.
        bindings.push_back({
            {"binding", binding.binding},
            {"stride", binding.stride},
            {"input_rate", binding.input_rate},
            {"source_physical_address", binding.source_physical_address},
            {"byte_count", bytes.size()},
            {"content_id", FormatTavroPicaCanonicalId(HashTavroPicaCanonicalBytes(bytes))},
            {"content_version",
             binding.content_version ? nlohmann::json(*binding.content_version) : nlohmann::json(nullptr)},
        });
    }
    nlohmann::json attributes = nlohmann::json::array();
    for (const TavroPicaVulkanVertexAttribute& attribute : plan.attributes) {
        attributes.push_back({
            {"location", attribute.location},
            {"binding", attribute.binding},
            {"format", attribute.format},
            {"component_count", attribute.component_count},
            {"byte_offset", attribute.byte_offset},
            {"first_float_records", FirstFloatRecords(plan, attribute)},
        });
    }
    return {
        {"identity", FormatTavroPicaCanonicalId(plan.geometry_identity)},
        {"identity_available", plan.geometry_identity_available},
        {"content_version", plan.geometry_content_version},
        {"indexed", plan.indexed},
        {"indices_are_16_bit", plan.indices_are_16_bit},
        {"base_vertex", plan.base_vertex},
        {"vertex_count", plan.vertex_count},
        {"index_physical_address", plan.index_physical_address},
        {"index_byte_count", plan.IndexBytes().size()},
        {"vertex_bindings", std::move(bindings)},
        {"attributes", std::move(attributes)},
    };
}

nlohmann::json TavroPicaTraceTexturesJson(const TavroPicaVulkanDrawPlan& plan) {
    nlohmann::json textures = nlohmann::json::array();
    for (const TavroPicaVulkanTextureBinding& binding : plan.texture_bindings) {
        const TavroPicaTextureState& texture = binding.texture;
        const std::span<const std::uint8_t> bytes = binding.Bytes();
        // Bytes that raw copies still write into are not final, so they get no hash of their own.
        std::uint64_t resourceHash = 0;
        // A hash stored in the binding wins and saves hashing the bytes, even when copies are
        // pending. With copies and no stored hash, the resource id stays that of 0.
        if (binding.content_hash) {
            resourceHash = *binding.content_hash;
        } else if (binding.copy_references.empty()) {
            resourceHash = HashTavroPicaCanonicalBytes(bytes);
        }
        // content_id prefers the binding's resolved identity and falls back to the resource hash,
        // so the two ids in the output differ only when an identity with another value is present.
        const std::uint64_t contentId = binding.content_identity.value_or(resourceHash);
        nlohmann::json copies = nlohmann::json::array();
        for (const Fast::Renderer3ds::PicaTextureCopyReference& copy : binding.copy_references) {
            copies.push_back({
                {"completion_id", copy.completion_id},
                {"after_draw_submission_id", copy.after_draw_submission_id},
                {"physical_address", copy.physical_address},
                {"byte_count", copy.byte_count},
            });
        }
        // The bias is fixed point in steps of 1/256, so a raw value of -384 is written as -1.5.
        // The mip count keeps its low byte. The availability flag depends on the copy list alone:
        // a binding with copies reports false even if it carries a stored hash.
        textures.push_back({
            {"slot", binding.slot},
            {"physical_address", texture.physical_address},
            {"width", texture.width},
            {"height", texture.height},
            {"format", texture.format},
            {"type", texture.type},
            {"wrap_s", texture.wrap_s},
            {"wrap_t", texture.wrap_t},
            {"min_linear", texture.min_linear},
            {"mag_linear", texture.mag_linear},
            {"mip_linear", texture.mip_linear},
            {"lod_bias_raw", texture.lod_bias_raw},
            {"lod_bias", static_cast<double>(static_cast<float>(texture.lod_bias_raw) * 0.00390625f)},
            {"min_mip_level", texture.min_mip_level},
            {"max_mip_level", texture.max_mip_level},
            {"mip_level_count", static_cast<std::uint8_t>(TavroPicaTextureMipLevelCount(texture) & 0xFF)},
            {"byte_count", bytes.size()},
            {"content_hash_available", binding.copy_references.empty()},
            {"content_id", FormatTavroPicaCanonicalId(contentId)},
            {"resource_content_id", FormatTavroPicaCanonicalId(resourceHash)},
            {"copy_references", std::move(copies)},
        });
    }
    return textures;
}

}  // namespace TavroNativeGame

/*
 * Turns one frame's diagnostics record into a JSON object. FrameToJson first writes the scalar
 * members through a macro list that uses each member's name as its key, then adds the render mode,
 * the nested GPU and CPU timing objects, the texture usage array and the remaining members. The
 * helpers share no state; they decide how a value is represented, such as null for a missing time
 * or hex text for a hash.
 */
#include "fast/tavro/diagnostics/tavro_vulkan_frame_json.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace Fast {
namespace {

// A missing time keeps its key with a null, so a reader can tell it from a measured 0.0.
nlohmann::json Optional(const std::optional<double>& value) {
    return value.has_value() ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// f32 members are widened so they read back as the exact double of the stored float.
nlohmann::json Scalar(float value) { return nlohmann::json(static_cast<double>(value)); }
// Takes the types other than float. A float prefers the plain overload, since a non-template wins
// an equal match; a double lands here, because the other overload would need a narrowing
// conversion.
template <typename T>
nlohmann::json Scalar(T value) {
    return nlohmann::json(value);
}

nlohmann::json GpuToJson(const TavroVulkanGpuTimings& gpu) {
    // The four grass sub-stage times are kept in the record but not reported.
    return nlohmann::json{
        {"frame_ms", Optional(gpu.frame_ms)},
        {"native_pica_ms", Optional(gpu.native_pica_ms)},
        {"toon_raster_ms", Optional(gpu.toon_raster_ms)},
        {"grass_ms", Optional(gpu.grass_ms)},
        {"ambient_occlusion_ms", Optional(gpu.ambient_occlusion_ms)},
        {"depth_preparation_ms", Optional(gpu.depth_preparation_ms)},
        {"reflection_ms", Optional(gpu.reflection_ms)},
        {"global_illumination_ms", Optional(gpu.global_illumination_ms)},
        {"motion_vectors_ms", Optional(gpu.motion_vectors_ms)},
        {"scene_composite_ms", Optional(gpu.scene_composite_ms)},
        {"anti_aliasing_ms", Optional(gpu.anti_aliasing_ms)},
        {"upscaler_ms", Optional(gpu.upscaler_ms)},
        {"display_transfer_ms", Optional(gpu.display_transfer_ms)},
        {"scanout_ms", Optional(gpu.scanout_ms)},
        {"overlay_ms", Optional(gpu.overlay_ms)},
    };
}

nlohmann::json CpuToJson(const TavroVulkanNativePicaCpuTimings& cpu) {
    // Starting from an empty object yields {} rather than null even if no field is visited.
    nlohmann::json object = nlohmann::json::object();
    // The visitor receives a key and a member pointer per field; the merge rule is ignored because
    // a single frame has nothing to merge.
    ForEachNativePicaCpuTimingField(
        [&](const char* name, auto member, CpuTimingMerge) { object[name] = cpu.*member; });
    return object;
}

// Fixed-width text keeps all 64 bits for readers that hold JSON numbers as doubles, which are
// exact only up to 2^53. For example, 0x1A2B becomes "0000000000001a2b".
std::string HashText(std::uint64_t hash) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, lowest four bits first; positions the value does not reach become '0'.
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[hash & 0xFu];
        hash >>= 4;
    }
    return text;
}

nlohmann::json UsagesToJson(const std::vector<TavroReflectionTextureUsageDiagnostics>& usages) {
    // An explicit array makes an empty list print as [] instead of null.
    nlohmann::json array = nlohmann::json::array();
    for (const TavroReflectionTextureUsageDiagnostics& usage : usages) {
        array.push_back(nlohmann::json{
            {"texture_hash", HashText(usage.texture_hash)},
            {"width", usage.width},
            {"height", usage.height},
            {"mapper_slot", usage.mapper_slot},
            {"draw_count", usage.draw_count},
            {"profiled_draw_count", usage.profiled_draw_count},
            {"profiled", usage.profiled_draw_count != 0},
            {"rule_id", usage.rule_id},
            {"profile", usage.profile},
            {"reflectivity", static_cast<double>(usage.reflectivity)},
            {"roughness", static_cast<double>(usage.roughness)},
        });
    }
    return array;
}

}  // namespace

nlohmann::json FrameToJson(const TavroVulkanFrameDiagnostics& frame) {
    nlohmann::json object = nlohmann::json::object();
// Adding a scalar to the list adds its key here, and renaming one renames the key in the report.
#define TAVRO_FRAME_KEY(name, type, initial) object[#name] = Scalar(frame.name);
    TAVRO_VULKAN_FRAME_SCALARS(TAVRO_FRAME_KEY)
#undef TAVRO_FRAME_KEY
    // The report's readers rely on this value, enhanced runs included.
    object["render_mode"] = "authentic";
    object["gpu"] = GpuToJson(frame.gpu);
    object["native_pica_cpu"] = CpuToJson(frame.native_pica_cpu);
    object["nri_swapchain_fallback_detail"] = frame.nri_swapchain_fallback_detail;
    object["fidelityfx_sssr_fallback_reason"] = frame.fidelityfx_sssr_fallback_reason;
    object["reflection_texture_usages"] = UsagesToJson(frame.reflection_texture_usages);
    object["motion_provenance_draw_counts"] = frame.motion_provenance_draw_counts;
    object["temporal_match_reason_draw_counts"] = frame.temporal_match_reason_draw_counts;
    return object;
}

}  // namespace Fast

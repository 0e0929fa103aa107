/*
 * Turns the uniform snapshots of one draw into a small lighting, depth and fog record, and
 * evaluates that record on the CPU. Lights and fog are copied only when the decoded state marks
 * them usable, while depth carries its own known flag, so whatever is absent keeps its zero
 * default and reads as off. The evaluators change nothing they are given and need no order among
 * themselves; a depth from the depth evaluator can go straight into the fog lookup.
 */
#include "fast/tavro/grass/grass_shading_environment.h"

#include <algorithm>
#include <cmath>

#include "fast/pica/decode/pica_native_draw_environment.h"
#include "fast/pica/pica_directional_shadow_directions.h"

namespace Fast::Tavro {

namespace {

float Unit(float value) { return std::clamp(value, 0.0f, 1.0f); }

std::array<float, 3> Unit(const std::array<float, 3>& value) {
    return {Unit(value[0]), Unit(value[1]), Unit(value[2])};
}

}  // namespace

GrassShadingEnvironment DecodeGrassShadingEnvironment(std::span<const std::uint8_t> vertexUniforms,
                                                      std::span<const std::uint8_t> fragmentUniforms,
                                                      const Renderer3ds::PicaFragmentFeatureView& features,
                                                      const std::array<float, 16>& inverseCamera) {
    GrassShadingEnvironment environment;
    const Renderer3ds::PicaNativeDrawEnvironment decoded =
        DecodePicaNativeDrawEnvironment(vertexUniforms, fragmentUniforms, features);
    // Filled by position as scale, offset, wBuffer, enabled, so reordering the struct's fields
    // would silently swap values.
    environment.depth = {decoded.depth_scale, decoded.depth_offset, decoded.w_buffer, decoded.depth_known};

    const Renderer3ds::PicaNativeLightingState& lighting = decoded.lighting;
    if (lighting.known != 0 && lighting.enabled != 0 && lighting.count > 0) {
        const std::size_t count = std::min<std::size_t>(lighting.count, lighting.lights.size());
        for (std::size_t i = 0; i < count; ++i) {
            const Renderer3ds::PicaNativeVertexLight& light = lighting.lights[i];
            const std::array<float, 3> world = TransformPicaLightDirectionToWorld(light.direction, inverseCamera);
            // Skipping before the slot is taken keeps the filled lights contiguous: if light 1 of
            // 0..2 has no direction, lights 0 and 2 land in slots 0 and 1.
            if (world[0] == 0.0f && world[1] == 0.0f && world[2] == 0.0f) continue;
            GrassShadingLight& out = environment.lights[environment.lightCount++];
            out.direction = world;
            out.diffuse = Unit(light.diffuse);
            out.ambient = Unit(light.ambient);
            out.enabled = 1;
        }
    }

    if (decoded.fog.valid != 0 && decoded.fog.enabled != 0) {
        std::array<Renderer3ds::PicaNativeFogLutEntry, Renderer3ds::kPicaNativeFogLutEntries> table{};
        // Fog is switched on only after the whole table has decoded; on failure it stays disabled
        // and samples as 1. The copy needs kPicaNativeFogLutEntries to be at most 128, the size of
        // the target table.
        if (DecodePicaNativeFogLut(fragmentUniforms, decoded.fog, table)) {
            for (std::size_t k = 0; k < table.size(); ++k) {
                environment.fog.table[k] = {table[k].value, table[k].difference};
            }
            environment.fog.color = Unit(decoded.fog.color);
            environment.fog.flipDepth = decoded.fog.aux != 0 ? 1 : 0;
            environment.fog.enabled = 1;
        }
    }
    return environment;
}

GrassLightingSample EvaluateGrassLighting(const GrassShadingEnvironment& environment,
                                          const std::array<float, 3>& normal) {
    std::array<float, 3> n = normal;
    const float d = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    bool zero = false;
    // d is the squared length, so 1e-12 rejects lengths up to 1e-6; NaN and overflowed normals
    // count as zero too.
    if (!std::isfinite(d) || d <= 1e-12f) {
        zero = true;
    } else if (std::fabs(d - 1.0f) > 1e-5f) {
        const float length = std::sqrt(d);
        for (float& c : n) c /= length;
    }
    GrassLightingSample sample;
    if (environment.lightCount == 0 || zero) return sample;

    std::array<float, 3> diffuse{};
    std::array<float, 3> ambient{};
    for (const GrassShadingLight& light : environment.lights) {
        if (light.enabled != 1) continue;
        const float facing = light.direction[0] * n[0] + light.direction[1] * n[1] + light.direction[2] * n[2];
        // The absolute value lights both faces of a blade alike; ambient below is not scaled by
        // facing.
        const float h = std::min(std::fabs(facing), 1.0f);
        for (std::size_t c = 0; c < 3; ++c) {
            diffuse[c] += h * light.diffuse[c];
            ambient[c] += light.ambient[c];
        }
    }
    for (std::size_t c = 0; c < 3; ++c) {
        const float total = diffuse[c] + ambient[c];
        sample.intensity[c] = Unit(total);
        // The share uses the unclamped total: diffuse 1.2 and ambient 0.4 give intensity 1 but
        // share 0.25. A total near zero would divide by zero, so it counts as all ambient.
        sample.ambientShare[c] = total > 0.000001f ? Unit(ambient[c] / total) : 1.0f;
    }
    sample.evaluated = 1;
    return sample;
}

float EvaluateGrassPicaDepth(const GrassPicaDepthState& depth, const std::array<float, 4>& clipPosition) {
    const float z = clipPosition[2];
    const float w = clipPosition[3];
    if (depth.enabled != 1 || !std::isfinite(z) || !std::isfinite(w) || !(std::fabs(w) > 1e-7f)) return 0.0f;
    // With z -1, w 2, scale -1 and offset 0 this gives 0.5, and the w-buffer step makes it 1.
    float value = (z / w) * depth.scale + depth.offset;
    if (depth.wBuffer != 0) value *= w;
    // A NaN (say, an infinite scale against a zero z) is no depth at all.
    if (std::isnan(value)) return 0.0f;
    return Unit(value);
}

float SampleGrassPicaFog(const GrassPicaFogState& fog, float depth) {
    if (!std::isfinite(depth) || fog.enabled == 0) return 1.0f;
    const float t = (fog.flipDepth != 0 ? 1.0f - depth : depth) * 128.0f;
    // Depth 0.3 gives t 38.4, so entry 38 plus 0.4 of its difference. Depth 1 gives t 128, which
    // stays on entry 127 with a full difference instead of reading past the table.
    const float k = std::clamp(std::floor(t), 0.0f, 127.0f);
    const GrassPicaFogEntry& entry = fog.table[static_cast<std::size_t>(k)];
    const float value = entry.value + (t - k) * entry.difference;
    if (std::isnan(value)) return 1.0f;
    return Unit(value);
}

}  // namespace Fast::Tavro

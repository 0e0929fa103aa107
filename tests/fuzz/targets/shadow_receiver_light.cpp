// A draw's decoded guest lighting classified against the directional shadow light: any float the
// guest wrote (NaN, infinities, huge values) must give a status in range and a fraction in 0..1.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "fast/pica/pica_directional_shadow_directions.h"

namespace tavro_fuzz_shadow_receiver_light {

namespace {

using Reader = tavro_fuzz::ByteReader;

}  // namespace

TAVRO_FUZZ_TARGET(shadow_receiver_light) {
    Reader in(data, size);
    Fast::Renderer3ds::PicaNativeLightingState lighting;
    lighting.count = in.Byte();
    lighting.enabled = in.Byte();
    lighting.known = in.Byte();
    for (auto& light : lighting.lights) {
        light.present = in.Byte();
        for (float& v : light.direction) v = in.Float();
        for (float& v : light.diffuse) v = in.Float();
        for (float& v : light.ambient) v = in.Float();
    }
    std::array<float, 16> viewToWorld{};
    for (float& v : viewToWorld) v = in.Float();
    std::array<float, 3> shadow{};
    for (float& v : shadow) v = in.Float();

    const auto result = Fast::Renderer3ds::ResolvePicaDirectionalShadowReceiverLight(lighting, viewToWorld, shadow);
    if (result.status > 4 || result.lightCount > lighting.lights.size()) std::abort();
    for (const float f : result.fraction) {
        if (!(f >= 0.0f && f <= 1.0f)) std::abort();
    }
    if (result.status == 4 && result.lightCount == 0) std::abort();
    if (result.status == 3 && result.lightCount != 0) std::abort();
}

}  // namespace tavro_fuzz_shadow_receiver_light

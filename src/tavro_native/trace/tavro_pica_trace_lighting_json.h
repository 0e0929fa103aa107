#pragma once

// The lighting sections of a traced draw: the guest lights in the hardware slots, the scene light
// snapshots the binding shares, and the fragment features with their lighting layout.

#include <nlohmann/json_fwd.hpp>

namespace Fast::Renderer3ds {
struct PicaNativeLightBinding;
}  // namespace Fast::Renderer3ds

namespace TavroNativeGame {

struct TavroPicaFragmentFeatureSet;

nlohmann::json TavroPicaTraceSelectedNativeLightsJson(const Fast::Renderer3ds::PicaNativeLightBinding& binding);
nlohmann::json TavroPicaTraceScenePointLightsJson(const Fast::Renderer3ds::PicaNativeLightBinding& binding);
nlohmann::json TavroPicaTraceSceneDirectionalLightsJson(const Fast::Renderer3ds::PicaNativeLightBinding& binding);
nlohmann::json FragmentFeaturesJson(const TavroPicaFragmentFeatureSet& features);

}  // namespace TavroNativeGame

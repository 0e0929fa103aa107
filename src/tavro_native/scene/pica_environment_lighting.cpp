#include "tavro_native/scene/pica_environment_lighting.h"

namespace Fast::Renderer3ds {

// Defaulted comparisons compare floats with ==, which is the ordered equality the records need.
bool PicaScenePointLightSettings::operator==(const PicaScenePointLightSettings&) const = default;
bool PicaRimLightSettings::operator==(const PicaRimLightSettings&) const = default;
bool PicaEnvironmentDirectionalLight::operator==(const PicaEnvironmentDirectionalLight&) const = default;
bool PicaPlacedLight::operator==(const PicaPlacedLight&) const = default;
bool PicaEnvironmentLighting::operator==(const PicaEnvironmentLighting&) const = default;

}  // namespace Fast::Renderer3ds

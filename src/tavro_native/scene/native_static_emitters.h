#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/scene/native_loaded_rooms.h"
#include "tavro_native/scene/native_static_emitter_catalog.h"

namespace Fast::Renderer3ds {
class PicaSurfaceEmissionRegistry;
}

namespace TavroNativeGame {

// Appends the catalog emitters of the loaded rooms as architecture-light candidates. With a registry,
// an emitter tied to surfaces shines as bright as its brightest surface glowed, and the registry is
// told which surfaces to measure next.
void CaptureStaticEmitters(const NativeStaticEmitterCatalog& catalog, std::uint16_t scene,
                           std::span<const NativeLoadedRoom> rooms,
                           std::vector<Fast::Renderer3ds::PicaScenePointLight>& candidates,
                           Fast::Renderer3ds::PicaSurfaceEmissionRegistry* registry);

}  // namespace TavroNativeGame

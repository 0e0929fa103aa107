#pragma once

#include <cstdint>

#include "fast/tavro/shadows/virtual_shadow_caster.h"
#include "tavro_native/scene/shells/room_shadow_shell.h"

namespace Fast::Renderer3ds {

// The caster record of one room shadow shell: its content stamp follows the shell's checksum, the
// sector and the light key; its shell identity follows the shell key only.
VirtualShadowCaster RoomShadowCaster(const RoomShadowShell& shell, std::uint32_t sector, std::uint64_t lightKey);

}  // namespace Fast::Renderer3ds

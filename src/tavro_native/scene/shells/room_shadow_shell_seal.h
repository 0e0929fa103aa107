#pragma once

// Shared by the shell file and the builder only: finishing a shell.

#include <memory>

#include "tavro_native/scene/shells/room_shadow_shell.h"

namespace Fast::Renderer3ds::detail {

// Sets the checksum from the shell's encoding; null when the shell does not encode.
std::shared_ptr<const RoomShadowShell> SealRoomShadowShell(std::shared_ptr<RoomShadowShell> shell);

// Recomputes the bounds from the vertices.
void ComputeRoomShadowShellBounds(RoomShadowShell& shell);

}  // namespace Fast::Renderer3ds::detail

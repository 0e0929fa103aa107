#pragma once

// What the directional shadow pass reads of the room shadow shells: the per-capture scene of shells,
// their vertex stream and the one vertex shader that draws them.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tavro_native/scene/shells/room_shadow_shell.h"

namespace Fast::Renderer3ds {

struct RoomShadowShellInstance {
    std::uint64_t key = 0;  // the shell key the room needs
    std::shared_ptr<const RoomShadowShell> shell;  // null while not available
    bool interior = false;
};

// Immutable once published.
class RoomShadowShellScene {
public:
    std::uint64_t scope = 0;  // play-state address * 65536 + scene number
    std::vector<RoomShadowShellInstance> instances;

    // Every instance has a shell of its own key and interior flag; an empty scene is not ready.
    bool Ready() const;
};

// Position (12 bytes) then the triangle's sector mask as two words, bits 0-31 first: 20 bytes,
// no padding, 4-byte aligned so a vertex buffer can hold the records as they are.
struct RoomShadowShellVertex {
    float position[3];
    std::uint32_t mask[2];
};
static_assert(sizeof(RoomShadowShellVertex) == 20);

// Three records per triangle in triangle order; empty for an invalid shell.
std::vector<RoomShadowShellVertex> RoomShadowShellVertices(const RoomShadowShell& shell);

// GLSL 450; a vertex whose mask has bit `sector` set collapses to (0, 0, 0, 1).
std::string_view RoomShadowShellVertexShader();

}  // namespace Fast::Renderer3ds

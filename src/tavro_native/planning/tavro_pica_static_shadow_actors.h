#pragma once

// The title's actor classes whose shadows never move, which backends may render once and keep.

#include <array>
#include <cstdint>

namespace TavroNativeGame {

namespace StaticShadowActorCatalogDetail {

// Title actor class identifiers, ascending.
inline constexpr std::array<std::uint16_t, 50> kEntries{
    0x039, 0x03E, 0x06C, 0x077, 0x092, 0x09C, 0x09D, 0x0B8, 0x0B9, 0x0C2, 0x0CD, 0x0D0, 0x0F8,
    0x0FF, 0x100, 0x103, 0x104, 0x107, 0x108, 0x110, 0x111, 0x11E, 0x125, 0x127, 0x12A, 0x12B,
    0x12C, 0x12D, 0x140, 0x141, 0x145, 0x148, 0x14E, 0x14F, 0x172, 0x190, 0x191, 0x194, 0x19D,
    0x19E, 0x19F, 0x1A0, 0x1A8, 0x1A9, 0x1B9, 0x1C3, 0x1C4, 0x1D1, 0x1D2, 0x1D6,
};

}  // namespace StaticShadowActorCatalogDetail

// "CORVANE_STATIC_SHADOW_CATALOG", read once per process: on unless it starts with '0'.
bool StaticShadowActorCatalogEnabled();

// Whether a draw of actor geometry belongs to a catalogued class (the identity's upper word).
bool IsTavroPicaStaticShadowActor(bool native_actor_geometry, std::uint64_t native_actor_identity);

}  // namespace TavroNativeGame

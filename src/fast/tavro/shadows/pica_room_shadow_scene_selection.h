#pragma once

// Whether the static room geometry among a frame's kept caster draws can be drawn as one room shadow
// shell scene instead, with the counters and status the directional execution logs.

#include <cstdint>
#include <span>

namespace Fast::Renderer3ds {

struct PicaResolvedDrawRecord;
class RoomShadowShellScene;

struct PicaRoomShadowSceneSelection {
    std::uint64_t roomCandidates = 0;  // static opaque room draws
    std::uint64_t rejectUnknownDomain = 0;
    std::uint64_t rejectOtherDomain = 0;
    std::uint64_t rejectActor = 0;
    std::uint64_t rejectOtherPass = 0;
    std::uint64_t rejectAlphaTest = 0;
    std::uint64_t rejectTranslucent = 0;
    std::uint64_t snapshots = 0;       // draws of any kind carrying a shell scene
    std::uint64_t readySnapshots = 0;  // of those, the ready ones
    const RoomShadowShellScene* loggedScene = nullptr;  // the first scene in draw order
    const RoomShadowShellScene* scene = nullptr;        // set only when `status` is "ready"
    // "no_room_casters", "no_snapshot", "pending_or_failed", "mixed_snapshots" or "ready".
    const char* status = "no_room_casters";
};

// Static opaque room geometry: the draws a ready shell scene replaces.
bool PicaRoomShadowCandidate(const PicaResolvedDrawRecord& draw);

PicaRoomShadowSceneSelection SelectPicaRoomShadowScene(std::span<const PicaResolvedDrawRecord* const> draws);

}  // namespace Fast::Renderer3ds

/*
 * Sorts the current scene into an indoor group or one of three outdoor ones, from guest memory
 * alone. The setup index and the scene file address come first and form the scene key; then the
 * headers of the room and the scene are read for that setup. A failed read or a value out of range
 * ends the search with no group, though a key already written stays.
 */
#include "tavro_native/scene/native_environment_group.h"

#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/scene/native_room_capture.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kSetupIndexAddress = 0x588E40;
constexpr std::uint32_t kSceneFileOffset = 0x110;
constexpr std::uint32_t kRoomNumberOffset = 0x4C30;
constexpr std::uint32_t kRoomFileOffset = 0x4FFC;
constexpr std::uint32_t kPlayStateSpan = 0x53DC;
constexpr std::uint32_t kMaxSetup = 16;

}  // namespace

std::optional<SceneEnvironmentGroup> CaptureNativeEnvironmentGroup(std::uint32_t play,
                                                                   tavro::recomp::a32::MemoryBus& bus,
                                                                   std::uint64_t* sceneKey) {
    if (sceneKey != nullptr) *sceneKey = 0;
    if (play == 0 || play > 0xFFFFFFFFu - kPlayStateSpan) return std::nullopt;
    std::uint32_t setup = 0;
    std::uint32_t scene = 0;
    if (!bus.Read32(kSetupIndexAddress, &setup) || setup > kMaxSetup) return std::nullopt;
    if (!bus.Read32(play + kSceneFileOffset, &scene)) return std::nullopt;
    // The setup is at most 16, so it never spills into the scene part: scene 0x1000 with setup 2
    // gives 0x100002.
    if (scene != 0 && sceneKey != nullptr) *sceneKey = std::uint64_t{scene} * 256 + setup;
    std::uint8_t roomNumber = 0;
    std::uint32_t roomFile = 0;
    if (!bus.Read8(play + kRoomNumberOffset, &roomNumber) || static_cast<std::int8_t>(roomNumber) < 0) {
        return std::nullopt;
    }
    if (!bus.Read32(play + kRoomFileOffset, &roomFile) || roomFile == 0) return std::nullopt;

    const std::optional<NativeSunHeader> room = ReadNativeSunHeader(roomFile, setup, bus);
    const std::optional<NativeSunHeader> sceneHeader = ReadNativeSunHeader(scene, setup, bus);
    if (!room || !sceneHeader || !room->sunSwitch || !sceneHeader->skySelector || !sceneHeader->lightingMode ||
        *sceneHeader->lightingMode >= 2) {
        return std::nullopt;
    }
    // Indoor is settled before the clock fields are looked at, so an indoor room may lack them.
    if (*room->sunSwitch != 0 || (*sceneHeader->lightingMode == 1 && *sceneHeader->skySelector == 0)) {
        return SceneEnvironmentGroup::Indoor;
    }
    if (!room->hour || !room->minute || !room->timeSpeed) return std::nullopt;
    const std::uint8_t hour = *room->hour;
    const std::uint8_t minute = *room->minute;
    // 255 is let through as a mark, not a time: 12 and 30 give a fixed time, while 255 in either
    // field leaves the choice to timeSpeed, where 0 and 255 both mean that time does not flow.
    if ((hour >= 24 && hour != 255) || (minute >= 60 && minute != 255)) return std::nullopt;
    if (hour != 255 && minute != 255) return SceneEnvironmentGroup::OutdoorFixedTime;
    if (*room->timeSpeed != 0 && *room->timeSpeed != 255) return SceneEnvironmentGroup::OutdoorTimeFlows;
    return SceneEnvironmentGroup::OutdoorTimeAtEntry;
}

}  // namespace TavroNativeGame

#pragma once

// The run summary's probe sections: "player_timing" (the player timing probe with the writer's
// final capture and the block-entry observer's recorded player states) and "native_scene_view"
// (the scene-view probe with the writer's final capture).

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {
struct NativeA32PlayerTimingSnapshot;
struct NativeA32SceneViewSnapshot;
}  // namespace TavroNativeGame

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// 8 keys. The observer's event array is moved into the document, leaving the observer's log empty.
nlohmann::json BuildSummaryPlayerTiming(const NativeA32WindowSummaryInputs& inputs,
                                        const std::optional<TavroNativeGame::NativeA32PlayerTimingSnapshot>& capture);
// 8 keys.
nlohmann::json BuildSummarySceneView(const NativeA32WindowSummaryInputs& inputs,
                                     const std::optional<TavroNativeGame::NativeA32SceneViewSnapshot>& capture);

}  // namespace TavroA32Window

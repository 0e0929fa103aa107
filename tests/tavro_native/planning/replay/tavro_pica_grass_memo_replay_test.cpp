// One recorded plan replayed over two frames: the view built afresh each frame
// must give the same grass memo key, so the second frame's resolution is a hit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fast/tavro/grass/grass_draw_memo.h"
#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/native_pica_grass_hooks.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "replay_test_support.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_replay.h"

namespace {

using namespace replay_test;
namespace Grass = Fast::Tavro;

// Geometry, shaders and texture all get fixed identities here. The plan is built once and
// submitted twice, so a key that differs between the frames has to come from the view or from the
// memo inputs, not from the recorded data.
TavroPicaVulkanDrawPlan GroundPlan() {
    TavroPicaVulkanDrawPlan plan = Plan(77);
    plan.geometry_identity = 0x6000;
    plan.geometry_content_version = 12;
    plan.geometry_identity_available = true;
    plan.vertex_shader.key = 31;
    plan.vertex_shader.source = "vertex text";
    plan.fragment_shader.state_key = 32;
    plan.fragment_shader.source = "fragment text";
    plan.draw_state.color_write_mask = 0xF;
    plan.draw_state.depth_compare = 4;
    TavroPicaVulkanVertexBinding& binding = plan.vertex_bindings.emplace_back();
    binding.binding = 0;
    binding.stride = 12;
    // 36 bytes at a stride of 12 make three whole vertices.
    binding.shared_bytes = std::make_shared<const std::vector<std::uint8_t>>(36, 0x5A);
    plan.attributes.push_back({0, 0, 3, 3, 0});
    TavroPicaVulkanTextureBinding& texture = plan.texture_bindings.emplace_back();
    texture.slot = 0;
    texture.texture.enabled = true;
    texture.texture.width = texture.texture.height = 32;
    texture.bytes = std::vector<std::uint8_t>(32 * 32 * 4, 7);
    texture.content_identity = 99;
    return plan;
}

// Exit codes name the failed check; the profile switch is read once per process.
int TwoFrameChecks() {
    const TavroPicaVulkanDrawPlan plan = GroundPlan();
    Grass::InteractiveGrassSettings settings;
    Grass::GrassPlacementRule rule;
    rule.RuleId = 7;
    rule.Target.Rgba8Hash = 0x5151;
    rule.Target.Width = rule.Target.Height = 32;
    settings.Sources.push_back(rule);
    Grass::GrassGeometryRegistry registry(64);
    Grass::GrassDrawMemo memo;
    std::unordered_map<std::uint64_t, std::uint32_t> occurrences;
    std::vector<Grass::GrassDrawMemoKey> keys;
    // Lives outside the loop because the draw callback captures it by reference and must see the
    // frame number of the current submission.
    std::uint64_t frame = 0;
    RecordingBackend backend;
    backend.on_draw = [&](const Fast::Renderer3ds::PicaDrawView& view) {
        Fast::PublishNativePicaGrassSurface(view, frame, occurrences, settings, true, true, true, registry, memo, 1, 0,
                                            false);
        // The key is rebuilt from the same view and the same switches that were just passed to the
        // publication, and with the memo's current rules version, so it stands for the key of this
        // draw.
        const std::optional<Grass::GrassDrawMemoKey> key = Grass::BuildGrassDrawMemoKey(
            view, memo.rulesVersion, Grass::GrassTextureSourceCache::Instance().Generation(), true, true, true, false);
        if (key) keys.push_back(*key);
    };
    std::string error;
    for (frame = 1; frame <= 2; ++frame) {
        Grass::OpenGrassStageProfileFrame(frame);
        // Occurrence counts belong to one frame. Carried over, they would make the same draw look
        // like a second occurrence in frame 2.
        occurrences.clear();
        if (!SubmitTavroPicaVulkanDrawPlan(backend, plan, &error, 3)) return 1;
        const Grass::GrassStageFrame* record = Grass::FindGrassStageFrame(frame);
        if (record == nullptr) return 2;
        if (frame == 1 && (record->memo_miss != 1 || record->memo_hit != 0)) return 3;
        if (frame == 2 && (record->memo_miss != 0 || record->memo_hit != 1)) return 4;
    }
    // Two keys prove that the callback ran once per frame and that the view could be keyed both
    // times; without the size check, missing keys would go unnoticed.
    if (keys.size() != 2 || !(keys[0] == keys[1])) return 5;
    // One entry last used in frame 2 shows that the second frame refreshed the first frame's entry
    // instead of adding another.
    if (memo.entries.size() != 1 || memo.entries.begin()->second.lastUsedFrame != 2) return 6;
    Grass::GrassSceneBridge::Instance().Clear();
    return 0;
}

TEST(DrawReplayGrassMemo, TheSecondFrameOfOneRecordedPlanHitsTheDrawMemo) {
    // The threadsafe style runs the child as a fresh start of the test binary, so the profile
    // switch is read after setenv even if another test in this process has already read it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_PROFILE", "1", 1);
            unsetenv("CORVANE_GRASS_DRAW_MEMO");
            std::exit(TwoFrameChecks());
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

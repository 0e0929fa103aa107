#pragma once

// The quest status page's quads moved for the main screen before the title draws them: lower-left
// elements follow the pause projection or leave the screen, the lower-right B-button corner goes
// into the HUD's button group, quad 5 is the timer, and the rest take the HUD scale.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tavro_native/ui/topscreen_pause_projection_state.h"
#include "tavro_native/ui/topscreen_vec3.h"

namespace TavroNativeGame {

class NativeA32Memory;

using TopScreenQuad = std::array<TopScreenVec3, 4>;

struct TopScreenQuestGeometryContext {
    // Read from guest memory.
    std::uint32_t touch_button_state = 0;
    bool page_open = false;
    bool special_mode = false;
    float projection_offset_x = 0.0f;
    float projection_offset_y = 0.0f;
    // The caller's: configuration and button group placement.
    float hud_scale = 1.0f;
    float hud_margin_x = 0.0f;
    float hud_margin_y = 0.0f;
    float button_group_scale = 1.0f;
    float button_group_offset_x = 0.0f;
    float button_group_offset_y = 0.0f;
    // Read from guest memory.
    bool alternate_hud = false;
};

struct TopScreenQuestGeometryResult {
    std::uint32_t quads = 0;
    std::uint32_t moved = 0;   // including hidden quads and a relocated timer quad
    std::uint32_t scaled = 0;  // into the button group or by the HUD scale
    std::uint32_t hidden = 0;  // sent to (500, 300)
};

struct TopScreenQuestRenderBufferStats {
    std::uint32_t header_count = 0;
    TopScreenQuestGeometryResult result;
};

// Fills the fields read from guest memory; the caller's fields keep what the caller put there.
bool ReadTopScreenQuestGeometryContext(NativeA32Memory& memory, TopScreenQuestGeometryContext* out,
                                       const TopScreenPauseProjectionState* projection, std::string* error);
TopScreenQuestGeometryResult TransformTopScreenQuestGeometry(std::span<TopScreenQuad> quads,
                                                             const TopScreenQuestGeometryContext& context);
// The quest page's eight-quad render buffer, read and written whole.
bool TransformTopScreenQuestRenderBuffer(NativeA32Memory& memory, std::uint32_t buffer,
                                         const TopScreenQuestGeometryContext& context,
                                         TopScreenQuestRenderBufferStats* stats, std::string* error);

// The centre of a quad, added up in vertex order.
TopScreenVec3 TopScreenQuadCentre(const TopScreenQuad& quad);

}  // namespace TavroNativeGame

#pragma once

// The items-page assignment hint that follows the selected item model, and the cursor bounds it and
// the gear page read from the selected-model vertex stream.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenItemsHintCursorBounds {
    bool valid = false;
    float centerX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    float width = 0.0f;
    float offsetX = 80.0f;
};

struct TopScreenItemsHintRuntimeState {
    bool valid = false;
    float centerX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    float width = 0.0f;
    float offsetX = 80.0f;
    float lastCenterX = 0.5f;
    float lastMinY = 0.5f;
    std::uint16_t stableFrames = 0;  // capped at 102
    std::uint32_t frameCounter = 0;  // every capture
    bool tracking = false;
};

struct TopScreenItemsHintPiece {
    bool enabled = false;
    tavro::ui::UiRect destination;
    tavro::ui::UiRect source;  // atlas pixels
    float alpha = 0.0f;
};

struct TopScreenItemsHintGeometry {
    bool valid = false;
    std::array<TopScreenItemsHintPiece, 2> pieces{};
};

// Success without bounds when the page has no selected model; false with a message when a guest read
// fails (the output stays reset).
bool ReadTopScreenItemsHintCursorBounds(const NativeA32Memory& memory, TopScreenItemsHintCursorBounds* out,
                                        std::string* error);
bool ReadTopScreenGearCursorBounds(const NativeA32Memory& memory, TopScreenItemsHintCursorBounds* out,
                                   std::string* error);
// The centre of the gear hold ring beside slot 0-26; false when a value is unreadable or not finite.
bool ReadTopScreenGearHoldRingCenter(const NativeA32Memory& memory, std::uint32_t slot, float* x, float* y);

// Once per capture.
void AdvanceTopScreenItemsHintState(TopScreenItemsHintRuntimeState& state,
                                    const TopScreenItemsHintCursorBounds& bounds);
TopScreenItemsHintGeometry BuildTopScreenItemsHintGeometry(const TopScreenItemsHintRuntimeState& state, bool enabled);
std::size_t AppendTopScreenItemsHintPresentation(const TopScreenItemsHintGeometry& geometry,
                                                 const tavro::ui::UiTextureIdentity& texture,
                                                 std::vector<tavro::ui::UiPrimitive>& out);

// The 90-frame triangle pulse, 0 to 1 and back.
float TopScreenHintPulse(std::uint32_t frameCounter);

}  // namespace TavroNativeGame

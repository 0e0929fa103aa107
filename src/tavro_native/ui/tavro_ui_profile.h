#pragma once

// Which interface the run presents: the handheld's own two screens, the title's touch-screen
// interface moved onto the main screen, or the single-screen frontend.

#include <cstdint>
#include <string_view>

namespace TavroNativeGame {

enum class TavroUiProfile : std::uint8_t {
    Tavro = 0,
    TopScreen = 1,
    Halvoric = 2,
};

// "tavro" for any value that names no profile.
const char* TavroUiProfileName(TavroUiProfile profile);

// Exact, case-sensitive names; false with `*out` unchanged for any other text or a null `out`.
bool ParseTavroUiProfile(std::string_view text, TavroUiProfile* out);

}  // namespace TavroNativeGame

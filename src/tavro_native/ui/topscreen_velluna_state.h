#pragma once

// The title's song screen as the native song browser sees it, and the browser itself: host buttons
// step through the twelve songs with key repeat and hide or show the song guide.

#include <cstdint>
#include <string>

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenVellunaState {
    bool active = false;     // the song screen is up and the native browser may act
    std::uint32_t mode = 0;  // the guest's song screen mode; 12 while the song list is browsed
    std::uint32_t song = 0;  // under the guest's cursor, 0 to 11
};

inline constexpr std::uint32_t kTopScreenVellunaHideSound = 0x1000499;
inline constexpr std::uint32_t kTopScreenVellunaShowSound = 0x1000498;

struct TopScreenVellunaBrowser {
    std::int32_t selection = -2;  // song chosen with the host buttons; -2 none
    std::int32_t direction = 0;   // held last frame: -1 previous, +1 next
    std::uint32_t repeat = 0;     // frames the same direction has been held since the last step
    bool guide_hidden = false;
    std::uint32_t pending_sound = 0;  // guest sound id to play, 0 none; a second toggle overwrites it

    void Reset() { *this = TopScreenVellunaBrowser{}; }
    void Advance(const TopScreenVellunaState& state, bool previousHeld, bool nextHeld, bool previousPressed,
                 bool nextPressed, bool togglePressed);
};

// False only on a null state or an unreadable word.
bool ReadTopScreenVellunaState(NativeA32Memory& memory, TopScreenVellunaState* state);

// Whether the title's own instrument interface is up.
bool ReadTopScreenVellunaUiActive(NativeA32Memory& memory, bool* out, std::string* error);

}  // namespace TavroNativeGame

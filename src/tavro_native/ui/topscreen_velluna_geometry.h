#pragma once

// The song guide drawn natively on the top screen: the staff pictures copied from the title's song
// screen quads, up to eight notes, two side markers and a label for songs not yet learned, the
// message id of the song's name, and the two navigation arrows of the host-side song browser.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_touch_labels.h"
#include "tavro_native/ui/topscreen_velluna_state.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

// One colour per song, bytes (r, g, b).
inline constexpr std::array<std::array<std::uint8_t, 3>, 12> kTopScreenVellunaColors{{
    {216, 130, 230}, {240, 200, 60}, {60, 200, 70},   {240, 140, 40},  {210, 150, 90},  {110, 200, 230},
    {240, 60, 50},   {150, 80, 220}, {100, 220, 90},  {150, 160, 190}, {70, 130, 240},  {240, 225, 70},
}};

struct TopScreenVellunaGeometry {
    bool valid = false;
    bool full = false;     // the song is shown in full
    bool learned = false;  // the player knows this song
    std::uint8_t song = 0;
    // 0 to 5 the staff, 6 to 13 the notes 0 to 7, 14 and 15 the right and left side markers; texels in
    // the 512 x 256 picture sheet.
    std::array<TopScreenPictureEntry, 16> entries{};
    TopScreenPictureEntry label;  // texels in the 512 x 512 label texture
};

struct TopScreenVellunaNavigationGeometry {
    std::array<TopScreenPictureEntry, 2> entries{};  // left arrow, right arrow
};

bool ReadTopScreenVellunaGeometry(NativeA32Memory& memory, const TopScreenVellunaBrowser& browser,
                                  TopScreenVellunaGeometry* geometry, std::string* error);
std::size_t AppendTopScreenVellunaPresentation(const TopScreenVellunaGeometry& geometry,
                                               const tavro::ui::UiTextureIdentity& pictures,
                                               std::vector<tavro::ui::UiPrimitive>& primitives,
                                               const tavro::ui::UiTextureIdentity& label);

// 0 unless a learned song is shown in full.
bool ReadTopScreenVellunaSongMessage(NativeA32Memory& memory, const TopScreenVellunaGeometry& geometry,
                                     std::uint32_t* message, std::string* error);

TopScreenVellunaNavigationGeometry BuildTopScreenVellunaNavigationGeometry(std::int8_t direction);
std::size_t AppendTopScreenVellunaNavigationPresentation(const TopScreenVellunaNavigationGeometry& geometry,
                                                         const tavro::ui::UiTextureIdentity& texture,
                                                         std::vector<tavro::ui::UiPrimitive>& primitives);

}  // namespace TavroNativeGame

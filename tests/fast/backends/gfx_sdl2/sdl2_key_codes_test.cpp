/*
 * Checks the table that maps SDL scancodes to set-1 key codes, where 0 means that a key has no
 * code. One test compares chosen keys with fixed codes, the other walks the whole table to show
 * that no code is given to two keys. That uniqueness is what allows a code to be turned back into
 * a single scancode.
 */
#include "fast/backends/gfx_sdl2/sdl2_key_codes.h"

#include <gtest/gtest.h>

#include <map>

#include <SDL_scancode.h>

namespace {

TEST(SdlKeyCodes, ExtendedKeysAndTheKeypad) {
    const Fast::SdlKeyCodeTable table = Fast::BuildSdlKeyCodeTable();
    // Many cases come in pairs that share a low byte: an extended key has its keypad twin's code
    // plus 0x100, such as Up 0x148 and keypad 8 0x48. Mixing up the two halves of a pair is the
    // likeliest slip.
    const std::pair<SDL_Scancode, int32_t> cases[] = {
        {SDL_SCANCODE_UNKNOWN, 0x7F}, {SDL_SCANCODE_ESCAPE, 0x01},     {SDL_SCANCODE_F2, 0x3C},
        {SDL_SCANCODE_F11, 0x57},     {SDL_SCANCODE_RETURN, 0x1C},     {SDL_SCANCODE_KP_ENTER, 0x11C},
        {SDL_SCANCODE_LALT, 0x38},    {SDL_SCANCODE_RALT, 0x138},      {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_RCTRL, 0x11D},  {SDL_SCANCODE_SLASH, 0x35},      {SDL_SCANCODE_KP_DIVIDE, 0x135},
        {SDL_SCANCODE_UP, 0x148},     {SDL_SCANCODE_KP_8, 0x48},       {SDL_SCANCODE_DOWN, 0x150},
        {SDL_SCANCODE_KP_2, 0x50},    {SDL_SCANCODE_END, 0x14F},       {SDL_SCANCODE_KP_1, 0x4F},
        {SDL_SCANCODE_PAGEDOWN, 0x151}, {SDL_SCANCODE_KP_3, 0x51},     {SDL_SCANCODE_RIGHT, 0x14D},
        {SDL_SCANCODE_KP_6, 0x4D},    {SDL_SCANCODE_LEFT, 0x14B},      {SDL_SCANCODE_KP_4, 0x4B},
        {SDL_SCANCODE_HOME, 0x147},   {SDL_SCANCODE_KP_7, 0x47},       {SDL_SCANCODE_PAGEUP, 0x149},
        {SDL_SCANCODE_KP_9, 0x49},    {SDL_SCANCODE_INSERT, 0x152},    {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_DELETE, 0x153}, {SDL_SCANCODE_KP_PERIOD, 0x53},  {SDL_SCANCODE_PRINTSCREEN, 0x137},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_5, 0x4C},   {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_PAUSE, 0x59},   {SDL_SCANCODE_LGUI, 0x5B},       {SDL_SCANCODE_APPLICATION, 0x5D},
        {SDL_SCANCODE_F13, 0x64},     {SDL_SCANCODE_F19, 0x6A},        {SDL_SCANCODE_INTERNATIONAL2, 0x70},
        {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
        {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
        // Keys without a set-1 code.
        {SDL_SCANCODE_F20, 0},        {SDL_SCANCODE_KP_EQUALS, 0},     {SDL_SCANCODE_AUDIOPLAY, 0},
        {SDL_SCANCODE_RSHIFT, 0x36},  {SDL_SCANCODE_RGUI, 0x5C},
    };
    for (const auto& [scancode, code] : cases) {
        // Names the scancode in a failure message, since the loop runs the same check for each
        // case.
        SCOPED_TRACE(static_cast<int>(scancode));
        EXPECT_EQ(table[scancode], code);
    }
}

TEST(SdlKeyCodes, EveryCodeBelongsToOneKey) {
    const Fast::SdlKeyCodeTable table = Fast::BuildSdlKeyCodeTable();
    std::map<int32_t, int> owners;
    // Starts at 1 because scancode 0 means "unknown" and carries the placeholder 0x7F.
    for (int scancode = 1; scancode < Fast::kSdlScancodeCount; ++scancode) {
        if (table[scancode] == 0) continue;
        // emplace keeps an existing entry, so on a clash it->second is still the first owner and
        // the message can name both scancodes.
        const auto [it, inserted] = owners.emplace(table[scancode], scancode);
        EXPECT_TRUE(inserted) << "code " << table[scancode] << " on scancodes " << it->second << " and " << scancode;
    }
    // 0x01-0x53, 0x56-0x59, 0x5B-0x5D, F13-F19, five international keys and ten extended ones.
    EXPECT_EQ(owners.size(), 83u + 4 + 3 + 7 + 5 + 15);
    // No real key may use the placeholder of scancode 0.
    EXPECT_EQ(owners.count(0x7F), 0u);
}

}  // namespace

/*
 * Builds the table that turns an SDL scancode into the program's key code. A compile-time table
 * lists the SDL scancode for each base code; BuildSdlKeyCodeTable inverts it, then adds the
 * extended keys, whose codes are a base code plus 0x100. The later steps read entries written by
 * the earlier ones, so their order matters.
 */
#include "fast/backends/gfx_sdl2/sdl2_key_codes.h"

#include <initializer_list>
#include <utility>

#include <SDL_scancode.h>

namespace Fast {
namespace {

// Base make codes 0x00 to 0x7F and the SDL scancode of each (0 where the code has no key).
constexpr std::array<SDL_Scancode, 128> vrn_to_sdl_table = [] {
    std::array<SDL_Scancode, 128> table{};
    // Fills consecutive codes from the first one given: the run at 0x10 puts Q at 0x10 and its
    // sixteenth entry, S, at 0x1F. The table is evaluated at compile time, so a run past 0x7F
    // would not compile.
    const auto run = [&table](int first, std::initializer_list<SDL_Scancode> scancodes) {
        for (const SDL_Scancode scancode : scancodes) table[first++] = scancode;
    };
    run(0x01, {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5,
               SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9, SDL_SCANCODE_0, SDL_SCANCODE_MINUS,
               SDL_SCANCODE_EQUALS, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_TAB});
    run(0x10, {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_T, SDL_SCANCODE_Y,
               SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O, SDL_SCANCODE_P, SDL_SCANCODE_LEFTBRACKET,
               SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_RETURN, SDL_SCANCODE_LCTRL, SDL_SCANCODE_A, SDL_SCANCODE_S});
    run(0x20, {SDL_SCANCODE_D, SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_J, SDL_SCANCODE_K,
               SDL_SCANCODE_L, SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_GRAVE,
               SDL_SCANCODE_LSHIFT, SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C,
               SDL_SCANCODE_V});
    run(0x30, {SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M, SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD,
               SDL_SCANCODE_SLASH, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_LALT,
               SDL_SCANCODE_SPACE, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3,
               SDL_SCANCODE_F4, SDL_SCANCODE_F5});
    // The navigation keys stand here at the codes they share with the keypad, such as Up at 0x48;
    // BuildSdlKeyCodeTable later gives these codes to the keypad keys.
    run(0x40, {SDL_SCANCODE_F6, SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9, SDL_SCANCODE_F10,
               SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_HOME, SDL_SCANCODE_UP,
               SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_5, SDL_SCANCODE_RIGHT,
               SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_END});
    run(0x50, {SDL_SCANCODE_DOWN, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_INSERT, SDL_SCANCODE_DELETE});
    // Codes between the runs, such as 0x54 and 0x55, keep the zero from the initialisation and so
    // count as having no key.
    run(0x56, {SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_F11, SDL_SCANCODE_F12, SDL_SCANCODE_PAUSE});
    run(0x5B, {SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI, SDL_SCANCODE_APPLICATION});
    run(0x64, {SDL_SCANCODE_F13, SDL_SCANCODE_F14, SDL_SCANCODE_F15, SDL_SCANCODE_F16, SDL_SCANCODE_F17,
               SDL_SCANCODE_F18, SDL_SCANCODE_F19});
    table[0x70] = SDL_SCANCODE_INTERNATIONAL2;
    table[0x73] = SDL_SCANCODE_INTERNATIONAL1;
    table[0x79] = SDL_SCANCODE_INTERNATIONAL4;
    table[0x7B] = SDL_SCANCODE_INTERNATIONAL5;
    table[0x7D] = SDL_SCANCODE_INTERNATIONAL3;
    return table;
}();

// Larger than any base code, so an extended code can never equal a base one.
constexpr int32_t kExtended = 0x100;

}  // namespace

SdlKeyCodeTable BuildSdlKeyCodeTable() {
    SdlKeyCodeTable table{};
    // Ascending, so the last code of a shared scancode wins: every code without a key lands on
    // scancode 0, which therefore reads 0x7F.
    for (int32_t code = 0; code < static_cast<int32_t>(vrn_to_sdl_table.size()); ++code) {
        table[vrn_to_sdl_table[code]] = code;
    }

    // These four have no entry of their own above and derive from the key sharing their base code,
    // so the loop must have run: Return is 0x1C, which makes keypad Enter 0x11C.
    table[SDL_SCANCODE_KP_ENTER] = table[SDL_SCANCODE_RETURN] + kExtended;
    table[SDL_SCANCODE_RALT] = table[SDL_SCANCODE_LALT] + kExtended;
    table[SDL_SCANCODE_RCTRL] = table[SDL_SCANCODE_LCTRL] + kExtended;
    table[SDL_SCANCODE_KP_DIVIDE] = table[SDL_SCANCODE_SLASH] + kExtended;

    // Set 1 gives the keypad the base codes and the dedicated keys of the same meaning the extended ones.
    constexpr std::pair<SDL_Scancode, SDL_Scancode> kDedicatedAndKeypad[] = {
        {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8},          {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2},
        {SDL_SCANCODE_END, SDL_SCANCODE_KP_1},         {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3},
        {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6},       {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4},
        {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7},        {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9},
        {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0},      {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD},
        {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_KP_MULTIPLY},
    };
    for (const auto& [dedicated, keypad] : kDedicatedAndKeypad) {
        // The keypad key must take the base code before the dedicated key is overwritten. Up
        // starts at 0x48, so keypad 8 gets 0x48 and Up becomes 0x148; in the reverse order both
        // would end up with 0x148.
        table[keypad] = table[dedicated];
        table[dedicated] = table[keypad] + kExtended;
    }
    return table;
}

}  // namespace Fast

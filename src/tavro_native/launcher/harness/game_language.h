#pragma once

// The title's game languages: the nine language folders of its menus, with the language each one
// carries and the console's system language id for it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace TavroNativeGame {

struct GameLanguage {
    std::string code;   // two-letter language code
    std::string label;  // name shown to the player
    std::uint8_t systemId = 1;

    bool operator==(const GameLanguage&) const = default;
};

struct GameLanguageFolder {
    std::string_view folder;
    std::string_view code;
    std::string_view label;
    std::uint8_t systemId;
};

// The index of a folder is also its language slot in the title's message tables.
inline constexpr std::array<GameLanguageFolder, 9> kLanguages{{
    {"00_JP_JAPANESE", "ja", "Japanese", 0},
    {"01_US_ENGLISH", "en", "English", 1},
    {"02_EU_ENGLISH", "en", "English", 1},
    {"03_EU_GERMAN", "de", "Deutsch", 3},
    {"04_EU_FRENCH", "fr", "Francais", 2},
    {"05_US_FRENCH", "fr", "Francais", 2},
    {"06_EU_SPANISH", "es", "Espanol", 5},
    {"07_US_SPANISH", "es", "Espanol", 5},
    {"08_EU_ITALIAN", "it", "Italiano", 4},
}};

}  // namespace TavroNativeGame

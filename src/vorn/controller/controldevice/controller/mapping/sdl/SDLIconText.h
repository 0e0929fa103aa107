#pragma once

// Code points of the icon font merged into the GUI's text font, as UTF-8 text.
namespace Vorn::SDLIconText {

inline constexpr const char* kMenu = "\xEF\x83\x89";        // U+F0C9
inline constexpr const char* kArrowLeft = "\xEF\x81\xA0";   // U+F060
inline constexpr const char* kArrowRight = "\xEF\x81\xA1";  // U+F061
inline constexpr const char* kArrowUp = "\xEF\x81\xA2";     // U+F062
inline constexpr const char* kArrowDown = "\xEF\x81\xA3";   // U+F063
inline constexpr const char* kPlus = "\xEF\x81\xA7";        // U+F067
inline constexpr const char* kMinus = "\xEF\x81\xA8";       // U+F068

}  // namespace Vorn::SDLIconText

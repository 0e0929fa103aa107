#pragma once

// The product texts the start screen shows.
namespace SondrelFrontend::ProductTexts {

inline constexpr char kApplicationName[] = "Velluna Sondrel";
inline constexpr char kTitleFullName[] = "Velluna Sondrel: The Tideward Moon";
inline constexpr char kAboutLine[] =
    "The Tideward Moon, played natively on this computer with its touch-screen interface brought onto a single "
    "screen.";

}  // namespace SondrelFrontend::ProductTexts

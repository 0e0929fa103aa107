/*
 * Holds the wording that the controller and the window share, as zero-terminated arrays that
 * convert to std::string and also pass straight to ImGui and SDL. Being inline, they can be
 * included in several source files without duplicate definitions.
 */
#pragma once

// The setup window's fixed texts.
namespace SondrelFrontend::FirstRunTexts {

inline constexpr char kWindowTitle[] = "Velluna Sondrel - Setup";
inline constexpr char kTitle[] = "Velluna Sondrel";
inline constexpr char kFirstTimeHeading[] = "First-time setup";
inline constexpr char kExistingGameHeading[] = "Update game preparation";
inline constexpr char kFirstTimePrompt[] =
    "Choose your decrypted USA ROM image of the game to prepare it for this computer (.3ds or .cci).";
inline constexpr char kExistingGamePrompt[] =
    "Prepare your ROM again to enable the new game features. Saves, textures, and settings are preserved.";
inline constexpr char kKitMissing[] =
    "The ROM preparation tools are missing from this preview. Install the preparation kit before continuing.";
// Stands until the constructor finds a "windows_tools" member in the kit file, which switches the
// hint to the next text.
inline constexpr char kBuildToolsHint[] =
    "The first build can take several minutes and requires local C++ build tools.";
inline constexpr char kIncludedToolsHint[] = "The included tools prepare your game. This can take several minutes.";
inline constexpr char kStarting[] = "Starting local preparation...";
inline constexpr char kCancelling[] = "Cancelling after the current preparation step...";
inline constexpr char kDidNotFinish[] = "Setup did not finish. Your existing files are unchanged.";
// Thrown as an exception text in PrepareGame, whose handler turns it into the status text.
inline constexpr char kCannotLocateApp[] = "Cannot locate the running app";
inline constexpr char kRomHint[] = "ROM file - choose or drag it here";
inline constexpr char kFootnote[] =
    "Preparation stays on your computer. Saves and controller settings are preserved.";

}  // namespace SondrelFrontend::FirstRunTexts

#pragma once

// Finds the languages a ROM image really carries: a language counts only when its menu folder has
// both its menu art and its file-select art and some message table has its messages.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tavro_native/launcher/harness/game_language.h"

namespace TavroNativeGame {

// The complete languages of the RomFS at romfsOffset in the image, in kLanguages order, at most one
// per code. A romfsSize of 0 means up to the end of the file. The image is outside input: every
// extent is checked before it is read, and a damaged image throws std::runtime_error; a missing file
// throws the filesystem library's error.
std::vector<GameLanguage> DetectGameLanguages(const std::filesystem::path& imagePath, std::uint64_t romfsOffset,
                                              std::uint64_t romfsSize);

}  // namespace TavroNativeGame

#pragma once

// What saves stopped before their end (the program killed) left in a savestate folder, cleared at a
// start by the one copy of the program that holds the data folder.

#include <filesystem>
#include <string>
#include <vector>

namespace TavroNativeGame {

// A writer's temporary "<state>.tavrosav.tmp.<n>" that holds a whole state takes the place of its
// file when that is missing or the empty file that claimed a new name; every other such temporary
// goes, and so does every empty "state-*.tavrosav" a claimed name left. Only regular files of those
// names last written before `startedAt` (when this copy took the data folder) are touched: a copy
// started since may be saving into the folder. Returns the states put in place.
std::vector<std::filesystem::path> ClearKilledSaveLeftovers(const std::filesystem::path& folder,
                                                            std::filesystem::file_time_type startedAt);

// "A save state the program was stopped before finishing was put in place: <file>".
std::string DescribeRecoveredState(const std::filesystem::path& state);

}  // namespace TavroNativeGame

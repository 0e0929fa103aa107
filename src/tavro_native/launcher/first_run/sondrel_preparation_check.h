#pragma once

#include <filesystem>

namespace SondrelFrontend {

// How far the title is prepared on this machine.
enum class PreparationState {
    // Profile, manifest and module are there and the manifest has the current frontend block.
    Complete,
    // No usable profile, manifest or module: the setup opens for a first preparation.
    FirstTime,
    // Profile, manifest and module are there, but the manifest predates the running program.
    ExistingGame,
};

// Judges the launch profile. Paths are taken as the profile writes them (no variable expansion;
// relative ones against the working folder); every failure only selects the state.
PreparationState CheckPreparation(const std::filesystem::path& launchProfile);

}  // namespace SondrelFrontend

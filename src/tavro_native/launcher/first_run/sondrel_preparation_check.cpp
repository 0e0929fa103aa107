/*
 * Judges the preparation by following a chain from the launch profile: its JSON argument list
 * names a manifest and a module, both must be regular files, and the manifest's content then picks
 * between the last two states. The helpers turn wrong JSON types and standard exceptions into an
 * empty result or false, so the first broken link settles the state.
 */
#include "tavro_native/launcher/first_run/sondrel_preparation_check.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/first_run/sondrel_first_run_paths.h"
#include "tavro_native/launcher/first_run/sondrel_path_checks.h"

namespace SondrelFrontend {

namespace {

namespace fs = std::filesystem;

using path_checks::IsFile;

// The element after the first occurrence of the option.
std::optional<std::string> ValueAfter(const std::vector<std::string>& arguments, const std::string& option) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != option) continue;
        // An option that ends the list has no value. Later occurrences are not consulted: for
        // "--a" the list {"--a", "x", "--a", "y"} gives "x", and {"--a"} gives none.
        if (i + 1 < arguments.size()) return arguments[i + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> ProfileArguments(const fs::path& profile) {
    if (!IsFile(profile)) return std::nullopt;
    try {
        const nlohmann::json document = Read(profile);
        if (!document.is_object()) return std::nullopt;
        const auto found = document.find("arguments");
        if (found == document.end() || !found->is_array()) return std::nullopt;
        std::vector<std::string> arguments;
        for (const nlohmann::json& element : *found) {
            // One element that is no string rejects the whole list. Skipping it would move the
            // next element up, and ValueAfter could then pair an option with the wrong value.
            if (!element.is_string()) return std::nullopt;
            arguments.push_back(element.get<std::string>());
        }
        return arguments;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Tests only that the keys are present; what "ManualJump_Set" and "presentation" hold is not
// looked at. A manifest that cannot be parsed gives false as well, which the caller reports as
// ExistingGame because it has already found the file.
bool ManifestHasCurrentFrontend(const fs::path& manifest) {
    try {
        const nlohmann::json document = Read(manifest);
        if (!document.is_object()) return false;
        const auto frontend = document.find("halvoric_frontend");
        if (frontend == document.end() || !frontend->is_object()) return false;
        const auto functions = frontend->find("functions");
        return functions != frontend->end() && functions->is_object() && functions->contains("ManualJump_Set") &&
               frontend->contains("presentation");
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

PreparationState CheckPreparation(const fs::path& launchProfile) {
    const auto arguments = ProfileArguments(launchProfile);
    // An empty argument list passes this test, but the manifest lookup below then finds nothing
    // and gives the same FirstTime.
    if (!arguments) return PreparationState::FirstTime;
    const auto manifest = ValueAfter(*arguments, "--a32-process-manifest");
    if (!manifest || !IsFile(FromText(*manifest))) return PreparationState::FirstTime;
    const auto module = ValueAfter(*arguments, "--title-plugin");
    if (!module || !IsFile(FromText(*module))) return PreparationState::FirstTime;
    return ManifestHasCurrentFrontend(FromText(*manifest)) ? PreparationState::Complete
                                                           : PreparationState::ExistingGame;
}

}  // namespace SondrelFrontend

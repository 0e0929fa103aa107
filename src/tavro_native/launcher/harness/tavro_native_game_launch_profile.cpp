/*
 * Turns a JSON launch profile into a flat argument list. Loading makes the path absolute, parses
 * the document, checks its format tag, builds the variable table and then expands each argument
 * against that finished table. The table starts with folders worked out from the profile's path
 * and SDL's base path, and the document's own variables go on top. Faults are reported by
 * throwing, so a caller gets a whole list or none.
 */
#include "tavro_native/launcher/harness/tavro_native_game_launch_profile.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <SDL.h>
#include <nlohmann/json.hpp>

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLaunchProfileFormat = "tavro_native_game_launch_profile_v1";

// An empty path stays empty and fails to open like any other missing file.
fs::path AbsoluteNormal(const fs::path& path) {
    return path.empty() ? path : fs::absolute(path).lexically_normal();
}

std::string SlashText(const fs::path& path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::optional<std::string> RuntimeDirectory() {
    // SDL hands over a buffer that must be released with SDL_free; the unique_ptr does so on a
    // throw from the path code too.
    const std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), &SDL_free);
    if (!base) return std::nullopt;
    // Normalising keeps a trailing separator, so the loop below strips it: "/opt/game/" becomes
    // "/opt/game", and "${runtime_dir}/x" expands with a single slash. A bare "/" ends up as empty
    // text.
    std::string text = SlashText(fs::path(base.get()).lexically_normal());
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

nlohmann::json ReadProfileDocument(const fs::path& path) {
    std::error_code error;
    std::ifstream stream(path, std::ios::binary);
    // Some standard libraries open a directory as a stream without complaint, hence the separate
    // test. Its error_code overload keeps the test itself from throwing.
    if (!stream || fs::is_directory(path, error)) {
        throw std::runtime_error("could not open native game launch profile: " + path.string());
    }
    try {
        return nlohmann::json::parse(stream);
    } catch (const nlohmann::json::parse_error& parseError) {
        throw std::runtime_error(std::string("invalid native game launch profile JSON: ") + parseError.what());
    }
}

}  // namespace

fs::path DefaultNativeGameLaunchProfilePath(const fs::path& program) {
    fs::path path = program.empty() ? fs::path("tavro_native_game") : program;
    if (!path.is_absolute()) path = fs::absolute(path);
    path = path.lexically_normal();
    // Only the last extension goes: "game.v2.exe" gives "game.v2.launch.json". A name without one,
    // such as the fallback above, just gains the suffix.
    return path.parent_path() / path.filename().replace_extension(".launch.json");
}

std::vector<std::string> LoadNativeGameLaunchProfile(const fs::path& profile) {
    const fs::path path = AbsoluteNormal(profile);
    const nlohmann::json document = ReadProfileDocument(path);
    // A document that is not an object takes the same path as one without the key: both yield
    // end() and are refused below.
    const auto format = document.is_object() ? document.find("format") : document.end();
    if (format == document.end() || format->get<std::string>() != kLaunchProfileFormat) {
        throw std::runtime_error("native game launch profile has an unsupported format: " + path.string());
    }

    const NativeGameLaunchProfileVariables variables = ResolveNativeGameLaunchProfileVariables(path, document);

    const auto arguments = document.find("arguments");
    if (arguments == document.end() || !arguments->is_array()) {
        throw std::runtime_error("native game launch profile requires an arguments array");
    }
    std::vector<std::string> result;
    result.reserve(arguments->size());
    for (const nlohmann::json& argument : *arguments) {
        if (!argument.is_string()) throw std::runtime_error("native game launch profile arguments must be strings");
        std::string expanded = ExpandVariables(argument.get<std::string>(), variables);
        // Tested after expansion, so a variable whose value is this word is caught as well.
        if (expanded == "--launch-profile") {
            throw std::runtime_error("native game launch profiles cannot include another launch profile");
        }
        result.push_back(std::move(expanded));
    }
    if (result.empty()) throw std::runtime_error("native game launch profile contains no arguments");
    return result;
}

NativeGameLaunchProfileVariables ResolveNativeGameLaunchProfileVariables(const fs::path& profile,
                                                                         const nlohmann::json& document) {
    NativeGameLaunchProfileVariables table;
    const std::string folder = SlashText(AbsoluteNormal(profile).parent_path());
    table["profile_dir"] = folder;
    table["executable_dir"] = folder;
    if (const auto runtime = RuntimeDirectory()) table["runtime_dir"] = *runtime;

    const auto variables = document.is_object() ? document.find("variables") : document.end();
    if (variables == document.end()) return table;
    if (!variables->is_object()) throw std::runtime_error("native game launch profile variables must be an object");
    for (const auto& [name, value] : variables->items()) {
        if (!value.is_string()) {
            throw std::runtime_error("native game launch profile variable is not a string: " + name);
        }
        // The right side is evaluated before table[name] creates an entry, so a variable can build
        // on a predefined one it replaces: "profile_dir" set to "${profile_dir}/sub" extends the
        // old folder.
        table[name] = ExpandVariables(value.get<std::string>(), table);
    }
    return table;
}

std::string ExpandVariables(std::string text, const NativeGameLaunchProfileVariables& variables) {
    for (const auto& [name, value] : variables) {
        const std::string reference = "${" + name + "}";
        for (std::size_t at = text.find(reference); at != std::string::npos; at = text.find(reference, at)) {
            text.replace(at, reference.size(), value);
            // Stepping over the inserted value ends the loop even when that value contains its own
            // reference. With a = "x", "${a}/${a}" becomes "x/${a}", the search resumes at 1 and
            // finds the second at 2.
            at += value.size();
        }
    }
    return text;
}

}  // namespace TavroNativeGame

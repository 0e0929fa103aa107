/*
 * Parses the sub-command's name and value pairs, runs the prebuild and then writes its manifest.
 * The manifest comes last, so a failed prebuild leaves an existing one untouched.
 */
#include "tavro_native/scene/interior_sun/interior_sun_tool.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/durable_replace.h"
#include "tavro_native/scene/interior_sun/interior_sun_prebuild.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: --prebuild-interior-sun --romfs PATH --renderer-cache-directory PATH --manifest PATH "
    "[--mask-table PATH] [--export-mask-table PATH]";

// Written to its own temporary beside the target and moved over it, so a failure leaves the old manifest.
void WriteManifest(const fs::path& path, const std::string& text) {
    tavro_platform::ReplacementFailure failure;
    if (!tavro_platform::ReplaceFileContents(path, {text}, &failure)) {
        throw std::runtime_error(tavro_platform::DescribeReplacementFailure("interior-sun manifest", failure));
    }
}

}  // namespace

int InteriorSunToolMain(int argc, char** argv) {
    // The positions here are the indexes into values used below, so both must change together.
    constexpr std::array<std::string_view, 5> kNames{"--romfs", "--renderer-cache-directory", "--manifest",
                                                     "--mask-table", "--export-mask-table"};
    std::array<std::string, 5> values;
    // Pairs start at index 2, after the program name and the sub-command.
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc) throw std::runtime_error("missing interior-sun tool argument");
        const std::string_view name = argv[i];
        std::size_t option = kNames.size();
        for (std::size_t k = 0; k < kNames.size(); ++k)
            if (name == kNames[k]) option = k;
        // A repeat is noticed by the value already stored, so an option given with an empty value
        // still counts as absent.
        if (option == kNames.size() || !values[option].empty())
            throw std::runtime_error("unknown or repeated interior-sun tool argument");
        values[option] = argv[i + 1];
    }
    if (values[0].empty() || values[1].empty() || values[2].empty()) throw std::runtime_error(kUsage);
    const nlohmann::json manifest = PrebuildInteriorSun(values[0], values[1], values[3], values[4]);
    // The strict handler throws on a string that is not valid UTF-8, before the manifest is
    // touched.
    WriteManifest(values[2], manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::strict) + "\n");
    return 0;
}

}  // namespace TavroNativeGame

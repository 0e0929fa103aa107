// The framework's configuration file and the console variables read from it.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <spdlog/spdlog.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "vorn/config/Config.h"
#include "vorn/config/ConsoleVariable.h"

namespace tavro_fuzz_config_files {

namespace {

// Refusals are logged; millions of them would only slow the runs.
[[maybe_unused]] const bool kQuiet = (spdlog::set_level(spdlog::level::off), true);

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Reads of a few keys, then a save: the saved file must read back into the same file, so a save and
// reload never change the user's document.
TAVRO_FUZZ_TARGET(config_file) {
    // An unreadable file is kept aside under the next free name: one input's files at a time.
    tavro_fuzz::ClearScratch();
    const std::filesystem::path path = tavro_fuzz::ScratchFile("config.json", data, size);
    std::string first;
    {
        Vorn::Config config(path.string());
        config.GetInt("Window.Width", 0);
        config.GetString("Window.Backend.Id", "");
        config.Contains("CVars..VsyncEnabled");
        config.GetNestedJson();
        if (!config.Save()) return;
        first = ReadText(path);
    }
    Vorn::Config reloaded(path.string());
    if (!reloaded.Save() || ReadText(path) != first) std::abort();
}

// The bytes are the "CVars" block.
TAVRO_FUZZ_TARGET(console_variables) {
    const nlohmann::json document = tavro_fuzz::DecodeJson(data, size);
    if (document.is_discarded()) return;
    Vorn::ConsoleVariable variables;
    variables.LoadFromPath("", document);
    variables.GetInteger("gVsync", 0);
    variables.GetString("gBackend", "");
    variables.GetColor("gColor", {});
}

}  // namespace tavro_fuzz_config_files

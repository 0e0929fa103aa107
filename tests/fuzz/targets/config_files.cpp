// The framework's configuration file and the console variables read from it.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// Up to `limit` dotted keys of the document's places, outermost first: members by name, list elements
// by index.
void CollectKeys(const nlohmann::json& value, const std::string& key, std::vector<std::string>& keys,
                 std::size_t limit) {
    if (keys.size() >= limit) return;
    if (!key.empty()) keys.push_back(key);
    const std::string prefix = key.empty() ? key : key + ".";
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) CollectKeys(member, prefix + name, keys, limit);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) CollectKeys(value[i], prefix + std::to_string(i), keys, limit);
    }
}

// The configuration kept as its tree alone and one that holds its flat copy (made for a key only the
// flat copy can look up) give the same document after each change, and save the same file.
void CheckTreeAgainstFlatCopy(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path treePath = tavro_fuzz::ScratchFile("tree.json", data, size);
    const std::filesystem::path flatPath = tavro_fuzz::ScratchFile("flat.json", data, size);
    Vorn::Config tree(treePath.string());
    Vorn::Config flat(flatPath.string());
    const auto holdFlat = [&flat] { flat.Copy("~", "~"); };
    holdFlat();
    std::vector<std::string> keys;
    CollectKeys(tree.GetNestedJson(), "", keys, 6);
    for (const char* key : {"A.B", "L.0", "L.x", "CVars..V"}) keys.emplace_back(key);
    const auto same = [&] {
        if (tree.GetNestedJson() != flat.GetNestedJson()) std::abort();
    };
    int number = 0;
    for (const std::string& key : keys) {
        const auto both = [&](const auto& change) {
            change(tree);
            change(flat);
            same();
        };
        ++number;
        both([&](Vorn::Config& config) { config.SetInt(key + ".0", number); });
        both([&](Vorn::Config& config) { config.SetString(key + ".Name", "n"); });
        both([&](Vorn::Config& config) { config.Copy(key, "Copied." + std::to_string(number)); });
        both([&](Vorn::Config& config) { config.Erase(key + ".Name"); });
        both([&](Vorn::Config& config) { config.SetInt(key, number); });
        both([&](Vorn::Config& config) { config.Erase(key); });
        const nlohmann::json block = {{"B", number}, {"Empty", nlohmann::json::object()}, {"List", {1, {{"C", 2}}}}};
        both([&](Vorn::Config& config) { config.SetBlock(key, block); });
        holdFlat();
        both([&](Vorn::Config& config) { config.SetInt(key + ".List.1.C", number); });
        both([&](Vorn::Config& config) { config.EraseBlock(key + ".B"); });
        holdFlat();
    }
    if (!tree.Save() || !flat.Save() || ReadText(treePath) != ReadText(flatPath)) std::abort();
}

}  // namespace

// Reads of a few keys, then a save: the saved file must read back into the same file, so a save and
// reload never change the user's document. Then the same changes on the tree alone and with a flat copy.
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
    CheckTreeAgainstFlatCopy(data, size);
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

/*
 * Turns a pack.json into a PackState: the file is read up to a bound, parsed under a depth limit,
 * and its texture table is inverted from hash-to-name into name-to-hashes. The inner steps report
 * trouble by throwing; ReadPackState turns those exceptions into an error text and default state,
 * whereas a direct caller of PackStateFromText receives them. The same option names are written by
 * the function that produces a starter document.
 */
#include "tavro_native/texturepack/razizi_pack_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "tavro_native/texturepack/razizi_hex_number.h"

namespace Tavro::Renderer {
namespace {

PackState AbsentDefaults() {
    return PackState{};
}

// The hash of a "textures" key: the whole key, or nothing when characters follow the number. A key
// without a number, a negative one or one beyond 64 bits fails the file.
bool TextureKeyHash(const std::string& key, std::uint64_t& hash) {
    // The key "12ab_x" scans as 12ab with end 4 of 6, so it returns false and the entry is
    // skipped; "0x1F" is used whole and gives 31.
    const HexNumberScan scan = ScanHexNumber(key);
    switch (scan.outcome) {
        case HexNumberScan::Outcome::Number:
            hash = scan.value;
            return scan.end == key.size();
        case HexNumberScan::Outcome::NoDigits:
            throw std::invalid_argument("texture hash key \"" + key + "\" is not a hexadecimal number");
        case HexNumberScan::Outcome::Negative:
            throw std::invalid_argument("texture hash key \"" + key + "\" is negative");
        case HexNumberScan::Outcome::TooLarge:
            throw std::out_of_range("texture hash key \"" + key + "\" exceeds 64 bits");
    }
    return false;
}

// Drops directories and lowers ASCII letters only, so "Sub/Foo.PNG" becomes "foo.png". A path
// ending in a separator yields an empty name, which AddTextureName discards.
std::string LowerFileName(const std::string& text) {
    std::string name = std::filesystem::path(text).filename().string();
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// Hashes accumulate per name without a duplicate check: "a/X.png" and "b/x.png" share one entry,
// and a name repeated under one key lists its hash twice.
void AddTextureName(PackState& state, const nlohmann::ordered_json& value, std::uint64_t hash) {
    if (!value.is_string()) return;
    std::string name = LowerFileName(value.get<std::string>());
    if (!name.empty()) state.textures[std::move(name)].push_back(hash);
}

PackState ReadOrThrow(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("unable to open pack.json");
    // Read what the file holds, at most one byte past the bound, so a huge file is refused without
    // reading it whole and a small one costs no more than its size. The size is a hint only: a
    // file that grows or shrinks meanwhile is read as it is.
    constexpr std::size_t kReadLimit = static_cast<std::size_t>(kMaxPackJsonBytes) + 1;
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
    std::string text;
    text.reserve(sizeError ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, kReadLimit)));
    std::array<char, 64 * 1024> chunk;
    while (text.size() < kReadLimit && in) {
        in.read(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), kReadLimit - text.size())));
        // A short last read sets the stream's fail state but still delivers bytes, so gcount is
        // appended before the loop tests the stream again.
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end also sets failbit, so only badbit counts as a read error.
    if (in.bad()) throw std::runtime_error("unable to read pack.json");
    // A file over the bound arrives here one byte too long, which is what makes the size check in
    // PackStateFromText refuse it.
    return PackStateFromText(text);
}

}  // namespace

PackState PackStateFromText(std::string_view text) {
    if (text.size() > kMaxPackJsonBytes) throw std::runtime_error("pack.json exceeds 16 MiB");

    // Members are kept in file order, so a file's hashes are listed in the order written.
    using Json = nlohmann::ordered_json;
    // The root is at depth 0, so a limit of N admits N nested levels. Throwing ends the parse at
    // once; returning false would only discard the value and carry on.
    const Json::parser_callback_t depthGuard = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxPackJsonDepth) {
            throw std::runtime_error("pack.json nesting is too deep");
        }
        return true;
    };
    const Json root = Json::parse(text, depthGuard);
    if (!root.is_object()) throw std::runtime_error("pack.json root is not an object");

    PackState state;
    state.exists = true;
    // Defaults for a file that exists, set before the options are looked at so that a missing
    // "options" object leaves them in force.
    state.skipMipmap = false;
    state.flipPngFiles = true;
    state.useNewHash = true;
    if (const auto options = root.find("options"); options != root.end() && options->is_object()) {
        const auto flag = [&](const char* name, bool& field) {
            // A member of another type, such as 1 or "true", is ignored and the default stays.
            if (const auto member = options->find(name); member != options->end() && member->is_boolean()) {
                field = member->get<bool>();
            }
        };
        flag("skip_mipmap", state.skipMipmap);
        flag("flip_png_files", state.flipPngFiles);
        flag("use_new_hash", state.useNewHash);
    }
    if (const auto textures = root.find("textures"); textures != root.end() && textures->is_object()) {
        for (const auto& [key, value] : textures->items()) {
            std::uint64_t hash = 0;
            // Only trailing characters skip a single entry; a key that throws abandons the whole
            // file, including textures already added.
            if (!TextureKeyHash(key, hash)) continue;
            if (value.is_array()) {
                for (const Json& element : value) AddTextureName(state, element, hash);
            } else {
                // Null, numbers and objects also come this way and are dropped by AddTextureName.
                AddTextureName(state, value, hash);
            }
        }
    }
    return state;
}

PackState ReadPackState(const std::filesystem::path& file, std::string* error) {
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(file, statusError);
    // An absent file and a failed status query both return without touching `error`, so text
    // appears there only when a file that exists could not be opened, read or parsed.
    if (statusError || !std::filesystem::exists(status)) return AbsentDefaults();
    try {
        return ReadOrThrow(file);
    } catch (const std::exception& failure) {
        if (error) *error = "unable to parse " + file.string() + ": " + failure.what();
    }
    // Nothing gathered before the failure survives: the caller gets the same state as for an
    // absent file.
    return AbsentDefaults();
}

std::string DumpPackJsonText(bool useNewHash) {
    nlohmann::ordered_json document;
    document["author"] = "razizi";
    document["version"] = "1.0.0";
    document["description"] = "A graphics pack";
    document["options"]["skip_mipmap"] = false;
    document["options"]["flip_png_files"] = true;
    document["options"]["use_new_hash"] = useNewHash;
    // Without a "textures" member, reading this text back gives the options and no texture names.
    return document.dump(4);
}

}  // namespace Tavro::Renderer

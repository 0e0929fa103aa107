/*
 * Loads a JSON catalog of light emitters and serves them by scene, room and fingerprint.
 * FromEnvironment takes a path from an environment variable and calls LoadFile, which reads the
 * file under a size limit and hands the text to Parse. Parse checks size and nesting before the
 * JSON library sees the text, then the header, and lets ReadRooms fill the map. Validation is all
 * or nothing: one bad entry rejects the whole catalog with a null pointer and a message. An
 * accepted catalog is returned as const, and Room looks entries up in it.
 */
#include "tavro_native/scene/native_static_emitter_catalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace TavroNativeGame {

namespace {

using json = nlohmann::json;

// Shared by every rejection that comes before the rooms are read.
constexpr std::string_view kNotACatalog = "not a corvane.scene-lights version 1 catalog";
// Catalogs are small hand-written files; anything larger or deeper is not one, and the JSON library
// recurses once per nesting level.
constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;
// A valid catalog needs six levels: root, rooms, room, emitters, emitter and a triple such as
// position.
constexpr int kMaxDepth = 32;

// The position in this list is the number stored in an emitter's category, 0 for fire-lava up to 5
// for doorway. Reordering the list changes those numbers for all code that reads them.
constexpr std::array<std::string_view, 6> kCategories = {"fire-lava", "window-lamp", "light-shaft",
                                                         "magic-glow", "lamp",        "doorway"};

// Returns false every time, so a reader can report and leave in one statement. The error pointer
// may be null.
bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Deepest bracket nesting outside strings; stops counting once past the limit.
bool NestsTooDeep(std::string_view text) {
    // Only depth is counted here; whether brackets match is left to the parser. Text inside
    // strings is skipped and escapes are followed, so an escaped quote does not end a string and
    // expose a bracket after it.
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return false;
}

// Takes exactly 16 lowercase hex digits, which at 4 bits each fill the 64-bit result without
// overflow. "00000000000000ff" gives 255; uppercase letters, a prefix or a shorter string are
// refused.
std::optional<std::uint64_t> Fingerprint(const json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() != 16) return std::nullopt;
    std::uint64_t result = 0;
    for (const char c : text) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        result = result << 4 | digit;
    }
    return result;
}

// Absent, negative, fractional and too large values all give no result. A number written as 1.0 is
// refused too, since the library stores it as a float.
std::optional<std::uint64_t> Unsigned(const json& object, const char* name, std::uint64_t max) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    const std::uint64_t value = it->get<std::uint64_t>();
    if (value > max) return std::nullopt;
    return value;
}

// A JSON number that is finite once narrowed to float.
std::optional<float> Finite(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const float result = static_cast<float>(value.get<double>());
    if (!std::isfinite(result)) return std::nullopt;
    return result;
}

// A failure part way leaves earlier elements written, so out may be used only when this returns
// true.
bool ReadTriple(const json& object, const char* name, float (&out)[3]) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_array() || it->size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<float> value = Finite((*it)[i]);
        if (!value) return false;
        out[i] = *value;
    }
    return true;
}

// An absent member and an unusable one look the same to the caller.
std::optional<float> Member(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    return Finite(*it);
}

std::string RoomPrefix(std::uint64_t scene, std::uint64_t room) {
    return "scene " + std::to_string(scene) + " room " + std::to_string(room);
}

// Stops at the first fault with the catalog half filled, so the caller must throw the catalog away
// when this returns false.
bool ReadRooms(const json& rooms, NativeStaticEmitterCatalog& catalog, std::string* error) {
    for (const json& room : rooms) {
        if (!room.is_object()) return Fail(error, "a room is malformed");
        const std::optional<std::uint64_t> scene = Unsigned(room, "scene", 65535);
        // The limits also make the narrowing casts in the key below lossless.
        const std::optional<std::uint64_t> number = Unsigned(room, "room", 127);
        const auto fingerprint_it = room.find("fingerprint");
        const std::optional<std::uint64_t> fingerprint =
            fingerprint_it == room.end() ? std::nullopt : Fingerprint(*fingerprint_it);
        const auto emitters = room.find("emitters");
        if (!scene || !number || !fingerprint || emitters == room.end() || !emitters->is_array()) {
            return Fail(error, "a room is malformed");
        }
        const std::string prefix = RoomPrefix(*scene, *number);
        const NativeStaticEmitterCatalog::Key key{static_cast<std::uint16_t>(*scene),
                                                  static_cast<std::int32_t>(*number), *fingerprint};
        // Must come before the operator[] below, which inserts the key. The fingerprint is part of
        // the key, so one room may be listed several times with different fingerprints.
        if (catalog.rooms.contains(key)) return Fail(error, prefix + " is listed twice");
        // Creates the entry even if the emitters array is empty, so a second listing of that key
        // is still refused.
        std::vector<NativeStaticEmitter>& list = catalog.rooms[key];
        for (const json& entry : *emitters) {
            if (!entry.is_object()) return Fail(error, prefix + " has a malformed emitter");
            NativeStaticEmitter emitter;
            const auto category = entry.find("category");
            // The end iterator stands for a missing, non-string or unknown category alike, so one
            // test below covers all three.
            const auto named = category != entry.end() && category->is_string()
                                   ? std::find(kCategories.begin(), kCategories.end(),
                                               category->get_ref<const std::string&>())
                                   : kCategories.end();
            const std::optional<float> radius = Member(entry, "radius");
            const std::optional<float> gain = Member(entry, "gain");
            if (!ReadTriple(entry, "position", emitter.position) || !ReadTriple(entry, "colour", emitter.colour) ||
                named == kCategories.end() || !radius || !gain) {
                return Fail(error, prefix + " has a malformed emitter");
            }
            // A radius of 0 is refused, while a gain of 0 is allowed.
            if (!(*radius > 0.0f && *radius <= 100000.0f) || !(*gain >= 0.0f && *gain <= 4.0f)) {
                return Fail(error, prefix + " has an emitter out of range");
            }
            emitter.radius = *radius;
            emitter.gain = *gain;
            emitter.category = static_cast<std::uint8_t>(std::distance(kCategories.begin(), named));
            // Out-of-range colours are pulled into 0 to 1 instead of being refused as radius and
            // gain are: 1.5 becomes 1.
            for (float& channel : emitter.colour) channel = std::clamp(channel, 0.0f, 1.0f);
            // Optional, with at most two entries; slots not listed keep the emitter's initial
            // values.
            if (const auto surfaces = entry.find("surfaces"); surfaces != entry.end()) {
                if (!surfaces->is_array() || surfaces->size() > 2) {
                    return Fail(error, prefix + " has malformed emitter surfaces");
                }
                for (std::size_t i = 0; i < surfaces->size(); ++i) {
                    const std::optional<std::uint64_t> surface = Fingerprint((*surfaces)[i]);
                    if (!surface) return Fail(error, prefix + " has malformed emitter surfaces");
                    emitter.surfaces[i] = *surface;
                }
            }
            list.push_back(emitter);
            ++catalog.emitterCount;
        }
    }
    return true;
}

}  // namespace

// The error text is written only on failure, so a caller should judge success by the returned
// pointer.
std::shared_ptr<const NativeStaticEmitterCatalog> NativeStaticEmitterCatalog::Parse(std::string_view text,
                                                                                    std::string* error) {
    // Has to run before json::parse, because the limits are there to protect that call.
    if (text.size() > kMaxFileBytes || NestsTooDeep(text)) {
        Fail(error, std::string(kNotACatalog));
        return nullptr;
    }
    // The last two arguments turn off exceptions and comment support: bad syntax, a comment
    // included, comes back as a discarded value.
    const json root = json::parse(text.begin(), text.end(), nullptr, false, false);
    if (root.is_discarded() || !root.is_object()) {
        Fail(error, std::string(kNotACatalog));
        return nullptr;
    }
    const auto schema = root.find("schema");
    const auto version = root.find("version");
    const auto rooms = root.find("rooms");
    // The order matters: each member is tested for presence and type before its value is read. The
    // version is compared as a double, so 1 and 1.0 both pass.
    if (schema == root.end() || !schema->is_string() ||
        schema->get_ref<const std::string&>() != "corvane.scene-lights" || version == root.end() ||
        !version->is_number() || version->get<double>() != 1.0 || rooms == root.end() || !rooms->is_array()) {
        Fail(error, std::string(kNotACatalog));
        return nullptr;
    }
    auto catalog = std::make_shared<NativeStaticEmitterCatalog>();
    // The parse call above reports by value, but filling the map can still throw, for example when
    // memory runs out.
    try {
        if (!ReadRooms(*rooms, *catalog, error)) return nullptr;
    } catch (const std::exception& e) {
        Fail(error, std::string("malformed catalog: ") + e.what());
        return nullptr;
    }
    return catalog;
}

std::shared_ptr<const NativeStaticEmitterCatalog> NativeStaticEmitterCatalog::LoadFile(
    const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Fail(error, "cannot open " + file.string());
        return nullptr;
    }
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(file, size_error);
    // A failed size query is not an error in itself, since the read loop below keeps to the limit
    // anyway.
    if (!size_error && size > kMaxFileBytes) {
        Fail(error, file.string() + ": " + std::string(kNotACatalog));
        return nullptr;
    }
    // Read in chunks and stop past the limit, so a file that grew after the size check is refused too.
    std::string text;
    char chunk[65536];
    // The last chunk may carry the text past the limit by up to 65536 bytes. That excess is what
    // makes Parse refuse it.
    while (in && text.size() <= kMaxFileBytes) {
        in.read(chunk, sizeof(chunk));
        // The final read is usually short and sets the fail state, yet its bytes still count, so
        // gcount is used rather than the stream state.
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    // Tests bad alone: reaching the end also sets the fail bit, so testing for that would reject
    // every file read to its end.
    if (in.bad()) {
        Fail(error, "cannot open " + file.string());
        return nullptr;
    }
    std::string message;
    auto catalog = Parse(text, &message);
    if (catalog == nullptr) Fail(error, file.string() + ": " + message);
    return catalog;
}

// An unset or empty variable gives null silently, while a rejected catalog gives null with the
// reason on stderr. A caller sees the same null for both and has to cope with having no catalog.
std::shared_ptr<const NativeStaticEmitterCatalog> NativeStaticEmitterCatalog::FromEnvironment() {
    const char* value = std::getenv("CORVANE_SCENE_LIGHT_CATALOG");
    if (value == nullptr || *value == '\0') return nullptr;
    std::string error;
    auto catalog = LoadFile(value, &error);
    if (catalog == nullptr) {
        std::fprintf(stderr, "CORVANE_SCENE_LIGHT_CATALOG rejected: %s\n", error.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "CORVANE_SCENE_LIGHT_CATALOG loaded=%zu path=%s\n",
                 static_cast<std::size_t>(catalog->emitterCount), value);
    return catalog;
}

// All three parts must match exactly, so a room whose fingerprint differs from the listed one gets
// an empty span. The span points into this catalog, so the caller must keep the catalog alive
// while using it.
std::span<const NativeStaticEmitter> NativeStaticEmitterCatalog::Room(std::uint16_t scene, std::int32_t room,
                                                                       std::uint64_t fingerprint) const {
    const auto it = rooms.find(Key{scene, room, fingerprint});
    if (it == rooms.end()) return {};
    return it->second;
}

}  // namespace TavroNativeGame

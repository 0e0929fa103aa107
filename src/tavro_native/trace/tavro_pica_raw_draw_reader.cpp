/*
 * Parses a recording line by line, each line one JSON record, into session flags and decoded
 * draws. The session record has to come first. Resource records fill a map of payloads by id, and
 * a draw is decoded against the payloads read so far, so a resource must stand before the draws
 * that name it. Everything gathers in a local session that is moved to the caller's at the end, so
 * a refusal on a late line leaves the caller's as it was. The path overload opens the file and
 * hands it to the stream overload.
 */
#include "tavro_native/trace/tavro_pica_raw_draw_reader.h"

#include <fstream>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

namespace TavroNativeGame {

namespace {

using json = nlohmann::json;

// The format nests three levels (draw, witness, identity array); deeper lines are refused before
// they are built.
constexpr int kMaxDepth = 8;

bool Refuse(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Null for a missing member as well as for one of another type. The result points into `object`,
// so it lasts no longer than the record it came from.
const std::string* StringMember(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

const bool* BoolMember(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() ? found->get_ptr<const bool*>() : nullptr;
}

}  // namespace

bool LoadTavroPicaRawDraws(std::istream& in, std::string_view name, TavroPicaRawDrawSession& session,
                           std::string* error) {
    const std::string path(name);
    std::map<std::string, std::string> resources;
    TavroPicaRawDrawSession read;
    bool sessionSeen = false;
    std::size_t number = 1;
    std::string line;
    const auto atLine = [&](const std::string& reason) {
        return path + ":" + std::to_string(number) + ": " + reason;
    };

    for (; std::getline(in, line); ++number) {
        // getline reaches the end of the stream only on a line without its line feed.
        const bool cut = in.eof();
        bool tooDeep = false;
        // The parser reports the outermost container as level 0, so eight nested containers pass
        // and the ninth is refused. Returning false only drops that value while parsing goes on,
        // hence the separate flag.
        const json::parser_callback_t depth = [&tooDeep](int level, json::parse_event_t event, json&) {
            if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
                level >= kMaxDepth) {
                tooDeep = true;
                return false;
            }
            return true;
        };
        // The last argument makes a syntax error yield a discarded value instead of an exception.
        const json record = json::parse(line, depth, false);
        if (record.is_discarded()) {
            // Only a last line that does not parse is dropped; one that lacks just its line feed
            // is handled like the others. A blank line inside the file is refused as invalid.
            if (cut) break;
            return Refuse(error, atLine("invalid JSON"));
        }
        if (tooDeep) return Refuse(error, atLine("raw draw line is nested too deeply"));
        if (!record.is_object()) return Refuse(error, atLine("raw draw line is not an object"));

        std::string kind;
        if (const auto found = record.find("record"); found != record.end()) {
            if (!found->is_string()) return Refuse(error, atLine("raw draw record kind is not a string"));
            kind = found->get<std::string>();
        }

        if (kind == "session") {
            std::string format;
            if (const auto found = record.find("format"); found != record.end()) {
                if (!found->is_string()) return Refuse(error, atLine("raw draw session format is not a string"));
                format = found->get<std::string>();
            }
            if (format != kTavroPicaRawDrawRecordFormat) {
                return Refuse(error, path + ": unsupported raw draw format");
            }
            const bool* parametric = BoolMember(record, "parametric_tev");
            const bool* uber = BoolMember(record, "uber_fragments");
            if (parametric == nullptr || uber == nullptr) {
                return Refuse(error, atLine("raw draw session lacks its boolean flags"));
            }
            // A repeated session header replaces the flags and keeps the draws read so far.
            read.parametric_tev = *parametric;
            read.uber_fragments = *uber;
            sessionSeen = true;
        } else if (!sessionSeen) {
            return Refuse(error, path + ": raw draws lack a session header");
        } else if (kind == "draw") {
            TavroPicaRawDraw draw;
            std::string message;
            if (!DecodeTavroPicaRawDraw(record, resources, draw, &message)) return Refuse(error, atLine(message));
            read.draws.push_back(std::move(draw));
        } else if (kind == "resource") {
            const std::string* data = StringMember(record, "data");
            const std::string* id = StringMember(record, "id");
            if (data == nullptr || id == nullptr) {
                return Refuse(error, atLine("raw draw resource lacks its string id or data"));
            }
            // A repeated id takes the new payload for the draws that follow; those already decoded
            // keep their own words.
            resources.insert_or_assign(*id, *data);
        }
        // Any other kind is left for later versions of the recorder.
    }
    // The loop ends the same way at the end of the stream and on a read error, so a partial read
    // has to be told apart here.
    if (in.bad()) return Refuse(error, "cannot read " + path);
    if (!sessionSeen) return Refuse(error, path + ": empty raw draw recording");
    session = std::move(read);
    return true;
}

bool LoadTavroPicaRawDraws(const std::filesystem::path& path, TavroPicaRawDrawSession& session, std::string* error) {
    std::error_code ignored;
    std::ifstream in;
    // A folder opens on this platform and then reads as empty.
    if (!std::filesystem::is_directory(path, ignored)) in.open(path, std::ios::binary);
    if (!in.is_open()) return Refuse(error, "cannot read " + path.string());
    return LoadTavroPicaRawDraws(in, path.string(), session, error);
}

}  // namespace TavroNativeGame

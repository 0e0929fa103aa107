/*
 * Reads a recording line by line into a session and hands it over only when the whole file is
 * accepted. LoadPicaVariantRequests splits and parses the text, while Reader checks each record
 * and collects it in its own session. Order in the file matters: the session line comes first, and
 * an effects line must precede the requests that name its id.
 */
#include "fast/tavro/shaders/recording/pica_variant_request_loader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "fast/tavro/shaders/recording/pica_variant_effects_codec.h"
#include "fast/tavro/shaders/recording/pica_variant_record_numbers.h"
#include "fast/tavro/shaders/recording/pica_variant_request_codec.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

bool FailRequests(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Builds the session privately, so a refusal halfway leaves the caller's session alone. The error
// pointer may be null; FailRequests then drops the message.
class Reader {
public:
    Reader(std::string path, std::string* error) : path_(std::move(path)), error_(error) {}

    // One parsed record; false (with the message written) when the recording is refused.
    bool Take(const json& line, std::size_t number) {
        // Throws when the line is not an object or "record" is not a string; the caller turns that
        // into a line failure. A missing "record" gives an empty kind, which is passed over once
        // the header is seen.
        const std::string kind = line.value("record", std::string());
        if (kind == "session") {
            const std::string format = line.value("format", std::string());
            if (format == kPicaVariantRequestRecordFormatV1) {
                return FailRequests(error_, path_ + ": variant request format " + format +
                                                " is no longer read (its isolated_lighting flag is ambiguous); record again");
            }
            if (format != kPicaVariantRequestRecordFormat) {
                return FailRequests(error_, path_ + ": unsupported variant request format");
            }
            // A missing or non-boolean guide throws before header_ is set, so the recording is
            // refused.
            session_.face_normal_guide = line.at("face_normal_guide").get<bool>();
            header_ = true;
            return true;
        }
        // Comes before the kinds are told apart, so even an unknown kind is refused ahead of the
        // session line.
        if (!header_) return FailRequests(error_, path_ + ": variant requests lack a session header");
        if (kind == "effects") {
            EffectsSettings effects;
            std::string reason;
            if (!DecodePicaVariantEffects(line.at("graphics"), effects, &reason)) return LineFailure(number, reason);
            // A repeated id replaces the earlier settings, also for requests already read, since
            // those hold only the id.
            session_.effects.insert_or_assign(VariantRecordNumbers::Read<std::uint32_t>(line.at("id"), "id"), std::move(effects));
            return true;
        }
        if (kind == "request") {
            PicaVariantRequestRecord record;
            std::string reason;
            if (!DecodePicaVariantRequest(line, record, &reason)) return LineFailure(number, reason);
            // Keeps the rule that each effects_id in the session's requests can be found in its
            // effects map.
            if (!session_.effects.contains(record.effects_id)) {
                return LineFailure(number, "request references unknown effects");
            }
            session_.requests.push_back(record);
        }
        return true;  // other kinds are left for later formats
    }

    bool LineFailure(std::size_t number, const std::string& reason) {
        return FailRequests(error_, path_ + ":" + std::to_string(number) + ": " + reason);
    }

    bool HeaderSeen() const { return header_; }
    PicaVariantRequestSession& Session() { return session_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string* error_;
    PicaVariantRequestSession session_;
    bool header_ = false;
};

}  // namespace

bool LoadPicaVariantRequests(const std::filesystem::path& path, PicaVariantRequestSession& session,
                             std::string* error) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open()) return FailRequests(error, "cannot read " + path.string());
    const std::string content{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) return FailRequests(error, "cannot read " + path.string());

    Reader reader(path.string(), error);
    std::size_t position = 0;
    std::size_t number = 0;
    while (position < content.size()) {
        ++number;
        // Without a further newline, find gives npos and the minimum becomes the content size. For
        // "a\nb" the lines end at 1 and 3, and position goes to 2 and then 4, which ends the loop.
        const std::size_t end = std::min(content.find('\n', position), content.size());
        const std::string_view text(content.data() + position, end - position);
        position = end + 1;
        // Also true for a final line that does end in a newline, as position then equals the size.
        const bool last = position >= content.size();

        // Exceptions are turned off, so bad syntax comes back as a discarded value. An empty line
        // counts as bad syntax too: an error in the middle, ignored at the end.
        const json line = json::parse(text, nullptr, false, false);
        if (line.is_discarded()) {
            if (last) break;  // cut off while it was being written
            return reader.LineFailure(number, "invalid JSON");
        }
        try {
            if (!reader.Take(line, number)) return false;
        } catch (const std::exception& exception) {
            // Members of the wrong type, or a line that is not an object.
            return reader.LineFailure(number, exception.what());
        }
    }
    // Reached with no header only when no line was accepted: an empty file, or a single line that
    // did not parse.
    if (!reader.HeaderSeen()) return FailRequests(error, reader.Path() + ": empty variant request recording");
    session = std::move(reader.Session());
    return true;
}

}  // namespace Fast::Tavro

/*
 * Reads a profile file into a record and turns its text into JSON, reporting problems as
 * diagnostics. The loader checks status, size and content in turn, hands the text to the strict
 * parser, and passes the resulting JSON to DecodeSceneEnvironment, whose document replaces the
 * record's empty one. A failure returns early through one helper, so the record keeps what was
 * learned up to then.
 */
#include "tavro_native/scene/scene_environment_file.h"

#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/scene_environment_reader.h"

namespace TavroNativeGame {
namespace {

// A profile needs four levels; the cap keeps a file of brackets away from the library's
// recursive parts (serialisation, comparison).
constexpr std::size_t kMaximumNesting = 16;

// Thrown from the parse callback to stop at once; returning false there would merely discard the
// value and let parsing go on.
struct TooDeep {};

}  // namespace

bool ParseSceneEnvironmentText(std::string_view text, nlohmann::json* out, std::string* message) {
    const auto limitDepth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        // The outermost bracket arrives with depth 0, so depths 0 to 15 pass and a seventeenth
        // nested level, at depth 16, throws.
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            static_cast<std::size_t>(depth) >= kMaximumNesting) {
            throw TooDeep{};
        }
        return true;
    };
    // The assignment happens after a complete parse, so a failure leaves the caller's value as it
    // was.
    try {
        *out = nlohmann::json::parse(text.begin(), text.end(), limitDepth, /*allow_exceptions=*/true,
                                     /*ignore_comments=*/false);
    } catch (const TooDeep&) {
        if (message != nullptr) *message = "nested deeper than " + std::to_string(kMaximumNesting) + " levels";
        return false;
    } catch (const nlohmann::json::exception& error) {
        if (message != nullptr) *message = error.what();
        return false;
    }
    return true;
}

SceneEnvironmentFile LoadSceneEnvironmentFile(const std::filesystem::path& path,
                                              std::optional<std::uint16_t> expectedScene,
                                              std::optional<bool> expectedNight,
                                              std::optional<SceneEnvironmentGroup> expectedGroup) {
    SceneEnvironmentFile file;
    auto fail = [&file](std::string message) {
        file.document.diagnostics.push_back({"", std::move(message)});
        return file;
    };

    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        file.exists = true;
        return fail("cannot inspect file: " + error.message());
    }
    if (error || status.type() == std::filesystem::file_type::not_found ||
        status.type() == std::filesystem::file_type::none) {
        return fail("does not exist");
    }
    file.exists = true;

    const auto size = std::filesystem::file_size(path, error);
    if (error) return fail("cannot be read");
    if (size > kMaximumSceneEnvironmentFileBytes) return fail("exceeds 64 KiB");

    std::ifstream stream(path, std::ios::binary);
    if (!stream) return fail("cannot be read");
    // One byte past the limit, so a file that grew after the size query is still refused.
    std::string text(kMaximumSceneEnvironmentFileBytes + 1, '\0');
    // A file shorter than the buffer sets eofbit and failbit, the normal case here, so bad() is
    // what signals an error and gcount() gives the real length.
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (stream.bad()) return fail("cannot be read");
    text.resize(static_cast<std::size_t>(stream.gcount()));
    if (text.size() > kMaximumSceneEnvironmentFileBytes) return fail("exceeds 64 KiB");
    // Stored before parsing, so a file with invalid JSON still returns its text beside the
    // diagnostic.
    file.text = std::move(text);

    nlohmann::json json;
    std::string message;
    if (!ParseSceneEnvironmentText(file.text, &json, &message)) return fail("is not valid JSON: " + message);
    file.document = DecodeSceneEnvironment(json, expectedScene, expectedNight, expectedGroup);
    return file;
}

}  // namespace TavroNativeGame

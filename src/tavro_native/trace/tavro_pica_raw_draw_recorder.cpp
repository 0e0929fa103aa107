/*
 * Writes a recording as lines of JSON: a session header from Configure, then for the first draw
 * seen of each pipeline identity the payloads not yet in the file, followed by the draw. Configure
 * must succeed before Observe does anything, since an open stream is the sign that recording is
 * on. A failed write closes the stream and so ends the recording until the next Configure.
 */
#include "tavro_native/trace/tavro_pica_raw_draw_recorder.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/durable_replace.h"

namespace TavroNativeGame {

namespace {

// Printable ASCII without the quote and backslash: the library writes such text as it is.
bool NeedsNoEscape(std::string_view text) {
    for (const char c : text) {
        // Bytes from 0x80 up are caught whether char is signed or not: they are either negative or
        // above 0x7E.
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}

}  // namespace

bool TavroPicaRawDrawRecorder::Configure(const std::filesystem::path& path, bool parametricTev, bool uberFragments,
                                         std::string* error) {
    if (stream_.is_open()) stream_.close();
    // The new file starts empty, so pipelines and payloads of an earlier recording have to be
    // written again.
    recorded_.clear();
    written_.clear();
    path_ = path;
    // Closing does not reset the error flags of an earlier failure.
    stream_.clear();
    errno = 0;
    stream_.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (stream_.is_open()) {
        const nlohmann::json session = {{"format", kTavroPicaRawDrawRecordFormat},
                                        {"parametric_tev", parametricTev},
                                        {"record", "session"},
                                        {"uber_fragments", uberFragments}};
        stream_ << session.dump() << '\n';
        stream_.flush();
        if (stream_) return true;
        stream_.close();
    }
    if (error != nullptr) *error = tavro_platform::DescribeWriteFailure("cannot write raw draw records to", path, errno);
    return false;
}

// Names a payload by its kind and hash and writes it once. If the id is taken by a different
// payload, "-1", "-2" and so on are tried until one is free or holds the same payload, so a hash
// collision never mixes two payloads.
std::string TavroPicaRawDrawRecorder::Resource(std::string_view kind, std::string payload) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash_(payload)));
    const std::string base = std::string(kind) + ":" + hex;
    std::string id = base;
    for (unsigned long long n = 1;; ++n) {
        const auto found = written_.find(id);
        if (found == written_.end()) break;
        if (found->second == payload) return id;
        id = base + "-" + std::to_string(n);
    }
    if (!stream_.is_open()) return id;
    if (NeedsNoEscape(payload) && NeedsNoEscape(id)) {
        // Word strings need no escaping: the line the library would write, without its copies.
        stream_ << R"({"data":")" << payload << R"(","id":")" << id << R"(","record":"resource"})" << '\n';
    } else {
        // The library throws here if the text is not valid UTF-8.
        stream_ << nlohmann::json{{"data", payload}, {"id", id}, {"record", "resource"}}.dump() << '\n';
    }
    // Moved only now, after the payload has been written.
    written_.emplace(id, std::move(payload));
    return id;
}

void TavroPicaRawDrawRecorder::Observe(std::uint64_t pipelineIdentity, const TavroPicaDrawPacket& packet,
                                       const TavroPicaRawDrawWitness& witness) {
    if (!stream_.is_open() || recorded_.contains(pipelineIdentity)) return;
    // Marked before encoding, so later draws with this identity are skipped whatever happens
    // below.
    recorded_.insert(pipelineIdentity);
    const TavroPicaRawDraw draw{pipelineIdentity, packet, witness};
    errno = 0;  // the resources below are written first
    // The callback writes resource lines while the record is being built, which puts them ahead of
    // the draw line as the reader needs.
    const nlohmann::json record = EncodeTavroPicaRawDraw(
        draw, [this](std::string_view kind, std::string payload) { return Resource(kind, std::move(payload)); });
    stream_ << record.dump() << '\n';
    // Flushing after each draw brings write errors out now. The stream keeps its error state, so
    // the check below also sees a failed resource line.
    stream_.flush();
    if (!stream_) {
        // Nothing is written after a failed line: the file stays a prefix the reader loads, and the
        // run says where the recording ended.
        const std::string failure = tavro_platform::DescribeWriteFailure("cannot write", path_, errno);
        std::fprintf(stderr, "raw draw recording stopped: %s\n", failure.c_str());
        stream_.close();
    }
}

}  // namespace TavroNativeGame

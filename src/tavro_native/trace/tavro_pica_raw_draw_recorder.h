#pragma once

// The raw draw recording of a run ("TAVRO_PICA_RAW_DRAWS"): a session line, then for each pipeline
// identity seen for the first time the resources its draw needs and the draw line. Each payload is
// written once per recording and kept in memory to tell a new payload from a written one.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tavro_native/trace/tavro_pica_raw_draw_record.h"

namespace TavroNativeGame {

class TavroPicaRawDrawRecorder {
public:
    using ResourceHash = std::uint64_t (*)(std::string_view payload);

    TavroPicaRawDrawRecorder() = default;
    // Ids from another hash: tests make colliding payloads this way.
    explicit TavroPicaRawDrawRecorder(ResourceHash hash) : hash_(hash) {}
    TavroPicaRawDrawRecorder(const TavroPicaRawDrawRecorder&) = delete;
    TavroPicaRawDrawRecorder& operator=(const TavroPicaRawDrawRecorder&) = delete;

    // Starts a new recording at `path` (truncated), dropping what was recorded before; false with
    // "cannot write raw draw records to <path>" when the file cannot be opened or written, the
    // recorder then closed.
    bool Configure(const std::filesystem::path& path, bool parametricTev, bool uberFragments, std::string* error);
    // Records the draw when recording and the identity is new. A failed write stops the recording
    // with one line on standard error; the run goes on.
    void Observe(std::uint64_t pipelineIdentity, const TavroPicaDrawPacket& packet,
                 const TavroPicaRawDrawWitness& witness);
    // The id of the payload, writing its resource line first when this recording has not.
    std::string Resource(std::string_view kind, std::string payload);

    bool Enabled() const { return stream_.is_open(); }
    bool Recorded(std::uint64_t pipelineIdentity) const { return recorded_.contains(pipelineIdentity); }

private:
    ResourceHash hash_ = &HashTavroPicaRawDrawResource;
    std::filesystem::path path_;
    std::ofstream stream_;
    std::unordered_set<std::uint64_t> recorded_;
    std::unordered_map<std::string, std::string> written_;
};

}  // namespace TavroNativeGame

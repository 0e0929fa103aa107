#pragma once

// The raw draw record of a run's distinct pipelines. This build records nothing: configuring a
// record fails, so a requested record never goes missing silently.

#include <cstdint>
#include <filesystem>
#include <string>

namespace TavroNativeGame {

struct TavroPicaDrawPacket;

// What the draw planner derived from a packet.
struct TavroPicaRawDrawWitness {
    std::uint64_t vertex_key = 0;
    std::uint64_t fragment_key = 0;
    std::uint64_t vertex_source_hash_a = 0;
    std::uint64_t vertex_source_hash_b = 0;
    std::uint64_t vertex_source_length = 0;
    std::uint64_t fragment_source_hash_a = 0;
    std::uint64_t fragment_source_hash_b = 0;
    std::uint64_t fragment_source_length = 0;
};

class TavroPicaRawDrawRecorder {
public:
    // False with "raw draw recording is not available in this build".
    bool Configure(const std::filesystem::path& path, bool parametricTev, bool uberFragments, std::string* error);
    void Observe(std::uint64_t /*pipelineIdentity*/, const TavroPicaDrawPacket& /*packet*/,
                 const TavroPicaRawDrawWitness& /*witness*/) {}
    bool Enabled() const { return false; }
    bool Recorded(std::uint64_t /*pipelineIdentity*/) const { return false; }
};

}  // namespace TavroNativeGame

#pragma once

// Device pipelines shared between every owned pipeline id whose description has the same identity, with
// a bounded number of idle ones kept alive for reuse. The bridge uses it for nri::Pipeline; no lock (the
// bridge's calling thread only).

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Fast::Renderer3ds {

template <typename P>
struct PicaDevicePipelinePool {
    struct Entry {
        std::shared_ptr<P> pipeline;
        std::uint64_t last_use = 0;  // clock of its last Find or of its Retain
    };

    std::uint64_t capacity = 128;  // most idle entries kept
    std::uint64_t clock = 0;       // advanced by every successful Find and every Retain
    std::map<std::vector<std::uint8_t>, Entry> entries;

    // The pooled pipeline, stamped as used; null when there is none.
    std::shared_ptr<P> Find(const std::vector<std::uint8_t>& identity) {
        const auto found = entries.find(identity);
        if (found == entries.end()) return nullptr;
        found->second.last_use = ++clock;
        return found->second.pipeline;
    }

    // Stores a freshly created pipeline, then drops the least recently used idle entries (held by the pool
    // alone) until at most `capacity` are idle; entries still in use are never dropped. Throws
    // std::invalid_argument for a null pipeline and std::logic_error for an identity already pooled, which
    // keeps its earlier entry.
    void Retain(std::vector<std::uint8_t> identity, std::shared_ptr<P> pipeline) {
        if (pipeline == nullptr) throw std::invalid_argument("cannot retain a null device pipeline");
        ++clock;
        if (!entries.try_emplace(std::move(identity), Entry{std::move(pipeline), clock}).second) {
            throw std::logic_error("device pipeline key already retained");
        }
        Trim();
    }

    // Drops the least recently used idle entries until at most `capacity` are idle (also when an owner let
    // go of its pipeline).
    void Trim() {
        for (;;) {
            std::uint64_t idle = 0;
            auto oldest = entries.end();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->second.pipeline.use_count() != 1) continue;
                ++idle;
                if (oldest == entries.end() || it->second.last_use < oldest->second.last_use) oldest = it;
            }
            if (idle <= capacity) return;
            entries.erase(oldest);
        }
    }
};

}  // namespace Fast::Renderer3ds

/*
 * Builds a GraphicsSettingsRuntime whose environment and time come from the test, and collects
 * what is logged meanwhile. Make joins a map-backed lookup, a hand-moved clock and an empty
 * persistence slot; a test keeps its ManualClock to move time after construction.
 */
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast::Tavro::TestRuntime {

using Environment = std::map<std::string, std::string>;

// The closure owns its map, so the caller's may go. An absent name gives nullopt, while a name set
// to an empty value still gives a string.
inline GraphicsEnvironmentLookup Lookup(Environment environment) {
    return [environment = std::move(environment)](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

// A clock the test moves by hand; shared with the runtime, so it outlives neither.
struct ManualClock {
    // Copies of the clock share this counter, which is why Advance can be const and still move the
    // runtime's time.
    std::shared_ptr<std::atomic<std::uint64_t>> now = std::make_shared<std::atomic<std::uint64_t>>(1000);

    GraphicsMillisecondClock Function() const {
        return [now = now] { return now->load(); };
    }
    void Advance(std::uint64_t ms) const { now->fetch_add(ms); }
};

inline std::unique_ptr<GraphicsSettingsRuntime> Make(Environment environment = {},
                                                     const ManualClock& clock = {}) {
    // Static, so the slot outlives the call and serves each runtime made here.
    static const GraphicsSettingsPersistencePortSlot kEmptySlot;
    return std::make_unique<GraphicsSettingsRuntime>(Lookup(std::move(environment)),
                                                     clock.Function(), kEmptySlot);
}

// Every capability the validation reads, available.
inline void PublishEveryCapability(GraphicsSettingsRuntime& runtime) {
    // The cast relies on capability values running from 0 without gaps.
    for (unsigned id = 0; id < kGraphicsCapabilityCount; ++id) {
        runtime.SetCapability(static_cast<GraphicsCapability>(id), true, "");
    }
}

// Warnings and above (or from `level` on), one entry per line, for the test's life.
class WarningCapture {
public:
    explicit WarningCapture(spdlog::level::level_enum level = spdlog::level::warn)
        : previous_(spdlog::default_logger()) {
        auto logger = std::make_shared<spdlog::logger>("drops", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_));
        logger->set_pattern("%v");
        logger->set_level(level);
        spdlog::set_default_logger(logger);
    }
    // The sink writes into `log_` by reference, so the default logger is swapped back before that
    // stream is destroyed. Nested captures must end in reverse order.
    ~WarningCapture() { spdlog::set_default_logger(previous_); }
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        std::istringstream stream(log_.str());
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        // Emptied so that the next Take returns only later lines.
        log_.str({});
        return lines;
    }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::ostringstream log_;
};

}  // namespace Fast::Tavro::TestRuntime

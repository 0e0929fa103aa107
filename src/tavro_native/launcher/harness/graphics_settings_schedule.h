#pragma once

// A script of graphics settings changes for repeatable measurements: at fixed host frames a partial
// settings document is merged into the current settings.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {

inline constexpr const char* kGraphicsSettingsScheduleSchema = "tavro.graphics_settings_schedule.v1";

struct GraphicsSettingsScheduleStep {
    std::uint32_t frame = 0;  // host frame at which the step applies
    std::shared_ptr<const nlohmann::json> graphics;  // a JSON merge patch, always an object
};

class GraphicsSettingsSchedule {
public:
    // An empty path gives an empty schedule. Throws std::runtime_error naming the schedule; JSON
    // syntax errors propagate as the library's own.
    static GraphicsSettingsSchedule LoadFile(const std::filesystem::path& path);
    static GraphicsSettingsSchedule Parse(const nlohmann::json& document);

    // The steps not yet taken whose frame is at most `frame`, in order; each is taken once. The
    // pointers stay valid as long as the schedule.
    std::vector<const GraphicsSettingsScheduleStep*> TakeDue(std::uint32_t frame);
    // Whether TakeDue(frame) would take a step.
    bool Due(std::uint64_t frame) const { return next_ < steps_.size() && steps_[next_].frame <= frame; }

    const std::vector<GraphicsSettingsScheduleStep>& Steps() const { return steps_; }
    std::uint64_t NextStep() const { return next_; }

private:
    std::vector<GraphicsSettingsScheduleStep> steps_;
    std::uint64_t next_ = 0;
};

// `graphics` applied to `settings` as an RFC 7396 merge patch.
nlohmann::json MergeScheduledGraphics(nlohmann::json settings, const nlohmann::json& graphics);

}  // namespace TavroNativeGame

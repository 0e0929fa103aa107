/*
 * Reads a JSON list of steps, each a frame and a partial settings object, and hands them out as
 * frames pass. Parse accepts only strictly rising frames, and TakeDue relies on that order, moving
 * a single cursor forward and never back. MergeScheduledGraphics then applies a step's object to a
 * settings document.
 */
#include "tavro_native/launcher/harness/graphics_settings_schedule.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace TavroNativeGame {

namespace {

using nlohmann::json;

// The library keeps signed and unsigned integers as separate kinds, so both are tested; a float
// such as 3.0 is refused.
bool IsNonNegativeInteger(const json& value) {
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

}  // namespace

GraphicsSettingsSchedule GraphicsSettingsSchedule::LoadFile(const std::filesystem::path& path) {
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open graphics settings schedule " + path.string());
    return Parse(json::parse(in));
}

GraphicsSettingsSchedule GraphicsSettingsSchedule::Parse(const json& document) {
    // find() gives end() on anything but an object.
    const auto schema = document.find("schema");
    if (schema == document.end() || *schema != kGraphicsSettingsScheduleSchema) {
        throw std::runtime_error(std::string("graphics settings schedule schema must be ") +
                                 kGraphicsSettingsScheduleSchema);
    }
    const auto steps = document.find("steps");
    if (steps == document.end() || !steps->is_array()) {
        throw std::runtime_error("graphics settings schedule requires a steps array");
    }
    GraphicsSettingsSchedule schedule;
    for (const json& step : *steps) {
        const auto frame = step.find("frame");
        const auto graphics = step.find("graphics");
        if (frame == step.end() || !IsNonNegativeInteger(*frame) || graphics == step.end() ||
            !graphics->is_object()) {
            throw std::runtime_error("graphics settings schedule steps need an unsigned frame and a graphics object");
        }
        const auto value = frame->get<std::uint64_t>();
        // Checked in 64 bits before the narrowing cast. Equal frames fail as well: 10, 20, 20
        // throws at the third step.
        if (value > UINT32_MAX || (!schedule.steps_.empty() && value <= schedule.steps_.back().frame)) {
            throw std::runtime_error("graphics settings schedule frames must increase");
        }
        // The object is copied, so a step does not depend on the parsed document.
        schedule.steps_.push_back({static_cast<std::uint32_t>(value), std::make_shared<const json>(*graphics)});
    }
    return schedule;
}

// With steps at 10, 20 and 30, TakeDue(25) returns the first two and leaves next_ at 2; a second
// call with 25 returns nothing.
std::vector<const GraphicsSettingsScheduleStep*> GraphicsSettingsSchedule::TakeDue(std::uint32_t frame) {
    std::vector<const GraphicsSettingsScheduleStep*> due;
    while (Due(frame)) {
        due.push_back(&steps_[next_]);
        ++next_;
    }
    return due;
}

json MergeScheduledGraphics(json settings, const json& graphics) {
    // A null member in the patch removes that key, nested objects merge, and arrays are replaced
    // whole.
    settings.merge_patch(graphics);
    return settings;
}

}  // namespace TavroNativeGame

#include "fast/tavro/diagnostics/diagnostic_ticks.h"

#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "fast/tavro/settings/graphics_settings_issue_log.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

constexpr const char* kAmbientOcclusionVariable = "CORVANE_AO_DIAGNOSTIC_SEQUENCE";
constexpr const char* kDisplayVariable = "CORVANE_DISPLAY_DIAGNOSTIC_SEQUENCE";

json ParseSequence(const char* value, const char* notArray) {
    if (value == nullptr) return json::array();
    json sequence = json::parse(value, nullptr, true, false);
    if (!sequence.is_array()) throw std::runtime_error(notArray);
    return sequence;
}

// A step's "frame": a JSON unsigned integer above the previous step's. A negative or fractional
// number is refused rather than wrapped or truncated into some other frame.
std::uint64_t StepFrame(const json& step, std::uint64_t previous, const char* refused) {
    const json& frame = step.at("frame");
    if (!frame.is_number_unsigned()) throw std::runtime_error(refused);
    const std::uint64_t value = frame.get<std::uint64_t>();
    if (value <= previous) throw std::runtime_error(refused);
    return value;
}

// -1, 0 or 1 as a JSON integer; anything else is refused.
bool ValidQuality(const json& quality) {
    if (quality.is_number_unsigned()) return quality.get<std::uint64_t>() <= 1;
    if (quality.is_number_integer()) {
        const std::int64_t value = quality.get<std::int64_t>();
        return value >= -1 && value <= 1;
    }
    return false;
}

// A step's number as T. The JSON library converts a fractional number with a plain cast, which is
// undefined for a value beyond T: such a value is refused like a value of the wrong type.
template <typename T>
T StepNumber(const json& step, const char* key) {
    const json& value = step.at(key);
    if (value.is_number_float()) {
        const double number = value.get<double>();
        const double low = std::is_floating_point_v<T> ? -static_cast<double>(std::numeric_limits<T>::max())
                                                       : static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
        const double high = std::is_floating_point_v<T> ? static_cast<double>(std::numeric_limits<T>::max())
                                                        : static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        const bool inside = std::is_floating_point_v<T> ? number >= low && number <= high : number > low && number < high;
        if (!inside) throw std::runtime_error(std::string("Display diagnostic step ") + key + " is out of range");
    }
    return value.get<T>();
}

// The pending step when it is due; null otherwise.
const json* DueStep(const json& sequence, std::uint64_t next, std::uint64_t frame) {
    if (next >= sequence.size()) return nullptr;
    const json& step = sequence[static_cast<std::size_t>(next)];
    if (frame < step.at("frame").get<std::uint64_t>()) return nullptr;
    return &step;
}

// Under the variable whose step it was.
void LogStepIssues(const char* variable, std::uint64_t frame, const GraphicsSettingsValidation& validation) {
    LogGraphicsSettingsIssues(std::string("TAVRO graphics ") + variable + " step at frame " + std::to_string(frame),
                              validation.Issues);
}

}  // namespace

json LoadAmbientOcclusionDiagnosticSequence(const char* value) {
    constexpr const char* kRefused = "Invalid AO diagnostic frame/quality";
    json sequence = ParseSequence(value, "AO diagnostic sequence must be an array");
    std::uint64_t previous = 0;
    for (const json& step : sequence) {
        const std::uint64_t frame = StepFrame(step, previous, kRefused);
        if (!ValidQuality(step.at("quality"))) throw std::runtime_error(kRefused);
        previous = frame;
    }
    return sequence;
}

json LoadDisplayDiagnosticSequence(const char* value) {
    json sequence = ParseSequence(value, "Display diagnostic sequence must be an array");
    std::uint64_t previous = 0;
    for (const json& step : sequence) previous = StepFrame(step, previous, "Display diagnostic frames must increase");
    return sequence;
}

bool ApplyDueAmbientOcclusionDiagnosticStep(GraphicsSettingsRuntime& runtime, const json& sequence,
                                            std::uint64_t& next, std::uint64_t frame, std::FILE* out) {
    const json* due = DueStep(sequence, next, frame);
    if (due == nullptr) return false;
    ++next;
    const int quality = due->at("quality").get<int>();
    GraphicsSettings settings = runtime.Snapshot();
    settings.Preset = GraphicsPreset::Custom;
    settings.Effects.AO.Mode = quality >= 0 ? AmbientOcclusionMode::GTAO : AmbientOcclusionMode::Off;
    settings.Effects.AO.Quality = quality > 0 ? 1 : 0;
    // Persisted like a change made on the settings page: a measurement run rewrites the
    // configuration file with each step.
    LogStepIssues(kAmbientOcclusionVariable, frame, runtime.ApplyStep(std::move(settings), true));
    std::fprintf(out, "AO diagnostic: frame=%llu quality=%d\n", static_cast<unsigned long long>(frame), quality);
    std::fflush(out);
    return true;
}

bool ApplyDueDisplayDiagnosticStep(GraphicsSettingsRuntime& runtime, const json& sequence, std::uint64_t& next,
                                   std::uint64_t frame, std::FILE* out) {
    const json* due = DueStep(sequence, next, frame);
    if (due == nullptr) return false;
    ++next;
    const json& step = *due;
    GraphicsSettings settings = runtime.Snapshot();
    settings.Preset = GraphicsPreset::Custom;
    if (step.contains("width")) settings.Output.Width = StepNumber<std::uint32_t>(step, "width");
    if (step.contains("height")) settings.Output.Height = StepNumber<std::uint32_t>(step, "height");
    if (step.contains("scale")) settings.RenderScale = StepNumber<float>(step, "scale");
    if (step.contains("mode")) {
        settings.Window.Mode = static_cast<GraphicsWindowMode>(static_cast<std::uint8_t>(StepNumber<int>(step, "mode")));
    }
    const bool confirm = step.value("confirm", false);
    // Persisted like a change made on the settings page: a measurement run rewrites the
    // configuration file with each step.
    LogStepIssues(kDisplayVariable, frame, runtime.ApplyStep(std::move(settings), true));
    // This step's own display change has only begun here; a confirmation is for an earlier one.
    if (confirm) runtime.ConfirmPresentation();
    const GraphicsDisplayMetrics metrics = runtime.DisplayMetrics();
    const std::string text = step.dump();
    std::fprintf(out, "DISPLAY diagnostic frame=%llu step=%s previous_output=%ux%u previous_scene=%ux%u\n",
                 static_cast<unsigned long long>(frame), text.c_str(), metrics.OutputWidth, metrics.OutputHeight,
                 metrics.SceneWidth, metrics.SceneHeight);
    std::fflush(out);
    return true;
}

void TickAmbientOcclusionDiagnostics(GraphicsSettingsRuntime& runtime, std::uint64_t frame) {
    static const json sequence = LoadAmbientOcclusionDiagnosticSequence(std::getenv(kAmbientOcclusionVariable));
    static std::uint64_t next = 0;
    if (next >= sequence.size()) return;
    ApplyDueAmbientOcclusionDiagnosticStep(runtime, sequence, next, frame, stderr);
}

void TickDisplayDiagnostics(GraphicsSettingsRuntime& runtime, std::uint64_t frame) {
    static const json sequence = LoadDisplayDiagnosticSequence(std::getenv(kDisplayVariable));
    static std::uint64_t next = 0;
    if (next >= sequence.size()) return;
    ApplyDueDisplayDiagnosticStep(runtime, sequence, next, frame, stderr);
}

}  // namespace Fast::Tavro

/*
 * Checks single configuration values and gathers an issue for each one that cannot be used as
 * stored. Number and Flag also return the value to use, the window checks only judge what the file
 * holds, and TakeReplaced adds what the configuration itself noted. A missing key is no issue. The
 * issues collect in call order until Say logs them; Say does not empty the list, so a second call
 * would log them again.
 */
#include "tavro_native/launcher/harness/config_value_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_issue_log.h"
#include "fast/window/window_backend_pairs.h"
#include "vorn/config/Config.h"

namespace TavroNativeGame {

namespace {

constexpr const char* kInvalidValue = "invalid value restored from defaults";

// The value the file holds at exactly that key; none when a block on the way is missing or no object.
std::optional<nlohmann::json> Stored(Vorn::Config& config, const std::string& key) {
    nlohmann::json value;
    if (!config.GetExact(key, value)) return std::nullopt;
    return value;
}

std::string Shown(float value) {
    // %g writes at most six significant digits, plus sign, point and exponent, so 32 characters
    // are enough for any float.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Whether the file holds something at `key` that is no window size: a whole number from 1 to 2147483647.
bool HoldsNoSize(Vorn::Config& config, const std::string& key) {
    const std::optional<nlohmann::json> value = Stored(config, key);
    if (!value) return false;
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    // 0 is no valid size, so text, true or false and fractions such as 800.5, which enter neither
    // branch, fail the final test.
    std::int64_t size = 0;
    // The JSON library counts unsigned numbers as integers too, so this test must come first. A
    // stored 3000000000 becomes 0 here and is reported; -5 takes the other branch and fails as
    // less than 1.
    if (value->is_number_unsigned()) {
        size = value->get<std::uint64_t>() <= static_cast<std::uint64_t>(kLargest) ? value->get<std::int64_t>() : 0;
    } else if (value->is_number_integer()) {
        size = value->get<std::int64_t>();
    }
    return size < 1 || size > kLargest;
}

}  // namespace

// Keeps a reference, so the configuration must outlive the report.
ConfigValueReport::ConfigValueReport(Vorn::Config& config) : config_(config) {}

float ConfigValueReport::Number(const std::string& key, float fallback, float low, float high) {
    const std::optional<nlohmann::json> value = Stored(config_, key);
    if (!value) return fallback;
    // NaN stands for "no number here", so that one test below catches it together with values that
    // are not finite.
    const double number = value->is_number() ? value->get<double>() : std::nan("");
    // The range is tested before the conversion to float, which would be undefined for a larger
    // double. A stored 1e300 thus gives the fallback and not high.
    if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
        issues_.push_back({key, kInvalidValue, true});
        return fallback;
    }
    const float kept = std::clamp(static_cast<float>(number), low, high);
    // Compares with the converted float, not the double: 0.1 differs slightly between the two and
    // would be reported though nothing was clamped. With a range of 0.5 to 2, a stored 3 gives 2
    // and an issue. std::clamp needs low to be at most high.
    if (kept != static_cast<float>(number)) issues_.push_back({key, "value out of range clamped to " + Shown(kept), true});
    return kept;
}

bool ConfigValueReport::Flag(const std::string& key, bool fallback) {
    const std::optional<nlohmann::json> value = Stored(config_, key);
    if (!value) return fallback;
    // Only a JSON true or false is accepted; 1 or "true" is reported and gives the fallback.
    if (value->is_boolean()) return value->get<bool>();
    issues_.push_back({key, kInvalidValue, true});
    return fallback;
}

void ConfigValueReport::WindowSize(const std::string& key, std::uint32_t used) {
    if (!HoldsNoSize(config_, key)) return;
    issues_.push_back({key, "invalid value replaced by the run's " + std::to_string(used) + " pixels", true});
}

bool ConfigValueReport::FullscreenSize(const std::string& key, std::uint32_t used) {
    if (!HoldsNoSize(config_, key)) return false;
    issues_.push_back({key, "invalid value replaced by " + std::to_string(used) + " pixels", true});
    return true;
}

void ConfigValueReport::WindowBackend(const std::string& key, std::int32_t used) {
    // An absent key ends here, so an empty id below means that the key holds something that is no
    // usable integer.
    if (!config_.Holds(key)) return;
    const std::optional<std::int32_t> id = config_.GetExactInt(key);
    if (id && (*id == -1 || Fast::CanEverCreateWindowBackend(*id))) return;
    issues_.push_back({key, "invalid value replaced by the run's window backend " + std::to_string(used), true});
}

void ConfigValueReport::TakeReplaced() {
    for (Vorn::ConfigReplacedValue& replaced : config_.TakeReplaced()) {
        // The strings are moved out of the taken entries, which are not used again.
        issues_.push_back({std::move(replaced.Key), std::move(replaced.Message), true});
    }
}

void ConfigValueReport::Say() const {
    Fast::Tavro::LogGraphicsSettingsIssues("TAVRO config \"" + config_.GetPath() + "\"", issues_, nullptr, true);
}

}  // namespace TavroNativeGame

/*
 * Builds the diagnostics settings from three environment variables and decides whether they ask
 * for a report. Variables pass through ReadVariable, and the two numeric ones then go through
 * ParseUnsigned. A value that is absent or does not parse leaves its field at the default set by
 * the config type, so bad input raises no error.
 */
#include <cstdlib>
#include <optional>
#include <string_view>

#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics_records.h"

namespace Fast {
namespace {

// An unset or empty variable counts as absent.
std::optional<std::string_view> ReadVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    // The view points into the environment's own storage, so a later setenv or putenv may
    // invalidate it. FromEnvironment copies the path into a string and parses the numbers at once.
    return std::string_view(value);
}

// Digits only, after skipping leading zeros; nullopt for any other character or a value above 64 bits.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
    // For "000" this skips the whole text, the digit loop does not run and the result is 0.
    std::size_t start = 0;
    while (start < text.size() && text[start] == '0') ++start;
    std::uint64_t value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying because unsigned overflow wraps silently. With value
        // 1844674407370955161, a next digit of 5 passes and gives UINT64_MAX, while 6 is rejected.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

TavroVulkanDiagnosticsConfig TavroVulkanDiagnosticsConfig::FromEnvironment() {
    TavroVulkanDiagnosticsConfig config;
    if (const auto path = ReadVariable("TAVRO_VULKAN_DIAGNOSTICS_PATH")) config.report_path = std::string(*path);
    if (const auto text = ReadVariable("TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES")) {
        const auto value = ParseUnsigned(*text);
        // Zero is ignored and keeps the default, unlike the flush interval below, which accepts
        // it.
        if (value.has_value() && *value != 0) config.max_kept_frames = *value;
    }
    if (const auto text = ReadVariable("TAVRO_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL")) {
        if (const auto value = ParseUnsigned(*text)) config.flush_interval = *value;
    }
    return config;
}

bool TavroVulkanDiagnosticsConfig::Enabled() const { return !report_path.empty() && max_kept_frames != 0; }

}  // namespace Fast

// The renderer diagnostics switches as FromEnvironment reads them: the input splits at line feeds
// into the kept-frame limit, the flush interval and a text that lands in the report's strings. The
// numbers must keep their defaults unless they are plain digits, and the written report must parse.

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_frame_json.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_vulkan_diagnostics_environment {

namespace {

void SetOrClear(const char* name, const std::string& value) {
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
}

bool PlainDigits(std::string_view text, std::uint64_t* value) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

}  // namespace

TAVRO_FUZZ_TARGET(vulkan_diagnostics_environment) {
    std::vector<std::string> parts(3);
    std::size_t part = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' && part < 2) {
            ++part;
        } else if (c != '\0') {
            parts[part].push_back(c);
        }
    }
    SetOrClear("TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES", parts[0]);
    SetOrClear("TAVRO_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL", parts[1]);
    unsetenv("TAVRO_VULKAN_DIAGNOSTICS_PATH");
    const Fast::TavroVulkanDiagnosticsConfig config = Fast::TavroVulkanDiagnosticsConfig::FromEnvironment();
    unsetenv("TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES");
    unsetenv("TAVRO_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL");
    if (!config.report_path.empty() || config.Enabled()) std::abort();

    std::uint64_t value = 0;
    const std::uint64_t expectedFrames = PlainDigits(parts[0], &value) && value != 0 ? value : 240;
    if (config.max_kept_frames != expectedFrames) std::abort();
    const std::uint64_t expectedInterval = PlainDigits(parts[1], &value) ? value : 0;
    if (config.flush_interval != expectedInterval) std::abort();

    // Kept frames never exceed the limit; outside text reaches the report only as valid JSON.
    Fast::TavroVulkanDiagnosticsConfig kept = config;
    kept.report_path = "unused.json";
    kept.max_kept_frames = config.max_kept_frames % 4 + 1;
    kept.flush_interval = 0;
    Fast::TavroVulkanDiagnostics diagnostics(kept);
    for (std::uint64_t frame = 1; frame <= 6; ++frame) {
        diagnostics.BeginFrame(frame);
        diagnostics.RecordFidelityFxSssrFallback(parts[2]);
        diagnostics.EndFrame();
        if (diagnostics.Frames().size() > kept.max_kept_frames) std::abort();
    }
    const std::string text = Fast::FrameToJson(diagnostics.Frames().back())
                                 .dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!nlohmann::json::accept(text)) std::abort();
}

}  // namespace tavro_fuzz_vulkan_diagnostics_environment

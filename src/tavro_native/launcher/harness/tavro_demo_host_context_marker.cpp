#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "tavro_native/launcher/harness/tavro_demo_host_clock.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"

namespace fs = std::filesystem;

namespace {

// Written once, by the start on the main thread.
fs::path& LaunchMarker() {
    static fs::path marker;
    return marker;
}

}  // namespace

std::optional<std::string> ArmLaunchMarker(const std::string& configurationFile) {
    // Resolved once: the thread and the clear remove this file even when the working folder changes.
    std::error_code absoluteError;
    fs::path marker = fs::absolute(configurationFile + ".launching", absoluteError).lexically_normal();
    if (absoluteError) marker = configurationFile + ".launching";

    std::optional<std::string> stuck;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(marker, error);
    if (!error && fs::exists(status)) {
        // The last start's marker goes now: one that cannot go would pass every later start for an
        // early end and reset its settings.
        std::error_code removeError;
        fs::remove(marker, removeError);
        if (removeError) {
            const std::string reason = "the launch marker " + marker.string() + " could not be removed";
            setenv("CORVANE_SAFE_PRESENTATION", reason.c_str(), 1);
            stuck = "The launch marker " + marker.string() + " could not be removed (" + removeError.message() +
                    "): until it is gone, every start resets display, resolution, anti-aliasing and upscaler "
                    "settings to safe values";
            std::cerr << *stuck << std::endl;
        } else {
            setenv("CORVANE_SAFE_PRESENTATION", kSafePresentationReason, 1);
        }
    }

    if (marker.has_parent_path()) fs::create_directories(marker.parent_path(), error);
    {
        std::ofstream out(marker, std::ios::out | std::ios::trunc);
        if (out) out << "Corvane launch in progress\n";
    }
    LaunchMarker() = marker;

    const DemoHostClock& clock = ActiveDemoHostClock();
    std::thread([marker, sleep = clock.sleep, lifetime = clock.launchMarkerLifetime] {
        sleep(lifetime);
        std::error_code ignored;
        fs::remove(marker, ignored);
    }).detach();
    return stuck;
}

fs::path LaunchMarkerPathForDemo() { return LaunchMarker(); }

void ClearLaunchMarkerForDemo() noexcept {
    const fs::path& marker = LaunchMarker();
    if (marker.empty()) return;
    std::error_code ignored;
    fs::remove(marker, ignored);
}

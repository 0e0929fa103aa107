#include <cstdlib>
#include <fstream>
#include <iostream>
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

void ArmLaunchMarker(const std::string& configurationFile) {
    // Resolved once: the thread and the clear remove this file even when the working folder changes.
    std::error_code absoluteError;
    fs::path marker = fs::absolute(configurationFile + ".launching", absoluteError).lexically_normal();
    if (absoluteError) marker = configurationFile + ".launching";

    std::error_code error;
    const fs::file_status status = fs::symlink_status(marker, error);
    if (!error && fs::exists(status)) {
        setenv("CORVANE_SAFE_PRESENTATION", kSafePresentationReason, 1);
        // A folder or other non-file there is never replaced by the marker, so every later start
        // will take the safe settings too.
        std::error_code targetError;
        const fs::file_status target = fs::status(marker, targetError);
        if (fs::exists(target) && !fs::is_regular_file(target)) {
            std::cerr << "CORVANE_LAUNCH_MARKER warning=\"not a regular file, remove it by hand\" path=\""
                      << marker.string() << "\"\n";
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
}

fs::path LaunchMarkerPathForDemo() { return LaunchMarker(); }

void ClearLaunchMarkerForDemo() noexcept {
    const fs::path& marker = LaunchMarker();
    if (marker.empty()) return;
    std::error_code ignored;
    fs::remove(marker, ignored);
}

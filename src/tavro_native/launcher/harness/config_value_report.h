#pragma once

// The values outside "Graphics" that a start takes from the configuration file. One the file holds
// that cannot be taken as it stands is said, naming the file and the key, as the graphics settings'
// are; what is used instead stays as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_issue.h"

namespace Vorn {
class Config;
}

namespace TavroNativeGame {

class ConfigValueReport {
public:
    explicit ConfigValueReport(Vorn::Config& config);

    // The number at `key`, brought into low..high; `fallback` when the file has none or no number there.
    float Number(const std::string& key, float fallback, float low, float high);
    // The true or false at `key`; `fallback` when the file has none or something else there.
    bool Flag(const std::string& key, bool fallback);
    // A stored window size in pixels, which the start replaces by the run's (`used`): one that is no
    // whole number from 1 to 2147483647 is said.
    void WindowSize(const std::string& key, std::uint32_t used);
    // A stored full-screen size, kept for when the window goes full screen: one that is no size is said
    // as replaced by `used`. Whether it was.
    bool FullscreenSize(const std::string& key, std::uint32_t used);
    // A stored window backend id, which the start replaces by the run's (`used`): one that names no
    // backend this build can make is said; -1 chooses none.
    void WindowBackend(const std::string& key, std::int32_t used);
    // What the framework's readers (window, audio) noted they used in place of a stored value; taken,
    // so each is said once.
    void TakeReplaced();

    const std::vector<Fast::Tavro::GraphicsSettingsIssue>& Issues() const { return issues_; }
    // "TAVRO config "<file>" <key>: <message>" for each, on standard error and in the log.
    void Say() const;

private:
    Vorn::Config& config_;
    std::vector<Fast::Tavro::GraphicsSettingsIssue> issues_;
};

}  // namespace TavroNativeGame

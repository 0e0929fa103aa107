#pragma once

// The live top-screen configuration of a run with its file and revision. A preview makes a
// configuration live for the run; an apply saves it to the file first and makes it live only when the
// save succeeded. Consumers take snapshots and act when the revision moves.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

struct TopScreenUiConfigSnapshot {
    TopScreenUiConfig config;
    std::uint64_t revision = 0;
};

class TopScreenUiConfigRuntime {
public:
    TopScreenUiConfigRuntime(std::filesystem::path path, TopScreenUiConfig initial);
    TopScreenUiConfigRuntime(const TopScreenUiConfigRuntime&) = delete;
    TopScreenUiConfigRuntime& operator=(const TopScreenUiConfigRuntime&) = delete;

    TopScreenUiConfigSnapshot Snapshot() const;
    const std::filesystem::path& Path() const { return path_; }
    bool Persistent() const { return !path_.empty(); }
    // Live without saving; the revision moves only when the configuration differs.
    void Preview(const TopScreenUiConfig& config);
    // Saves outside the lock, then adopts like Preview. A run without a file, or a failed save, changes
    // nothing and returns false with the reason.
    bool Apply(const TopScreenUiConfig& config, std::string* error);

private:
    void Adopt(const TopScreenUiConfig& config);

    const std::filesystem::path path_;
    // Held only to compare, copy or replace: a slow disk never blocks a snapshot.
    mutable std::mutex mutex_;
    TopScreenUiConfig config_;
    std::uint64_t revision_ = 1;
};

}  // namespace TavroNativeGame

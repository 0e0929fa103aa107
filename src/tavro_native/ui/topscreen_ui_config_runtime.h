#pragma once

// The live top-screen configuration of a run with its revision. Consumers take snapshots and act when
// the revision moves. This build keeps the configuration in memory only: there is no saving.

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
    // Saving is not built: always false, "no external TopScreen UI config path is selected" without a
    // path, "TopScreen UI configuration is not available in this build" with one; nothing changes.
    bool Apply(const TopScreenUiConfig& config, std::string* error);

private:
    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    TopScreenUiConfig config_;
    std::uint64_t revision_ = 1;
};

}  // namespace TavroNativeGame

#pragma once

#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace tavro_test {

// Puts the process's graphics settings runtime back as it was when this was made: the runtime is one
// for the whole test program, and the next test has to find it as this one did.
class GraphicsSettingsRestore {
public:
    GraphicsSettingsRestore() : before_(Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot()) {}
    ~GraphicsSettingsRestore() { Fast::Tavro::GraphicsSettingsRuntime::Instance().RestorePreferences(before_, false); }
    GraphicsSettingsRestore(const GraphicsSettingsRestore&) = delete;
    GraphicsSettingsRestore& operator=(const GraphicsSettingsRestore&) = delete;

    const Fast::Tavro::GraphicsSettings& Before() const { return before_; }

private:
    Fast::Tavro::GraphicsSettings before_;
};

}  // namespace tavro_test

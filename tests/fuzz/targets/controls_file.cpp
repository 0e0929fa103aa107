// The controls file as the launcher loads it and a savestate hands it back. Whatever the reader
// accepts must write and read back as the same record.

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tavro_native/input/native_control_config.h"

namespace tavro_fuzz_controls_file {

TAVRO_FUZZ_TARGET(controls_file) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TavroNativeGame::NativeControlConfig config;
    std::string error;
    if (!TavroNativeGame::ParseNativeControlConfigText(text, &config, &error)) {
        if (error.empty()) std::abort();
        return;
    }
    std::string written;
    if (!TavroNativeGame::SerializeNativeControlConfigText(config, &written, &error)) std::abort();
    TavroNativeGame::NativeControlConfig back;
    if (!TavroNativeGame::ParseNativeControlConfigText(written, &back, &error) || !(back == config)) std::abort();
    // The loader's path: the same bytes as a file.
    TavroNativeGame::NativeControlConfig loaded;
    const bool fromFile =
        TavroNativeGame::LoadNativeControlConfig(tavro_fuzz::ScratchFile("tavro_controls.json", data, size), &loaded,
                                                 &error);
    if (!fromFile || !(loaded == config)) std::abort();
}

}  // namespace tavro_fuzz_controls_file

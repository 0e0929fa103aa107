#include "tavro_native/trace/tavro_pica_raw_draw_recorder.h"

namespace TavroNativeGame {

bool TavroPicaRawDrawRecorder::Configure(const std::filesystem::path&, bool, bool, std::string* error) {
    if (error != nullptr) *error = "raw draw recording is not available in this build";
    return false;
}

}  // namespace TavroNativeGame

// Display lists as outside input: the first byte selects the command family, the next two the number
// of commands; the commands follow, and the bytes after them are the one buffer every segment names.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "fast/interpreter/display_list.h"
#include "fast/interpreter/gfx_functions.h"
#include "fast/interpreter/interpreter.h"
#include "tavro_test/recording_gfx_rendering_api.h"
#include "tavro_test/recording_gfx_window_backend.h"

namespace tavro_fuzz {

namespace {

struct Executor {
    Executor() {
        api.maxTextureSize = 64;
        backend.width = 320;
        backend.height = 240;
        interpreter->Init(&backend, &api, "Fuzz", false, 320, 240, 0, 0);
        interpreter->mGameWindowViewport = {0, 0, 320, 240};
        interpreter->StartFrame();
    }

    tavro_test::RecordingGfxRenderingAPI api;
    tavro_test::RecordingGfxWindowBackend backend{&api};
    std::shared_ptr<Fast::Interpreter> interpreter = std::make_shared<Fast::Interpreter>();
};

}  // namespace

void DisplayList(const std::uint8_t* data, std::size_t size) {
    static Executor executor;
    if (size < 3) return;
    Fast::gfx_set_target_ucode(static_cast<Fast::UcodeHandlers>(data[0] % 8));
    const std::size_t wanted = (std::size_t{data[1]} << 8) | data[2];
    const std::size_t count = std::min(wanted, (size - 3) / sizeof(Fast::F3DGfx));
    std::vector<Fast::F3DGfx> list(count + 1, Fast::F3DGfx{0xDFull << 24, 0});
    if (count > 0) std::memcpy(list.data(), data + 3, count * sizeof(Fast::F3DGfx));
    const std::size_t rest = 3 + count * sizeof(Fast::F3DGfx);
    std::vector<std::uint8_t> buffer(data + rest, data + size);
    buffer.push_back(0);

    Fast::Interpreter& interpreter = *executor.interpreter;
    for (std::uint32_t segment = 0; segment < Fast::Interpreter::kSegmentCount; ++segment) {
        interpreter.SetSegment(segment, buffer.data(), buffer.size());
    }
    interpreter.RegisterBuffer(list.data(), list.size() * sizeof(Fast::F3DGfx));
    interpreter.Run(list.data(), {});
    interpreter.UnregisterBuffer(list.data());
    interpreter.UnregisterBuffer(buffer.data());
    for (std::uint32_t segment = 0; segment < Fast::Interpreter::kSegmentCount; ++segment) {
        interpreter.SetSegment(segment, nullptr, 0);
    }
    // Cached textures name addresses of this input only.
    interpreter.TextureCacheClear();
    executor.api.ClearCalls();
}

}  // namespace tavro_fuzz

/*
 * Forwards plain C calls to the one registered interpreter and holds the command family that all
 * interpreters share. Registration and family are independent, so either may be set first.
 */
#include "fast/interpreter/gfx_functions.h"

#include <utility>

#include "fast/interpreter/interpreter.h"

namespace Fast {

// The weak reference does not keep the interpreter alive: its owner must hold it, and after its
// destruction the calls below behave as if none were registered.
std::weak_ptr<Interpreter> mInstance;
UcodeHandlers ucode_handler_index = UcodeHandlers::F3d;

void GfxSetInstance(std::shared_ptr<Interpreter> interpreter) { mInstance = std::move(interpreter); }

void gfx_set_target_ucode(UcodeHandlers ucode) { ucode_handler_index = ucode; }

}  // namespace Fast

extern "C" {

int gfx_create_framebuffer(std::uint32_t width, std::uint32_t height, std::uint32_t nativeWidth,
                           std::uint32_t nativeHeight, std::uint8_t resize, bool keepAspect) {
    // The locked pointer is held until return, so the interpreter cannot be destroyed midway by
    // another owner letting go.
    const std::shared_ptr<Fast::Interpreter> interpreter = Fast::mInstance.lock();
    if (interpreter == nullptr) return 0;
    return interpreter->CreateFrameBuffer(width, height, nativeWidth, nativeHeight, resize, keepAspect);
}

void gfx_texture_cache_clear() {
    if (const std::shared_ptr<Fast::Interpreter> interpreter = Fast::mInstance.lock()) interpreter->TextureCacheClear();
}

void gfx_shader_cache_clear() {
    if (const std::shared_ptr<Fast::Interpreter> interpreter = Fast::mInstance.lock())
        interpreter->ClearCombinersAndShaders();
}

void gfx_register_fb_texture(const void* textureAddress, int framebuffer) {
    if (const std::shared_ptr<Fast::Interpreter> interpreter = Fast::mInstance.lock()) {
        interpreter->RegisterFbTexture(textureAddress, framebuffer);
    }
}

void gfx_unregister_fb_texture(const void* textureAddress) {
    if (const std::shared_ptr<Fast::Interpreter> interpreter = Fast::mInstance.lock()) {
        interpreter->UnregisterFbTexture(textureAddress);
    }
}
}

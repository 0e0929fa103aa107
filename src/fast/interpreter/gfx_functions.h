#pragma once

#include <cstdint>
#include <memory>

#include "fast/interpreter/display_list.h"

namespace Fast {

class Interpreter;

// The registered interpreter. Every plain gfx function locks it for the duration of the call and does
// nothing (or answers 0) while none is registered.
extern std::weak_ptr<Interpreter> mInstance;
// The display-list command family, shared by all interpreters.
extern UcodeHandlers ucode_handler_index;

// Replaces the registered interpreter.
void GfxSetInstance(std::shared_ptr<Interpreter> interpreter);
void gfx_set_target_ucode(UcodeHandlers ucode);

}  // namespace Fast

extern "C" {

int gfx_create_framebuffer(std::uint32_t width, std::uint32_t height, std::uint32_t nativeWidth,
                           std::uint32_t nativeHeight, std::uint8_t resize, bool keepAspect);
void gfx_texture_cache_clear();
// Empties the colour-combiner pool, forgets the current program and clears the API's shader cache.
void gfx_shader_cache_clear();
// Samples of the texture at the address come from the framebuffer instead (overwriting an earlier
// mapping).
void gfx_register_fb_texture(const void* textureAddress, int framebuffer);
void gfx_unregister_fb_texture(const void* textureAddress);
}

/*
 * Gives backends defaults for optional operations: do nothing, report empty or refused, or forward
 * to a virtual the backend must implement.
 */
#include "fast/rendering/gfx_rendering_api.h"

namespace Fast {

GfxRenderingAPI::~GfxRenderingAPI() = default;

bool GfxRenderingAPI::HasActiveFrame() const { return true; }

void GfxRenderingAPI::WaitForIdle() {}

void GfxRenderingAPI::ResumeFromBackground() { OnResize(); }

NativePicaBackendStats GfxRenderingAPI::GetNativePicaBackendStats() const { return {}; }

void GfxRenderingAPI::SetNativePicaGeometryCacheEnabled(bool) {}

// Only stores the colour; it shows at the next ClearFramebuffer that clears colour.
void GfxRenderingAPI::SetClearColor(float r, float g, float b, float a) { mClearColor = {r, g, b, a}; }

// Drops the rectangle and requests a depth-only clear.
void GfxRenderingAPI::ClearDepthRegion(int, int, int, int) { ClearFramebuffer(false, true); }

bool GfxRenderingAPI::ReadFramebufferRgb8ToCPU(std::uint32_t, std::uint32_t, std::uint8_t*) { return false; }

}  // namespace Fast

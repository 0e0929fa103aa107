#include "fast/backends/opengl/gfx_rendering_api_ogl.h"

#include <stdexcept>

namespace Fast {

namespace {

bool Unavailable(std::string* error) {
    if (error != nullptr) *error = GfxRenderingAPIOGL::kUnavailableReason;
    return false;
}

}  // namespace

bool GfxRenderingAPIOGL::SubmitPicaDraw(const Renderer3ds::PicaDrawView&, std::string* error) {
    return Unavailable(error);
}

bool GfxRenderingAPIOGL::SubmitPicaDisplayTransfer(const Renderer3ds::PicaDisplayTransferView&, std::string* error) {
    return Unavailable(error);
}

bool GfxRenderingAPIOGL::ClearPicaRenderTarget(std::uint64_t, std::uint32_t, std::string* error) {
    return Unavailable(error);
}

bool GfxRenderingAPIOGL::SubmitPicaMemoryFill(const Renderer3ds::PicaMemoryFillView&, std::string* error) {
    return Unavailable(error);
}

const char* GfxRenderingAPIOGL::GetName() { return "OpenGL"; }

int GfxRenderingAPIOGL::GetMaxTextureSize() { return 0; }

std::pair<bool, bool> GfxRenderingAPIOGL::GetClipParameters() { return {false, false}; }

void GfxRenderingAPIOGL::UnloadShader(ShaderProgram*) {}

void GfxRenderingAPIOGL::LoadShader(ShaderProgram*) {}

void GfxRenderingAPIOGL::ClearShaderCache() {}

ShaderProgram* GfxRenderingAPIOGL::CreateAndLoadNewShader(std::uint64_t, std::uint64_t) { return nullptr; }

ShaderProgram* GfxRenderingAPIOGL::LookupShader(std::uint64_t, std::uint64_t) { return nullptr; }

void GfxRenderingAPIOGL::ShaderGetInfo(ShaderProgram*, std::uint8_t* inputCount, bool usedTextures[2]) {
    if (inputCount != nullptr) *inputCount = 0;
    if (usedTextures != nullptr) usedTextures[0] = usedTextures[1] = false;
}

std::uint32_t GfxRenderingAPIOGL::NewTexture() { return 0; }

void GfxRenderingAPIOGL::SelectTexture(int, std::uint32_t) {}

void GfxRenderingAPIOGL::UploadTexture(const std::uint8_t*, std::uint32_t, std::uint32_t) {}

void GfxRenderingAPIOGL::SetSamplerParameters(int, bool, std::uint32_t, std::uint32_t) {}

bool GfxRenderingAPIOGL::UploadTextureMipLevel(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t) {
    return false;
}

bool GfxRenderingAPIOGL::SetNativeSamplerParameters(int, const Renderer3ds::NativeSamplerState&) { return false; }

void GfxRenderingAPIOGL::SetDepthTestAndMask(bool, bool) {}

void GfxRenderingAPIOGL::SetZmodeDecal(bool) {}

void GfxRenderingAPIOGL::SetViewport(int, int, int, int) {}

void GfxRenderingAPIOGL::SetScissor(int, int, int, int) {}

void GfxRenderingAPIOGL::SetUseAlpha(bool) {}

bool GfxRenderingAPIOGL::SetNativeBlendState(const Renderer3ds::NativeBlendState&) { return false; }

bool GfxRenderingAPIOGL::SetNativeCullMode(Renderer3ds::NativeCullMode) { return false; }

bool GfxRenderingAPIOGL::SetTavroNativeTransform(const float*) { return false; }

bool GfxRenderingAPIOGL::DrawTrianglesCached(std::uint64_t, std::uint64_t, const float*, std::uint64_t,
                                             std::uint64_t) {
    return false;
}

void GfxRenderingAPIOGL::DrawTriangles(float*, std::uint64_t, std::uint64_t) {}

void GfxRenderingAPIOGL::Init() { throw std::runtime_error(kUnavailableReason); }

void GfxRenderingAPIOGL::Shutdown() {}

void GfxRenderingAPIOGL::OnResize() {}

void GfxRenderingAPIOGL::StartFrame() {}

bool GfxRenderingAPIOGL::HasActiveFrame() const { return false; }

void GfxRenderingAPIOGL::EndFrame() {}

void GfxRenderingAPIOGL::FinishRender() {}

int GfxRenderingAPIOGL::CreateFramebuffer() { return 0; }

void GfxRenderingAPIOGL::UpdateFramebufferParameters(int, std::uint32_t, std::uint32_t, std::uint32_t, bool, bool,
                                                     bool, bool) {}

bool GfxRenderingAPIOGL::UpdateFramebufferParametersWithColorFormat(int, std::uint32_t, std::uint32_t,
                                                                    std::uint32_t, bool, bool, bool, bool,
                                                                    GfxFramebufferColorFormat) {
    return false;
}

bool GfxRenderingAPIOGL::SupportsTavroShadow2dR32uiPipeline() const { return false; }

bool GfxRenderingAPIOGL::BindTavroShadow2dTexture(int, std::uint32_t) { return false; }

bool GfxRenderingAPIOGL::SetTavroShadow2dShaderParameters(std::uint32_t, bool, bool) { return false; }

bool GfxRenderingAPIOGL::SupportsTavroPicaFogLut() const { return false; }

bool GfxRenderingAPIOGL::SetTavroPicaFogShaderParameters(const std::uint32_t*, std::uint64_t, bool, std::uint64_t) {
    return false;
}

bool GfxRenderingAPIOGL::SetTavroPicaAlphaTestShaderParameters(bool, std::uint32_t, std::uint8_t) { return false; }

bool GfxRenderingAPIOGL::SupportsTavroPicaTexture2() const { return false; }

bool GfxRenderingAPIOGL::StartTavroShadow2dDepthEncodePass(int, std::uint32_t) { return false; }

void GfxRenderingAPIOGL::EndTavroShadow2dDepthEncodePass() {}

bool GfxRenderingAPIOGL::DrawTavroShadow2dDepthEncodedTriangles(float*, std::uint64_t, std::uint64_t) {
    return false;
}

void GfxRenderingAPIOGL::StartDrawToFramebuffer(int, float) {}

void GfxRenderingAPIOGL::CopyFramebuffer(int, int, int, int, int, int, int, int, int, int) {}

void GfxRenderingAPIOGL::ClearFramebuffer(bool, bool) {}

void GfxRenderingAPIOGL::ReadFramebufferToCPU(int, std::uint32_t, std::uint32_t, std::uint16_t*) {}

void GfxRenderingAPIOGL::ResolveMSAAColorBuffer(int, int) {}

PixelDepthMap GfxRenderingAPIOGL::GetPixelDepth(int, const std::set<std::pair<float, float>>& points) {
    // The answer of a backend without read-back.
    PixelDepthMap depths;
    for (const auto& point : points) depths.emplace(point, 65535);
    return depths;
}

void* GfxRenderingAPIOGL::GetFramebufferTextureId(int) { return nullptr; }

void GfxRenderingAPIOGL::SelectTextureFb(int) {}

void GfxRenderingAPIOGL::DeleteTexture(std::uint32_t) {}

void GfxRenderingAPIOGL::SetTextureFilter(FilteringMode mode) { mTextureFilter = mode; }

FilteringMode GfxRenderingAPIOGL::GetTextureFilter() { return mTextureFilter; }

void GfxRenderingAPIOGL::SetSrgbMode() {}

void* GfxRenderingAPIOGL::GetTextureById(int) { return nullptr; }

void GfxRenderingAPIOGL::SetCurrentPrimDepth(float) {}

}  // namespace Fast

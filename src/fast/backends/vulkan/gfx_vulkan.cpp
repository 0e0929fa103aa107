#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/imgui/imgui_vulkan_backend.h"

namespace Fast {

// The interface slots whose Parts are not built yet: each refuses with the fixed reason where it
// takes an error text and otherwise does nothing or answers empty, so no caller can mistake the
// backend for one that draws.
namespace {

bool NotBuilt(std::string* error) {
    if (error != nullptr) *error = GfxRenderingAPIVulkan::kNotBuiltReason;
    return false;
}

}  // namespace

// A retired scene surface leaves no stale wrapper or tracked state behind.
GfxRenderingAPIVulkan::GfxRenderingAPIVulkan(GfxWindowBackendSDL2* window)
    : mWindow(window), mSceneSurfaces([this](const Tavro::SceneSurface& surface) {
          if (surface.image != nullptr) mNriInterop.ForgetTexture(surface.image);
          mResourceStates.Forget(reinterpret_cast<std::uint64_t>(surface.image));
      }) {}

GfxRenderingAPIVulkan::~GfxRenderingAPIVulkan() { Shutdown(); }

bool GfxRenderingAPIVulkan::SubmitPicaDraw(const Renderer3ds::PicaDrawView&, std::string* error) {
    return NotBuilt(error);
}

bool GfxRenderingAPIVulkan::SubmitPicaDisplayTransfer(const Renderer3ds::PicaDisplayTransferView&, std::string* error) {
    return NotBuilt(error);
}

bool GfxRenderingAPIVulkan::ClearPicaRenderTarget(std::uint64_t, std::uint32_t, std::string* error) {
    return NotBuilt(error);
}

bool GfxRenderingAPIVulkan::SubmitPicaMemoryFill(const Renderer3ds::PicaMemoryFillView&, std::string* error) {
    return NotBuilt(error);
}

const char* GfxRenderingAPIVulkan::GetName() { return "Vulkan"; }

int GfxRenderingAPIVulkan::GetMaxTextureSize() { return 0; }

std::pair<bool, bool> GfxRenderingAPIVulkan::GetClipParameters() { return {false, false}; }

void GfxRenderingAPIVulkan::UnloadShader(ShaderProgram*) {}

void GfxRenderingAPIVulkan::LoadShader(ShaderProgram*) {}

void GfxRenderingAPIVulkan::SetDepthTestAndMask(bool, bool) {}

void GfxRenderingAPIVulkan::SetZmodeDecal(bool) {}

void GfxRenderingAPIVulkan::SetViewport(int, int, int, int) {}

void GfxRenderingAPIVulkan::SetScissor(int, int, int, int) {}

void GfxRenderingAPIVulkan::SetUseAlpha(bool) {}

bool GfxRenderingAPIVulkan::SetNativeBlendState(const Renderer3ds::NativeBlendState&) { return false; }

bool GfxRenderingAPIVulkan::SetNativeCullMode(Renderer3ds::NativeCullMode) { return false; }

bool GfxRenderingAPIVulkan::SetTavroNativeTransform(const float*) { return false; }

bool GfxRenderingAPIVulkan::DrawTrianglesCached(std::uint64_t, std::uint64_t, const float*, std::uint64_t,
                                                std::uint64_t) {
    return false;
}

void GfxRenderingAPIVulkan::DrawTriangles(float*, std::uint64_t, std::uint64_t) {}

bool GfxRenderingAPIVulkan::HasActiveFrame() const { return mFrameActive; }

int GfxRenderingAPIVulkan::CreateFramebuffer() { return 0; }

void GfxRenderingAPIVulkan::UpdateFramebufferParameters(int, std::uint32_t, std::uint32_t, std::uint32_t, bool, bool,
                                                        bool, bool) {}

bool GfxRenderingAPIVulkan::UpdateFramebufferParametersWithColorFormat(int, std::uint32_t, std::uint32_t, std::uint32_t,
                                                                       bool, bool, bool, bool,
                                                                       GfxFramebufferColorFormat) {
    return false;
}

bool GfxRenderingAPIVulkan::SupportsTavroShadow2dR32uiPipeline() const { return false; }

bool GfxRenderingAPIVulkan::BindTavroShadow2dTexture(int, std::uint32_t) { return false; }

bool GfxRenderingAPIVulkan::SetTavroShadow2dShaderParameters(std::uint32_t, bool, bool) { return false; }

bool GfxRenderingAPIVulkan::SupportsTavroPicaFogLut() const { return false; }

bool GfxRenderingAPIVulkan::SetTavroPicaFogShaderParameters(const std::uint32_t*, std::uint64_t, bool, std::uint64_t) {
    return false;
}

bool GfxRenderingAPIVulkan::SetTavroPicaAlphaTestShaderParameters(bool, std::uint32_t, std::uint8_t) { return false; }

bool GfxRenderingAPIVulkan::SupportsTavroPicaTexture2() const { return false; }

bool GfxRenderingAPIVulkan::StartTavroShadow2dDepthEncodePass(int, std::uint32_t) { return false; }

void GfxRenderingAPIVulkan::EndTavroShadow2dDepthEncodePass() {}

bool GfxRenderingAPIVulkan::DrawTavroShadow2dDepthEncodedTriangles(float*, std::uint64_t, std::uint64_t) {
    return false;
}

void GfxRenderingAPIVulkan::StartDrawToFramebuffer(int, float) {}

void GfxRenderingAPIVulkan::CopyFramebuffer(int, int, int, int, int, int, int, int, int, int) {}

void GfxRenderingAPIVulkan::ClearFramebuffer(bool, bool) {}

void GfxRenderingAPIVulkan::ReadFramebufferToCPU(int, std::uint32_t, std::uint32_t, std::uint16_t*) {}

void GfxRenderingAPIVulkan::ResolveMSAAColorBuffer(int, int) {}

PixelDepthMap GfxRenderingAPIVulkan::GetPixelDepth(int, const std::set<std::pair<float, float>>&) { return {}; }

void* GfxRenderingAPIVulkan::GetFramebufferTextureId(int) { return nullptr; }

void GfxRenderingAPIVulkan::SelectTextureFb(int) {}

void GfxRenderingAPIVulkan::SetSrgbMode() {}

void GfxRenderingAPIVulkan::SetCurrentPrimDepth(float) {}

void GfxRenderingAPIVulkan::PrepareNativePicaPrograms(std::span<const Renderer3ds::PicaVertexArtifact>) {}

bool GfxRenderingAPIVulkan::UsesAlwaysAvailablePrograms() const { return false; }

void GfxRenderingAPIVulkan::RegisterTitlePassPrograms(std::span<const Renderer::PassShaderArtifact>) {}

Renderer3ds::PicaPreparationStatus GfxRenderingAPIVulkan::PreparationStatus() const { return {0, 0, true, true}; }

std::pair<std::uint32_t, std::uint32_t> GfxRenderingAPIVulkan::OverlayOutputSize() const {
    return {mSwapchainExtent.width, mSwapchainExtent.height};
}

bool GfxRenderingAPIVulkan::PrepareOverlay(std::string* error) { return NotBuilt(error); }

bool GfxRenderingAPIVulkan::ResetTitleState(std::string* error) { return NotBuilt(error); }

bool GfxRenderingAPIVulkan::InitImGuiBackend() {
    if (mImGuiBackendInitialized) return true;
    if (mDevice == VK_NULL_HANDLE || mOverlayRenderPass == VK_NULL_HANDLE || mSwapchainImages.size() < 2) return false;
    ImGui_ImplVulkan_InitInfo info;
    info.ApiVersion = VK_API_VERSION_1_2;
    info.Instance = mInstance;
    info.PhysicalDevice = mPhysicalDevice;
    info.Device = mDevice;
    info.QueueFamily = mGraphicsQueueFamily;
    info.Queue = mGraphicsQueue;
    info.DescriptorPoolSize = 128;  // the back end's own pool
    info.RenderPass = mOverlayRenderPass;
    info.MinImageCount = 2;
    info.ImageCount = static_cast<std::uint32_t>(mSwapchainImages.size());
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    mImGuiBackendInitialized = ImGui_ImplVulkan_Init(&info);
    return mImGuiBackendInitialized;
}

void GfxRenderingAPIVulkan::ShutdownImGuiBackend() {
    if (!mImGuiBackendInitialized) return;
    // The back end frees every set it made; the records only forget theirs.
    for (auto& [id, record] : mTextures) record.guiTexture = VK_NULL_HANDLE;
    mWhiteFallbackTexture.guiTexture = VK_NULL_HANDLE;
    mGeometryGuideFallback.guiTexture = VK_NULL_HANDLE;
    ImGui_ImplVulkan_Shutdown();
    mImGuiBackendInitialized = false;
}

TavroVulkanAdapterDiagnostics GfxRenderingAPIVulkan::AdapterDiagnostics() const {
    TavroVulkanAdapterDiagnostics adapter;
    adapter.adapter_count = mAdapterCount;
    adapter.adapter_index = mAdapterIndex;
    adapter.vendor_id = mVendorId;
    adapter.device_id = mDeviceId;
    adapter.graphics_queue_family = mGraphicsQueueFamily;
    adapter.present_queue_family = mPresentQueueFamily;
    adapter.graphics_queue_count = mGraphicsFamilyQueueCount;
    adapter.requested_graphics_queue_count = mRequestedGraphicsQueueCount;
    adapter.present_queue_index = mPresentQueueIndex;
    adapter.async_present_supported = mAsyncPresent;
    adapter.nri_swapchain_queue_eligible = mNriSwapchainQueueEligible;
    return adapter;
}

}  // namespace Fast

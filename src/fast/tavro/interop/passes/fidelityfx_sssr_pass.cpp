/*
 * Implements the reflection pass for a build without its FidelityFX module: Initialize,
 * SetIblResources, Configure and Execute all return false and record no commands. Only the stored
 * handles and the reason text change, and Shutdown puts both back to their initial state.
 */
#include "fast/tavro/interop/passes/fidelityfx_sssr_pass.h"

#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

namespace {
constexpr const char* kSssrNotInitialized = "FidelityFX SSSR is not initialized";
constexpr const char* kSssrNotCompiled = "FidelityFX SSSR support was not compiled";
constexpr const char* kSssrIblUnavailable = "FidelityFX SSSR IBL resources are unavailable";
}  // namespace

// Defined even though it is empty, because clearing or destroying a vector of unique_ptr needs the
// complete type.
struct FidelityFxSssrPass::Instance {};

FidelityFxSssrPass::FidelityFxSssrPass() : reason_(kSssrNotInitialized) {}

FidelityFxSssrPass::~FidelityFxSssrPass() { Shutdown(); }

bool FidelityFxSssrPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                    NriInteropContext& context) {
    // Comes first because Shutdown resets the handles and the reason that are assigned below.
    Shutdown();
    physical_device_ = physicalDevice;
    device_ = device;
    context_ = &context;
    // The context's own reason tells more than the missing module when it is unavailable too.
    reason_ = context.Available() ? std::string(kSssrNotCompiled) : context.UnavailableReason();
    return false;
}

bool FidelityFxSssrPass::SetIblResources(VkImage_T*, std::uint32_t, std::uint32_t, VkImage_T*, std::uint32_t) {
    // Replaces the reason left by Initialize, so UnavailableReason reports the latest refusal.
    reason_ = kSssrIblUnavailable;
    return false;
}

bool FidelityFxSssrPass::Configure(std::uint64_t, std::uint32_t, std::uint32_t, VkImage_T*, std::uint32_t,
                                   VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t, VkImage_T*,
                                   std::uint32_t, VkImage_T*, std::uint32_t) {
    current_instance_ = nullptr;
    return false;
}

bool FidelityFxSssrPass::Execute(VkCommandBuffer_T*, const TemporalViewState&,
                                 const Renderer3ds::PicaPerspectiveCameraState&, const EffectsSettings&,
                                 std::uint32_t, std::optional<PicaSurfaceCoordinates>) {
    return false;
}

void FidelityFxSssrPass::InvalidateScreenResources() {
    instances_.clear();
    // This pointer does not own its instance, so it must be dropped together with the vector that
    // does.
    current_instance_ = nullptr;
    last_barrier_execution_ = {};
}

void FidelityFxSssrPass::Shutdown() {
    InvalidateScreenResources();
    physical_device_ = nullptr;
    device_ = nullptr;
    context_ = nullptr;
    available_ = false;
    environment_image_ = nullptr;
    brdf_image_ = nullptr;
    // The output handles are only forgotten here, not destroyed.
    output_image_ = nullptr;
    output_view_ = nullptr;
    reason_ = kSssrNotInitialized;
}

}  // namespace Fast::Tavro

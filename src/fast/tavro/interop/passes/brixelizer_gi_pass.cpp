/*
 * Keeps the lifecycle and status text of the pass while Initialize, Configure, Execute and
 * ClearOutput all return false. Initialize drops earlier state, stores the device, context and
 * scene pointers and reads the dump switch from the environment before it refuses. The reason
 * string follows the last lifecycle step: not initialized, then not built, then inputs unavailable
 * once Configure is called. Shutdown restores the constructed state and also runs from Initialize
 * and the destructor.
 */
#include "fast/tavro/interop/passes/brixelizer_gi_pass.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace Fast::Tavro {

namespace {

constexpr const char* kGiNotInitialized = "Brixelizer GI is not initialized";
constexpr const char* kGiNotBuilt = "Brixelizer GI is not built into this renderer";
constexpr const char* kGiInputsUnavailable = "Brixelizer GI inputs are unavailable";
constexpr std::uint64_t kDefaultDumpFrame = 300;

// A frame value that is not an unsigned decimal number keeps the default.
std::uint64_t DumpFrameFromEnvironment() {
    const char* text = std::getenv("TAVRO_GRAPHICS_BRIXELIZER_GI_DUMP_FRAME");
    if (text == nullptr) {
        return kDefaultDumpFrame;
    }
    const std::string_view value(text);
    std::uint64_t frame = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), frame);
    // from_chars stops at the first character that is not a digit, so the end check rejects
    // trailing text: "120" gives 120, while "120x" falls back to 300. A sign, a leading space or a
    // value beyond 64 bits falls back too.
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        return kDefaultDumpFrame;
    }
    return frame;
}

}  // namespace

// Must be complete before the destructor below, because destroying the vector of unique_ptr
// deletes through this type.
struct BrixelizerGiPass::Instance {};

BrixelizerGiPass::BrixelizerGiPass() : reason_(kGiNotInitialized) {}

BrixelizerGiPass::~BrixelizerGiPass() { Shutdown(); }

bool BrixelizerGiPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                  NriInteropContext& context, BrixelizerScene& scene) {
    // Comes before the stores, since it nulls the same pointers and clears a dump request left
    // from an earlier call.
    Shutdown();
    physical_device_ = physicalDevice;
    device_ = device;
    context_ = &context;
    scene_ = &scene;
    const char* directory = std::getenv("TAVRO_GRAPHICS_BRIXELIZER_GI_DUMP");
    if (directory != nullptr && directory[0] != '\0') {
        dump_.enabled = true;
        dump_.directory = directory;
        dump_.frame = DumpFrameFromEnvironment();
        std::fprintf(stderr, "CORVANE_GLOBAL_ILLUMINATION developer dump=%s frame=%llu\n", dump_.directory.c_str(),
                     static_cast<unsigned long long>(dump_.frame));
    }
    reason_ = kGiNotBuilt;
    return false;
}

bool BrixelizerGiPass::Configure(std::uint64_t, const BrixelizerGiInputs&, GlobalIlluminationResolution, bool,
                                 const std::array<float, 4>&) {
    current_instance_ = nullptr;
    reason_ = kGiInputsUnavailable;
    return false;
}

bool BrixelizerGiPass::Execute(VkCommandBuffer_T*, std::uint32_t, std::uint64_t, const TemporalViewState&,
                               const Renderer3ds::PicaPerspectiveCameraState&, PicaSurfaceCoordinates,
                               const NriEffectGraphTransientImageBinding&,
                               const NriEffectGraphTransientImageBinding*, const std::array<float, 3>&,
                               const EffectPassBarrierPlan&) {
    last_barrier_execution_ = {};
    return false;
}

bool BrixelizerGiPass::ClearOutput(std::uint32_t, const NriEffectGraphTransientImageBinding&,
                                   const NriEffectGraphTransientImageBinding*, const EffectPassBarrierPlan&) {
    last_barrier_execution_ = {};
    return false;
}

// The history lives in the instances, of which there are none.
void BrixelizerGiPass::ResetHistory() {}

void BrixelizerGiPass::InvalidateScreenResources() {
    instances_.clear();
    // Points at an instance without owning it, so it must not outlive the clear above.
    current_instance_ = nullptr;
    last_barrier_execution_ = {};
}

// No frame was ever traced, so there is nothing captured to write.
void BrixelizerGiPass::FinishDeveloperDump() { dump_ = {}; }

// Has to work on a pass that was never initialized, as the first Initialize calls it too.
void BrixelizerGiPass::Shutdown() {
    FinishDeveloperDump();
    InvalidateScreenResources();
    storage_clear_.Shutdown();
    physical_device_ = nullptr;
    device_ = nullptr;
    context_ = nullptr;
    scene_ = nullptr;
    stats_ = {};
    reason_ = kGiNotInitialized;
}

}  // namespace Fast::Tavro

/*
 * Answers requests for the distance field with a refusal: Supported and Initialize also give the
 * reason as text, Update and AcceptsExecution just return false, and Submit, Reset and Shutdown
 * change nothing.
 */
#include "fast/tavro/interop/passes/brixelizer_scene.h"

namespace Fast::Tavro {

namespace {
constexpr const char* kBrixelizerNotInitialized = "Brixelizer is not initialized";
constexpr const char* kBrixelizerNotBuilt = "FidelityFX Brixelizer is not built into this renderer";
}  // namespace

BrixelizerScene::BrixelizerScene() : reason_(kBrixelizerNotInitialized) {}

BrixelizerScene::~BrixelizerScene() = default;

bool BrixelizerScene::Supported(VkInstance_T*, VkPhysicalDevice_T*, std::string& reason) {
    reason = kBrixelizerNotBuilt;
    return false;
}

bool BrixelizerScene::Initialize(VkPhysicalDevice_T*, VkDevice_T*, std::uint32_t) {
    // Shutdown does not put the earlier text back, so this reason stays for the rest of the
    // object's life.
    reason_ = kBrixelizerNotBuilt;
    return false;
}

bool BrixelizerScene::AcceptsExecution(std::uint64_t, std::uint64_t) const { return false; }

void BrixelizerScene::Submit(const Renderer3ds::PicaGiInstance&) {}

void BrixelizerScene::Reset() {}

void BrixelizerScene::Shutdown() {}

bool BrixelizerScene::Update(VkCommandBuffer_T*, std::uint32_t, const std::array<float, 3>&,
                             const BrixelizerDebugView*) {
    return false;
}

}  // namespace Fast::Tavro

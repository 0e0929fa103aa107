#pragma once

// The sparse shadow grid of a world placement: one point per (source triangle, colour-grid cell
// centre) that some blade uses, each blade referring to its two nearest, and one shadow surface per
// source triangle that carries blades; and the compute pass that evaluates the directional shadow at
// those points (and at the refinement points near the focus boxes) once per prepared frame.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "fast/records/shadow_bounds.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "fast/tavro/interop/vulkan_handles.h"

struct VkPipelineCache_T;

namespace Fast::Renderer {
class CachedPassShaderCompiler;
}  // namespace Fast::Renderer

namespace Fast::Tavro {

// Fills the placement's points, references (sized to the anchor count) and surfaces. `samples` holds
// one grid sample per anchor; `toWorld` moves a source vertex position into world space. Throws
// std::runtime_error with the "grass shadow ..." texts.
void BuildGrassShadowGrid(const GrassWorldPlacementRequest& request, std::span<const GrassTextureGridSample> samples,
                          const std::function<std::array<float, 3>(const std::array<float, 3>&)>& toWorld,
                          GrassWorldPlacement& placement);

// Barycentric weights of texture coordinate g in the triangle t0, t1, t2 of doubled area `area`: the
// centroid for no area, else g itself or its nearest point on the triangle's edges.
std::array<double, 3> GrassShadowGridWeights(std::array<double, 2> g, const std::array<std::array<double, 2>, 3>& t,
                                             double area);

class EffectGeometryProviderPlan;
struct NriDirectionalShadowHistorySnapshot;

// What one shadow grid evaluation hands to the blade shaders. The visibility buffer holds one 8-byte
// record per coarse point (in input order), then per refined point (in patch order).
struct GrassShadowGridResult {
    VkBuffer_T* visibilityBuffer = nullptr;
    std::uint64_t visibilityOffset = 0;
    std::uint64_t visibilitySize = 0;  // (coarse + refined) x 8
    VkBuffer_T* referenceBuffer = nullptr;
    std::uint64_t referenceOffset = 0;
    std::uint64_t referenceSize = 0;  // references x 12
    VkBuffer_T* patchBuffer = nullptr;
    std::uint64_t patchOffset = 0;
    std::uint64_t patchSize = 0;  // max(patches, 1) x 112
    std::uint32_t coarsePoints = 0;
    std::uint32_t refinedPoints = 0;
    std::uint32_t patchCount = 0;
    float cellSize = 0.0f;
    std::uint64_t pointUploadBytes = 0;  // points and references, 0 when their version was kept
    std::uint64_t otherUploadBytes = 0;  // surface ranges when rewritten, both receiver blocks, patches
};

// Directional shadow visibility per shadow grid point, in a compute pass. Every failure throws a
// std::runtime_error naming the shadow grid; the grass pass decides what becomes of its frame.
// Render thread only.
class GrassShadowGridPass {
public:
    struct Impl;

    GrassShadowGridPass();
    ~GrassShadowGridPass();
    GrassShadowGridPass(const GrassShadowGridPass&) = delete;
    GrassShadowGridPass& operator=(const GrassShadowGridPass&) = delete;

    // Starts with Shutdown; throws "grass shadow grid Vulkan resource failure" (and is then shut down)
    // when a Vulkan object or the shader cannot be made.
    void Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                    Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache_T* pipelineCache);
    bool Available() const;
    // Destroys every buffer, pool and pipeline object; the caller makes sure the GPU is done with them.
    void Shutdown();

    // Records the uploads, the dispatches and the barriers of one evaluation into `commandBuffer`. The
    // grid inputs are the concatenation of the frame's placements, `pointsVersion` (not 0) naming that
    // concatenation; the focus boxes count only when the history is of this very frame.
    GrassShadowGridResult Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                                  std::uint64_t pointsVersion, std::span<const GrassShadowGridPoint> points,
                                  std::span<const GrassShadowGridReference> references,
                                  std::span<const GrassShadowSurface> surfaces,
                                  const std::array<Renderer3ds::ShadowBounds, 2>& focus,
                                  const EffectGeometryProviderPlan& plan,
                                  const NriDirectionalShadowHistorySnapshot& history);

private:
    friend struct GrassShadowGridPassAccess;
    std::unique_ptr<Impl> impl_;
};

// "CORVANE_GRASS_COARSE_COMPOSED": on when set to a value that is neither empty nor begins with "0".
bool GrassShadowCoarseComposedValue(const char* value);

}  // namespace Fast::Tavro

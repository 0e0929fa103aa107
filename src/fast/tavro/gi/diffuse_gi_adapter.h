#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_depth_camera.h"
#include "fast/tavro/gi/diffuse_gi_pass_extent.h"
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"
#include "fast/tavro/gi/screen_space_gi_frame.h"

namespace Fast::Renderer::DiffuseGi {
class DiffuseGiPass;
}

namespace Fast::Tavro {

// The adapter kernel's push constants, the std430 layout of the GLSL block "AdapterParams".
struct DiffuseGiAdapterParams {
    std::array<std::uint32_t, 4> extent{};  // guide width, guide height, work width, work height
    std::array<std::uint32_t, 4> scale{};   // work factor, work phase, depth encoding, flags
    std::array<float, 4> depth{};           // near, far, 0, 0
    std::array<float, 4> motion{};          // guide-UV to work-UV motion scale x, y, 0, 0
};
static_assert(sizeof(DiffuseGiAdapterParams) == 64);

inline constexpr std::uint32_t kDiffuseGiAdapterWriteGuides = 1u;
inline constexpr std::uint32_t kDiffuseGiAdapterShading = 2u;
inline constexpr std::uint32_t kDiffuseGiAdapterBindingCount = 13;

// The compute pipeline that turns the renderer's guide images into the pass inputs. Owns every handle
// but the device.
struct DiffuseGiAdapterKernel {
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    double createMs = 0.0;

    DiffuseGiAdapterKernel() = default;
    DiffuseGiAdapterKernel(const DiffuseGiAdapterKernel&) = delete;
    DiffuseGiAdapterKernel& operator=(const DiffuseGiAdapterKernel&) = delete;
    ~DiffuseGiAdapterKernel();

    // On failure nothing is left behind.
    bool Create(VkDevice device, const std::vector<std::uint32_t>& spirv);
    void Destroy();
};

std::string BuildDiffuseGiAdapterShader();

// The depth camera of a scene target's guides; rays are measured in guide UV.
Renderer::DiffuseGi::DepthCamera DiffuseGiGuideCamera(const Renderer3ds::PicaPerspectiveCameraState& camera,
                                                      PicaSurfaceCoordinates coordinates, bool wBufferDepth,
                                                      std::array<float, 2> jitterUv);

// The map from current to previous view space, when the view-projections describe a rigid camera motion.
std::optional<Renderer::DiffuseGi::RigidTransform> DiffuseGiCurrentToPrevious(const std::array<float, 16>& projection,
                                                                              const TemporalViewState& temporal);

DiffuseGiAdapterParams MakeDiffuseGiAdapterParams(const Renderer::DiffuseGi::PassExtent& extent,
                                                  const Renderer::DiffuseGi::DepthCamera& camera, bool shading);

// Writes `set` and records one dispatch over the guide; false, with nothing recorded, when an input is
// missing.
bool RecordDiffuseGiAdapter(VkDevice device, VkCommandBuffer commands, const DiffuseGiAdapterKernel& kernel,
                            VkDescriptorSet set, const DiffuseGiGuideViews& guides,
                            const Renderer::DiffuseGi::DiffuseGiPass& pass, const DiffuseGiAdapterParams& params);

// What the kernel computes for one guide pixel.
struct DiffuseGiAdapterTexel {
    float depth = 0.0f;
    std::uint32_t classId = 0;
    std::array<float, 4> radiance{};
    std::array<float, 4> normal{};
    std::array<float, 2> motion{};
    std::array<std::uint32_t, 2> guide{};
    std::array<float, 4> shading{};
    std::uint32_t shadingGuide = 0;
};

// The kernel's arithmetic in single precision for one pixel: the stored depth, the geometry guide's
// four channels, the surface guide as sampled (UNORM values), the motion vector and the normal guide.
DiffuseGiAdapterTexel DiffuseGiAdapterTexelF32(const DiffuseGiAdapterParams& params, float depth,
                                               const std::array<std::uint32_t, 4>& geometry,
                                               const std::array<float, 4>& surface, const std::array<float, 2>& motion,
                                               const std::array<float, 4>& normalGuide);

// Single-precision twin of the renderer's geometry-guide normal decoder.
std::array<float, 3> DecodePicaGeometryNormal(std::uint32_t code);

}  // namespace Fast::Tavro

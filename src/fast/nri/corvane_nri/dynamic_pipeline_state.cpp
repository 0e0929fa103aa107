/*
 * Stores the cull, front-face, depth and stencil settings of a pipeline and replays them into a
 * command buffer as dynamic state. A Capture overload has to run before Apply has any effect: one
 * looks up the device functions, the other takes them from an object that has already done so.
 * Both pass through Keep, which stores the settings. The valid_ flag links the steps, since Apply
 * calls the stored function pointers only when it is set.
 */
#include "fast/nri/corvane_nri/dynamic_pipeline_state.h"

namespace corvane_nri {
namespace {

// The function type is deduced from the member passed in, so the cast always matches its
// destination. A miss writes null into that member and returns false.
template <typename Function>
bool Resolve(VkDevice device, PFN_vkGetDeviceProcAddr lookup, const char* name, Function& out) {
  out = reinterpret_cast<Function>(lookup(device, name));
  return out != nullptr;
}

}  // namespace

bool DynamicPipelineState::Capture(VkDevice device, PFN_vkGetDeviceProcAddr getDeviceProcAddr,
                                   const VkPipelineRasterizationStateCreateInfo& rasterization,
                                   const VkPipelineDepthStencilStateCreateInfo& depthStencil) {
  // A null lookup function skips the search and leaves the object invalid, without calling through
  // the null pointer.
  bool found = getDeviceProcAddr != nullptr;
  if (found) {
    // Every name is looked up, also after a miss, so the stored set is always complete or reported.
    int missing = 0;
    missing += Resolve(device, getDeviceProcAddr, "vkCmdSetCullModeEXT", setCullMode_) ? 0 : 1;
    missing += Resolve(device, getDeviceProcAddr, "vkCmdSetFrontFaceEXT", setFrontFace_) ? 0 : 1;
    missing += Resolve(device, getDeviceProcAddr, "vkCmdSetDepthTestEnableEXT", setDepthTestEnable_) ? 0 : 1;
    missing += Resolve(device, getDeviceProcAddr, "vkCmdSetDepthWriteEnableEXT", setDepthWriteEnable_) ? 0 : 1;
    missing += Resolve(device, getDeviceProcAddr, "vkCmdSetDepthCompareOpEXT", setDepthCompareOp_) ? 0 : 1;
    missing +=
        Resolve(device, getDeviceProcAddr, "vkCmdSetDepthBoundsTestEnableEXT", setDepthBoundsTestEnable_) ? 0 : 1;
    missing += Resolve(device, getDeviceProcAddr, "vkCmdSetStencilTestEnableEXT", setStencilTestEnable_) ? 0 : 1;
    missing += Resolve(device, getDeviceProcAddr, "vkCmdSetStencilOpEXT", setStencilOp_) ? 0 : 1;
    // These three names carry no EXT suffix because the commands belong to core Vulkan 1.0 and are
    // not part of the extension.
    missing += Resolve(device, getDeviceProcAddr, "vkCmdSetStencilCompareMask", setStencilCompareMask_) ? 0 : 1;
    missing += Resolve(device, getDeviceProcAddr, "vkCmdSetStencilWriteMask", setStencilWriteMask_) ? 0 : 1;
    missing += Resolve(device, getDeviceProcAddr, "vkCmdSetStencilReference", setStencilReference_) ? 0 : 1;
    // All eleven functions are required: a single miss invalidates the set, so Apply never replays
    // just a part of the state.
    found = missing == 0;
  }
  valid_ = found;
  // The settings are stored even after a failed lookup; valid_ alone decides whether they are
  // used.
  Keep(rasterization, depthStencil);
  return valid_;
}

bool DynamicPipelineState::Capture(const DynamicPipelineState& resolved,
                                   const VkPipelineRasterizationStateCreateInfo& rasterization,
                                   const VkPipelineDepthStencilStateCreateInfo& depthStencil) {
  *this = resolved;
  // Runs after the copy, so the function pointers and valid_ come from the resolved object while
  // its settings are replaced by this pipeline's. An invalid source gives an invalid result.
  Keep(rasterization, depthStencil);
  return valid_;
}

void DynamicPipelineState::Keep(const VkPipelineRasterizationStateCreateInfo& rasterization,
                                const VkPipelineDepthStencilStateCreateInfo& depthStencil) {
  cullMode_ = rasterization.cullMode;
  frontFace_ = rasterization.frontFace;
  depthStencil_ = depthStencil;
  // The structure is copied by value, but its extension chain still belongs to the caller and may
  // be gone by the time of a bind, so the link is cut.
  depthStencil_.pNext = nullptr;
}

void DynamicPipelineState::Apply(VkCommandBuffer commandBuffer) const {
  // An object that was never captured, or whose lookup failed, may hold null pointers, so it must
  // do nothing here.
  if (!valid_) return;
  const VkPipelineDepthStencilStateCreateInfo& ds = depthStencil_;
  // Dynamic state persists in a command buffer across binds, so every setting is written each
  // time; one left out would keep the previous pipeline's value.
  setCullMode_(commandBuffer, cullMode_);
  setFrontFace_(commandBuffer, frontFace_);
  setDepthTestEnable_(commandBuffer, ds.depthTestEnable);
  setDepthWriteEnable_(commandBuffer, ds.depthWriteEnable);
  setDepthCompareOp_(commandBuffer, ds.depthCompareOp);
  setDepthBoundsTestEnable_(commandBuffer, ds.depthBoundsTestEnable);
  setStencilTestEnable_(commandBuffer, ds.stencilTestEnable);
  // Front and back faces are set separately, because each may have its own operations, masks and
  // reference value.
  setStencilOp_(commandBuffer, VK_STENCIL_FACE_FRONT_BIT, ds.front.failOp, ds.front.passOp, ds.front.depthFailOp,
                ds.front.compareOp);
  setStencilCompareMask_(commandBuffer, VK_STENCIL_FACE_FRONT_BIT, ds.front.compareMask);
  setStencilWriteMask_(commandBuffer, VK_STENCIL_FACE_FRONT_BIT, ds.front.writeMask);
  setStencilReference_(commandBuffer, VK_STENCIL_FACE_FRONT_BIT, ds.front.reference);
  setStencilOp_(commandBuffer, VK_STENCIL_FACE_BACK_BIT, ds.back.failOp, ds.back.passOp, ds.back.depthFailOp,
                ds.back.compareOp);
  setStencilCompareMask_(commandBuffer, VK_STENCIL_FACE_BACK_BIT, ds.back.compareMask);
  setStencilWriteMask_(commandBuffer, VK_STENCIL_FACE_BACK_BIT, ds.back.writeMask);
  setStencilReference_(commandBuffer, VK_STENCIL_FACE_BACK_BIT, ds.back.reference);
}

}  // namespace corvane_nri

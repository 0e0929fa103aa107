/*
 * Turns one frame of ImGui draw data into Vulkan commands. RenderDrawData picks the next buffer
 * set, UploadGeometry packs all draw lists into one vertex and one index buffer, SetupRenderState
 * binds what the draws share, and a loop then issues a scissored indexed draw for each visible
 * command. The packing and the loop must visit the lists in the same order, because the draws find
 * their data through running offsets. The back end's next_frame is the state that carries over
 * from one call to the next.
 */
#include "fast/backends/vulkan/imgui/imgui_vulkan_backend.h"

#include "fast/backends/vulkan/imgui/imgui_vulkan_state.h"

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace Fast::ImGuiVulkan {
namespace {

constexpr VkDeviceSize kMinimumBufferBytes = 64 * 1024;
// ImDrawIdx is 16 bits wide by default but can be configured to 32, so the index type follows its
// size.
constexpr VkIndexType kIndexType = sizeof(ImDrawIdx) == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;

// Replaces `buffer` by a larger one when `bytes` do not fit. The set is not in use on the GPU (the
// caller's contract for every buffer set it hands back to us), so the old buffer can go at once.
bool EnsureCapacity(const Backend& backend, HostBuffer& buffer, VkDeviceSize bytes, VkBufferUsageFlags usage) {
  if (buffer.buffer != VK_NULL_HANDLE && buffer.size >= bytes) return true;
  DestroyHostBuffer(backend, buffer);
  // Rounding up to a power of two, with a floor of 64 KiB, keeps small growth from replacing the
  // buffer each time: 2000 bytes get 65536, and 70000 bytes get 131072.
  return CreateHostBuffer(backend, std::bit_ceil(std::max(bytes, kMinimumBufferBytes)), usage, buffer);
}

bool UploadGeometry(const Backend& backend, FrameBuffers& frame, const ImDrawData& draw_data,
                    VkDeviceSize vertex_count, VkDeviceSize index_count) {
  if (!EnsureCapacity(backend, frame.vertices, vertex_count * sizeof(ImDrawVert), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) ||
      !EnsureCapacity(backend, frame.indices, index_count * sizeof(ImDrawIdx), VK_BUFFER_USAGE_INDEX_BUFFER_BIT)) {
    return false;
  }
  auto* vertices = static_cast<ImDrawVert*>(frame.vertices.mapped);
  auto* indices = static_cast<ImDrawIdx*>(frame.indices.mapped);
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data.CmdLists[n];
    // The lists are laid end to end and the indices are copied unchanged, so they still count from
    // the start of their own list. The draw call's vertex offset makes up for that.
    std::memcpy(vertices, list.VtxBuffer.Data, list.VtxBuffer.Size * sizeof(ImDrawVert));
    std::memcpy(indices, list.IdxBuffer.Data, list.IdxBuffer.Size * sizeof(ImDrawIdx));
    vertices += list.VtxBuffer.Size;
    indices += list.IdxBuffer.Size;
  }
  FlushHostBuffer(backend, frame.vertices);
  FlushHostBuffer(backend, frame.indices);
  return true;
}

void SetupRenderState(const Backend& backend, const FrameBuffers& frame, bool has_geometry,
                      const ImDrawData& draw_data, VkCommandBuffer cb, VkPipeline pipeline, float fb_width,
                      float fb_height) {
  vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  // Without geometry this set's buffers may not have been created yet, so they are left unbound.
  if (has_geometry) {
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cb, 0, 1, &frame.vertices.buffer, &offset);
    vkCmdBindIndexBuffer(cb, frame.indices.buffer, 0, kIndexType);
  }
  const VkViewport viewport{0.0f, 0.0f, fb_width, fb_height, 0.0f, 1.0f};
  vkCmdSetViewport(cb, 0, 1, &viewport);
  // Display coordinates (from DisplayPos over DisplaySize) to clip space.
  float transform[4];
  // For a 1280 pixel wide display at DisplayPos.x 100, the scale is 2 / 1280 = 0.0015625 and the
  // translation -1.15625, so x = 100 lands on -1 and x = 1380 on 1. Both ImGui and Vulkan clip
  // space have y pointing down, so no axis is flipped.
  transform[0] = 2.0f / draw_data.DisplaySize.x;
  transform[1] = 2.0f / draw_data.DisplaySize.y;
  transform[2] = -1.0f - draw_data.DisplayPos.x * transform[0];
  transform[3] = -1.0f - draw_data.DisplayPos.y * transform[1];
  vkCmdPushConstants(cb, backend.pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(transform), transform);
}

// The set a draw command samples: the font atlas for a null identifier, null for one the back end did not
// make (or has freed), which is never drawn.
VkDescriptorSet TextureSet(const Backend& backend, ImTextureID id) {
  const auto set = reinterpret_cast<VkDescriptorSet>(id);
  // When the atlas could not be made, font.set is null as well, and the caller then skips the
  // command.
  if (set == VK_NULL_HANDLE || set == backend.font.set) return backend.font.set;
  return backend.textures.count(set) != 0 ? set : VK_NULL_HANDLE;
}

}  // namespace
}  // namespace Fast::ImGuiVulkan

void ImGui_ImplVulkan_RenderDrawData(ImDrawData* draw_data, VkCommandBuffer command_buffer, VkPipeline pipeline) {
  using namespace Fast::ImGuiVulkan;
  Backend* backend = CurrentBackend();
  if (backend == nullptr || draw_data == nullptr || command_buffer == VK_NULL_HANDLE) return;
  const float fb_width = draw_data->DisplaySize.x * draw_data->FramebufferScale.x;
  const float fb_height = draw_data->DisplaySize.y * draw_data->FramebufferScale.y;
  // Written as a negated test so that NaN sizes are turned away along with zero and negative ones,
  // such as those of a minimised window.
  if (!(fb_width > 0.0f && fb_height > 0.0f)) return;
  // Makes the atlas if NewFrame has not. The upload uses a command buffer of its own, since a copy
  // cannot be recorded inside the render pass. A failure does not end the render: only commands
  // that sample the atlas are dropped.
  if (backend->font.set == VK_NULL_HANDLE) CreateFontTexture(*backend);
  if (pipeline == VK_NULL_HANDLE) pipeline = backend->pipeline;

  // With two sets, successive calls use 0, 1, 0 and so on. The index advances before the upload,
  // so a call whose upload fails still uses up its turn, while the early returns above do not.
  FrameBuffers& frame = backend->frames[backend->next_frame];
  backend->next_frame = (backend->next_frame + 1) % static_cast<std::uint32_t>(backend->frames.size());

  VkDeviceSize vertex_count = 0;
  VkDeviceSize index_count = 0;
  for (int n = 0; n < draw_data->CmdListsCount; ++n) {
    vertex_count += static_cast<VkDeviceSize>(draw_data->CmdLists[n]->VtxBuffer.Size);
    index_count += static_cast<VkDeviceSize>(draw_data->CmdLists[n]->IdxBuffer.Size);
  }
  const bool has_geometry = vertex_count > 0 && index_count > 0;
  // A failed upload returns before anything has been recorded into the caller's command buffer.
  if (has_geometry && !UploadGeometry(*backend, frame, *draw_data, vertex_count, index_count)) return;
  SetupRenderState(*backend, frame, has_geometry, *draw_data, command_buffer, pipeline, fb_width, fb_height);

  const ImVec2 clip_offset = draw_data->DisplayPos;
  const ImVec2 clip_scale = draw_data->FramebufferScale;
  VkDescriptorSet bound = VK_NULL_HANDLE;
  std::uint32_t list_vertex_offset = 0;
  std::uint32_t list_index_offset = 0;
  for (int n = 0; n < draw_data->CmdListsCount; ++n) {
    const ImDrawList* list = draw_data->CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // Callbacks are handled ahead of the geometry test, so they run even when the draw data
      // holds no vertices.
      if (cmd.UserCallback != nullptr) {
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
          SetupRenderState(*backend, frame, has_geometry, *draw_data, command_buffer, pipeline, fb_width, fb_height);
          // Forgetting the bound set makes the next draw bind its own again, whatever a callback
          // has bound in between.
          bound = VK_NULL_HANDLE;
        } else {
          cmd.UserCallback(list, &cmd);
        }
        continue;
      }
      if (!has_geometry || cmd.ElemCount == 0) continue;
      // Clip rectangles are in display coordinates. At a framebuffer scale of 2 and DisplayPos 0,
      // the rectangle (100, 100, 300, 200) becomes 200, 200 to 600, 400. Clamping keeps the offset
      // from going negative, which Vulkan forbids for scissors.
      const float min_x = std::max((cmd.ClipRect.x - clip_offset.x) * clip_scale.x, 0.0f);
      const float min_y = std::max((cmd.ClipRect.y - clip_offset.y) * clip_scale.y, 0.0f);
      const float max_x = std::min((cmd.ClipRect.z - clip_offset.x) * clip_scale.x, fb_width);
      const float max_y = std::min((cmd.ClipRect.w - clip_offset.y) * clip_scale.y, fb_height);
      if (!(max_x > min_x && max_y > min_y)) continue;
      const VkDescriptorSet set = TextureSet(*backend, cmd.GetTexID());
      if (set == VK_NULL_HANDLE) continue;

      VkRect2D scissor{};
      scissor.offset = {static_cast<std::int32_t>(min_x), static_cast<std::int32_t>(min_y)};
      scissor.extent = {static_cast<std::uint32_t>(max_x - min_x), static_cast<std::uint32_t>(max_y - min_y)};
      // Truncation can turn a sliver less than one pixel wide into a zero extent, which would draw
      // nothing.
      if (scissor.extent.width == 0 || scissor.extent.height == 0) continue;
      vkCmdSetScissor(command_buffer, 0, 1, &scissor);
      if (set != bound) {
        vkCmdBindDescriptorSets(command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, backend->pipeline_layout, 0, 1, &set,
                                0, nullptr);
        bound = set;
      }
      // If the first list has 400 vertices and 600 indices, a command in the second with IdxOffset
      // 30 and VtxOffset 0 starts at index 630 and adds 400 to each index it reads.
      vkCmdDrawIndexed(command_buffer, cmd.ElemCount, 1, cmd.IdxOffset + list_index_offset,
                       static_cast<std::int32_t>(cmd.VtxOffset + list_vertex_offset), 0);
    }
    // Advanced once per list, after all its commands, by the same sizes that UploadGeometry used
    // to step its write pointers.
    list_vertex_offset += static_cast<std::uint32_t>(list->VtxBuffer.Size);
    list_index_offset += static_cast<std::uint32_t>(list->IdxBuffer.Size);
  }

  // Leave the whole framebuffer as the scissor, so the caller's next draws are not clipped by ours.
  const VkRect2D full{{0, 0}, {static_cast<std::uint32_t>(fb_width), static_cast<std::uint32_t>(fb_height)}};
  vkCmdSetScissor(command_buffer, 0, 1, &full);
}

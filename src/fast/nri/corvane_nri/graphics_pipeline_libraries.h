#pragma once

// Graphics pipelines linked from graphics-pipeline-library parts (vertex input interface,
// pre-rasterization shaders, fragment shader, fragment output interface), each part cached by a key of
// exactly the state it depends on and made once, also when several threads ask for it together.

#include <vulkan/vulkan.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace corvane_nri {

// One SPIR-V program as passed in; the words are read, not owned.
struct ProgramBytes {
  const std::uint32_t* code = nullptr;
  std::uint64_t size = 0;  // bytes
};

class GraphicsPipelineLibraries {
 public:
  static constexpr std::size_t kPartKinds = 4;
  // Parts of one kind beyond this many, and not held by a running call, are evicted least recently used first.
  static constexpr std::size_t kMaximumParts = 128;

  struct Part {
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::uint64_t lastUse = 0;
    std::int32_t users = 0;
    bool ready = false;
    VkResult result = VK_SUCCESS;
  };

  // Counters, read for diagnostics and tests.
  struct Statistics {
    std::array<std::uint64_t, kPartKinds> created{};
    std::array<std::uint64_t, kPartKinds> reused{};
    std::array<std::uint64_t, kPartKinds> creationNs{};
    std::array<std::size_t, kPartKinds> cached{};
    std::uint64_t linkCount = 0;
    std::uint64_t linkNs = 0;
    std::uint64_t longestLinkNs = 0;
    std::uint64_t rejected = 0;
    std::size_t programs = 0;
  };

  GraphicsPipelineLibraries() = default;
  GraphicsPipelineLibraries(const GraphicsPipelineLibraries&) = delete;
  GraphicsPipelineLibraries& operator=(const GraphicsPipelineLibraries&) = delete;

  // programs[i] is the SPIR-V of info.pStages[i]. VK_ERROR_FEATURE_NOT_PRESENT when `info` cannot be cut
  // into parts (the caller then builds it whole); otherwise the failing part's result, or the link's.
  // The linked pipeline belongs to the caller.
  VkResult Create(VkDevice device, PFN_vkCreateGraphicsPipelines create, PFN_vkDestroyPipeline destroy,
                  const VkAllocationCallbacks* allocator, VkPipelineCache cache,
                  const VkGraphicsPipelineCreateInfo& info, const ProgramBytes* programs, VkPipeline* pipeline);
  // Writes the statistics lines (after any library work), destroys every part and forgets every program.
  // Not concurrently with Create.
  void Clear(VkDevice device, PFN_vkDestroyPipeline destroy, const VkAllocationCallbacks* allocator);

  static bool Supported(const VkGraphicsPipelineCreateInfo& info, const ProgramBytes* programs);
  // The part kind a dynamic state belongs to, or -1 when parts cannot carry it.
  static int DynamicPart(VkDynamicState state);

  // The id of a program, 1, 2, ... in order of first appearance; equal words get one id. The mutex is held.
  std::uint64_t Program(ProgramBytes bytes);

  Statistics Stats() const;

 private:
  using Key = std::vector<std::uint64_t>;

  std::array<std::map<Key, Part>, kPartKinds> parts_;
  std::map<std::vector<std::uint32_t>, std::uint64_t> programs_;
  std::array<std::uint64_t, kPartKinds> created_{};
  std::array<std::uint64_t, kPartKinds> reused_{};
  std::array<std::uint64_t, kPartKinds> creationNs_{};
  std::uint64_t useTick_ = 0;
  std::uint64_t linkCount_ = 0;
  std::uint64_t linkNs_ = 0;
  std::uint64_t longestLinkNs_ = 0;
  std::uint64_t rejected_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable partReady_;
};

}  // namespace corvane_nri

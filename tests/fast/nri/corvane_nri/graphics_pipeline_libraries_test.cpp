/*
 * Checks a cache that cuts a graphics pipeline into four library parts, reuses the parts whose
 * state matches and links them anew for each request. FakeVulkan takes the place of the driver:
 * the cache calls its static Create and Destroy, which find the active instance through
 * FakeVulkan::current and record each part, link and destruction. The tests change one aspect of a
 * create-info fixture at a time and compare the fake's counts with the cache's own statistics. In
 * the arrays of four, the index is the part kind: vertex input, pre-rasterization, fragment
 * shader, fragment output.
 */
#include "fast/nri/corvane_nri/graphics_pipeline_libraries.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pipeline_create_info_fixture.h"

namespace {

using corvane_nri::GraphicsPipelineLibraries;
using corvane_nri_test::PipelineCreateInfoFixture;

// A stand-in for vkCreateGraphicsPipelines that counts parts by kind and links, hands out distinct
// handles, and can fail the next creation of one part kind (returning a handle all the same, which
// the cache must destroy).
struct FakeVulkan {
  // Guards the counters and lists while several threads are inside Create or Destroy; the tests
  // read them without it once those calls have returned.
  std::mutex mutex;
  // Counts attempts, so a part that fails is included, unlike in the cache's own created figure.
  std::array<int, 4> partCalls{};
  int linkCalls = 0;
  // A failure needs both a matching kind here and a failCount above zero; -1 matches no part.
  int failKind = -1;
  int failCount = 0;
  std::chrono::milliseconds partDelay{0};
  // Starts above zero so that no handle equals VK_NULL_HANDLE, and counts up so that all differ.
  // The handles are only compared, never dereferenced.
  std::uintptr_t nextHandle = 0x1000;
  std::vector<VkPipeline> destroyed;
  // One entry per link in call order, holding the part handles in the order the link named them.
  std::vector<std::vector<VkPipeline>> links;

  // Vulkan entry points carry no user pointer, so the static functions reach their fake through
  // this. It must be set before the cache calls either of them.
  static FakeVulkan* current;

  // Walks the pNext chain to the library structure and turns its single flag bit into an index:
  // flags 4 equals 1 << 2 and gives kind 2. Two bits together, such as 3, equal no single bit and
  // end in -1, as does a chain without the structure.
  static int KindOf(const VkGraphicsPipelineCreateInfo& info) {
    for (auto* next = static_cast<const VkBaseInStructure*>(info.pNext); next != nullptr; next = next->pNext) {
      if (next->sType == VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_LIBRARY_CREATE_INFO_EXT) {
        const auto flags = reinterpret_cast<const VkGraphicsPipelineLibraryCreateInfoEXT*>(next)->flags;
        for (int kind = 0; kind < 4; ++kind) {
          if (flags == (1u << kind)) return kind;
        }
      }
    }
    return -1;
  }

  // A create info with the library flag is counted as a part, any other as a link. Each call must
  // carry exactly one create info.
  static VKAPI_ATTR VkResult VKAPI_CALL Create(VkDevice, VkPipelineCache, std::uint32_t count,
                                               const VkGraphicsPipelineCreateInfo* infos,
                                               const VkAllocationCallbacks*, VkPipeline* pipelines) {
    FakeVulkan& fake = *current;
    EXPECT_EQ(count, 1u);
    const VkGraphicsPipelineCreateInfo& info = infos[0];
    const int kind = KindOf(info);
    // Copied under the lock but slept after its release, so that parts being made on different
    // threads can overlap.
    std::chrono::milliseconds delay{0};
    VkResult result = VK_SUCCESS;
    {
      std::lock_guard lock(fake.mutex);
      if ((info.flags & VK_PIPELINE_CREATE_LIBRARY_BIT_KHR) != 0) {
        EXPECT_GE(kind, 0);
        // Leaves before the counters are touched, since -1 would index outside partCalls.
        if (kind < 0) return VK_ERROR_UNKNOWN;
        ++fake.partCalls[static_cast<std::size_t>(kind)];
        delay = fake.partDelay;
        if (kind == fake.failKind && fake.failCount > 0) {
          // Used up by the failure, so with a count of 1 the next attempt at this kind succeeds.
          --fake.failCount;
          result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
      } else {
        ++fake.linkCalls;
        // The chain is not walked here: the library list has to be its first structure.
        const auto* linked = static_cast<const VkPipelineLibraryCreateInfoKHR*>(info.pNext);
        EXPECT_EQ(linked->sType, VK_STRUCTURE_TYPE_PIPELINE_LIBRARY_CREATE_INFO_KHR);
        fake.links.emplace_back(linked->pLibraries, linked->pLibraries + linked->libraryCount);
      }
      // Written on failure too, which lets a test see whether the cache destroys a handle that
      // came with an error.
      pipelines[0] = reinterpret_cast<VkPipeline>(fake.nextHandle++);
    }
    if (delay.count() != 0) std::this_thread::sleep_for(delay);
    return result;
  }

  // Only records the handle, so a test can tell what was destroyed and in which order.
  static VKAPI_ATTR void VKAPI_CALL Destroy(VkDevice, VkPipeline pipeline, const VkAllocationCallbacks*) {
    std::lock_guard lock(current->mutex);
    current->destroyed.push_back(pipeline);
  }

  int PartCalls() const { return partCalls[0] + partCalls[1] + partCalls[2] + partCalls[3]; }
};
FakeVulkan* FakeVulkan::current = nullptr;

// Pairs a fresh fake with a fresh cache for each test, so the counts start at zero.
class GraphicsPipelineLibrariesTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeVulkan::current = &fake; }
  void TearDown() override {
    // Must run while current is still set, because Destroy records through it.
    libraries.Clear(nullptr, &FakeVulkan::Destroy, nullptr);
    FakeVulkan::current = nullptr;
  }

  // Asks the fixture for its create info on each call, after the test has altered the fields.
  VkResult Create(PipelineCreateInfoFixture& fixture, VkPipeline* pipeline) {
    return libraries.Create(nullptr, &FakeVulkan::Create, &FakeVulkan::Destroy, nullptr, VK_NULL_HANDLE,
                            fixture.Info(), fixture.Programs(), pipeline);
  }

  FakeVulkan fake;
  GraphicsPipelineLibraries libraries;
};

// Viewport and scissor plus the eleven cull, depth and stencil states. A state listed here is left
// out of what tells one part from another.
constexpr std::array<VkDynamicState, 13> kAllDynamic{
    VK_DYNAMIC_STATE_VIEWPORT,
    VK_DYNAMIC_STATE_SCISSOR,
    VK_DYNAMIC_STATE_CULL_MODE_EXT,
    VK_DYNAMIC_STATE_FRONT_FACE_EXT,
    VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE_EXT,
    VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE_EXT,
    VK_DYNAMIC_STATE_DEPTH_COMPARE_OP_EXT,
    VK_DYNAMIC_STATE_DEPTH_BOUNDS_TEST_ENABLE_EXT,
    VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE_EXT,
    VK_DYNAMIC_STATE_STENCIL_OP_EXT,
    VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK,
    VK_DYNAMIC_STATE_STENCIL_WRITE_MASK,
    VK_DYNAMIC_STATE_STENCIL_REFERENCE,
};

TEST_F(GraphicsPipelineLibrariesTest, VariantsInDynamicStateShareEveryPartAndColourFormatsOnlyTheOutput) {
  PipelineCreateInfoFixture fixture;
  fixture.dynamicStates.assign(kAllDynamic.begin(), kAllDynamic.end());
  VkPipeline first = VK_NULL_HANDLE;
  ASSERT_EQ(Create(fixture, &first), VK_SUCCESS);
  EXPECT_NE(first, VK_NULL_HANDLE);
  EXPECT_EQ(fake.partCalls, (std::array<int, 4>{1, 1, 1, 1}));

  // Everything changed here is dynamic: all four parts are found again, only a link is made.
  fixture.rasterization.cullMode = VK_CULL_MODE_FRONT_BIT;
  fixture.rasterization.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  fixture.depthStencil.depthCompareOp = VK_COMPARE_OP_GREATER;
  fixture.depthStencil.depthWriteEnable = VK_FALSE;
  fixture.depthStencil.stencilTestEnable = VK_TRUE;
  fixture.depthStencil.front.reference = 7;
  fixture.depthStencil.back.writeMask = 0xFF;
  VkPipeline second = VK_NULL_HANDLE;
  ASSERT_EQ(Create(fixture, &second), VK_SUCCESS);
  EXPECT_EQ(fake.PartCalls(), 4);
  EXPECT_EQ(fake.linkCalls, 2);
  // The link itself is not shared: each request gets a pipeline of its own even when all four
  // parts are found again.
  EXPECT_NE(first, second);
  GraphicsPipelineLibraries::Statistics stats = libraries.Stats();
  EXPECT_EQ(stats.reused, (std::array<std::uint64_t, 4>{1, 1, 1, 1}));
  ASSERT_EQ(fake.links.size(), 2u);
  EXPECT_EQ(fake.links[0], fake.links[1]) << "both links name the same four parts";

  // A colour format only concerns the fragment output.
  fixture.colorFormat = VK_FORMAT_B8G8R8A8_UNORM;
  VkPipeline third = VK_NULL_HANDLE;
  ASSERT_EQ(Create(fixture, &third), VK_SUCCESS);
  // Only index 3 grows. The other three parts were found by the second and the third call, hence 2
  // in their reused figures.
  EXPECT_EQ(fake.partCalls, (std::array<int, 4>{1, 1, 1, 2}));
  stats = libraries.Stats();
  EXPECT_EQ(stats.reused, (std::array<std::uint64_t, 4>{2, 2, 2, 1}));
  EXPECT_EQ(stats.created, (std::array<std::uint64_t, 4>{1, 1, 1, 2}));
  EXPECT_EQ(stats.linkCount, 3u);

  // Without the dynamic list the same cull-mode change is baked into the pre-rasterization part.
  fixture.dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipeline fourth = VK_NULL_HANDLE;
  ASSERT_EQ(Create(fixture, &fourth), VK_SUCCESS);
  fixture.rasterization.cullMode = VK_CULL_MODE_NONE;
  ASSERT_EQ(Create(fixture, &fourth), VK_SUCCESS);
  // Vertex input and fragment output carry none of these states, so they stay shared.
  EXPECT_EQ(fake.partCalls, (std::array<int, 4>{1, 3, 2, 2}));
}

TEST_F(GraphicsPipelineLibrariesTest, AFailedFragmentPartIsReturnedAndMadeAgainByTheNextCall) {
  PipelineCreateInfoFixture fixture;
  // Kind 2 is the fragment shader part, and it fails once.
  fake.failKind = 2;
  fake.failCount = 1;
  // A non-null marker tells an untouched output from one that was reset to null.
  VkPipeline pipeline = reinterpret_cast<VkPipeline>(std::uintptr_t{0xDEAD});
  EXPECT_EQ(Create(fixture, &pipeline), VK_ERROR_OUT_OF_DEVICE_MEMORY);
  EXPECT_EQ(pipeline, reinterpret_cast<VkPipeline>(std::uintptr_t{0xDEAD})) << "nothing is written on failure";
  EXPECT_EQ(fake.linkCalls, 0);
  ASSERT_EQ(fake.destroyed.size(), 1u) << "the handle that came back with the failure is destroyed";
  // The three parts that succeeded stay cached although the call as a whole failed.
  EXPECT_EQ(libraries.Stats().cached, (std::array<std::size_t, 4>{1, 1, 0, 1}));

  ASSERT_EQ(Create(fixture, &pipeline), VK_SUCCESS);
  // The fragment part took two attempts, while its created figure below is 1 because only the
  // success counts. The retry reuses the other three.
  EXPECT_EQ(fake.partCalls, (std::array<int, 4>{1, 1, 2, 1}));
  EXPECT_EQ(fake.linkCalls, 1);
  const GraphicsPipelineLibraries::Statistics stats = libraries.Stats();
  EXPECT_EQ(stats.created, (std::array<std::uint64_t, 4>{1, 1, 1, 1}));
  EXPECT_EQ(stats.reused, (std::array<std::uint64_t, 4>{1, 1, 0, 1}));
}

TEST_F(GraphicsPipelineLibrariesTest, TheHighestFailingPartDecidesTheResult) {
  PipelineCreateInfoFixture fixture;
  fake.failKind = 1;
  fake.failCount = 1;
  VkPipeline pipeline = VK_NULL_HANDLE;
  EXPECT_EQ(Create(fixture, &pipeline), VK_ERROR_OUT_OF_DEVICE_MEMORY);
  // One attempt per kind adds up to 4: the failure of kind 1 does not spare the remaining kinds.
  EXPECT_EQ(fake.PartCalls(), 4) << "every inserted part is still attempted";
}

TEST_F(GraphicsPipelineLibrariesTest, TheLeastRecentlyUsedIdlePartIsEvictedPastTheLimit) {
  PipelineCreateInfoFixture fixture;
  std::vector<VkPipeline> linked;
  // The bound is inclusive, so there is one more round than the limit and only the last round
  // overflows it.
  for (std::uint32_t i = 0; i <= GraphicsPipelineLibraries::kMaximumParts; ++i) {
    // Strides run 16, 20, 24 and so on. No other part depends on the stride, so those three are
    // found again each round.
    fixture.binding.stride = 16 + 4 * i;  // a new vertex-input part each time
    VkPipeline pipeline = VK_NULL_HANDLE;
    ASSERT_EQ(Create(fixture, &pipeline), VK_SUCCESS);
    if (i == 0) {
      ASSERT_EQ(fake.links.size(), 1u);
      // Keeps the handles of the first link; its element 0 is the vertex-input part, as links name
      // the parts in kind order.
      linked = fake.links[0];
    }
    // Nothing may be destroyed before the final round.
    EXPECT_TRUE(fake.destroyed.empty() || i == GraphicsPipelineLibraries::kMaximumParts);
  }
  const GraphicsPipelineLibraries::Statistics stats = libraries.Stats();
  // 129 vertex-input parts were made and one was evicted, which leaves 128. The other kinds keep
  // their single part, so the limit applies to each kind separately.
  EXPECT_EQ(stats.cached, (std::array<std::size_t, 4>{128, 1, 1, 1}));
  ASSERT_EQ(fake.destroyed.size(), 1u);
  EXPECT_EQ(fake.destroyed[0], linked[0]) << "the first vertex-input part was used least recently";
}

TEST_F(GraphicsPipelineLibrariesTest, ThreadsAskingForOneNewPipelineMakeEachPartOnce) {
  PipelineCreateInfoFixture fixture;
  // Keeps each creation open for a while, so that other threads ask for a part that is still being
  // made.
  fake.partDelay = std::chrono::milliseconds(20);
  // Taken once before the threads start; they share this create info and only read it.
  const VkGraphicsPipelineCreateInfo& info = fixture.Info();
  constexpr int kThreads = 8;
  std::array<VkPipeline, kThreads> pipelines{};
  std::array<VkResult, kThreads> results{};
  // Works as a start gate: each thread subtracts one and yields until the count is zero, so all
  // eight enter Create at nearly the same time.
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      // Each thread writes its own slots, so the two arrays need no lock and are read only after
      // the joins.
      results[t] = libraries.Create(nullptr, &FakeVulkan::Create, &FakeVulkan::Destroy, nullptr, VK_NULL_HANDLE,
                                    info, fixture.Programs(), &pipelines[t]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[t], VK_SUCCESS);
    EXPECT_NE(pipelines[t], VK_NULL_HANDLE);
  }
  EXPECT_EQ(fake.partCalls, (std::array<int, 4>{1, 1, 1, 1}));
  // Parts are shared but links are not: eight callers get eight pipelines.
  EXPECT_EQ(fake.linkCalls, kThreads);
  const GraphicsPipelineLibraries::Statistics stats = libraries.Stats();
  // One thread makes a part and the other 8 - 1 = 7 count as reusing it, even if they had to wait
  // for it.
  EXPECT_EQ(stats.reused, (std::array<std::uint64_t, 4>{7, 7, 7, 7}));
}

TEST(GraphicsPipelineLibrariesSupported, RefusesShapesItCannotCutIntoParts) {
  using Info = VkGraphicsPipelineCreateInfo;
  using Programs = std::array<corvane_nri::ProgramBytes, 2>;
  // Each change gets the fixture, a copy of its create info and a copy of its programs. The copied
  // info still points into the fixture, so edits to the fixture's structures reach it as well.
  struct Case {
    const char* what;
    std::function<void(PipelineCreateInfoFixture&, Info&, Programs&)> change;
  };
  // These objects are static so that the lambdas below can use them without a capture.
  static VkPipelineVertexInputDivisorStateCreateInfoEXT extra{};
  extra.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_DIVISOR_STATE_CREATE_INFO_EXT;
  static const VkSpecializationInfo specialization{};
  static std::array<VkPipelineShaderStageCreateInfo, 3> threeStages{};
  const std::vector<Case> cases{
      {"a render pass",
       [](auto&, Info& i, auto&) { i.renderPass = reinterpret_cast<VkRenderPass>(std::uintptr_t{8}); }},
      {"creation flags", [](auto&, Info& i, auto&) { i.flags = VK_PIPELINE_CREATE_DISABLE_OPTIMIZATION_BIT; }},
      {"a third stage",
       [](auto& f, Info& i, auto&) {
         threeStages = {f.stages[0], f.stages[1], f.stages[1]};
         i.stageCount = 3;
         i.pStages = threeStages.data();
       }},
      {"specialization constants", [](auto& f, Info&, auto&) { f.stages[1].pSpecializationInfo = &specialization; }},
      {"a patch list", [](auto& f, Info&, auto&) { f.inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_PATCH_LIST; }},
      {"rasterizer discard", [](auto& f, Info&, auto&) { f.rasterization.rasterizerDiscardEnable = VK_TRUE; }},
      {"depth bias", [](auto& f, Info&, auto&) { f.rasterization.depthBiasEnable = VK_TRUE; }},
      {"sample shading", [](auto& f, Info&, auto&) { f.multisample.sampleShadingEnable = VK_TRUE; }},
      {"an extra structure", [](auto& f, Info&, auto&) { f.vertexInput.pNext = &extra; }},
      {"an extra rendering structure", [](auto& f, Info&, auto&) { f.rendering.pNext = &extra; }},
      {"a dynamic line width", [](auto& f, Info&, auto&) { f.dynamicStates.push_back(VK_DYNAMIC_STATE_LINE_WIDTH); }},
      {"a dynamic topology",
       [](auto& f, Info&, auto&) { f.dynamicStates.push_back(VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY_EXT); }},
      {"no dynamic viewport", [](auto& f, Info&, auto&) { f.dynamicStates = {VK_DYNAMIC_STATE_SCISSOR}; }},
      {"no viewport state", [](auto&, Info& i, auto&) { i.pViewportState = nullptr; }},
      {"two vertex stages", [](auto& f, Info&, auto&) { f.stages[1].stage = VK_SHADER_STAGE_VERTEX_BIT; }},
      {"SPIR-V of partial words", [](auto&, Info&, Programs& p) { p[1].size = 6; }},
      {"no entry point", [](auto& f, Info&, auto&) { f.stages[0].pName = nullptr; }},
      {"no rendering info", [](auto&, Info& i, auto&) { i.pNext = nullptr; }},
  };
  {
    PipelineCreateInfoFixture fixture;
    // The untouched fixture is accepted, so each refusal below is due to the one change its case
    // makes.
    EXPECT_TRUE(GraphicsPipelineLibraries::Supported(fixture.Info(), fixture.Programs()));
    EXPECT_FALSE(GraphicsPipelineLibraries::Supported(fixture.Info(), nullptr)) << "no programs";
  }
  for (const Case& c : cases) {
    PipelineCreateInfoFixture fixture;
    Info info = fixture.Info();
    Programs programs = fixture.programs;
    c.change(fixture, info, programs);
    // A case may grow or replace the vector and so move its storage. Info() is not called again,
    // so count and pointer are refreshed by hand; otherwise the create info would describe the old
    // list.
    fixture.dynamic.dynamicStateCount = static_cast<std::uint32_t>(fixture.dynamicStates.size());
    fixture.dynamic.pDynamicStates = fixture.dynamicStates.data();
    EXPECT_FALSE(GraphicsPipelineLibraries::Supported(info, programs.data())) << c.what;

    // A refused shape counts as rejected and makes nothing.
    FakeVulkan fake;
    FakeVulkan::current = &fake;
    // A new cache per case starts its rejected count at zero. The static Supported call above adds
    // nothing to it, so the expected figure is exactly 1.
    GraphicsPipelineLibraries libraries;
    VkPipeline pipeline = VK_NULL_HANDLE;
    EXPECT_EQ(libraries.Create(nullptr, &FakeVulkan::Create, &FakeVulkan::Destroy, nullptr, VK_NULL_HANDLE, info,
                               programs.data(), &pipeline),
              VK_ERROR_FEATURE_NOT_PRESENT)
        << c.what;
    EXPECT_EQ(fake.PartCalls(), 0) << c.what;
    EXPECT_EQ(libraries.Stats().rejected, 1u) << c.what;
    ::testing::internal::CaptureStderr();
    libraries.Clear(nullptr, &FakeVulkan::Destroy, nullptr);
    // A refusal alone is enough for Clear to print its report, although no part was made.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("rejected=1"), std::string::npos) << c.what;
    // The fake is local to this round, so the pointer must not outlive it.
    FakeVulkan::current = nullptr;
  }
}

TEST(GraphicsPipelineLibrariesDynamicPart, MapsStatesToTheirPartOrRefusesThem) {
  // The number is the index of the part that owns the state; -1 marks a state the cache does not
  // take, as with the dynamic line width and topology refused above.
  const std::vector<std::pair<VkDynamicState, int>> cases{
      {VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE_EXT, 0}, {VK_DYNAMIC_STATE_VIEWPORT_WITH_COUNT_EXT, 1},
      {VK_DYNAMIC_STATE_DEPTH_BIAS, 1},                      {VK_DYNAMIC_STATE_FRONT_FACE_EXT, 1},
      {VK_DYNAMIC_STATE_STENCIL_OP_EXT, 2},                  {VK_DYNAMIC_STATE_DEPTH_BOUNDS, 2},
      {VK_DYNAMIC_STATE_STENCIL_REFERENCE, 2},               {VK_DYNAMIC_STATE_BLEND_CONSTANTS, 3},
      {VK_DYNAMIC_STATE_LINE_WIDTH, -1},                     {VK_DYNAMIC_STATE_SAMPLE_LOCATIONS_EXT, -1},
      {VK_DYNAMIC_STATE_FRAGMENT_SHADING_RATE_KHR, -1},      {VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY_EXT, -1},
  };
  for (const auto& [state, part] : cases) {
    EXPECT_EQ(GraphicsPipelineLibraries::DynamicPart(state), part) << state;
  }
}

TEST_F(GraphicsPipelineLibrariesTest, EqualProgramsAtTwoAddressesGetOneId) {
  const std::vector<std::uint32_t> a{0x07230203u, 1u, 2u, 3u};
  // Same words at another address, whereas c below differs from them in the last word only.
  const std::vector<std::uint32_t> b = a;
  const std::vector<std::uint32_t> c{0x07230203u, 1u, 2u, 4u};
  // Sizes are in bytes, so 16 covers all four words. Ids count up from 1 in the order in which new
  // contents appear.
  EXPECT_EQ(libraries.Program({a.data(), 16}), 1u);
  EXPECT_EQ(libraries.Program({b.data(), 16}), 1u);
  EXPECT_EQ(libraries.Program({c.data(), 16}), 2u);
  // 15 bytes hold three whole words, and that shorter program equals neither a nor c, so it gets a
  // new id.
  EXPECT_EQ(libraries.Program({c.data(), 15}), 3u) << "a trailing partial word is dropped";

  // The same shaders copied elsewhere reuse the shader parts.
  PipelineCreateInfoFixture fixture;
  VkPipeline pipeline = VK_NULL_HANDLE;
  ASSERT_EQ(Create(fixture, &pipeline), VK_SUCCESS);
  PipelineCreateInfoFixture copy;
  ASSERT_EQ(Create(copy, &pipeline), VK_SUCCESS);
  EXPECT_EQ(fake.PartCalls(), 4);
}

TEST_F(GraphicsPipelineLibrariesTest, ClearReportsOnlyAfterLibraryWorkAndDestroysEveryPart) {
  ::testing::internal::CaptureStderr();
  // A cache that has done nothing stays silent; a report appears only after work or a refusal.
  libraries.Clear(nullptr, &FakeVulkan::Destroy, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  PipelineCreateInfoFixture fixture;
  VkPipeline pipeline = VK_NULL_HANDLE;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(Create(fixture, &pipeline), VK_SUCCESS);
  const std::string created = ::testing::internal::GetCapturedStderr();
  // Creation is logged for the two parts that contain shaders, 1 and 2, and not for vertex input.
  EXPECT_NE(created.find("CORVANE_NRI_GPL_SHADER_PART_CREATED part=1 ms="), std::string::npos) << created;
  EXPECT_NE(created.find("CORVANE_NRI_GPL_SHADER_PART_CREATED part=2 ms="), std::string::npos) << created;
  EXPECT_EQ(created.find("part=0"), std::string::npos) << created;
  // This second request is what gives reused=1 for each part and a link count of 2 in the report
  // below.
  ASSERT_EQ(Create(fixture, &pipeline), VK_SUCCESS);

  ::testing::internal::CaptureStderr();
  libraries.Clear(nullptr, &FakeVulkan::Destroy, nullptr);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("CORVANE_NRI_GPL_PART part=0 created=1 reused=1 ns="), std::string::npos) << report;
  EXPECT_NE(report.find("CORVANE_NRI_GPL_PART part=3 created=1 reused=1 ns="), std::string::npos) << report;
  EXPECT_NE(report.find("CORVANE_NRI_GPL_LINK count=2 ns="), std::string::npos) << report;
  EXPECT_NE(report.find(" rejected=0\n"), std::string::npos) << report;
  EXPECT_EQ(fake.destroyed.size(), 4u) << "the parts, not the linked pipelines, which are the caller's";
  // Clear forgets the known programs along with the parts.
  EXPECT_EQ(libraries.Stats().programs, 0u);
}

}  // namespace

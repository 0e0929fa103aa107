#include "fast/nri/corvane_nri/dynamic_pipeline_state.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using corvane_nri::DynamicPipelineState;

// Command stand-ins that log each call with its arguments; the lookup can leave one name unresolved.
std::vector<std::string> g_calls;
// Lookup compares this by content and returns null for a match; a null value lets every name in
// its table resolve.
const char* g_missing = nullptr;

// Enumerators are logged as numbers, so the expected texts use Vulkan's numeric values:
// VK_CULL_MODE_BACK_BIT appears as "cull 2".
void Log(const std::string& text) { g_calls.push_back(text); }

// The signatures and calling convention must equal those of the real commands, since these
// functions are called through pointers cast back from PFN_vkVoidFunction. The command buffer is
// ignored, which is why the tests can pass VK_NULL_HANDLE.
VKAPI_ATTR void VKAPI_CALL CullMode(VkCommandBuffer, VkCullModeFlags mode) { Log("cull " + std::to_string(mode)); }
VKAPI_ATTR void VKAPI_CALL FrontFace(VkCommandBuffer, VkFrontFace face) { Log("front " + std::to_string(face)); }
VKAPI_ATTR void VKAPI_CALL DepthTest(VkCommandBuffer, VkBool32 on) { Log("depth-test " + std::to_string(on)); }
VKAPI_ATTR void VKAPI_CALL DepthWrite(VkCommandBuffer, VkBool32 on) { Log("depth-write " + std::to_string(on)); }
VKAPI_ATTR void VKAPI_CALL DepthCompare(VkCommandBuffer, VkCompareOp op) { Log("depth-op " + std::to_string(op)); }
VKAPI_ATTR void VKAPI_CALL DepthBounds(VkCommandBuffer, VkBool32 on) { Log("bounds " + std::to_string(on)); }
VKAPI_ATTR void VKAPI_CALL StencilTest(VkCommandBuffer, VkBool32 on) { Log("stencil-test " + std::to_string(on)); }
// Logged as face, fail, pass, depth-fail, compare; face is 1 for front and 2 for back.
VKAPI_ATTR void VKAPI_CALL StencilOp(VkCommandBuffer, VkStencilFaceFlags face, VkStencilOp fail, VkStencilOp pass,
                                     VkStencilOp depthFail, VkCompareOp compare) {
  Log("op " + std::to_string(face) + " " + std::to_string(fail) + " " + std::to_string(pass) + " " +
      std::to_string(depthFail) + " " + std::to_string(compare));
}
VKAPI_ATTR void VKAPI_CALL CompareMask(VkCommandBuffer, VkStencilFaceFlags face, std::uint32_t v) {
  Log("compare " + std::to_string(face) + " " + std::to_string(v));
}
VKAPI_ATTR void VKAPI_CALL WriteMask(VkCommandBuffer, VkStencilFaceFlags face, std::uint32_t v) {
  Log("write " + std::to_string(face) + " " + std::to_string(v));
}
VKAPI_ATTR void VKAPI_CALL Reference(VkCommandBuffer, VkStencilFaceFlags face, std::uint32_t v) {
  Log("reference " + std::to_string(face) + " " + std::to_string(v));
}

// The name is logged before g_missing is consulted, so a withheld command still counts as a
// lookup.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL Lookup(VkDevice, const char* name) {
  Log(std::string("lookup ") + name);
  if (g_missing != nullptr && std::strcmp(name, g_missing) == 0) return nullptr;
  // The last three commands are core Vulkan and carry no EXT suffix. Names are matched in full, so
  // a differently spelled request falls through to null and makes the capture fail.
  const std::pair<const char*, PFN_vkVoidFunction> table[] = {
      {"vkCmdSetCullModeEXT", reinterpret_cast<PFN_vkVoidFunction>(&CullMode)},
      {"vkCmdSetFrontFaceEXT", reinterpret_cast<PFN_vkVoidFunction>(&FrontFace)},
      {"vkCmdSetDepthTestEnableEXT", reinterpret_cast<PFN_vkVoidFunction>(&DepthTest)},
      {"vkCmdSetDepthWriteEnableEXT", reinterpret_cast<PFN_vkVoidFunction>(&DepthWrite)},
      {"vkCmdSetDepthCompareOpEXT", reinterpret_cast<PFN_vkVoidFunction>(&DepthCompare)},
      {"vkCmdSetDepthBoundsTestEnableEXT", reinterpret_cast<PFN_vkVoidFunction>(&DepthBounds)},
      {"vkCmdSetStencilTestEnableEXT", reinterpret_cast<PFN_vkVoidFunction>(&StencilTest)},
      {"vkCmdSetStencilOpEXT", reinterpret_cast<PFN_vkVoidFunction>(&StencilOp)},
      {"vkCmdSetStencilCompareMask", reinterpret_cast<PFN_vkVoidFunction>(&CompareMask)},
      {"vkCmdSetStencilWriteMask", reinterpret_cast<PFN_vkVoidFunction>(&WriteMask)},
      {"vkCmdSetStencilReference", reinterpret_cast<PFN_vkVoidFunction>(&Reference)},
  };
  for (const auto& [known, function] : table) {
    if (std::strcmp(known, name) == 0) return function;
  }
  return nullptr;
}

// Front and back differ in every stencil field, so swapped faces or a face used twice would change
// the log. The constructor stores the address of this object's own member in pNext, so a copy
// would still point into the original.
struct States {
  VkPipelineRasterizationStateCreateInfo rasterization{};
  VkPipelineDepthStencilStateCreateInfo depthStencil{};
  VkPipelineRasterizationStateCreateInfo other{};
  States() {
    rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rasterization.cullMode = VK_CULL_MODE_BACK_BIT;
    rasterization.frontFace = VK_FRONT_FACE_CLOCKWISE;
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.pNext = &other;  // not kept
    depthStencil.depthTestEnable = VK_TRUE;
    depthStencil.depthWriteEnable = VK_FALSE;
    depthStencil.depthCompareOp = VK_COMPARE_OP_GREATER;
    depthStencil.depthBoundsTestEnable = VK_FALSE;
    depthStencil.stencilTestEnable = VK_TRUE;
    depthStencil.front = {VK_STENCIL_OP_ZERO, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_INVERT, VK_COMPARE_OP_EQUAL, 3, 5, 7};
    depthStencil.back = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_INCREMENT_AND_WRAP, VK_STENCIL_OP_ZERO, VK_COMPARE_OP_LESS,
                         11, 13, 17};
  }
};

TEST(DynamicPipelineState, ApplyRecordsTheFifteenCommandsInOrder) {
  g_calls.clear();
  g_missing = nullptr;
  const States states;
  DynamicPipelineState state;
  // The handle is irrelevant here: without a capture there are no commands to call.
  state.Apply(VK_NULL_HANDLE);
  EXPECT_TRUE(g_calls.empty()) << "an uncaptured state records nothing";

  ASSERT_TRUE(state.Capture(VK_NULL_HANDLE, &Lookup, states.rasterization, states.depthStencil));
  // Seven commands are called once and four stencil commands once per face: 7 + 4 = 11 names, but
  // 7 + 2 x 4 = 15 calls.
  EXPECT_EQ(g_calls.size(), 11u) << "each name looked up once";
  // Drops the lookup entries, which would otherwise precede the recorded commands in the
  // comparison.
  g_calls.clear();
  state.Apply(VK_NULL_HANDLE);
  // The front line "op 1 1 2 5 2" reads face 1, fail ZERO, pass REPLACE, depth-fail INVERT,
  // compare EQUAL. The four stencil calls for the front come before those for the back.
  const std::vector<std::string> expected{
      "cull 2",         "front 1",         "depth-test 1", "depth-write 0", "depth-op 4",
      "bounds 0",       "stencil-test 1",  "op 1 1 2 5 2", "compare 1 3",   "write 1 5",
      "reference 1 7",  "op 2 0 6 1 1",    "compare 2 11", "write 2 13",    "reference 2 17",
  };
  EXPECT_EQ(g_calls, expected);
  // The captured copy can outlive the create info, so it must not keep a pointer into that chain.
  EXPECT_EQ(state.DepthStencil().pNext, nullptr);
}

TEST(DynamicPipelineState, AMissingCommandFailsTheCaptureButKeepsTheValues) {
  // Takes the first, a middle and the last entry of the lookup table.
  for (const char* missing : {"vkCmdSetCullModeEXT", "vkCmdSetStencilOpEXT", "vkCmdSetStencilReference"}) {
    g_calls.clear();
    g_missing = missing;
    const States states;
    DynamicPipelineState state;
    EXPECT_FALSE(state.Capture(VK_NULL_HANDLE, &Lookup, states.rasterization, states.depthStencil)) << missing;
    // A miss does not cut the capture short; the other names are still looked up.
    EXPECT_EQ(g_calls.size(), 11u) << missing;
    EXPECT_FALSE(state.Valid());
    // The values are stored whatever the lookup gives; the missing command only makes the state
    // invalid and stops Apply.
    EXPECT_EQ(state.CullMode(), static_cast<VkCullModeFlags>(VK_CULL_MODE_BACK_BIT));
    EXPECT_EQ(state.FrontFace(), VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(state.DepthStencil().depthCompareOp, VK_COMPARE_OP_GREATER);
    EXPECT_EQ(state.DepthStencil().back.reference, 17u);
    g_calls.clear();
    state.Apply(VK_NULL_HANDLE);
    EXPECT_TRUE(g_calls.empty()) << missing;
  }
  // Later tests in this process would otherwise still miss the last name.
  g_missing = nullptr;
}

// A device resolves the commands once; each pipeline then takes them with its own values and looks up nothing.
TEST(DynamicPipelineState, APipelineTakesTheCommandsResolvedBeforeWithItsOwnValues) {
  // The cast gives both list elements the type const char*; a bare nullptr beside a string literal
  // would leave the loop's list type undeducible.
  for (const char* missing : {static_cast<const char*>(nullptr), "vkCmdSetDepthCompareOpEXT"}) {
    const std::string name = missing == nullptr ? "every command" : missing;
    g_calls.clear();
    g_missing = missing;
    DynamicPipelineState resolved;
    // The result is ignored because it is false in the second round. The zeroed create infos make
    // it visible if values leaked from this state into the next one.
    resolved.Capture(VK_NULL_HANDLE, &Lookup, VkPipelineRasterizationStateCreateInfo{},
                     VkPipelineDepthStencilStateCreateInfo{});
    // From here every name would resolve, so a repeated lookup would turn the second round valid
    // and hide the inherited gap.
    g_missing = nullptr;
    g_calls.clear();
    const States states;
    DynamicPipelineState state;
    EXPECT_EQ(state.Capture(resolved, states.rasterization, states.depthStencil), missing == nullptr) << name;
    EXPECT_TRUE(g_calls.empty()) << name << ": nothing looked up again";
    EXPECT_EQ(state.Valid(), missing == nullptr) << name;
    // The cull mode would be 0 had it come from the resolved state instead of this pipeline's own
    // create info.
    EXPECT_EQ(state.CullMode(), static_cast<VkCullModeFlags>(VK_CULL_MODE_BACK_BIT)) << name;
    EXPECT_EQ(state.DepthStencil().depthCompareOp, VK_COMPARE_OP_GREATER) << name;
    EXPECT_EQ(state.DepthStencil().pNext, nullptr) << name;
    state.Apply(VK_NULL_HANDLE);
    if (missing != nullptr) {
      EXPECT_TRUE(g_calls.empty()) << name;
      continue;
    }
    const std::vector<std::string> expected{
        "cull 2",        "front 1",        "depth-test 1", "depth-write 0", "depth-op 4",
        "bounds 0",      "stencil-test 1", "op 1 1 2 5 2", "compare 1 3",   "write 1 5",
        "reference 1 7", "op 2 0 6 1 1",   "compare 2 11", "write 2 13",    "reference 2 17",
    };
    EXPECT_EQ(g_calls, expected);
  }
}

}  // namespace

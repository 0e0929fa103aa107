/*
 * Checks that the adapter between the renderer's interop interface and the interop context passes
 * calls through without altering them. Operations lists, for each call, how to make it, the record
 * it must leave in a recording context and the answer that context holds. The first test runs the
 * list through the interface, once with positive answers and once with false and null ones. The
 * second builds the backend's own adapter over an uninitialised context. No GPU is involved, so
 * handles are plain made-up numbers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_interop_adapter.h"
#include "tavro_test/recording_nri_interop.h"

namespace Fast::Tavro {
namespace {

using tavro_test::HandleValue;
using tavro_test::MadeUpHandle;
using tavro_test::RecordedNriInteropCall;
using tavro_test::RecordingNriInteropAccess;
using tavro_test::RecordingNriInteropContext;
using Adapter = NriPicaPipelineBridge::InteropAdapterOver<RecordingNriInteropContext, RecordingNriInteropAccess>;

// Each handle has a value of its own, so an operation that forwards the wrong one leaves a
// different record. They point at nothing and must not be dereferenced.
VkImage const kImage = MadeUpHandle<VkImage_T>(0x2100);
VkBuffer const kBuffer = MadeUpHandle<VkBuffer_T>(0x2200);
VkPipeline const kVkPipeline = MadeUpHandle<VkPipeline_T>(0x2300);
nri::Pipeline* const kWrapper = MadeUpHandle<nri::Pipeline>(0x2400);
std::uint8_t* const kMapped = MadeUpHandle<std::uint8_t>(0x2500);

struct Forwarding {
    const char* name;
    // Calls the operation and returns its result as a number (0 for void).
    std::function<std::uint64_t(Renderer3ds::NriPicaInterop&)> call;
    // Name and arguments as the context receives them, with handles, flags and enums turned into
    // numbers so that one comparison serves them all.
    RecordedNriInteropCall expected;
    // What the context answered, as the same number.
    std::function<std::uint64_t(const RecordingNriInteropContext&)> answer;
};

std::vector<Forwarding> Operations() {
    using I = Renderer3ds::NriPicaInterop;
    using C = RecordingNriInteropContext;
    // Rows are chosen so that a lossy forward shows. The buffer size 0x123456789 does not fit in
    // 32 bits and would lose its top digit if narrowed. UnavailableReason is compared by address,
    // so an adapter that returned a copy with equal text would fail.
    return {
        {"Available", [](I& i) -> std::uint64_t { return i.Available(); }, {"Available", {}},
         [](const C& c) -> std::uint64_t { return c.available; }},
        {"UnavailableReason", [](I& i) { return HandleValue(&i.UnavailableReason()); }, {"UnavailableReason", {}},
         [](const C& c) { return HandleValue(&c.reason); }},
        {"WrapBuffer", [](I& i) -> std::uint64_t { return i.WrapBuffer(kBuffer, 0x123456789ull, kMapped); },
         {"WrapBuffer", {HandleValue(kBuffer), 0x123456789ull, HandleValue(kMapped)}},
         [](const C& c) -> std::uint64_t { return c.result; }},
        {"WrapTexture",
         [](I& i) -> std::uint64_t {
             // Seven arguments go in and nine are expected: the trailing 1 and
             // VK_SAMPLE_COUNT_1_BIT are filled in on the way, so changing those defaults breaks
             // this row.
             return i.WrapTexture(kImage, VK_FORMAT_R32_UINT, VK_IMAGE_TYPE_2D, 0x0E, 640, 480, 3);
         },
         {"WrapTexture",
          {HandleValue(kImage), VK_FORMAT_R32_UINT, VK_IMAGE_TYPE_2D, 0x0E, 640, 480, 3, 1, VK_SAMPLE_COUNT_1_BIT}},
         [](const C& c) -> std::uint64_t { return c.result; }},
        {"Device", [](I& i) { return HandleValue(i.Device()); }, {"Device", {}},
         [](const C& c) { return HandleValue(c.device); }},
        {"Core", [](I& i) { return HandleValue(i.Core()); }, {"Core", {}},
         [](const C& c) { return HandleValue(c.core); }},
        {"CommandBuffer", [](I& i) { return HandleValue(i.CommandBuffer(1)); }, {"CommandBuffer", {1}},
         [](const C& c) { return HandleValue(c.commandBuffer); }},
        {"TextureView", [](I& i) { return HandleValue(i.TextureView(kImage, true)); },
         {"TextureView", {HandleValue(kImage), 1}}, [](const C& c) { return HandleValue(c.view); }},
        {"Buffer", [](I& i) { return HandleValue(i.Buffer(kBuffer)); }, {"Buffer", {HandleValue(kBuffer)}},
         [](const C& c) { return HandleValue(c.buffer); }},
        {"WrapGraphicsPipeline", [](I& i) { return HandleValue(i.WrapGraphicsPipeline(kVkPipeline)); },
         {"WrapGraphicsPipeline", {HandleValue(kVkPipeline)}}, [](const C& c) { return HandleValue(c.pipeline); }},
        {"DestroyPipelineWrapper",
         [](I& i) -> std::uint64_t {
             i.DestroyPipelineWrapper(kWrapper);
             return 0;
         },
         {"DestroyPipelineWrapper", {HandleValue(kWrapper)}}, [](const C&) -> std::uint64_t { return 0; }},
        {"CmdSetPipeline", [](I& i) -> std::uint64_t { return i.CmdSetPipeline(0, kWrapper); },
         {"CmdSetPipeline", {0, HandleValue(kWrapper)}}, [](const C& c) -> std::uint64_t { return c.result; }},
    };
}

TEST(NriPicaInteropAdapter, ForwardsEveryOperationWithItsArgumentsAndReturnsTheAnswerUnchanged) {
    // Once with answers that say yes, once with answers that say no: neither is altered on the way.
    for (const bool yes : {true, false}) {
        RecordingNriInteropContext context;
        context.available = yes;
        context.result = yes;
        // The positive round keeps the handles the recording context starts with. Here null has to
        // arrive as null, not as an error or a substitute.
        if (!yes) {
            context.device = nullptr;
            context.core = nullptr;
            context.commandBuffer = nullptr;
            context.view = nullptr;
            context.buffer = nullptr;
            context.pipeline = nullptr;
        }
        // Held by the interface type, so that the calls and the deletion below go through virtual
        // dispatch as they do for a user of the interface.
        std::unique_ptr<Renderer3ds::NriPicaInterop> adapter = std::make_unique<Adapter>(context);
        for (const Forwarding& operation : Operations()) {
            SCOPED_TRACE(std::string(operation.name) + (yes ? " (yes)" : " (no)"));
            // Leaves one record per operation. The count is asserted fatally before calls[0] is
            // read, and it also catches an adapter that asks the context twice.
            context.calls.clear();
            EXPECT_EQ(operation.call(*adapter), operation.answer(context));
            ASSERT_EQ(context.calls.size(), 1u);
            EXPECT_EQ(context.calls[0], operation.expected);
        }
        // Deleting through the interface frees the adapter and leaves the context untouched.
        context.calls.clear();
        adapter.reset();
        EXPECT_TRUE(context.calls.empty());
    }
}

TEST(NriPicaInteropAdapter, TheBackendsAdapterIsBuiltOverTheInteropContext) {
    static_assert(std::is_base_of_v<Renderer3ds::NriPicaInterop, NriPicaPipelineBridge::InteropAdapter>);
    // The real context starts unavailable and the adapter says so in its words.
    NriInteropContext context;
    // The context was never initialised, so the null handles below are its own answers. Comparing
    // the addresses of the reasons shows that the adapter hands out the context's string and keeps
    // none itself.
    NriPicaPipelineBridge::InteropAdapter adapter(context);
    EXPECT_FALSE(adapter.Available());
    EXPECT_EQ(&adapter.UnavailableReason(), &context.UnavailableReason());
    EXPECT_EQ(adapter.Device(), nullptr);
    EXPECT_EQ(adapter.CommandBuffer(0), nullptr);
}

}  // namespace
}  // namespace Fast::Tavro

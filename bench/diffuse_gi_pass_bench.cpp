// The diffuse GI compute pass on the software Vulkan device (validation off): the CPU cost of recording
// one frame with Execute at 1280x720 and the defaults, and the GPU time of one frame at a 320x180 work
// extent upsampled to 1280x720, read from the pass's own kernel timings (reported as counters in ms).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/gi/diffuse_gi_kernels.h"
#include "fast/tavro/gi/diffuse_gi_pass.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

// The context is built on the first call and then shared, so the kernels, images and command
// buffers all belong to one device. The lambda is evaluated before the constructor runs, which
// puts PrepareGpuTestEnvironment ahead of any context creation.
tavro_test::VulkanTestContext& Context() {
    static tavro_test::VulkanTestContext context([] {
        tavro_test::PrepareGpuTestEnvironment();
        tavro_test::VulkanTestOptions options;
        options.validation = false;
        return options;
    }());
    return context;
}

PassDevice Device() { return {Context().PhysicalDevice(), Context().Device(), VK_NULL_HANDLE}; }

// Resolved and created once, then shared by each BenchPass, so kernel compilation stays out of the
// timed loops. Device() is called while this static is still being built, so the context finishes
// construction first and is destroyed after this reference is released at exit. A throw leaves the
// static uninitialised, and the next call tries again.
std::shared_ptr<const DiffuseGiKernels> Kernels() {
    static const std::shared_ptr<const DiffuseGiKernels> kernels = [] {
        Fast::Renderer::CachedPassShaderCompiler compiler;
        std::string error;
        const PassSpirv spirv = DiffuseGiKernels::Resolve(compiler, error);
        if (!error.empty()) throw std::runtime_error(error);
        auto k = std::make_shared<DiffuseGiKernels>();
        if (!k->Create(Device(), spirv)) throw std::runtime_error(k->reason);
        return k;
    }();
    return kernels;
}

// The near and far planes must agree with n and f in FillScene, or the stored depth no longer
// means a plane at depth 5. The ray map spans 1.6 across and 0.9 down, the 16:9 shape of 1280x720;
// its last row runs from 0.45 at v = 0 to -0.45 at v = 1.
PassFrame BenchFrame() {
    PassFrame f;
    f.camera.encoding = DepthEncoding::Perspective;
    f.camera.near = 0.1;
    f.camera.far = 100.0;
    f.camera.uvToRay = {1.6, 0.0, -0.8, 0.0, -0.9, 0.45};
    return f;
}

// Caller-owned J and A images at the output extent, and a pass configured for them.
struct BenchPass {
    // The outputs stay at 1280x720 whatever the scale; workScale only changes the extent given to
    // Configure, so 1 works at full size and 4 at 320x180.
    explicit BenchPass(std::uint32_t workScale) {
        illumination = Context().CreateImage(1280, 720, VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_USAGE_STORAGE_BIT);
        accessibility = Context().CreateImage(1280, 720, VK_FORMAT_R32_SFLOAT, VK_IMAGE_USAGE_STORAGE_BIT);
        PassOutputs o{illumination.image, illumination.view, VK_FORMAT_R16G16B16A16_SFLOAT, 1280, 720,
                      accessibility.image, accessibility.view, VK_FORMAT_R32_SFLOAT, 1280, 720};
        // The short circuit keeps Configure from running on a pass that failed to initialise; a
        // failure of either call is reported through the same reason string.
        if (!pass.Initialize(Device(), Kernels()) ||
            !pass.Configure(MakeWorkScaleExtent(1280, 720, workScale), DefaultPassSettings(), {}, o))
            throw std::runtime_error(pass.UnavailableReason());
    }
    ~BenchPass() {
        // The pass was configured with these images and their views, so it is shut down before
        // they are destroyed.
        pass.Shutdown();
        Context().DestroyImage(illumination);
        Context().DestroyImage(accessibility);
    }

    // A fronto-parallel plane at view depth 5, lit everywhere: constant words for each input.
    void FillScene(VkCommandBuffer cb) {
        const float n = 0.1f, f = 100.0f, z = 5.0f;
        // Perspective depth that is 0 at the near plane and 1 at the far plane. For z = 5 it is
        // 100 * (1 - 0.02) / 99.9, about 0.981, so most of the range is spent close to the camera.
        const float depth = f * (1.0f - n / z) / (f - n);
        std::uint32_t depthBits;
        // vkCmdFillBuffer repeats a 32-bit word, so the float is passed as its bit pattern rather
        // than converted to an integer.
        std::memcpy(&depthBits, &depth, 4);
        for (std::uint32_t i = 0; i < kPassBufferCount; ++i) {
            const auto id = static_cast<PassResourceId>(i);
            const PassBufferRef b = pass.Buffer(id);
            // Ids without a buffer in this configuration are skipped, and the parameter buffer is
            // left untouched. Buffers not named below are filled with zero.
            if (b.buffer == VK_NULL_HANDLE || id == PassResourceId::Parameters) continue;
            std::uint32_t word = 0;
            if (id == PassResourceId::Depth) word = depthBits;
            if (id == PassResourceId::Class) word = 1;
            if (id == PassResourceId::Radiance) word = 0x3f800000u;  // 1.0
            vkCmdFillBuffer(cb, b.buffer, 0, VK_WHOLE_SIZE, word);
        }
        // One global barrier covers all the fills. Its second scope reaches later submissions on
        // the same queue, so the frames submitted after this command buffer see the filled words;
        // without it the compute reads would have no dependency on the transfer writes.
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &barrier,
                             0, nullptr, 0, nullptr);
    }

    tavro_test::VulkanTestImage illumination;
    tavro_test::VulkanTestImage accessibility;
    DiffuseGiPass pass;
    // Both states live as long as the images they go with, and the same two objects are handed to
    // Execute for each frame.
    PassImageState illuminationState;
    PassImageState accessibilityState;
};

// Execute's recording only: the command buffer is begun and ended around it and never submitted.
void BM_ExecuteRecording(benchmark::State& state) {
    BenchPass bench(1);
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = Context().CommandPool();
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(Context().Device(), &allocate, &cb) != VK_SUCCESS) {
        state.SkipWithError("no command buffer");
        return;
    }
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // The same command buffer is begun again in each iteration. That resets it implicitly, which
    // Vulkan allows only if its pool was created with the reset-command-buffer flag.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    PassFrame frame = BenchFrame();
    PassBarrierRecord record;
    for (auto _ : state) {
        vkBeginCommandBuffer(cb, &begin);
        const bool ok = bench.pass.Execute(cb, frame, bench.illuminationState, bench.accessibilityState, {}, record);
        // Recording is ended before ok is tested, so a failed Execute does not leave the buffer in
        // the recording state when it is freed.
        vkEndCommandBuffer(cb);
        if (!ok) {
            state.SkipWithError(bench.pass.UnavailableReason().c_str());
            break;
        }
        ++frame.frameIndex;
    }
    state.counters["dispatches"] = record.dispatches;
    vkFreeCommandBuffers(Context().Device(), Context().CommandPool(), 1, &cb);
}
BENCHMARK(BM_ExecuteRecording)->Unit(benchmark::kMicrosecond);

// Each iteration records, submits and waits for one frame with kernel timing on; the counters are the
// last completed measurement (a frame's results are read four timed frames later).
void BM_FrameGpuTime(benchmark::State& state) {
    BenchPass bench(4);
    // The inputs are filled once, in a submission of their own, so the fill is part of neither the
    // loop time nor the kernel timings.
    Context().Submit([&](VkCommandBuffer cb) { bench.FillScene(cb); });
    // Switched on before the first frame so that all the iterations count towards the delay before
    // results appear.
    bench.pass.SetKernelTiming(true);
    PassFrame frame = BenchFrame();
    PassBarrierRecord record;
    for (auto _ : state) {
        // Execute runs inside the callback, so its result comes out through this captured flag.
        bool ok = false;
        Context().Submit([&](VkCommandBuffer cb) {
            ok = bench.pass.Execute(cb, frame, bench.illuminationState, bench.accessibilityState, {}, record);
        });
        if (!ok) {
            state.SkipWithError(bench.pass.UnavailableReason().c_str());
            break;
        }
        ++frame.frameIndex;
    }
    const PassKernelTimings& t = bench.pass.LastKernelTimings();
    if (!t.valid) {
        state.SkipWithError("fewer than five timed frames");
        return;
    }
    // Indexed by kernel number, so the order must follow the kernel order. A list shorter than
    // kPassKernelCount still compiles but leaves null pointers, which cannot serve as counter
    // names; a new kernel needs its name here.
    static const char* const kNames[kPassKernelCount] = {"normal_ms", "level0_ms", "reduce_ms", "gather_ms", "pack_ms",
                                                          "temporal_ms", "filter_ms", "output_ms", "upsample_ms"};
    state.counters["gpu_frame_ms"] = t.totalMilliseconds;
    for (std::uint32_t k = 0; k < kPassKernelCount; ++k) state.counters[kNames[k]] = t.kernelMilliseconds[k];
    state.counters["samples"] = static_cast<double>(t.samples);
}
// Eight frames are enough for the four-frame delay: the fifth reads the first frame's results and
// the eighth reads the fourth's. Real time is used because the calling thread spends much of an
// iteration waiting for the device.
BENCHMARK(BM_FrameGpuTime)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

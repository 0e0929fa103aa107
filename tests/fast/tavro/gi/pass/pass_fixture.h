#pragma once

// A diffuse GI pass on the software device with the validation layer on: one device and shared kernels
// per test suite (making the nine pipelines takes seconds on the software device) from SPIR-V compiled
// once per process, caller-owned output images, and small extents (a full 1280 x 720 gather takes
// seconds too). Every test gets a pass of its own and its own validation check.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/gi/diffuse_gi_kernels.h"
#include "fast/tavro/gi/diffuse_gi_pass.h"
#include "fast/tavro/gi/diffuse_gi_pass_impl.h"
#include "tavro_test/shared_spirv_store.h"
#include "tavro_test/vulkan_test_context.h"

namespace gi_pass_test {

using namespace Fast::Renderer::DiffuseGi;

inline const PassSpirv& CompiledKernels() {
    static const PassSpirv words = [] {
        const tavro_test::SharedSpirvCacheDir cache;
        Fast::Renderer::CachedPassShaderCompiler compiler;
        compiler.Configure(cache.Path());
        std::string error;
        PassSpirv w = DiffuseGiKernels::Resolve(compiler, error);
        if (!error.empty()) ADD_FAILURE() << error;
        return w;
    }();
    return words;
}

inline PassFrame TestFrame() {
    PassFrame f;
    f.camera.encoding = DepthEncoding::Perspective;
    f.camera.near = 0.1;
    f.camera.far = 100.0;
    f.camera.uvToRay = {1.6, 0.0, -0.8, 0.0, -0.9, 0.45};
    return f;
}

inline float HalfToFloat(std::uint16_t half) {
    std::uint32_t sign = (half & 0x8000u) << 16, exponent = (half >> 10) & 0x1f, mantissa = half & 0x3ff;
    std::uint32_t bits = sign;
    if (exponent == 0 && mantissa == 0) {
    } else if (exponent == 31) {
        bits |= 0x7f800000u | (mantissa << 13);
    } else if (exponent == 0) {
        float value = static_cast<float>(mantissa) / 16777216.0f;  // 2^-24
        return sign != 0 ? -value : value;
    } else {
        bits |= ((exponent + 112) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class PassTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sharedContext_ = new tavro_test::VulkanTestContext();
        sharedKernels_ = new std::shared_ptr<DiffuseGiKernels>(std::make_shared<DiffuseGiKernels>());
        (*sharedKernels_)->Create({sharedContext_->PhysicalDevice(), sharedContext_->Device(), VK_NULL_HANDLE},
                                  CompiledKernels());
    }

    // What the validation layer reports at the device's destruction, such as objects never destroyed,
    // fails the suite.
    static void TearDownTestSuite() {
        delete sharedKernels_;
        sharedKernels_ = nullptr;
        sharedContext_->Teardown();
        sharedContext_->ExpectNoValidationMessages();
        delete sharedContext_;
        sharedContext_ = nullptr;
    }

    void SetUp() override {
        kernels_ = *sharedKernels_;
        ASSERT_TRUE(kernels_->ready) << kernels_->reason;
    }

    void TearDown() override {
        pass_.Shutdown();
        for (auto& image : images_) context_.DestroyImage(image);
        images_.clear();
        kernels_.reset();
        context_.ExpectNoValidationMessages();
        // The next test of the suite answers only for its own messages.
        context_.ClearValidationMessages();
    }

    PassDevice Device() const { return {context_.PhysicalDevice(), context_.Device(), VK_NULL_HANDLE}; }

    // J (and A unless `withA` is false) at width x height.
    PassOutputs Outputs(std::uint32_t width, std::uint32_t height, bool withA = true) {
        PassOutputs o;
        images_.push_back(context_.CreateImage(width, height, VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_USAGE_STORAGE_BIT));
        o.illuminationImage = images_.back().image;
        o.illuminationView = images_.back().view;
        o.illuminationFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
        o.illuminationWidth = width;
        o.illuminationHeight = height;
        if (!withA) return o;
        images_.push_back(context_.CreateImage(width, height, VK_FORMAT_R32_SFLOAT, VK_IMAGE_USAGE_STORAGE_BIT));
        o.accessibilityImage = images_.back().image;
        o.accessibilityView = images_.back().view;
        o.accessibilityFormat = VK_FORMAT_R32_SFLOAT;
        o.accessibilityWidth = width;
        o.accessibilityHeight = height;
        return o;
    }

    const tavro_test::VulkanTestImage& ImageOf(VkImage image) const {
        for (const auto& i : images_)
            if (i.image == image) return i;
        return images_.front();
    }

    bool InitializeAndConfigure(const PassExtent& extent, const PassOutputs& outputs,
                                const PassSettings& settings = DefaultPassSettings()) {
        if (!pass_.Initialize(Device(), kernels_)) return false;
        return pass_.Configure(extent, settings, {}, outputs);
    }

    // Zeroes every buffer the pass holds, so the kernels read defined inputs.
    void ZeroBuffers(VkCommandBuffer cb) {
        for (std::uint32_t i = 0; i < kPassBufferCount; ++i) {
            const PassBufferRef b = pass_.Buffer(static_cast<PassResourceId>(i));
            if (b.buffer != VK_NULL_HANDLE) vkCmdFillBuffer(cb, b.buffer, 0, VK_WHOLE_SIZE, 0);
        }
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &barrier, 0,
                             nullptr, 0, nullptr);
    }

    // One frame recorded and run to completion.
    bool ExecuteFrame(const PassFrame& frame, PassBarrierRecord& record, bool zero = false) {
        bool ok = false;
        context_.Submit([&](VkCommandBuffer cb) {
            if (zero) ZeroBuffers(cb);
            ok = pass_.Execute(cb, frame, illumination_, accessibility_, {}, record);
        });
        return ok;
    }

    // The first `bytes` of a pass buffer, copied out through a host buffer.
    std::vector<std::uint8_t> ReadBuffer(PassResourceId id, VkDeviceSize bytes) {
        const PassBufferRef b = pass_.Buffer(id);
        tavro_test::VulkanTestBuffer host = context_.CreateHostBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        context_.Submit([&](VkCommandBuffer cb) {
            const VkBufferCopy copy{0, 0, bytes};
            vkCmdCopyBuffer(cb, b.buffer, host.buffer, 1, &copy);
        });
        std::vector<std::uint8_t> out(bytes);
        std::memcpy(out.data(), host.mapped, bytes);
        context_.DestroyBuffer(host);
        return out;
    }

    static inline tavro_test::VulkanTestContext* sharedContext_ = nullptr;
    static inline std::shared_ptr<DiffuseGiKernels>* sharedKernels_ = nullptr;

    tavro_test::VulkanTestContext& context_ = *sharedContext_;
    std::shared_ptr<DiffuseGiKernels> kernels_;
    DiffuseGiPass pass_;
    std::vector<tavro_test::VulkanTestImage> images_;
    PassImageState illumination_;
    PassImageState accessibility_;
};

}  // namespace gi_pass_test

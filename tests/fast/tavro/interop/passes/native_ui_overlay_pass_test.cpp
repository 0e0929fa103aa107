/*
 * Runs the native UI overlay pass on a Vulkan device and checks its output against exact bits and
 * a Python reference script. The fixture uploads a display image with the interface, the same
 * display without it and an upscaled picture, records the pass into a command buffer wrapped for a
 * frame slot, and reads the output back as raw halves. Where interface and scene agree in colour,
 * the upscaled picture must come through; where they differ, the interface is blended in by
 * weighted taps. Further tests cover descriptor sets, refusals and the wait before an output is
 * replaced.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/effects/post/native_ui_overlay.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/native_ui_overlay_pass.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "shaders/reference_script.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;

constexpr VkFormat kOverlayRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;

// Half bits of values that are exact in half precision: multiples of 1/64 in [0, 1).
std::vector<std::uint16_t> RandomHalves(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint16_t> bits(count);
    for (std::uint16_t& b : bits) {
        const std::uint32_t n = random() % 64;
        // n / 64 as a half: exponent from the highest bit of n.
        if (n == 0) {
            // Zero has no highest set bit and __builtin_clz(0) is undefined, so it takes its own
            // path.
            b = 0;
            continue;
        }
        // n is 1..63 here, so top is 0..5. For n = 48, top is 5, the mantissa (48 << 5) & 0x3FF =
        // 0x200 and the exponent 5 - 6 + 15 = 14, which gives 0x3A00, that is 0.75.
        int top = 31 - __builtin_clz(n);
        const std::uint32_t mantissa = (n << (10 - top)) & 0x3FFu;
        b = static_cast<std::uint16_t>(((top - 6 + 15) << 10) | mantissa);
    }
    return bits;
}

std::vector<float> Floats(const std::vector<std::uint16_t>& bits) {
    std::vector<float> values;
    for (std::uint16_t b : bits) values.push_back(passes_test::HalfToFloat(b));
    return values;
}

class NativeUiOverlayPassTest : public interop_test::InteropGpuTest {
public:
    // ui and scene hold 4 x displayWidth x displayHeight halves, upscaled 4 x width x height.
    // Tests fill it by position, so the member order matters.
    struct Picture {
        std::uint32_t displayWidth, displayHeight, width, height;
        std::vector<std::uint16_t> ui, scene, upscaled;
        bool linear = false;
    };

protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // Takes the place of a wait on recorded work: it counts its calls and reports success,
        // which lets the resize test tell when the pass asked for a wait.
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
    }

    void TearDown() override {
        // The pass goes first, while the device, the context and the images it was given still
        // exist.
        pass.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    VkImage Image(std::uint32_t width, std::uint32_t height, const std::vector<std::uint16_t>& bits) {
        tavro_test::VulkanTestImage image =
            vulkan->CreateImage(width, height, kOverlayRgba16f, VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan->UploadSampledImage(image, bits.data(), bits.size() * 2);
        images.push_back(image);
        return image.image;
    }

    // Creates three new images on each call, so two calls with one picture give inputs of equal
    // content but different handles.
    NativeUiOverlayPass::Inputs InputsOf(const Picture& p) {
        NativeUiOverlayPass::Inputs in;
        in.displayUi = Image(p.displayWidth, p.displayHeight, p.ui);
        in.displayUiFormat = kOverlayRgba16f;
        in.displayScene = Image(p.displayWidth, p.displayHeight, p.scene);
        in.displaySceneFormat = kOverlayRgba16f;
        in.displayWidth = p.displayWidth;
        in.displayHeight = p.displayHeight;
        in.upscaled = Image(p.width, p.height, p.upscaled);
        in.upscaledFormat = kOverlayRgba16f;
        in.outputWidth = p.width;
        in.outputHeight = p.height;
        in.linearOutput = p.linear;
        return in;
    }

    // The command buffer must be wrapped for the slot before Execute, which is told the slot and
    // not the buffer. The recording is ended also when Execute refuses, so a failed run leaves
    // none open.
    bool Run(const NativeUiOverlayPass::Inputs& in, std::uint64_t serial = 1, std::uint32_t slot = 0) {
        bool ok = false;
        VkCommandBuffer commandBuffer = vulkan->BeginOneTimeCommands();
        EXPECT_TRUE(context->WrapFrameCommandBuffer(slot, commandBuffer));
        ok = pass.Execute(slot, serial, in);
        vulkan->EndOneTimeCommands(commandBuffer);
        return ok;
    }

    std::vector<std::uint16_t> OutputBits() {
        // Only describes the pass's own output for the readback; it is not added to images, so the
        // fixture does not destroy it.
        tavro_test::VulkanTestImage image;
        image.image = pass.OutputImage();
        image.format = kOverlayRgba16f;
        image.width = pass.OutputWidth();
        image.height = pass.OutputHeight();
        const std::vector<std::uint8_t> bytes = vulkan->ReadImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 8);
        std::vector<std::uint16_t> bits(bytes.size() / 2);
        std::memcpy(bits.data(), bytes.data(), bytes.size());
        return bits;
    }

    static nlohmann::json ModelCase(const Picture& p) {
        // One tap per output column and one per row: the script receives the taps resolved by the
        // C++ function instead of deriving them.
        nlohmann::json tapsX = nlohmann::json::array(), tapsY = nlohmann::json::array();
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const NativeUiOverlayTap t = ResolveNativeUiOverlayTap(x, p.width, p.displayWidth);
            tapsX.push_back({t.first, t.fraction});
        }
        for (std::uint32_t y = 0; y < p.height; ++y) {
            const NativeUiOverlayTap t = ResolveNativeUiOverlayTap(y, p.height, p.displayHeight);
            tapsY.push_back({t.first, t.fraction});
        }
        return {{"display", {p.displayWidth, p.displayHeight}},
                {"output", {p.width, p.height}},
                {"ui", Floats(p.ui)},
                {"scene", Floats(p.scene)},
                {"upscaled", Floats(p.upscaled)},
                {"linear", p.linear},
                {"taps_x", tapsX},
                {"taps_y", tapsY}};
    }

    NativeUiOverlayPass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    int waits = 0;
};

// A scene with the interface drawn over some display texels (one of them changed only in alpha).
NativeUiOverlayPassTest::Picture WithInterface(std::uint32_t dw, std::uint32_t dh, std::uint32_t w, std::uint32_t h,
                                               bool linear) {
    NativeUiOverlayPassTest::Picture p{dw, dh, w, h, RandomHalves(4 * dw * dh, 3), {}, RandomHalves(4 * w * h, 5),
                                       linear};
    p.scene = RandomHalves(4 * dw * dh, 4);
    p.ui = p.scene;
    const std::vector<std::uint16_t> drawn = RandomHalves(4 * dw * dh, 6);
    for (std::uint32_t i = 0; i < dw * dh; ++i) {
        if (i % 3 == 0) {
            // Flipping 0x0400 changes the lowest exponent bit: a nonzero value doubles or halves,
            // such as 0.75 (0x3A00) to 1.5 (0x3E00), and zero becomes 2^-14. The interface can
            // thus also hold values above 1.
            for (std::uint32_t c = 0; c < 3; ++c) p.ui[4 * i + c] = drawn[4 * i + c] ^ 0x0400u;
        }
    }
    // Index 1 is not a multiple of 3, so this texel's colour still equals the scene and alpha is
    // its sole difference.
    p.ui[4 * 1 + 3] ^= 0x0400u;
    return p;
}

// Initialize with no device and a context that was never initialized fails and passes on the
// context's own reason; Shutdown then restores the initial reason.
TEST(NativeUiOverlayPass, ConstructedAndAfterShutdownIsNotInitialized) {
    NativeUiOverlayPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "native UI overlay is not initialized");
    EXPECT_FALSE(pass.Available());
    EXPECT_FALSE(pass.Execute(0, 1, {}));
    NriInteropContext context;
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "native UI overlay is not initialized");
}

TEST_F(NativeUiOverlayPassTest, TheResolvedProgramValidates) {
    const std::vector<std::uint32_t> words = context->shaderCompiler.Resolve(
        BuildNativeUiOverlayShader(), Fast::Renderer::SpirvStage::Compute, "tavro_native_ui_overlay.comp", {});
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
}

TEST_F(NativeUiOverlayPassTest, WithoutInterfaceTheUpscaledPictureIsKeptBitForBit) {
    // The display holds 4 x 3 x 4 = 48 halves, the output 8 x 6 x 4 = 192. Interface and scene are
    // the same data, so no texel counts as drawn.
    Picture p{4, 3, 8, 6, RandomHalves(48, 1), {}, RandomHalves(4 * 48, 2)};
    p.scene = p.ui;
    ASSERT_TRUE(Run(InputsOf(p))) << pass.UnavailableReason();
    EXPECT_EQ(OutputBits(), p.upscaled);
    EXPECT_EQ(pass.UnavailableReason(), "");
    EXPECT_EQ(pass.LastBarrierExecution().PlannedPrivateTransitionCount(), 2u);
}

TEST_F(NativeUiOverlayPassTest, BlendsTheInterfaceByItsFootprintLikeTheModel) {
    struct Case {
        const char* what;
        Picture picture;
    };
    const std::vector<Case> cases = {
        {"equal extents", WithInterface(5, 4, 5, 4, false)},
        {"twice the extent", WithInterface(4, 3, 8, 6, false)},
        {"twice the extent, linear output", WithInterface(4, 3, 8, 6, true)},
        {"uneven scale", WithInterface(5, 3, 9, 7, false)},
    };
    nlohmann::json model;
    for (const Case& c : cases) model["cases"].push_back(ModelCase(c.picture));
    const nlohmann::json expected = effects_test::RunReferenceScript("../../interop/passes/native_ui_overlay_reference.py", model);
    ASSERT_EQ(expected["cases"].size(), cases.size());

    // The taps of a 2x upscale fall on the quarter positions.
    for (std::uint32_t x = 0; x < 8; ++x) {
        // Agrees with mapping texel centres, (x + 0.5) / 2 - 0.5: x = 1 gives 0.25 and x = 2 gives
        // 0.75, while x = 0 gives -0.25, which lies 0.75 above -1.
        const float fraction = ResolveNativeUiOverlayTap(x, 8, 4).fraction;
        EXPECT_FLOAT_EQ(fraction, x % 2 == 0 ? 0.75f : 0.25f) << x;
    }
    // Each case runs under its own serial, from 11 on, so the limit of four executions per serial
    // does not bound the number of cases.
    std::uint64_t serial = 10;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        const Picture& p = cases[k].picture;
        ASSERT_TRUE(Run(InputsOf(p), ++serial)) << pass.UnavailableReason();
        const std::vector<std::uint16_t> out = OutputBits();
        const nlohmann::json& e = expected["cases"][k];
        ASSERT_EQ(out.size(), e.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float want = e[i].get<float>();
            // The tolerance is absolute up to 1 and relative above, 0.002 for 0.5 but 0.003 for
            // 1.5, since the spacing of halves grows with the value.
            ASSERT_NEAR(passes_test::HalfToFloat(out[i]), want, 2e-3f * std::max(1.0f, std::fabs(want)))
                << "pixel " << i / 4 << " channel " << i % 4;
        }
        if (p.width == p.displayWidth) {
            // Footprints of one texel with weight 1: the interface replaces the scene exactly.
            for (std::uint32_t t = 0; t < p.width * p.height; ++t) {
                // Only r, g and b tell interface from scene: texel 1 differs in alpha alone and stays scene.
                const bool drawn = !std::equal(p.ui.begin() + 4 * t, p.ui.begin() + 4 * t + 3, p.scene.begin() + 4 * t);
                for (std::uint32_t c = 0; c < 4; ++c) {
                    const std::uint16_t want = drawn && c < 3 ? p.ui[4 * t + c] : p.upscaled[4 * t + c];
                    EXPECT_EQ(out[4 * t + c], want) << t << " " << c;
                }
            }
        }
    }
}

TEST_F(NativeUiOverlayPassTest, FourExecutionsPerSerialAndEachRefusalNamesItsStep) {
    const Picture p = WithInterface(4, 3, 8, 6, false);
    const NativeUiOverlayPass::Inputs in = InputsOf(p);
    // Before any command buffer of slot 1 was wrapped.
    EXPECT_FALSE(pass.Execute(1, 9, in));
    EXPECT_EQ(pass.UnavailableReason(), "native UI overlay NRI command buffer is unavailable");
    // Each execution under one serial takes the next descriptor set; the fifth finds none left and
    // must fail without recording a barrier.
    for (std::uint32_t n = 0; n < 4; ++n) {
        ASSERT_TRUE(Run(in, 7)) << n;
        EXPECT_EQ(pass.LastSetIndex(), n);
    }
    EXPECT_FALSE(Run(in, 7));
    EXPECT_EQ(pass.UnavailableReason(), "native UI overlay ran out of descriptor sets for this frame");
    EXPECT_EQ(BarrierCommands(), 0u);
    // A new serial starts again at the slot's first set. Slot 1 has its own block of four, so its
    // first index is 1 x 4 + 0 = 4.
    ASSERT_TRUE(Run(in, 8));
    EXPECT_EQ(pass.LastSetIndex(), 0u);
    EXPECT_EQ(pass.UnavailableReason(), "");
    ASSERT_TRUE(Run(in, 8, 1));
    EXPECT_EQ(pass.LastSetIndex(), 4u);

    struct Case {
        const char* what;
        NativeUiOverlayPass::Inputs inputs;
        const char* reason;
    };
    // Each variant differs from usable inputs in one field, so the reason reported belongs to that
    // field.
    NativeUiOverlayPass::Inputs noScene = in;
    noScene.displayScene = nullptr;
    NativeUiOverlayPass::Inputs noExtent = in;
    noExtent.displayHeight = 0;
    NativeUiOverlayPass::Inputs badFormat = InputsOf(p);  // images not wrapped yet
    badFormat.upscaledFormat = VK_FORMAT_UNDEFINED;
    const std::vector<Case> cases = {
        {"no scene image", noScene, "native UI overlay inputs are missing"},
        {"an empty display", noExtent, "native UI overlay extent is empty"},
        {"an unknown format", badFormat, "native UI overlay input wrapping failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Serial 9 is new to slot 0 and three runs stay below its four sets, so a shortage of sets
        // cannot hide the reason under test.
        EXPECT_FALSE(Run(c.inputs, 9));
        EXPECT_EQ(pass.UnavailableReason(), c.reason);
        EXPECT_EQ(BarrierCommands(), 0u);
    }
}

TEST_F(NativeUiOverlayPassTest, ANewSizeWaitsBeforeTheOldOutputGoes) {
    const Picture small = WithInterface(4, 3, 8, 6, false);
    const Picture large = WithInterface(4, 3, 12, 9, false);
    ASSERT_TRUE(Run(InputsOf(small), 1));
    EXPECT_EQ(waits, 0);  // the first output replaces nothing
    // InputsOf uploads new input images here, yet the output keeps its size, so no wait is due.
    ASSERT_TRUE(Run(InputsOf(small), 2));
    EXPECT_EQ(waits, 0);
    ASSERT_TRUE(Run(InputsOf(large), 3));
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(pass.OutputWidth(), 12u);
    EXPECT_EQ(pass.OutputHeight(), 9u);
    EXPECT_TRUE(context->OwnsTexture(pass.OutputImage()));
    pass.InvalidateScreenResources();
    EXPECT_EQ(pass.OutputImage(), nullptr);
    ASSERT_TRUE(Run(InputsOf(large), 4));
    EXPECT_EQ(waits, 1);  // nothing to destroy
}

}  // namespace

/*
 * Runs the scene composite pass on a real Vulkan device and compares its output image, texel by
 * texel, with small models of the same arithmetic written on the CPU. A test usually sets the
 * per-input functions in `fills`, uploads them with Inputs, records the pass with Execute and
 * reads the half-float result back with ReadOutput. The same `fills` feed both the images and the
 * expected values, so they have to be set before Inputs and left alone until the comparison is
 * over. The pass draws into an image owned by the arena, and must be configured with that image's
 * binding before it executes. Other tests cover refused bindings and encodings, background program
 * preparation and the growth of descriptor blocks.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/tavro/effects/post/scene_composite_shader.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/scene_composite_pass.h"
#include "fast/tavro/settings/toon_settings.h"
#include "interop_gpu_fixture.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;

// With 17 columns and 9 rows, x / 16 and y / 8 run exactly from 0 to 1, which the fills use for
// alpha and coverage ramps. Other sizes would also push byte values such as 10 * x, now at most
// 160, towards overflow, and change the outline's width in pixels.
constexpr std::uint32_t kCompositeWidth = 17;
constexpr std::uint32_t kCompositeHeight = 9;
constexpr std::uint32_t kCompositeRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kCompositeRgba32f = VK_FORMAT_R32G32B32A32_SFLOAT;
constexpr std::uint32_t kRgba32u = VK_FORMAT_R32G32B32A32_UINT;
constexpr std::uint32_t kCompositeOutputUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// Expands a 16-bit half float to a float. A zero exponent field means a subnormal, worth mantissa
// x 2^-24; otherwise the implicit leading bit 0x400 is added and the scale is 2^(exponent - 25).
// For example 0x3C00 has exponent 15 and mantissa 0, so it gives 1024 x 2^-10 = 1.
float CompositeHalfToFloat(std::uint16_t h) {
    const std::uint32_t exponent = (h >> 10) & 0x1Fu;
    const std::uint32_t mantissa = h & 0x3FFu;
    float value = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                : std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return (h & 0x8000u) != 0 ? -value : value;
}

// Builds an arena plan of one resource in one slot. The defaults describe the binding the pass
// accepts, so a test can change a single argument to get one that differs in just that respect.
// The resource entry and the slot repeat the same format, size and usage, and must be kept in
// step.
EffectTransientAllocationPlan CompositeOutputPlan(std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t format = kCompositeRgba16f,
                                                  std::uint32_t usage = kCompositeOutputUsage,
                                                  EffectResource resource = EffectResource::SceneCompositeOutput) {
    EffectTransientAllocationPlan plan;
    plan.resources[0] = {resource, format, width, height, 1, 1, 1, usage, 0, 0, 0, 0};
    EffectTransientSlot& s = plan.slots[0];
    s.format = format;
    s.width = width;
    s.height = height;
    s.usage = usage;
    s.count = 1;
    plan.resource_count = 1;
    plan.slot_count = 1;
    plan.summary.requirement_count = 1;
    plan.summary.resource_count = 1;
    return plan;
}

// The output is written as compute storage and then made readable by shaders, which makes the two
// transitions counted here. ReadOutput relies on that final state for the layout it passes.
EffectPassBarrierPlan CompositeBarrierPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::SceneCompositeOutput, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead,
                       true, ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

using Texel = std::array<float, 4>;
using Fill = std::function<Texel(std::uint32_t x, std::uint32_t y)>;

// The switches of one composite, all off by default. Tests fill it with designated initializers,
// which C++ requires in declaration order, so moving a member breaks those tests at compile time.
struct Effects {
    bool gi = false;
    bool ao = false;
    std::uint32_t aoDebug = 0;
    bool reflections = false;
    float reflectionStrength = 0.0f;
    std::uint32_t reflectionDebug = 0;
    bool outline = false;
    SceneColorEncoding encoding = SceneColorEncoding::Linear;
};

// Holds the arena, the pass and the input images for one test, and supplies the upload, record and
// read-back steps that the tests share.
class SceneCompositePassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // Counts the times the context asks for recorded work to be finished. Returning true
        // reports success, so the caller carries on; the configuration test compares counts to
        // show who waited.
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
        ASSERT_TRUE(arena.Configure(CompositeOutputPlan(kCompositeWidth, kCompositeHeight)));
        // A copy, not a pointer into the arena: tests reconfigure the arena later and still
        // compare against this first image handle.
        output = *arena.Find(EffectResource::SceneCompositeOutput);
        // The inputs by default: grey scene colour, no occlusion, no reflection, empty guides.
        for (std::size_t i = 0; i < fills.size(); ++i) fills[i] = [](std::uint32_t, std::uint32_t) { return Texel{}; };
        // Red rises with x and blue with y, so swapped or shifted coordinates show up. Alpha is
        // 0.9 rather than 1, which lets a test tell a kept alpha from one that a debug view has
        // overwritten.
        fills[0] = [](std::uint32_t x, std::uint32_t y) {
            return Texel{0.2f + 0.04f * static_cast<float>(x), 0.5f, 0.1f * static_cast<float>(y), 0.9f};
        };
        fills[1] = [](std::uint32_t, std::uint32_t) { return Texel{1, 1, 1, 1}; };
    }

    void TearDown() override {
        // The pass goes first because it refers to the arena's image and to the inputs. The base
        // class comes last, since destroying the images still needs its `vulkan` object.
        pass.Shutdown();
        arena.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    // The twelve inputs from `fills`; the outline guide is an unsigned image of zeros. The scene colour may be
    // `colorScale` times the output's size.
    std::array<VkImage, 12> Inputs(std::uint32_t colorScale = 1) {
        // Array positions are the argument order of the pass, so index i here, in `fills` and in
        // Execute means the same input. Each call uploads new images; changing a fill afterwards
        // alters the expected values but not the images already made.
        std::array<VkImage, 12> made{};
        for (std::size_t i = 0; i < made.size(); ++i) {
            const bool unsignedGuide = i == 9;
            const std::uint32_t scale = i == 0 ? colorScale : 1;
            const std::uint32_t width = kCompositeWidth * scale;
            const std::uint32_t height = kCompositeHeight * scale;
            tavro_test::VulkanTestImage image =
                vulkan->CreateImage(width, height, static_cast<VkFormat>(unsignedGuide ? kRgba32u : kCompositeRgba32f),
                                    VK_IMAGE_USAGE_SAMPLED_BIT);
            // One float buffer serves both formats, as each has four 32-bit channels. For the
            // unsigned guide this works because a float zero and an integer zero have the same
            // bits; a nonzero guide would need real integers.
            std::vector<float> texels;
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    const Texel t = unsignedGuide ? Texel{} : fills[i](x, y);
                    texels.insert(texels.end(), t.begin(), t.end());
                }
            }
            vulkan->UploadSampledImage(image, texels.data(), texels.size() * sizeof(float));
            // Kept so that TearDown can destroy it; the returned array holds bare handles without
            // ownership.
            images.push_back(image);
            made[i] = image.image;
        }
        return made;
    }

    // Records one composite and returns whether the pass accepted it. With a command buffer given,
    // it only records there and the caller submits; without one, it submits a buffer of its own.
    // Frame slot 0 is used throughout, so `serial` is what separates one frame's executions from
    // the next.
    bool Execute(const std::array<VkImage, 12>& in, const Effects& e, std::uint64_t serial = 1,
                 VkCommandBuffer commandBuffer = VK_NULL_HANDLE) {
        const auto record = [&](VkCommandBuffer cb) {
            std::array<std::uint32_t, 12> formats{};
            formats.fill(kCompositeRgba32f);
            // Has to agree with the format Inputs chooses for index 9.
            formats[9] = kRgba32u;
            return pass.Execute(cb, 0, serial, in[0], formats[0], in[1], formats[1], in[2], formats[2], in[3],
                                formats[3], in[4], formats[4], in[5], formats[5], in[6], formats[6], in[7], formats[7],
                                in[8], formats[8], in[9], formats[9], in[10], formats[10], in[11], formats[11], e.gi,
                                1.0f, e.ao, e.aoDebug, e.reflections, e.reflectionStrength, e.reflectionDebug,
                                e.outline, toon, e.encoding, CompositeBarrierPlan());
        };
        if (commandBuffer != VK_NULL_HANDLE) return record(commandBuffer);
        bool ok = false;
        // The submitted callback returns nothing, so the result is carried out through `ok`, which
        // stays false if the callback never runs.
        Submit([&](VkCommandBuffer cb) { ok = record(cb); });
        return ok;
    }

    std::vector<Texel> ReadOutput() {
        tavro_test::VulkanTestImage image;
        // Wraps the pass's current output for the reader. It is not added to `images`, because the
        // arena owns it and TearDown would otherwise destroy it a second time.
        image.image = pass.OutputImage();
        image.format = VK_FORMAT_R16G16B16A16_SFLOAT;
        image.width = kCompositeWidth;
        image.height = kCompositeHeight;
        const std::vector<std::uint8_t> bytes = vulkan->ReadImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 8);
        std::vector<Texel> texels(kCompositeWidth * kCompositeHeight);
        for (std::size_t i = 0; i < texels.size(); ++i) {
            for (std::size_t c = 0; c < 4; ++c) {
                std::uint16_t h = 0;
                // Four 2-byte channels make 8 bytes a texel, in rows without padding. Texel (3, 2)
                // has index 2 * 17 + 3 = 37, so it starts at byte 296 and its alpha at 302.
                // Copying by memcpy avoids reading a 16-bit value through a byte pointer.
                std::memcpy(&h, bytes.data() + 8 * i + 2 * c, 2);
                texels[i][c] = CompositeHalfToFloat(h);
            }
        }
        return texels;
    }

    NriEffectGraphTransientImageArena arena;
    SceneCompositePass pass;
    NriEffectGraphTransientImageBinding output;
    // One function per input, giving the texel at (x, y). Index 9 is ignored, as Inputs always
    // uploads zeros there.
    std::array<Fill, 12> fills;
    ToonStyleSettings toon;
    std::vector<tavro_test::VulkanTestImage> images;
    int waits = 0;
};

TEST_F(SceneCompositePassTest, TheResolvedProgramValidates) {
    const std::vector<std::uint32_t> words = context->shaderCompiler.Resolve(
        BuildSceneCompositeComputeShader(), Fast::Renderer::SpirvStage::Compute, "tavro_scene_composite.comp", {});
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    EXPECT_TRUE(pass.ComputeOwnedByNri());
}

TEST_F(SceneCompositePassTest, ConfigureNeverWaitsAndRefusesAWrongBinding) {
    // Configuring twice with the same binding has to succeed both times.
    ASSERT_TRUE(pass.Configure(output));
    ASSERT_TRUE(pass.Configure(output));
    EXPECT_TRUE(pass.OutputOwnedByNri());
    // Each plan differs from the accepted one in one respect: the resource, then the format, then
    // a usage without storage, which a compute shader needs to write the image.
    const std::vector<EffectTransientAllocationPlan> refused = {
        CompositeOutputPlan(kCompositeWidth, kCompositeHeight, kCompositeRgba16f, kCompositeOutputUsage,
                            EffectResource::LinearWorkingColor),
        CompositeOutputPlan(kCompositeWidth, kCompositeHeight, VK_FORMAT_R8G8B8A8_UNORM),
        CompositeOutputPlan(kCompositeWidth, kCompositeHeight, kCompositeRgba16f, VK_IMAGE_USAGE_SAMPLED_BIT),
    };
    for (const EffectTransientAllocationPlan& plan : refused) {
        ASSERT_TRUE(arena.Configure(plan));
        EXPECT_FALSE(pass.Configure(*arena.Find(plan.resources[0].resource)));
        // A refusal must leave the earlier configuration in place, so the pass still names the
        // first output.
        EXPECT_EQ(pass.OutputImage(), output.texture.image);
    }
    const int before = waits;
    // A new size may make the arena itself wait. Those waits are counted on their own, so the
    // check after the pass is configured shows that the pass added none.
    ASSERT_TRUE(arena.Configure(CompositeOutputPlan(8, 8)));
    const int arenaWaits = waits - before;
    ASSERT_TRUE(pass.Configure(*arena.Find(EffectResource::SceneCompositeOutput)));
    EXPECT_EQ(waits - before, arenaWaits);
    EXPECT_NE(pass.OutputImage(), output.texture.image);
}

TEST_F(SceneCompositePassTest, RefusesAnUnknownEncoding) {
    ASSERT_TRUE(pass.Configure(output));
    const std::array<VkImage, 12> in = Inputs();
    Effects e;
    // The zero value of the enumeration is not a usable encoding, so a setting that was never
    // filled in is refused instead of being taken as linear. The value 3 below covers a number
    // that names no encoding.
    e.encoding = SceneColorEncoding{};
    EXPECT_FALSE(Execute(in, e));
    e.encoding = static_cast<SceneColorEncoding>(3);
    EXPECT_FALSE(Execute(in, e));
    // The refusals have to come before anything is recorded: a barrier without its dispatch would
    // change the image's state for nothing.
    EXPECT_EQ(BarrierCommands(), 0u);
    e.encoding = SceneColorEncoding::Linear;
    ASSERT_TRUE(Execute(in, e));
    EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Linear);
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    // Matches the two transitions declared by CompositeBarrierPlan.
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
}

// AO is weighted by the ambient guide's alpha; reflections mix by alpha x strength; reflection debug
// views above 4 paint black and keep alpha.
TEST_F(SceneCompositePassTest, MixesAmbientOcclusionAndReflections) {
    ASSERT_TRUE(pass.Configure(output));
    fills[1] = [](std::uint32_t x, std::uint32_t) { return Texel{0.25f + 0.03f * static_cast<float>(x), 0, 0, 1}; };
    fills[6] = [](std::uint32_t, std::uint32_t y) { return Texel{0, 0, 0, static_cast<float>(y) / 8.0f}; };
    fills[2] = [](std::uint32_t x, std::uint32_t) { return Texel{0.0f, 0.3f, 1.0f, static_cast<float>(x) / 16.0f}; };
    fills[3] = [](std::uint32_t x, std::uint32_t y) {
        return Texel{0.05f * static_cast<float>(x), 0.1f * static_cast<float>(y), 0.9f - 0.05f * static_cast<float>(x), 1};
    };
    const std::array<VkImage, 12> in = Inputs();

    // `expected` gives the texel the CPU model predicts. The functions refer to `fills` by
    // reference, so the fills may not change before the loop below has finished.
    struct Case {
        const char* what;
        Effects effects;
        std::function<Texel(std::uint32_t, std::uint32_t)> expected;
    };
    const auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    const std::vector<Case> cases = {
        {"off", {}, [&](std::uint32_t x, std::uint32_t y) { return fills[0](x, y); }},
        {"ambient occlusion", {.ao = true},
         [&](std::uint32_t x, std::uint32_t y) {
             Texel c = fills[0](x, y);
             // At x = 5, y = 4 the visibility is 0.4 and the ambient alpha 0.5, so the factor is 1
             // + (0.4 - 1) * 0.5 = 0.7, and the red of 0.4 becomes 0.28. With an ambient alpha of
             // 0 the occlusion has no effect.
             const float factor = mix(1.0f, fills[1](x, y)[0], fills[6](x, y)[3]);
             for (int i = 0; i < 3; ++i) c[i] *= factor;
             return c;
         }},
        {"reflections", {.reflections = true, .reflectionStrength = 0.5f},
         [&](std::uint32_t x, std::uint32_t y) {
             Texel c = fills[0](x, y);
             const Texel r = fills[2](x, y);
             // At x = 8 the reflection's alpha is 0.5, so t = 0.25 and red goes from 0.52 towards
             // 0 and ends at 0.39. The debug cases below keep the strength at 0.5 but expect the
             // raw guide values, so strength must not reach them.
             const float t = std::clamp(r[3] * 0.5f, 0.0f, 1.0f);
             for (int i = 0; i < 3; ++i) c[i] = mix(c[i], r[i], t);
             return c;
         }},
        {"reflection debug 1", {.reflections = true, .reflectionStrength = 0.5f, .reflectionDebug = 1},
         [&](std::uint32_t x, std::uint32_t y) {
             return Texel{fills[3](x, y)[0], fills[3](x, y)[2], 0, fills[0](x, y)[3]};
         }},
        {"reflection debug 2", {.reflections = true, .reflectionStrength = 0.5f, .reflectionDebug = 2},
         [&](std::uint32_t x, std::uint32_t y) {
             const float g = fills[3](x, y)[1];
             return Texel{g, g, g, fills[0](x, y)[3]};
         }},
        {"reflection debug 3", {.reflections = true, .reflectionStrength = 0.5f, .reflectionDebug = 3},
         [&](std::uint32_t x, std::uint32_t y) {
             const Texel r = fills[2](x, y);
             return Texel{r[0], r[1], r[2], fills[0](x, y)[3]};
         }},
        {"reflection debug 4", {.reflections = true, .reflectionStrength = 0.5f, .reflectionDebug = 4},
         [&](std::uint32_t x, std::uint32_t y) {
             const float a = fills[2](x, y)[3];
             return Texel{a, a, a, fills[0](x, y)[3]};
         }},
        {"reflection debug 5", {.reflections = true, .reflectionStrength = 0.5f, .reflectionDebug = 5},
         [&](std::uint32_t x, std::uint32_t y) { return Texel{0, 0, 0, fills[0](x, y)[3]}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Execute(in, c.effects));
        const std::vector<Texel> texels = ReadOutput();
        for (std::uint32_t y = 0; y < kCompositeHeight; ++y) {
            for (std::uint32_t x = 0; x < kCompositeWidth; ++x) {
                const Texel want = c.expected(x, y);
                for (int i = 0; i < 4; ++i) {
                    // Expected values here do not exceed 1, where neighbouring half floats are at
                    // most 2^-11, about 0.0005, apart. The tolerance leaves room for that rounding
                    // and for the shader's arithmetic.
                    ASSERT_NEAR(texels[y * kCompositeWidth + x][i], want[i], 2e-3f)
                        << x << "," << y << " channel " << i;
                }
            }
        }
    }
}

// A program prepared on the preparation queue is made off the frame: the composites meanwhile run with the
// programs they have, and the first one with its switches compiles nothing and composes what a pass that
// built it there composes. Shutdown waits for a build that is still running.
TEST_F(SceneCompositePassTest, AProgramPreparedInTheBackgroundIsTakenInByTheFirstCompositeThatNeedsIt) {
    ASSERT_TRUE(pass.Configure(output));
    fills[2] = [](std::uint32_t x, std::uint32_t) { return Texel{0.0f, 0.3f, 1.0f, static_cast<float>(x) / 16.0f}; };
    const std::array<VkImage, 12> in = Inputs();
    const Effects reflected{.reflections = true, .reflectionStrength = 0.5f};
    // The compiler's request counter shows whether a composite had to ask for a program, which the
    // picture alone could not reveal.
    const auto requests = [&] { return context->shaderCompiler.Stats().requests; };
    std::vector<Texel> prepared;
    {
        // One worker that waits until the composite below has been recorded.
        Fast::Renderer3ds::PicaPreparationQueue queue(1);
        std::mutex gate;
        std::unique_lock hold(gate);
        queue.Submit([&gate] { const std::lock_guard wait(gate); });
        const SceneCompositeProgramSwitches switches{.reflections = true};
        // False means the program is not ready yet. The repeated call covers asking again, as a
        // frame loop would, while the build is still queued.
        EXPECT_FALSE(pass.Prepare(switches, queue));
        EXPECT_FALSE(pass.Prepare(switches, queue));
        // Called with false it only looks and returns at once; called with true, further down, it
        // waits for the build.
        EXPECT_FALSE(pass.PreparationDone(false));
        const std::uint64_t before = requests();
        EXPECT_TRUE(Execute(in, {}));
        EXPECT_EQ(requests(), before + 1);  // the program with every switch off, made for that composite
        // This must come before the waiting call. The build sits behind the gate on the only
        // worker, so waiting with the gate still held would never end.
        hold.unlock();
        EXPECT_TRUE(pass.PreparationDone(true));
        EXPECT_TRUE(pass.Prepare(switches, queue));
        // Read after the background build has finished, so that its own requests are not charged
        // to the composite that follows.
        const std::uint64_t made = requests();
        EXPECT_TRUE(Execute(in, reflected, 2));
        EXPECT_EQ(requests(), made);
        prepared = ReadOutput();

        // A build still running when the pass shuts down is waited for.
        EXPECT_FALSE(pass.Prepare({.ambient_occlusion = true}, queue));
        pass.Shutdown();
    }
    // Starting the pass afresh drops the prepared program, so the next composite has to build its
    // own. The arena still owns the output, which is why the old binding can be used again.
    ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
    ASSERT_TRUE(pass.Configure(output));
    ASSERT_TRUE(Execute(in, reflected, 3));
    const std::vector<Texel> built = ReadOutput();
    ASSERT_EQ(prepared.size(), built.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
        // Exact equality is intended: both images come from the same inputs and switches, so
        // preparing in the background may not change a single value.
        for (int c = 0; c < 4; ++c) ASSERT_EQ(prepared[i][c], built[i][c]) << i << " channel " << c;
    }
}

// A scene colour of twice the output's size is filtered: each output pixel centre lies between four source texels.
TEST_F(SceneCompositePassTest, FiltersAnInputOfAnotherSizeLinearly) {
    ASSERT_TRUE(pass.Configure(output));
    // A linear ramp, so the average of neighbouring texels equals the ramp's value halfway between
    // them. At x = 3 the source texels 6 and 7 give 0.02 * 6.5 = 0.13, while texel 7 alone would
    // give 0.14.
    fills[0] = [](std::uint32_t x, std::uint32_t y) {
        return Texel{0.02f * static_cast<float>(x), 0.04f * static_cast<float>(y), 0.5f, 1.0f};
    };
    const std::array<VkImage, 12> in = Inputs(2);
    ASSERT_TRUE(Execute(in, {}));
    const std::vector<Texel> texels = ReadOutput();
    for (std::uint32_t y = 0; y < kCompositeHeight; ++y) {
        for (std::uint32_t x = 0; x < kCompositeWidth; ++x) {
            // The mean of source texels 2x and 2x + 1 (nearest would take 2x + 1 alone).
            const Texel want{0.02f * (2.0f * static_cast<float>(x) + 0.5f),
                             0.04f * (2.0f * static_cast<float>(y) + 0.5f), 0.5f, 1.0f};
            for (int i = 0; i < 4; ++i) {
                ASSERT_NEAR(texels[y * kCompositeWidth + x][i], want[i], 2e-3f) << x << "," << y << " channel " << i;
            }
        }
    }
}

// Turns an sRGB value into linear light, with the straight segment near black and negative input
// clamped to 0. An input of 0.5 gives about 0.214.
float SrgbDecode(float c) {
    c = std::max(c, 0.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The albedo guide packs two sRGB bytes per 16-bit channel: albedo above, direct radiance below.
TEST_F(SceneCompositePassTest, AddsTheBounceOfAPackedAlbedoGuideAndShowsItsDebugViews) {
    ASSERT_TRUE(pass.Configure(output));
    // packed(200, 50) is 51250 / 65535. Scaled back by 65535, the high byte is 200 and the low
    // byte 50. Both arguments have to stay within 0 to 255, or the albedo and direct parts run
    // into each other.
    const auto packed = [](std::uint32_t albedo, std::uint32_t direct) {
        return static_cast<float>(albedo * 256 + direct) / 65535.0f;
    };
    fills[11] = [&](std::uint32_t x, std::uint32_t y) {
        return Texel{packed(200, 50), packed(10 * x, 255 - 10 * x), packed(128, 0), static_cast<float>(y) / 8.0f};
    };
    // Blue is negative for x below 5 and reaches 2.2 at x = 16, which exercises both the clamp at
    // zero and values above 1.
    fills[10] = [](std::uint32_t x, std::uint32_t) { return Texel{0.5f, 0.25f, -1.0f + 0.2f * static_cast<float>(x), 1}; };
    const std::array<VkImage, 12> in = Inputs();
    // Predicts one texel from the original bytes, not from the packed floats, so an unpacking
    // error in the shader cannot cancel out.
    const auto model = [&](std::uint32_t x, std::uint32_t y, std::uint32_t view) {
        const Texel scene = fills[0](x, y);
        const Texel irradiance = fills[10](x, y);
        const float albedo[3] = {200.0f / 255.0f, static_cast<float>(10 * x) / 255.0f, 128.0f / 255.0f};
        const float direct[3] = {50.0f / 255.0f, static_cast<float>(255 - 10 * x) / 255.0f, 0.0f};
        const float coverage = static_cast<float>(y) / 8.0f;
        Texel out = scene;
        for (int c = 0; c < 3; ++c) {
            // At y = 4 the coverage is 0.5, the red albedo of 200 / 255 decodes to about 0.578 and
            // the irradiance is 0.5, so red gains about 0.144.
            const float bounce = coverage * SrgbDecode(albedo[c]) * std::max(irradiance[c], 0.0f);
            switch (view) {
                case 0: out[c] = scene[c] + bounce; break;
                case 1: out[c] = std::max(irradiance[c], 0.0f); break;
                case 2: out[c] = SrgbDecode(albedo[c]); break;
                case 3: out[c] = coverage; break;
                case 4: out[c] = bounce; break;
                default: out[c] = SrgbDecode(direct[c]); break;
            }
        }
        // These views write an opaque alpha, unlike the reflection debug views, which keep the
        // scene's.
        if (view != 0) out[3] = 1.0f;
        return out;
    };
    struct Case {
        const char* environment;  // null: unset
        std::uint32_t view;
    };
    // Numbers of 5 and above share the direct radiance view. Text with trailing characters and
    // negative numbers select no view, so the normal composite is expected.
    const std::vector<Case> cases = {{nullptr, 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"9", 9},
                                     {"3x", 0}, {"-2", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment == nullptr ? "unset" : c.environment);
        if (c.environment == nullptr) {
            unsetenv("TAVRO_GRAPHICS_GI_DEBUG");
        } else {
            // The variable is read while the composite is recorded, as one pass object follows the
            // changes between executions. It must therefore be set before Execute.
            setenv("TAVRO_GRAPHICS_GI_DEBUG", c.environment, 1);
        }
        ASSERT_TRUE(Execute(in, {.gi = true}));
        const std::vector<Texel> texels = ReadOutput();
        for (std::uint32_t y = 0; y < kCompositeHeight; ++y) {
            for (std::uint32_t x = 0; x < kCompositeWidth; ++x) {
                const Texel want = model(x, y, c.view);
                for (int i = 0; i < 4; ++i) {
                    // The relative part is needed because half-float steps grow with the value; 1
                    // / 512 amounts to two steps at a power of two.
                    ASSERT_NEAR(texels[y * kCompositeWidth + x][i], want[i], 3e-3f + std::fabs(want[i]) / 512.0f)
                        << x << "," << y << " channel " << i;
                }
            }
        }
    }
    // Without global illumination the variable is not consulted.
    setenv("TAVRO_GRAPHICS_GI_DEBUG", "3", 1);
    ASSERT_TRUE(Execute(in, {}));
    // Alpha is enough to tell: view 3 would write 1, while the scene has 0.9.
    EXPECT_NEAR(ReadOutput()[0][3], fills[0](0, 0)[3], 2e-3f);
    // The environment belongs to the whole process, so a value left behind would reach later
    // tests.
    unsetenv("TAVRO_GRAPHICS_GI_DEBUG");
}

// AO debug views show the visibility texel itself: packed views unpack a normal from its bits, the
// others show it as grey; the output is linear, so the shown colour is decoded.
TEST_F(SceneCompositePassTest, AmbientOcclusionDebugViewsShowTheTexel) {
    ASSERT_TRUE(pass.Configure(output));
    // Lays out 8 bits at 15, 8 bits at 7 and 7 bits at 0. From x = 13 on, 20 * x passes 255 and
    // its ninth bit falls on bit 23, which the exponent has already set. The field therefore
    // wraps, 260 becoming 4, and the expected value below sees the same wrap through its mask.
    const auto bitsOf = [](std::uint32_t x, std::uint32_t y) {
        // An exponent keeps the value a normal float; the view reads bits 0 to 22 only.
        return 0x3F800000u | ((20u * x) << 15) | ((25u * y) << 7) | (7u * x);
    };
    const auto asFloat = [](std::uint32_t bits) {
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    };
    struct Case {
        std::uint32_t view;
        bool packed;
    };
    for (const Case c : {Case{3, true}, Case{12, true}, Case{1, false}, Case{6, false}}) {
        SCOPED_TRACE(c.view);
        // The fill refers to the loop variable, so it is usable only within this iteration. The
        // images have to be made again for each view because the visibility texels change.
        fills[1] = [&](std::uint32_t x, std::uint32_t y) {
            const float value = c.packed ? asFloat(bitsOf(x, y)) : static_cast<float>(x) / 16.0f;
            return Texel{value, 0, 0, 1};
        };
        const std::array<VkImage, 12> in = Inputs();
        ASSERT_TRUE(Execute(in, {.ao = true, .aoDebug = c.view}));
        const std::vector<Texel> texels = ReadOutput();
        for (std::uint32_t y = 0; y < kCompositeHeight; ++y) {
            for (std::uint32_t x = 0; x < kCompositeWidth; ++x) {
                const std::uint32_t bits = bitsOf(x, y);
                const float grey = static_cast<float>(x) / 16.0f;
                const Texel shown = c.packed ? Texel{static_cast<float>((bits >> 15) & 255u) / 255.0f,
                                                     static_cast<float>((bits >> 7) & 255u) / 255.0f,
                                                     static_cast<float>(bits & 127u) / 127.0f, 1.0f}
                                             : Texel{grey, grey, grey, 1.0f};
                for (int i = 0; i < 4; ++i) {
                    // A grey of 0.5 at x = 8 is expected as about 0.214 in the linear output.
                    // Alpha is not a colour and stays 1.
                    const float want = i < 3 ? SrgbDecode(shown[i]) : 1.0f;
                    ASSERT_NEAR(texels[y * kCompositeWidth + x][i], want, 2e-3f + want / 512.0f)
                        << x << "," << y << " " << i;
                }
            }
        }
    }
}

// The inverse of SrgbDecode, also clamping negative input to 0. The two branches meet near
// 0.0031308, where both give about 0.04045.
float SrgbEncode(float c) {
    c = std::max(c, 0.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// With an sRGB scene colour the bounce is added in linear light and the sum encoded again; the debug
// views show linear values encoded and the guide's sRGB bytes as they are.
TEST_F(SceneCompositePassTest, AddsTheBounceToAnSrgbSceneColourInLinearLight) {
    ASSERT_TRUE(pass.Configure(output));
    const auto packed = [](std::uint32_t albedo, std::uint32_t direct) {
        return static_cast<float>(albedo * 256 + direct) / 65535.0f;
    };
    fills[11] = [&](std::uint32_t x, std::uint32_t y) {
        return Texel{packed(180, 40), packed(12 * x, 250 - 12 * x), packed(90, 7), static_cast<float>(y) / 8.0f};
    };
    // Blue irradiance is negative everywhere, so blue gets no bounce and must come through
    // decoding and encoding unchanged.
    fills[10] = [](std::uint32_t x, std::uint32_t) { return Texel{0.4f, 0.1f * static_cast<float>(x), -0.5f, 1}; };
    // Half-visible occlusion halves the bounce.
    fills[1] = [](std::uint32_t, std::uint32_t) { return Texel{0.5f, 0, 0, 1}; };
    const std::array<VkImage, 12> in = Inputs();
    const auto model = [&](std::uint32_t x, std::uint32_t y, std::uint32_t view, bool ao) {
        const Texel scene = fills[0](x, y);
        const Texel irradiance = fills[10](x, y);
        const float albedo[3] = {180.0f / 255.0f, static_cast<float>(12 * x) / 255.0f, 90.0f / 255.0f};
        const float direct[3] = {40.0f / 255.0f, static_cast<float>(250 - 12 * x) / 255.0f, 7.0f / 255.0f};
        const float coverage = static_cast<float>(y) / 8.0f;
        const float visibility = ao ? 0.5f : 1.0f;
        Texel out = scene;
        for (int c = 0; c < 3; ++c) {
            const float bounce = coverage * visibility * SrgbDecode(albedo[c]) * std::max(irradiance[c], 0.0f);
            switch (view) {
                // At x = 0, y = 8 without occlusion, the red of 0.2 decodes to 0.033 and the
                // bounce is about 0.183; their sum of 0.216 encodes to about 0.50. Adding the
                // bounce to the encoded value would give 0.38 instead.
                case 0: out[c] = SrgbEncode(SrgbDecode(scene[c]) + bounce); break;
                case 1: out[c] = SrgbEncode(std::max(irradiance[c], 0.0f)); break;
                // The guide's byte is already sRGB, as is the output, so encoding it here would
                // brighten it twice. The direct radiance view below follows the same rule.
                case 2: out[c] = albedo[c]; break;
                case 3: out[c] = SrgbEncode(coverage); break;
                case 4: out[c] = SrgbEncode(bounce); break;
                default: out[c] = direct[c]; break;
            }
        }
        if (view != 0) out[3] = 1.0f;
        return out;
    };
    struct Case {
        std::uint32_t view;
        bool ao;
    };
    // The last case repeats the bounce view with occlusion on, where the bounce should be half of
    // what the case without it shows.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, false}, Case{4, false},
                         Case{5, false}, Case{4, true}}) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << (c.ao ? " with occlusion" : ""));
        setenv("TAVRO_GRAPHICS_GI_DEBUG", std::to_string(c.view).c_str(), 1);
        // The ambient guide is transparent, so the occlusion darkens nothing but the bounce.
        ASSERT_TRUE(Execute(in, {.gi = true, .ao = c.ao, .encoding = SceneColorEncoding::Srgb}));
        EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::Srgb);
        const std::vector<Texel> texels = ReadOutput();
        for (std::uint32_t y = 0; y < kCompositeHeight; ++y) {
            for (std::uint32_t x = 0; x < kCompositeWidth; ++x) {
                const Texel want = model(x, y, c.view, c.ao);
                for (int i = 0; i < 4; ++i) {
                    ASSERT_NEAR(texels[y * kCompositeWidth + x][i], want[i], 3e-3f + std::fabs(want[i]) / 512.0f)
                        << x << "," << y << " channel " << i;
                }
            }
        }
    }
    unsetenv("TAVRO_GRAPHICS_GI_DEBUG");
}

// Two flat surfaces meeting between columns 7 and 8 at a right angle: a one-pixel outline (width 120 at
// 1080 lines on nine lines) covers both columns with the tint; everything else keeps its colour.
TEST_F(SceneCompositePassTest, OutlinesANormalCreaseWithTheFogMixedTint) {
    ASSERT_TRUE(pass.Configure(output));
    // Read as 2c - 1, the two colours are the normals (1, 0, 0) and (0, 0, 1). The step lies
    // between columns 7 and 8, hence the two columns tested below.
    fills[4] = [](std::uint32_t x, std::uint32_t) {
        return x < 8 ? Texel{1.0f, 0.5f, 0.5f, 1.0f} : Texel{0.5f, 0.5f, 1.0f, 1.0f};
    };
    fills[8] = [](std::uint32_t, std::uint32_t y) { return Texel{0.8f, 0.6f, 0.4f, static_cast<float>(y) / 8.0f}; };
    toon.OutlineWidth = 120.0f;
    toon.OutlineOpacity = 0.75f;
    toon.OutlineTint = {0.1f, 0.2f, 0.3f};
    const std::array<VkImage, 12> in = Inputs();
    struct Case {
        const char* what;
        SceneColorEncoding encoding;
        bool outline;
    };
    for (const Case& c : {Case{"linear", SceneColorEncoding::Linear, true}, Case{"sRGB", SceneColorEncoding::Srgb, true},
                          Case{"off", SceneColorEncoding::Linear, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Execute(in, {.outline = c.outline, .encoding = c.encoding}));
        const std::vector<Texel> texels = ReadOutput();
        for (std::uint32_t y = 0; y < kCompositeHeight; ++y) {
            for (std::uint32_t x = 0; x < kCompositeWidth; ++x) {
                Texel want = fills[0](x, y);
                if (c.outline && (x == 7 || x == 8)) {
                    const Texel fog = fills[8](x, y);
                    for (int i = 0; i < 3; ++i) {
                        // The fog's alpha is the share of the tint: 0 leaves the fog colour and 1
                        // the tint itself. At y = 4 red becomes 0.8 + (0.1 - 0.8) * 0.5 = 0.45.
                        float tint = fog[i] + (toon.OutlineTint[i] - fog[i]) * fog[3];
                        // The mixed tint is an sRGB colour, so it is decoded before blending into
                        // a linear scene. At (7, 4), where the scene's red is 0.48, the result is
                        // about 0.248 for linear and 0.4575 for sRGB.
                        if (c.encoding == SceneColorEncoding::Linear) tint = SrgbDecode(tint);
                        want[i] += (tint - want[i]) * toon.OutlineOpacity;
                    }
                }
                for (int i = 0; i < 4; ++i) {
                    ASSERT_NEAR(texels[y * kCompositeWidth + x][i], want[i], 3e-3f)
                        << x << "," << y << " channel " << i;
                }
            }
        }
    }
}

TEST_F(SceneCompositePassTest, The65thExecutionOfASerialAddsABlock) {
    ASSERT_TRUE(pass.Configure(output));
    const std::array<VkImage, 12> in = Inputs();
    const Effects e;
    // All 65 executions share one command buffer, so no descriptor set they use may be rewritten
    // before it is submitted. That is why the pass has to grow and not reuse a set.
    Submit([&](VkCommandBuffer cb) {
        for (int i = 0; i < 64; ++i) ASSERT_TRUE(Execute(in, e, 7, cb));
        EXPECT_EQ(pass.DescriptorBlockCount(0), 1u);
        ASSERT_TRUE(Execute(in, e, 7, cb));
        EXPECT_EQ(pass.DescriptorBlockCount(0), 2u);
    });
    // A new serial starts again at the first set.
    Submit([&](VkCommandBuffer cb) {
        for (int i = 0; i < 64; ++i) ASSERT_TRUE(Execute(in, e, 8, cb));
    });
    // Had serial 8 gone on after the 65 sets already used, 129 sets would have been needed, more
    // than two blocks of 64 hold. The count also shows that the second block is kept for later
    // use.
    EXPECT_EQ(pass.DescriptorBlockCount(0), 2u);
    // Blocks are kept per frame slot, and Execute uses slot 0, so slot 1 has none.
    EXPECT_EQ(pass.DescriptorBlockCount(1), 0u);
}

}  // namespace

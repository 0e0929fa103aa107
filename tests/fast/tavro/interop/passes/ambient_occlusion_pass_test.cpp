/*
 * Tests the GTAO pass from its push constants on the CPU to the visibility it writes on the GPU.
 * The arena supplies the output image, Configure ties it to a depth and a normal image, Run
 * executes the pass in one submission, and the result is read back as floats. Reach then records a
 * reduction of the last Run to its nearest shaded depth and lowest visibility. Depth is encoded
 * linearly between one fixed pair of planes, which the camera given to Run has to share.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/ao/multiscale_gtao_shader.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/ambient_occlusion_pass.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/settings/effects_settings.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaPerspectiveCameraState;

constexpr std::uint32_t kAoUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
// Surface encodes depth with these planes and AoCamera uses them by default. A camera with other
// planes would read the same texels as other distances.
constexpr float kAoNear = 1.0f;
constexpr float kAoFar = 100.0f;

// Resource 0 points at slot 0, so format, size, mips and usage are written to both and must agree.
// The format and mip parameters exist for the outputs the pass must refuse.
EffectTransientAllocationPlan AoOutputPlan(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t format = VK_FORMAT_R32_SFLOAT, std::uint32_t mips = 1) {
    EffectTransientAllocationPlan plan;
    EffectTransientResource& r = plan.resources[0];
    r.resource = EffectResource::AmbientOcclusionOutput;
    r.format = format;
    r.width = width;
    r.height = height;
    r.mip_levels = mips;
    r.usage = kAoUsage;
    r.slot = 0;
    EffectTransientSlot& s = plan.slots[0];
    s.format = format;
    s.width = width;
    s.height = height;
    s.mip_levels = mips;
    s.usage = kAoUsage;
    s.count = 1;
    plan.resource_count = 1;
    plan.slot_count = 1;
    plan.summary.requirement_count = 1;
    plan.summary.resource_count = 1;
    return plan;
}

// Describes one output that is written as compute storage and then read by shaders. The two
// transitions are the one before the write and the one to the read state.
EffectPassBarrierPlan AoBarrierPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::AmbientOcclusionOutput, ResourceAccess::ComputeStorage,
                       ResourceAccess::ShaderRead, true, ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

PicaPerspectiveCameraState AoCamera(float nearPlane = kAoNear, float farPlane = kAoFar) {
    PicaPerspectiveCameraState camera;
    camera.near = nearPlane;
    camera.far = farPlane;
    // The two scales differ, and so do the two off-centre terms in size and sign, so a swapped
    // axis or a lost sign changes the expected constants.
    camera.projection[0] = 1.5f;
    camera.projection[5] = 2.5f;
    camera.projection[8] = 0.25f;
    camera.projection[9] = -0.125f;
    camera.has_camera = true;
    return camera;
}

EffectsSettings GtaoSettings() {
    EffectsSettings settings;
    settings.AO.Mode = AmbientOcclusionMode::GTAO;
    settings.AO.Quality = 1;
    return settings;
}

TEST(AmbientOcclusionState, PushConstantsFollowTheCameraSettingsAndOrientation) {
    const EffectsSettings settings = GtaoSettings();
    const PicaPerspectiveCameraState camera = AoCamera(0.5f, 200.0f);
    const Fast::Renderer::GtaoState upright =
        BuildGtaoState(240, 400, camera, false, settings, PicaSurfaceCoordinates{0}, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(upright.extent[0], 240u);
    EXPECT_EQ(upright.extent[1], 400u);
    EXPECT_EQ(upright.quality, 1u);
    // With v from 0 to 1, view x is view_x[1] * v + view_x[2]: it runs from (0.25 - 1) / 1.5 =
    // -0.5 to about 0.833. The x scale sits at index 1 and the y scale at index 0, because the
    // surface lies on its side.
    EXPECT_FLOAT_EQ(upright.view_x[1], 2.0f / 1.5f);
    EXPECT_FLOAT_EQ(upright.view_x[2], (0.25f - 1.0f) / 1.5f);
    EXPECT_FLOAT_EQ(upright.view_y[0], 2.0f / 2.5f);
    EXPECT_FLOAT_EQ(upright.view_y[2], (-0.125f - 1.0f) / 2.5f);
    EXPECT_FLOAT_EQ(upright.depth[0], 100.0f);  // near x far
    EXPECT_EQ(upright.depth[3], 0.0f);
    EXPECT_EQ(upright.radius_fade[1], settings.AO.Radius);
    EXPECT_EQ(upright.response[3], settings.AO.ShadowClamp);
    // Two inputs change at once: depth becomes linear and the orientation flips. The flip swaps
    // the ends of view x, which now starts at about 0.833 and falls to -0.5.
    const Fast::Renderer::GtaoState flipped =
        BuildGtaoState(240, 400, camera, true, settings, PicaSurfaceCoordinates{1}, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_FLOAT_EQ(flipped.view_x[1], -2.0f / 1.5f);
    EXPECT_FLOAT_EQ(flipped.view_x[2], (0.25f + 1.0f) / 1.5f);
    EXPECT_EQ(flipped.depth[0], 0.5f);  // linear: near
    // The linear form needs near and the range, 200 - 0.5 = 199.5, where the other form carries
    // the product 0.5 * 200 = 100. depth[3] tells the two apart.
    EXPECT_EQ(flipped.depth[2], 199.5f);
    EXPECT_EQ(flipped.depth[3], 1.0f);
}

TEST(AmbientOcclusionState, TheNormalToleranceFollowsTheGuideEncoding) {
    struct Case {
        std::uint32_t format;
        float epsilonSquared;
    };
    // 6.151481e-05 equals (2/255) squared, and 2/255 is one 8-bit step once 0..1 is stretched to
    // -1..1. Channel order does not matter, so both 8-bit formats share it. The last two formats
    // get no tolerance at all.
    const Case cases[] = {{VK_FORMAT_R16G16B16A16_SFLOAT, 0x1p-20f},
                          {VK_FORMAT_R8G8B8A8_UNORM, 6.151481e-05f},
                          {VK_FORMAT_B8G8R8A8_UNORM, 6.151481e-05f},
                          {VK_FORMAT_R32G32B32A32_SFLOAT, 0.0f},
                          {VK_FORMAT_A2B10G10R10_UNORM_PACK32, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(GtaoNormalEpsilonSquared(c.format), c.epsilonSquared);
        const Fast::Renderer::GtaoState state =
            BuildGtaoState(4, 4, AoCamera(), false, GtaoSettings(), PicaSurfaceCoordinates{0}, c.format);
        // The state must carry the same value as the function, since the shader sees only the
        // state.
        EXPECT_EQ(state.edge_filter[1], c.epsilonSquared);
    }
    // Comparing the bits pins the exact float, so a computation that rounds differently fails
    // here.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(GtaoNormalEpsilonSquared(VK_FORMAT_R8G8B8A8_UNORM)), 0x38810183u);
}

TEST(AmbientOcclusionPass, ConstructedAndAfterShutdownIsNotInitialized) {
    AmbientOcclusionPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "NRI ambient occlusion is not initialized");
    NriInteropContext context;
    // A default-built context is unavailable, so Initialize stops there and takes over its reason.
    // Shutdown clears that reason again.
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "NRI ambient occlusion is not initialized");
}

class AmbientOcclusionPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // The pass calls this before it replaces something that recorded work may still use. The
        // callback only counts, and true lets the pass go on.
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        // The arena and the pass both need the initialized context. A failed assertion here skips
        // the test body, but TearDown still runs.
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
    }

    void TearDown() override {
        // The pass goes first because its configuration refers to the arena's output and to the
        // scene images. The device goes last, with the base class.
        pass.Shutdown();
        arena.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    // Each call configures the arena anew for the given size. The returned reference points to the
    // arena's binding, so it is the arena that owns the image.
    const NriEffectGraphTransientImageBinding& Output(std::uint32_t width, std::uint32_t height) {
        EXPECT_TRUE(arena.Configure(AoOutputPlan(width, height))) << arena.UnavailableReason();
        return *arena.Find(EffectResource::AmbientOcclusionOutput);
    }

    VkImage Image(std::uint32_t width, std::uint32_t height, VkFormat format, const void* texels, std::size_t size) {
        tavro_test::VulkanTestImage image = vulkan->CreateImage(width, height, format, VK_IMAGE_USAGE_SAMPLED_BIT);
        // The size is in bytes and has to cover all texels of the image.
        vulkan->UploadSampledImage(image, texels, size);
        images.push_back(image);
        return image.image;
    }

    // Linear depths (raw values for the linear convention) and view-facing normals with coverage.
    struct Scene {
        VkImage depth;
        VkImage normals;
    };
    // Turns view depth into the linear raw value (d - near) / (far - near), so 5 becomes 4 / 99,
    // about 0.040, and 50 becomes 49 / 99, about 0.495. Run has to pass linear depth for this to
    // be read back correctly. Without guides every pixel faces the camera and is covered.
    Scene Surface(std::uint32_t width, std::uint32_t height, const std::vector<float>& viewDepth,
                  std::vector<std::uint32_t> guides = {}) {
        std::vector<float> raw(viewDepth.size());
        for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = (viewDepth[i] - kAoNear) / (kAoFar - kAoNear);
        if (guides.empty()) guides.assign(viewDepth.size(), kFacing);
        return {Image(width, height, VK_FORMAT_R32_SFLOAT, raw.data(), raw.size() * 4),
                Image(width, height, VK_FORMAT_R8G8B8A8_UNORM, guides.data(), guides.size() * 4)};
    }
    // Red is the lowest byte, so this is R 0x80, G 0x80, B 0xFF and A 0xFF. Alpha holds the
    // coverage: kUncovered has the same normal with alpha 0.
    static constexpr std::uint32_t kFacing = 0xFFFF8080u;    // (0, 0, 1), covered
    static constexpr std::uint32_t kNoNormal = 0xFF808080u;  // the guide's "no normal", covered
    static constexpr std::uint32_t kUncovered = 0x00FF8080u;

    // GTAO's reach of the last Run: (nearest view depth it shades, lowest visibility).
    std::array<float, 2> Reach() {
        VkImage_T* image = nullptr;
        // Call it after Run, since it reduces what that run left. It has a submission of its own,
        // which must end before the texel is read.
        Submit([&](VkCommandBuffer) { image = pass.RecordNearestDepth(0); });
        // -1 lies outside every range the tests accept, so a reduction that was not recorded
        // cannot pass as a result.
        if (image == nullptr) return {-1.0f, -1.0f};
        // A record filled in by hand for an image the pass owns. It stays out of the images list,
        // or TearDown would destroy it as well.
        tavro_test::VulkanTestImage view;
        view.image = image;
        view.format = VK_FORMAT_R32G32_SFLOAT;
        view.width = view.height = 1;
        // The reduction leaves its image in the transfer source layout. One texel of two floats
        // makes 8 bytes.
        const std::vector<std::uint8_t> bytes = vulkan->ReadImage(view, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 8);
        std::array<float, 2> found{};
        std::memcpy(found.data(), bytes.data(), sizeof(found));
        return found;
    }

    bool Run(const PicaPerspectiveCameraState& camera, const EffectPassBarrierPlan& plan = AoBarrierPlan()) {
        bool ok = false;
        Submit([&](VkCommandBuffer) {
            // The true argument declares linear depth, matching what Surface uploads.
            ok = pass.Execute(0, camera, true, GtaoSettings(), plan, PicaSurfaceCoordinates{0});
        });
        return ok;
    }

    NriEffectGraphTransientImageArena arena;
    AmbientOcclusionPass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    int waits = 0;
};

TEST_F(AmbientOcclusionPassTest, BothResolvedProgramsValidate) {
    for (const auto& [text, name] : {std::pair{Fast::Renderer::BuildMultiscaleGtaoShader(), "multiscale_gtao.comp"},
                                     std::pair{Fast::Renderer::BuildMultiscaleGtaoResolveShader(),
                                               "multiscale_gtao_resolve.comp"},
                                     std::pair{Fast::Renderer::BuildGtaoReachTilesShader(), "gtao_reach_tiles.comp"},
                                     std::pair{Fast::Renderer::BuildGtaoReachShader(), "gtao_reach.comp"}}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint32_t> words =
            context->shaderCompiler.Resolve(text, Fast::Renderer::SpirvStage::Compute, name, {});
        // An empty result means the shader did not compile. It is caught first, so the validator
        // gets real words.
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    }
}

TEST_F(AmbientOcclusionPassTest, OddExtentsHalveUpwardsAndDispatchBothStages) {
    // Both extents are odd, so rounding down would lose the last column and row: 1279 gives 640
    // and 719 gives 360.
    const Scene scene = Surface(1279, 719, std::vector<float>(1279 * 719, 5.0f));
    ASSERT_TRUE(pass.Configure(Output(1279, 719), scene.depth, VK_FORMAT_R32_SFLOAT, scene.normals,
                               VK_FORMAT_R8G8B8A8_UNORM))
        << pass.UnavailableReason();
    EXPECT_EQ(pass.ScratchExtent(), (std::array<std::uint32_t, 2>{640, 360}));
    ASSERT_TRUE(Run(AoCamera()));
    // 80 by 45 is the scratch extent of 640 by 360 divided by 8. The resolve covers the full
    // output: 1279 / 16 and 719 / 8, both rounded up, give 80 by 90.
    EXPECT_EQ(pass.LastMultiscaleGroups(), (std::array<std::uint32_t, 2>{80, 45}));
    EXPECT_EQ(pass.LastResolveGroups(), (std::array<std::uint32_t, 2>{80, 90}));
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    EXPECT_TRUE(pass.OutputOwnedByNri());
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    // Equals transitions_per_execution in the plan. The pass counts the transitions of its own
    // scratch image separately.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedPrivateTransitionCount(), 2u);
}

TEST_F(AmbientOcclusionPassTest, OutputsOfAnotherFormatOrWithMipsAreRefusedAndTheReasonStays) {
    const Scene scene = Surface(16, 16, std::vector<float>(256, 5.0f));
    // Each case breaks one condition: another format with a single mip, then the right format with
    // two mips. The arena accepts both, so the refusal is the pass's own.
    for (const auto& [format, mips] : {std::pair{VK_FORMAT_R32G32_SFLOAT, 1u}, std::pair{VK_FORMAT_R32_SFLOAT, 2u}}) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(arena.Configure(AoOutputPlan(16, 16, format, mips))) << arena.UnavailableReason();
        EXPECT_FALSE(pass.Configure(*arena.Find(EffectResource::AmbientOcclusionOutput), scene.depth,
                                    VK_FORMAT_R32_SFLOAT, scene.normals, VK_FORMAT_R8G8B8A8_UNORM));
        // A refused output does not make the pass unavailable, so the reason stays empty and a
        // later Configure may succeed.
        EXPECT_EQ(pass.UnavailableReason(), "");
    }
}

TEST_F(AmbientOcclusionPassTest, OnlyAChangedConfigurationRebuildsAfterTheRecordedWork) {
    const Scene scene = Surface(16, 16, std::vector<float>(256, 5.0f));
    const NriEffectGraphTransientImageBinding& output = Output(16, 16);
    ASSERT_TRUE(pass.Configure(output, scene.depth, VK_FORMAT_R32_SFLOAT, scene.normals, VK_FORMAT_R8G8B8A8_UNORM));
    // Identical arguments change nothing, so the count stays at 1. The first build had no recorded
    // work before it and needed no wait.
    ASSERT_TRUE(pass.Configure(output, scene.depth, VK_FORMAT_R32_SFLOAT, scene.normals, VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(pass.Rebuilds(), 1u);
    EXPECT_EQ(waits, 0);
    // The same image read in another format.
    ASSERT_TRUE(pass.Configure(output, scene.depth, VK_FORMAT_R32_SFLOAT, scene.normals, VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_EQ(pass.Rebuilds(), 2u);
    // Replacing an existing configuration has to pass the boundary once, because earlier commands
    // may still refer to it.
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(Run(AoCamera()));
}

TEST_F(AmbientOcclusionPassTest, UnusableCamerasOrPlansRecordNothing) {
    const Scene scene = Surface(16, 16, std::vector<float>(256, 5.0f));
    ASSERT_TRUE(pass.Configure(Output(16, 16), scene.depth, VK_FORMAT_R32_SFLOAT, scene.normals,
                               VK_FORMAT_R8G8B8A8_UNORM));
    // Each altered plan differs from the working one in a single field, so a refusal can be traced
    // to that field.
    EffectPassBarrierPlan otherRead = AoBarrierPlan();
    otherRead.outputs[0].final_state = ResourceAccess::ComputeStorage;
    EffectPassBarrierPlan unread = AoBarrierPlan();
    unread.outputs[0].read_later = false;
    EffectPassBarrierPlan otherWrite = AoBarrierPlan();
    otherWrite.outputs[0].write_state = ResourceAccess::ShaderRead;
    struct Case {
        const char* what;
        PicaPerspectiveCameraState camera;
        EffectPassBarrierPlan plan;
    };
    const std::vector<Case> cases = {{"near zero", AoCamera(0.0f, 100.0f), AoBarrierPlan()},
                                     {"near equal to far", AoCamera(10.0f, 10.0f), AoBarrierPlan()},
                                     {"near beyond far", AoCamera(20.0f, 10.0f), AoBarrierPlan()},
                                     {"read state not shader read", AoCamera(), otherRead},
                                     {"never read later", AoCamera(), unread},
                                     {"write state not storage", AoCamera(), otherWrite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Run(c.camera, c.plan));
        // The checks come before the first barrier. A refusal halfway would leave the output in a
        // state the graph does not expect.
        EXPECT_EQ(BarrierCommands(), 0u);
        EXPECT_FALSE(pass.BarriersOwnedByNri());
        EXPECT_EQ(pass.UnavailableReason(), "");
    }
}

// A plane facing the camera occludes nothing; a step towards the camera darkens the far side beside it
// and leaves the open parts of both plateaus alone.
TEST_F(AmbientOcclusionPassTest, OnlyDepthStepsDarken) {
    constexpr std::uint32_t kWidth = 64;
    constexpr std::uint32_t kHeight = 48;
    constexpr std::uint32_t kStep = 32;  // columns from here on are closer
    PicaPerspectiveCameraState camera = AoCamera();
    // Centres the view, so that neither side of the image is seen at a steeper angle than the
    // other.
    camera.projection[8] = camera.projection[9] = 0.0f;
    const NriEffectGraphTransientImageBinding& output = Output(kWidth, kHeight);

    const Scene flat = Surface(kWidth, kHeight, std::vector<float>(kWidth * kHeight, 5.0f));
    ASSERT_TRUE(pass.Configure(output, flat.depth, VK_FORMAT_R32_SFLOAT, flat.normals, VK_FORMAT_R8G8B8A8_UNORM));
    ASSERT_TRUE(Run(camera));
    // The readback is a copy on the CPU, so the second run may write to the same output image.
    const std::vector<float> open =
        passes_test::ReadFloats(*vulkan, pass.OutputImage(), VK_FORMAT_R32_SFLOAT, kWidth, kHeight, 1, false);
    // ASSERT stops at the first bad pixel instead of reporting up to 3072 of them.
    for (std::size_t i = 0; i < open.size(); ++i) ASSERT_NEAR(open[i], 1.0f, 1e-3f) << i;

    std::vector<float> stepped(kWidth * kHeight, 5.0f);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        // Columns 32 to 63 move from depth 5 to 4.4, which puts the edge between columns 31 and
        // 32.
        for (std::uint32_t x = kStep; x < kWidth; ++x) stepped[y * kWidth + x] = 4.4f;
    }
    const Scene step = Surface(kWidth, kHeight, stepped);
    // The output stays the same but the inputs are new images, so the pass must be configured
    // again before it runs.
    ASSERT_TRUE(pass.Configure(output, step.depth, VK_FORMAT_R32_SFLOAT, step.normals, VK_FORMAT_R8G8B8A8_UNORM));
    ASSERT_TRUE(Run(camera));
    const std::vector<float> visibility =
        passes_test::ReadFloats(*vulkan, pass.OutputImage(), VK_FORMAT_R32_SFLOAT, kWidth, kHeight, 1, false);
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return visibility[y * kWidth + x]; };
    float besideStep = 1.0f;
    // Eight rows at the top and bottom are left out, which keeps the image border away from the
    // comparison.
    for (std::uint32_t y = 8; y < kHeight - 8; ++y) {
        besideStep = std::min(besideStep, at(kStep - 1, y));
        // These columns lie at least 28 pixels from the edge, where the step must have no effect.
        for (std::uint32_t x : {2u, 3u, kWidth - 3, kWidth - 2}) {
            EXPECT_NEAR(at(x, y), 1.0f, 1e-3f) << x << "," << y;
        }
        EXPECT_GE(at(kStep + 2, y), at(kStep - 1, y)) << y;  // the near plateau is not under the step
    }
    // Uses the darkest of the rows checked in column 31, so one row below 0.9 is enough.
    EXPECT_LT(besideStep, 0.9f);
}

// The reach the page's line is made of counts only what the horizon stage shades: a pixel without a
// normal or without the guide's cover is no nearest surface, wherever in the frame it lies. The frame's
// extent is no multiple of the reduction's tiles, and the decisive pixel lies in the last, partial one.
TEST_F(AmbientOcclusionPassTest, TheReachCountsOnlyWhatTheHorizonStageShades) {
    constexpr std::uint32_t kWidth = 200;
    constexpr std::uint32_t kHeight = 100;
    // Index 19999, which is column 199 of row 99.
    constexpr std::size_t kCorner = kWidth * kHeight - 1;
    constexpr float kNone = 3.0e38f;
    struct Case {
        std::string name;
        std::uint32_t cornerGuide;  // of the corner pixel, at view depth 3 before a plane at 50
        std::uint32_t otherGuides;
        float nearest;  // at least kNone: no surface
    };
    // The corner always holds depth 3, and only its guide decides whether it counts. If it is
    // dropped, the plane at 50 is nearest. If no pixel has a normal, nothing is left to count.
    const std::vector<Case> cases = {
        {"a nearer surface with a normal in the last tile's corner", kFacing, kFacing, 3.0f},
        {"a nearer surface without a normal", kNoNormal, kFacing, 50.0f},
        {"a nearer surface the guide does not cover", kUncovered, kFacing, 50.0f},
        {"nothing in view with a normal", kNoNormal, kNoNormal, kNone},
    };
    const NriEffectGraphTransientImageBinding& output = Output(kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> depth(kWidth * kHeight, 50.0f);
        std::vector<std::uint32_t> guides(depth.size(), c.otherGuides);
        depth[kCorner] = 3.0f;
        guides[kCorner] = c.cornerGuide;
        // Images of earlier cases live until TearDown, so the pass never holds a destroyed input
        // while it is being configured for the next case.
        const Scene scene = Surface(kWidth, kHeight, depth, guides);
        ASSERT_TRUE(
            pass.Configure(output, scene.depth, VK_FORMAT_R32_SFLOAT, scene.normals, VK_FORMAT_R8G8B8A8_UNORM));
        ASSERT_TRUE(Run(AoCamera()));
        const std::array<float, 2> reach = Reach();
        // An empty view reports a huge depth instead of a distance, so a lower bound is tested
        // here rather than closeness.
        if (c.nearest >= kNone) {
            EXPECT_GE(reach[0], kNone);
        } else {
            EXPECT_NEAR(reach[0], c.nearest, 1e-3f);
        }
        // A plane facing the view, and a single pixel before it, darken nothing.
        EXPECT_NEAR(reach[1], 1.0f, 1e-3f);
    }
    // Tiles of 32 pixels give these counts: 200 / 32 = 6.25 rounds up to 7 and 100 / 32 = 3.125 to
    // 4. The last tile then holds only columns 192 to 199 and rows 96 to 99, where the corner
    // pixel lies.
    EXPECT_EQ(pass.LastReachTiles(), (std::array<std::uint32_t, 2>{7, 4}));
}

}  // namespace

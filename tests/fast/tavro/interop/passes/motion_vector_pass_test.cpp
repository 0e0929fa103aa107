/*
 * Runs the compute pass that writes motion vectors and a reactive mask, and checks its state
 * building, pixels, barriers and descriptor handling. The GPU tests share a fixture that brings up
 * the interop context, then the image arena that owns both outputs, then the pass; a test then
 * configures input images, executes, and reads the outputs back. Synthetic guide images give
 * particular pixels a particular meaning, so tests refer to pixels by index. Expected pixel values
 * come from a reference script, which is fed the same inputs as the shader. One further test
 * chains the upscaler guide pass behind this one to check that the jitter terms cancel.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/post/upscaler_guides.h"
#include "fast/temporal_jitter.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/effects/temporal/camera_motion_shader.h"
#include "fast/tavro/effects/temporal/temporal_math.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/motion_vector_pass.h"
#include "fast/tavro/interop/passes/upscaler_guide_pass.h"
#include "interop_gpu_fixture.h"
#include "pass_readback.h"
#include "shaders/camera_fixture.h"
#include "shaders/reference_script.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaPerspectiveCameraState;

// 16 by 8 gives 128 pixels. Tests address pixels by a flat index of y * 16 + x, so changing the
// width moves the special pixels to other places, and a picture of 45 pixels or fewer would put
// some of them out of range.
constexpr std::uint32_t kMotionWidth = 16;
constexpr std::uint32_t kMotionHeight = 8;
constexpr std::uint32_t kMotionUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
// Near and far go both into the scene's camera and into the reference script's input, so shader
// and model turn depth into distance over the same range.
constexpr float kMotionNear = 1.0f;
constexpr float kMotionFar = 1000.0f;

struct Output {
    EffectResource resource;
    std::uint32_t format;
    std::uint32_t width;
    std::uint32_t height;
};

// Gives every output a slot of its own with the same index, format, size and usage, so no two
// outputs share an image. The two tests that need distinct motion and reactive images depend on
// this.
EffectTransientAllocationPlan MotionOutputPlan(const std::vector<Output>& outputs) {
    EffectTransientAllocationPlan plan;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        EffectTransientResource& r = plan.resources[i];
        r.resource = outputs[i].resource;
        r.format = outputs[i].format;
        r.width = outputs[i].width;
        r.height = outputs[i].height;
        r.usage = kMotionUsage;
        r.slot = static_cast<std::uint8_t>(i);
        EffectTransientSlot& s = plan.slots[i];
        s.format = r.format;
        s.width = r.width;
        s.height = r.height;
        s.usage = kMotionUsage;
        s.count = 1;
    }
    plan.resource_count = outputs.size();
    plan.slot_count = outputs.size();
    // The summary repeats the counts above, and all four have to agree with the number of filled
    // entries.
    plan.summary.requirement_count = outputs.size();
    plan.summary.resource_count = outputs.size();
    return plan;
}

// Passing another width makes a plan whose two outputs differ in extent, which the pass has to
// refuse. Every other caller takes the default of equal sizes.
EffectTransientAllocationPlan StandardPlan(std::uint32_t reactiveWidth = kMotionWidth) {
    return MotionOutputPlan(
        {{EffectResource::MotionVectors, VK_FORMAT_R16G16B16A16_SFLOAT, kMotionWidth, kMotionHeight},
         {EffectResource::ReactiveMask, VK_FORMAT_R16_SFLOAT, reactiveWidth, kMotionHeight}});
}

// Both outputs go into ComputeStorage for the write and end in ShaderRead, starting from Undefined
// since old contents are not needed. Two outputs with two transitions each make the 4 below, the
// same number the readback test expects to see emitted. Read relies on the final state when it
// names the shader-read layout.
EffectPassBarrierPlan MotionBarrierPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::MotionVectors, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, true,
                       ResourceAccess::Undefined};
    plan.outputs[1] = {EffectResource::ReactiveMask, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, true,
                       ResourceAccess::Undefined};
    plan.output_count = 2;
    plan.managed_output_count = 2;
    plan.transitions_per_execution = 4;
    plan.valid = true;
    return plan;
}

struct Scene {
    TemporalViewState view;
    PicaPerspectiveCameraState camera;
};

// Camera 0 of the pair is the previous frame and camera 1 the current one; the inverse, eye and
// target must all come from camera 1. The same seed gives tests a repeatable scene, which they
// then alter one field at a time.
Scene SeededScene(std::uint32_t seed) {
    const auto cameras = effects_test::SeededCameraPair(seed);
    Scene scene;
    scene.view.current_world_to_clip = cameras[1].world_to_clip;
    scene.view.previous_world_to_clip = cameras[0].world_to_clip;
    // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(InvertTemporalMatrix(cameras[1].world_to_clip, scene.view.inverse_current_world_to_clip));
    // Jitter is given in pixels and divided by the extent to get UV units: a quarter pixel of 16
    // is 0.015625. The four values differ in size or sign, so swapping the frames changes the
    // result on both axes.
    scene.view.current_jitter_uv = {0.25f / kMotionWidth, -0.125f / kMotionHeight};
    scene.view.previous_jitter_uv = {-0.375f / kMotionWidth, 0.0625f / kMotionHeight};
    scene.view.history_valid = true;
    scene.camera.near = kMotionNear;
    scene.camera.far = kMotionFar;
    scene.camera.eye = cameras[1].eye;
    scene.camera.target = cameras[1].target;
    scene.camera.has_camera = true;
    return scene;
}

TEST(MotionVectorState, CarriesTheViewCameraAndOrientation) {
    Scene scene = SeededScene(5);
    // Target minus eye is (0, 0, -4), so the normalised forward vector is exactly (0, 0, -1) and
    // can be compared without a tolerance.
    scene.camera.eye = {1.0f, 2.0f, 3.0f};
    scene.camera.target = {1.0f, 2.0f, -1.0f};
    struct Case {
        const char* what;
        std::optional<PicaSurfaceCoordinates> coordinates;
        std::uint32_t code;
    };
    // The expected codes 0, 1 and 3 show that missing coordinates differ from coordinates holding
    // 0: presence gives 1, and the value 1 adds 2 to it.
    const std::vector<Case> cases = {
        {"upright", std::nullopt, 0}, {"rotated", PicaSurfaceCoordinates{0}, 1}, {"flipped", PicaSurfaceCoordinates{1}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MotionVectorState state;
        ASSERT_TRUE(BuildMotionVectorState(scene.view, scene.camera, DepthConvention{2}, 240, 400, c.coordinates, state));
        EXPECT_EQ(state.extent[0], 240u);
        EXPECT_EQ(state.extent[1], 400u);
        EXPECT_EQ(state.extent[2], c.code);
        EXPECT_EQ(state.extent[3], 0u);
        EXPECT_EQ(state.forward[2], -1.0f);  // normalised
        EXPECT_EQ(state.eye[3], 1.0f);
        EXPECT_EQ(state.depth_state[2], 2.0f);
        EXPECT_EQ(state.depth_state[3], 1.0f);
        EXPECT_EQ(state.jitter_state[2], scene.view.previous_jitter_uv[0]);
        // 64 bytes are the 16 floats of the matrix. A bytewise match proves it is copied in its
        // given element order, not transposed.
        EXPECT_EQ(std::memcmp(state.previous_world_to_clip, scene.view.previous_world_to_clip.data(), 64), 0);
    }
    // With eye and target equal there is no direction to normalise, so building the state has to
    // report failure.
    scene.camera.target = scene.camera.eye;
    MotionVectorState state;
    EXPECT_FALSE(BuildMotionVectorState(scene.view, scene.camera, DepthConvention{0}, 4, 4, std::nullopt, state));
}

// Members are built in dependency order and taken down in reverse. gtest runs TearDown even after
// a fatal failure in SetUp, so shutting down must also work on a pass or arena that was not fully
// initialised.
class MotionVectorPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // The callback waits for nothing itself. It counts how often the context is asked to
        // finish recorded work, which lets a test tell a cheap Configure from one that has to
        // wait.
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
        ASSERT_TRUE(arena.Configure(StandardPlan())) << arena.UnavailableReason();
    }

    void TearDown() override {
        pass.Shutdown();
        arena.Shutdown();
        // Test images go after the pass and arena that may refer to them, but before the base
        // TearDown, while the Vulkan helper is still there to destroy them.
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    // The texel vector must hold 128 times the format's channel count, since the upload size is
    // taken from the vector. The image is kept in the list for TearDown, so callers use the
    // returned handle without owning it.
    VkImage Image(VkFormat format, const std::vector<float>& texels) {
        tavro_test::VulkanTestImage image =
            vulkan->CreateImage(kMotionWidth, kMotionHeight, format, VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan->UploadSampledImage(image, texels.data(), texels.size() * sizeof(float));
        images.push_back(image);
        return image.image;
    }

    // Looks the outputs up again on every call, so a reconfigured arena is picked up. The arena
    // must already hold both resources, because the results of Find are dereferenced unchecked.
    bool Configure(VkImage depth, VkImage material, VkImage rigid) {
        return pass.Configure(*arena.Find(EffectResource::MotionVectors), *arena.Find(EffectResource::ReactiveMask),
                              depth, VK_FORMAT_R32_SFLOAT, material, VK_FORMAT_R32G32B32A32_SFLOAT, rigid,
                              VK_FORMAT_R32G32B32A32_SFLOAT);
    }

    // Records one execution in frame slot 0 and returns what Execute said. The flag starts false,
    // so a recording that did not take place counts as a failure too.
    bool Run(const Scene& scene, DepthConvention convention, std::optional<PicaSurfaceCoordinates> coordinates,
             const EffectPassBarrierPlan& plan = MotionBarrierPlan()) {
        bool ok = false;
        Submit([&](VkCommandBuffer commandBuffer) {
            ok = pass.Execute(commandBuffer, 0, scene.view, scene.camera, convention, plan, coordinates);
        });
        return ok;
    }

    // Wraps a borrowed handle for the readback and does not add it to the image list, since the
    // pass's outputs belong to the arena. Each channel is a 16-bit half float: four channels give
    // 16 * 8 * 8 = 1024 bytes, hence 512 floats.
    std::vector<float> Read(VkImage_T* handle, VkFormat format, std::uint32_t channels) {
        tavro_test::VulkanTestImage image;
        image.image = handle;
        image.format = format;
        image.width = kMotionWidth;
        image.height = kMotionHeight;
        const std::vector<std::uint8_t> bytes =
            vulkan->ReadImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 2 * channels);
        std::vector<float> values(bytes.size() / 2);
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::uint16_t h = 0;
            std::memcpy(&h, bytes.data() + 2 * i, 2);
            values[i] = passes_test::HalfToFloat(h);
        }
        return values;
    }

    NriEffectGraphTransientImageArena arena;
    MotionVectorPass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    int waits = 0;
};

// Array sizes follow the image formats: one float per pixel for depth, four for the others.
// Material alpha holds the reactive value; the rigid guide holds a motion in red and green and a
// mark in blue that says how to use it.
struct Guides {
    std::vector<float> depth = std::vector<float>(kMotionWidth * kMotionHeight);
    std::vector<float> material = std::vector<float>(kMotionWidth * kMotionHeight * 4, 0.0f);
    std::vector<float> rigid = std::vector<float>(kMotionWidth * kMotionHeight * 4, 0.0f);
};

// Mostly camera motion over varied depths, with cleared depth and each rigid-guide marking somewhere.
Guides MixedGuides() {
    Guides g;
    for (std::uint32_t i = 0; i < kMotionWidth * kMotionHeight; ++i) {
        // Since 7 and 16 share no factor, each row runs through all 16 depths from 0.9 to 0.99.
        // Pixel 1 gets 0.9 + 0.09 * 7 / 15 = 0.942.
        g.depth[i] = 0.9f + 0.09f * static_cast<float>((i * 7) % 16) / 15.0f;
        // The reactive value cycles through 0 to 0.5 every five pixels, so it does not line up
        // with the depths, which repeat every 16.
        g.material[4 * i + 3] = 0.125f * static_cast<float>(i % 5);
        // Blue 1 marks a pixel that follows the camera. After the six overrides below, 122 of the
        // 128 pixels keep it.
        g.rigid[4 * i + 2] = 1.0f;
    }
    // Pixel 3 has exactly the cleared depth and pixel 20 lies just short of it, so both sides of
    // the far limit are covered.
    g.depth[3] = 1.0f;
    g.depth[20] = 0.9999995f;
    const auto rigid = [&](std::uint32_t i, float r, float gr, float b) {
        g.rigid[4 * i] = r;
        g.rigid[4 * i + 1] = gr;
        g.rigid[4 * i + 2] = b;
    };
    // Pixels 40 and 41 carry usable motions under marks 2 and 3, while 42 and 43 put a NaN and an
    // infinity under the same marks. Pixel 44 has mark 0 with a large motion that must be ignored,
    // and pixel 45 has a mark the shader does not know.
    rigid(40, 0.03f, -0.02f, 2.0f);
    rigid(41, -0.01f, 0.04f, 3.0f);
    rigid(42, NAN, 0.0f, 3.0f);
    rigid(43, 0.0f, INFINITY, 2.0f);
    rigid(44, 0.5f, 0.5f, 0.0f);
    rigid(45, 0.0f, 0.0f, 4.0f);
    return g;
}

// Needs no GPU: the null device and the context left uninitialised make Initialize fail. The pass
// then reports the context's reason as its own, and Shutdown brings back the initial message.
TEST(MotionVectorPass, ConstructedAndAfterShutdownIsNotInitialized) {
    MotionVectorPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "motion vector pass is not initialized");
    NriInteropContext context;
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    EXPECT_FALSE(pass.Available());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "motion vector pass is not initialized");
}

TEST_F(MotionVectorPassTest, TheResolvedProgramValidates) {
    const std::vector<std::uint32_t> words = context->shaderCompiler.Resolve(
        BuildCameraMotionComputeShader(), Fast::Renderer::SpirvStage::Compute, "tavro_motion_vectors.comp", {});
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    EXPECT_TRUE(pass.ComputeOwnedByNri());
}

// Readbacks of both outputs against the double-precision model, over orientations, depth conventions
// and with and without history.
TEST_F(MotionVectorPassTest, WritesMotionAndReactiveLikeTheModel) {
    const Guides g = MixedGuides();
    ASSERT_TRUE(Configure(Image(VK_FORMAT_R32_SFLOAT, g.depth), Image(VK_FORMAT_R32G32B32A32_SFLOAT, g.material),
                          Image(VK_FORMAT_R32G32B32A32_SFLOAT, g.rigid)));
    EXPECT_TRUE(pass.OutputsOwnedByNri());
    struct Case {
        const char* what;
        std::optional<PicaSurfaceCoordinates> coordinates;
        std::uint8_t convention;
        bool history;
        // The count takes in pixels with rigid mark 1 that are not disoccluded, so it can't exceed
        // 122. Zero means that nothing is demanded of the case.
        int reprojected;  // at least this many pixels take camera motion
    };
    // The guides' depths are those of the standard convention; read otherwise most land near the eye.
    const std::vector<Case> cases = {
        {"upright, standard depth", std::nullopt, 0, true, 80},
        {"rotated, standard depth", PicaSurfaceCoordinates{0}, 0, true, 80},
        {"rotated and flipped, W-buffer depth", PicaSurfaceCoordinates{1}, 2, true, 80},
        {"reversed depth", std::nullopt, 1, true, 0},
        {"reversed linear depth", std::nullopt, 3, true, 80},
        {"without history", std::nullopt, 0, false, 0},
    };
    // Inputs for all cases are gathered first so that the script runs once; results are matched by
    // position, in the order of the case table.
    nlohmann::json input;
    std::vector<std::vector<float>> motions, reactives;
    for (const Case& c : cases) {
        Scene scene = SeededScene(3);
        scene.view.history_valid = c.history;
        ASSERT_TRUE(Run(scene, DepthConvention{c.convention}, c.coordinates)) << c.what;
        // Read back straight after each run, because the next case writes to the same two images.
        motions.push_back(Read(pass.OutputImage(), VK_FORMAT_R16G16B16A16_SFLOAT, 4));
        reactives.push_back(Read(pass.ReactiveImage(), VK_FORMAT_R16_SFLOAT, 1));
        // Built from the same arguments as the run, so the model gets the inverse, eye, forward,
        // jitter and orientation code that the state builder yields. The comparison is therefore
        // about the shader's arithmetic; the builder has its own test above.
        MotionVectorState state;
        ASSERT_TRUE(BuildMotionVectorState(scene.view, scene.camera, DepthConvention{c.convention}, kMotionWidth,
                                           kMotionHeight, c.coordinates, state));
        std::vector<float> reactive(kMotionWidth * kMotionHeight);
        for (std::size_t i = 0; i < reactive.size(); ++i) reactive[i] = g.material[4 * i + 3];
        // In JSON text nlohmann writes NaN and infinity as null, which concerns rigid pixels 42
        // and 43.
        input["motion_images"].push_back({{"width", kMotionWidth},
                                          {"height", kMotionHeight},
                                          {"depth", g.depth},
                                          {"reactive", reactive},
                                          {"rigid", g.rigid},
                                          {"inverse", std::vector<float>(state.inverse_current_world_to_clip,
                                                                         state.inverse_current_world_to_clip + 16)},
                                          {"previous", scene.view.previous_world_to_clip},
                                          {"eye", std::vector<float>(state.eye, state.eye + 3)},
                                          {"forward", std::vector<float>(state.forward, state.forward + 3)},
                                          {"near", kMotionNear},
                                          {"far", kMotionFar},
                                          {"convention", c.convention},
                                          {"history_valid", c.history},
                                          {"jitter", std::vector<float>(state.jitter_state, state.jitter_state + 4)},
                                          {"orientation", state.extent[2]}});
    }
    const nlohmann::json model = effects_test::RunReferenceScript("temporal_reference.py", input);
    // Fatal, because the loop below indexes the result by case.
    ASSERT_EQ(model["motion_images"].size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        const nlohmann::json& expected = model["motion_images"][k];
        int reprojected = 0;
        for (std::uint32_t i = 0; i < kMotionWidth * kMotionHeight; ++i) {
            SCOPED_TRACE(::testing::Message() << "pixel " << i);
            const float* out = &motions[k][4 * i];
            // The model returns a flat array with four values per pixel, laid out like the motion
            // image: motion x, motion y, disocclusion, reactive.
            const float disocclusion = expected[4 * i + 2].get<float>();
            ASSERT_EQ(out[2], disocclusion);
            for (int axis = 0; axis < 2; ++axis) {
                const float e = expected[4 * i + axis].get<float>();
                // The constant part covers motions near zero. The relative part allows for half
                // floats, whose spacing is about 1/1024 of the value: for a motion of 0.5 the
                // limit is 0.0002 + 0.00098, or about 0.0012.
                ASSERT_NEAR(out[axis], e, 2e-4f + std::fabs(e) / 512.0f);
            }
            const float reactive = expected[4 * i + 3].get<float>();
            ASSERT_NEAR(out[3], reactive, 1e-3f);
            // The reactive value is written twice, to the motion image's alpha and to the mask,
            // and both must match the model.
            ASSERT_NEAR(reactives[k][i], reactive, 1e-3f);
            // Adds 1 for a valid pixel that follows the camera. Pixels with other marks are left
            // out, as their validity says nothing about reprojection.
            reprojected += disocclusion == 0.0f && g.rigid[4 * i + 2] == 1.0f;
        }
        // The camera pair must reproject most of the picture when history is valid, else little is shown.
        EXPECT_GE(reprojected, cases[k].reprojected);
        if (!cases[k].history) {
            EXPECT_EQ(reprojected, 0);
        }
    }
    // Without history only the rigid guide's own motions are not disoccluded.
    const std::vector<float>& noHistory = motions.back();
    EXPECT_EQ(noHistory[4 * 40 + 2], 0.0f);
    EXPECT_EQ(noHistory[4 * 41 + 2], 0.0f);
    EXPECT_EQ(noHistory[4 * 0 + 2], 1.0f);
    // Cleared depth lies on the far plane and follows the camera; rigid blue 0 (no motion of its own)
    // takes the camera's motion with its material's reactive value; an unknown mark is disoccluded and
    // fully reactive.
    EXPECT_EQ(motions[0][4 * 3 + 2], 0.0f);
    EXPECT_EQ(motions[0][4 * 20 + 2], 0.0f);
    EXPECT_EQ(motions[0][4 * 44 + 2], 0.0f);
    // Pixel 44 has 44 % 5 = 4, so its material's reactive value is 4 * 0.125 = 0.5, which a half
    // float holds exactly.
    EXPECT_EQ(motions[0][4 * 44 + 3], 0.5f);
    EXPECT_EQ(motions[0][4 * 45 + 2], 1.0f);
    EXPECT_EQ(motions[0][4 * 45 + 3], 1.0f);
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    // Counts the last execution alone, not the sum over the six cases: two transitions for each of
    // the two outputs.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 4u);
}

// The pass has not executed before in this test, so any barrier seen would have to come from a
// refused run. All three refusals must come before the first barrier is recorded.
TEST_F(MotionVectorPassTest, ADegenerateCameraOrAMissingEntryRecordsNothing) {
    const Guides g = MixedGuides();
    ASSERT_TRUE(Configure(Image(VK_FORMAT_R32_SFLOAT, g.depth), Image(VK_FORMAT_R32G32B32A32_SFLOAT, g.material),
                          Image(VK_FORMAT_R32G32B32A32_SFLOAT, g.rigid)));
    Scene degenerate = SeededScene(3);
    degenerate.camera.target = degenerate.camera.eye;
    EffectPassBarrierPlan noReactive = MotionBarrierPlan();
    // The entry count and the valid flag stay as they were, so the pass can notice this only by
    // looking for the reactive resource among the entries.
    noReactive.outputs[1].resource = EffectResource::TemporalAaOutput;
    EffectPassBarrierPlan undefinedWrite = MotionBarrierPlan();
    undefinedWrite.outputs[0].write_state = ResourceAccess::Undefined;
    struct Case {
        const char* what;
        Scene scene;
        EffectPassBarrierPlan plan;
    };
    const std::vector<Case> cases = {
        {"eye equal to target", degenerate, MotionBarrierPlan()},
        {"no reactive entry", SeededScene(3), noReactive},
        {"undefined write state", SeededScene(3), undefinedWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Run(c.scene, DepthConvention{0}, std::nullopt, c.plan));
        EXPECT_EQ(BarrierCommands(), 0u);
        EXPECT_FALSE(pass.BarriersOwnedByNri());
        EXPECT_EQ(pass.UnavailableReason(), "");
    }
}

TEST_F(MotionVectorPassTest, ConfigureRewritesOnlyForAChangedConfiguration) {
    const Guides g = MixedGuides();
    const VkImage depth = Image(VK_FORMAT_R32_SFLOAT, g.depth);
    // Same contents as the first depth image but another handle, which is enough to count as a
    // changed configuration.
    const VkImage otherDepth = Image(VK_FORMAT_R32_SFLOAT, g.depth);
    const VkImage material = Image(VK_FORMAT_R32G32B32A32_SFLOAT, g.material);
    const VkImage rigid = Image(VK_FORMAT_R32G32B32A32_SFLOAT, g.rigid);
    EXPECT_FALSE(Configure(nullptr, material, rigid));
    ASSERT_TRUE(Configure(depth, material, rigid));
    // Still 1 after two calls, so the refused call with a null depth image wrote no descriptors.
    EXPECT_EQ(pass.DescriptorRewrites(), 1u);
    // Uses the descriptors once, so the calls that follow act on a configuration that has already
    // been recorded.
    ASSERT_TRUE(Run(SeededScene(3), DepthConvention{0}, std::nullopt));
    ASSERT_TRUE(Configure(depth, material, rigid));
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(pass.DescriptorRewrites(), 1u);
    ASSERT_TRUE(Configure(otherDepth, material, rigid));
    // Vulkan does not allow ordinary descriptor sets to be updated while pending commands use
    // them, so a real change has to pass the work boundary once before rewriting. The identical
    // call above needed neither.
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(pass.DescriptorRewrites(), 2u);
    // Both sets carry the new input: each parity runs.
    for (std::uint32_t slot : {0u, 1u}) {
        SCOPED_TRACE(slot);
        // Wraps the command buffer by hand because Run is fixed to slot 0, and this loop has to
        // reach slot 1 as well.
        VkCommandBuffer commandBuffer = vulkan->BeginOneTimeCommands();
        ASSERT_TRUE(context->WrapFrameCommandBuffer(slot, commandBuffer));
        EXPECT_TRUE(pass.Execute(commandBuffer, slot, SeededScene(3).view, SeededScene(3).camera, DepthConvention{0},
                                 MotionBarrierPlan(), std::nullopt));
        vulkan->EndOneTimeCommands(commandBuffer);
    }

    // One image for both outputs, and outputs of unequal extents, are refused.
    const NriEffectGraphTransientImageBinding motion = *arena.Find(EffectResource::MotionVectors);
    // A copy of the arena's binding, so pointing it at the motion texture leaves the arena itself
    // unchanged.
    NriEffectGraphTransientImageBinding sameImage = *arena.Find(EffectResource::ReactiveMask);
    sameImage.texture = motion.texture;
    EXPECT_FALSE(pass.Configure(motion, sameImage, depth, VK_FORMAT_R32_SFLOAT, material, VK_FORMAT_R32G32B32A32_SFLOAT,
                                rigid, VK_FORMAT_R32G32B32A32_SFLOAT));
    ASSERT_TRUE(arena.Configure(StandardPlan(kMotionWidth / 2))) << arena.UnavailableReason();
    // Taken after the arena is reconfigured, so that any wait this caused is not blamed on the
    // refused Configure.
    const int before = waits;
    EXPECT_FALSE(Configure(depth, material, rigid));
    EXPECT_EQ(waits, before);
    EXPECT_EQ(pass.DescriptorRewrites(), 2u);
}

// The motion carries the jitter difference with one sign, the guide correction with the other: for a
// camera that does not move, their sum vanishes wherever the motion is valid.
TEST_F(MotionVectorPassTest, AStaticCameraWithJitterGivesNoMotionAfterTheGuideCorrection) {
    const Guides g = MixedGuides();
    const VkImage depth = Image(VK_FORMAT_R32_SFLOAT, g.depth);
    ASSERT_TRUE(Configure(depth, Image(VK_FORMAT_R32G32B32A32_SFLOAT, g.material),
                          Image(VK_FORMAT_R32G32B32A32_SFLOAT, g.rigid)));
    UpscalerGuidePass guidePass;
    ASSERT_TRUE(guidePass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context));
    Scene scene = SeededScene(3);
    // With equal matrices for both frames, whatever motion the pass writes comes from the jitter
    // alone.
    scene.view.previous_world_to_clip = scene.view.current_world_to_clip;
    // Turns a jitter in pixels into the UV units that the view state uses.
    const auto uv = [](TemporalJitter pixels) {
        return std::array<float, 2>{pixels[0] / kMotionWidth, pixels[1] / kMotionHeight};
    };
    scene.view.previous_jitter_uv = uv(TemporalJitterForFrame(1, 8));
    scene.view.current_jitter_uv = uv(TemporalJitterForFrame(2, 8));
    // Equal jitters would make the correction zero and let the test pass without showing anything.
    ASSERT_NE(scene.view.previous_jitter_uv, scene.view.current_jitter_uv);
    const std::array<float, 2> correction =
        UpscalerMotionJitterCorrection(scene.view.current_jitter_uv, scene.view.previous_jitter_uv);
    bool ok = false;
    // The motion pass must come first, since the guide pass reads its outputs. A failed ASSERT
    // inside the lambda leaves only the lambda, so the flag stays false and the check after the
    // submission ends the test.
    Submit([&](VkCommandBuffer commandBuffer) {
        ASSERT_TRUE(pass.Execute(commandBuffer, 0, scene.view, scene.camera, DepthConvention{0}, MotionBarrierPlan(),
                                 std::nullopt));
        UpscalerGuidePass::Guides guides{depth,
                                         VK_FORMAT_R32_SFLOAT,
                                         pass.OutputImage(),
                                         VK_FORMAT_R16G16B16A16_SFLOAT,
                                         pass.ReactiveImage(),
                                         VK_FORMAT_R16_SFLOAT,
                                         kMotionWidth,
                                         kMotionHeight};
        ok = guidePass.Execute(0, guides, kMotionWidth, kMotionHeight, correction);
    });
    ASSERT_TRUE(ok) << guidePass.UnavailableReason();
    const std::vector<float> motion = passes_test::ReadFloats(
        *vulkan, guidePass.MotionImage(), VK_FORMAT_R16G16B16A16_SFLOAT, kMotionWidth, kMotionHeight, 4, true);
    int valid = 0;
    for (std::uint32_t i = 0; i < kMotionWidth * kMotionHeight; ++i) {
        // Leaves out disoccluded pixels, which have no valid motion, and those whose rigid mark is
        // not 1, which need not follow the camera.
        if (motion[4 * i + 2] >= 0.5f || g.rigid[4 * i + 2] != 1.0f) continue;
        ++valid;
        EXPECT_NEAR(motion[4 * i], 0.0f, 2e-4f) << i;
        EXPECT_NEAR(motion[4 * i + 1], 0.0f, 2e-4f) << i;
    }
    // Guards against an empty loop: more than 80 of the 122 possible pixels must really have been
    // compared.
    EXPECT_GT(valid, 80);
    guidePass.Shutdown();
}

}  // namespace

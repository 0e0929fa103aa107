/*
 * Drives the MXAO pass on a real device against a scripted module and checks both directions of
 * the interface between them. Going in, the script records the host table, configuration and frame
 * that the pass hands over; coming back, its preset results and texts show how the pass reacts to
 * success and failure. Further tests call the host table's callbacks directly, as the module
 * would. The script is state shared by the whole process, so the fixture resets it around each
 * test, and a test sets its script values before the pass call that reads them.
 */
#include "fast/tavro/interop/passes/mxao_pass.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/spirv/spirv_stage.h"
#include "fast/tavro/effects/ao/ambient_occlusion_shader_libraries.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/variants/geometry_normal_codec_shader_library.h"
#include "immerse_module_script.h"
#include "interop_gpu_fixture.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaPerspectiveCameraState;
using immerse_double::Script;

// The plan's resource and its slot both take this value: the pass writes the output as a storage
// image and later readers sample it.
constexpr std::uint32_t kUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// The double's shared state; the module is bound by then (the first Initialize binds it).
Script& TheScript() {
    // RTLD_NOLOAD gives a handle only if the library is already in the process. The script
    // returned is therefore the one the pass's module uses, and a missing binding shows up as the
    // exception below instead of a second load.
    void* library = dlopen((std::filesystem::path(IMMERSE_DOUBLE_SCRIPTED_DIR) / "corvane_immerse.so").c_str(),
                           RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) throw std::runtime_error("the scripted module is not loaded");
    const auto entry =
        reinterpret_cast<immerse_double::ScriptFunction>(dlsym(library, immerse_double::kScriptEntryName));
    // Gives back only the reference taken by the dlopen above. The entry is called after this, so
    // it relies on the binding's own reference to keep the library loaded.
    dlclose(library);
    return *entry();
}

// The smallest plan that yields an output: one resource placed in slot 0. Resource and slot repeat
// the same format, extent, mip count and usage because the slot is the memory behind the resource,
// and the counts must match the entries filled in.
EffectTransientAllocationPlan OutputPlan(std::uint32_t width, std::uint32_t height) {
    EffectTransientAllocationPlan plan;
    EffectTransientResource& r = plan.resources[0];
    r.resource = EffectResource::AmbientOcclusionOutput;
    r.format = VK_FORMAT_R32_SFLOAT;
    r.width = width;
    r.height = height;
    r.mip_levels = 1;
    r.usage = kUsage;
    r.slot = 0;
    EffectTransientSlot& s = plan.slots[0];
    s.format = VK_FORMAT_R32_SFLOAT;
    s.width = width;
    s.height = height;
    s.mip_levels = 1;
    s.usage = kUsage;
    s.count = 1;
    plan.resource_count = 1;
    plan.slot_count = 1;
    plan.summary.requirement_count = 1;
    plan.summary.resource_count = 1;
    return plan;
}

// One managed output that goes to compute storage for the write and to shader read afterwards.
// Those are the two transitions per execution that
// ExecuteDescribesTheFrameAndCountsTheModulesBarriers expects to see emitted. The refusal test
// changes one field of this plan at a time.
EffectPassBarrierPlan BarrierPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::AmbientOcclusionOutput, ResourceAccess::ComputeStorage,
                       ResourceAccess::ShaderRead, true, ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

PicaPerspectiveCameraState Camera() {
    PicaPerspectiveCameraState camera;
    camera.near = 0.5f;
    camera.far = 250.0f;
    // The elements run from 0.5 to 15.5 without repeats, so a shifted or transposed copy of the
    // matrix fails the comparison.
    for (std::size_t i = 0; i < 16; ++i) camera.projection[i] = 0.5f + static_cast<float>(i);
    camera.has_camera = true;
    return camera;
}

// Every value told apart from its neighbours and from the defaults.
EffectsSettings MxaoSettings() {
    EffectsSettings settings;
    AmbientOcclusionSettings& ao = settings.AO;
    ao.Mode = AmbientOcclusionMode::MXAO;
    ao.Mxao.Method = MxaoMethod::SolidAngle;
    ao.Mxao.Quality = 2;
    ao.Mxao.ShadingRate = 3;
    ao.Mxao.Normals = MxaoNormalSource::Renderer;
    ao.Mxao.Filter = 4;
    ao.MxaoDebugView = 12;
    ao.Mxao.IncreaseRadiusWithDistance = true;
    ao.Mxao.OriginalFade = false;
    ao.TextureRelief = AmbientOcclusionRelief::Medium;
    ao.Radius = 1.25f;
    ao.Strength = 0.75f;
    ao.FadeOutFrom = 40.0f;
    ao.FadeOutTo = 90.0f;
    ao.Mxao.ScreenRadius = 3.5f;
    ao.Mxao.FadeDistance = 0.125f;
    return settings;
}

// A pack of one render-pass compute entry: `words` under the text `source`, padded to `minimumBytes`.
std::vector<std::uint32_t> OnePack(const std::string& source, const std::vector<std::uint32_t>& words,
                                   std::uint32_t minimumBytes = 0) {
    // A 16-byte header and one 64-byte entry come first, so the text starts at byte 80. The words
    // follow at the next multiple of four: the 57 characters of kPackedSource end at 137, which
    // puts the payload at 140.
    const std::uint32_t textOffset = 16 + 64;
    const std::uint32_t payloadOffset = (textOffset + static_cast<std::uint32_t>(source.size()) + 3) / 4 * 4;
    // Takes the larger of the real end and the requested minimum rounded up to four. Bytes past
    // the payload stay zero.
    const std::uint32_t size =
        std::max(payloadOffset + static_cast<std::uint32_t>(words.size()) * 4, (minimumBytes + 3) / 4 * 4);
    std::vector<std::uint32_t> pack(size / 4, 0);
    auto* bytes = reinterpret_cast<std::uint8_t*>(pack.data());
    // Offsets are in bytes although the pack is stored as words; memcpy writes each value in the
    // machine's own byte order.
    const auto put = [bytes](std::size_t offset, std::uint32_t value) { std::memcpy(bytes + offset, &value, 4); };
    put(0, 0x4B565053);
    put(4, 1);
    put(8, 1);
    // The size includes the padding, so it equals the byte count that the tests pass along with
    // the pack.
    put(12, size);
    put(16, 2);
    put(20, static_cast<std::uint32_t>(Fast::Renderer::SpirvStage::Compute));
    put(24, 2);
    // Length and offset of the text are each written to two fields with equal values, so both lead
    // to the one string at byte 80.
    put(48, static_cast<std::uint32_t>(source.size()));
    put(56, textOffset);
    put(60, static_cast<std::uint32_t>(source.size()));
    put(64, textOffset);
    put(72, payloadOffset);
    // Counted in words, unlike the text length, which is in bytes; the copy below multiplies by
    // four.
    put(76, static_cast<std::uint32_t>(words.size()));
    std::memcpy(bytes + textOffset, source.data(), source.size());
    std::memcpy(bytes + payloadOffset, words.data(), words.size() * 4);
    return pack;
}

// The two programs compile to different words, which lets a test pair one program's text with the
// other's words and tell from the answer where it came from.
const std::string kPackedSource = "#version 450\nlayout(local_size_x = 8) in;\nvoid main() {}\n";
const std::string kOtherSource =
    "#version 450\nlayout(local_size_x = 4, local_size_y = 4) in;\n"
    "layout(set = 0, binding = 0, r32f) uniform writeonly image2D o;\n"
    "void main() { imageStore(o, ivec2(gl_GlobalInvocationID.xy), vec4(1.0)); }\n";

std::vector<std::uint32_t> Compile(const std::string& source) {
    std::string problems;
    std::vector<std::uint32_t> words =
        tavro_test::CompileGlslInProcess(source, tavro_test::GlslStage::Compute, problems);
    // A non-fatal check, since a function that returns a value cannot use ASSERT. On a compile
    // error the caller gets an empty vector and the problems are in the test output.
    EXPECT_FALSE(words.empty()) << problems;
    return words;
}

// Holds what a test needs around the pass: the arena that owns its output image, the sampled input
// images and the module's script. SetUp leaves the pass itself uninitialized, so each test decides
// when its instance is created and can script that creation first.
class MxaoPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // Nothing has to be finished between recordings here, so the boundary only reports
        // success.
        context->SetRecordedWorkBoundary([] { return true; });
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        // Bind the module and reset its script before the test's own Initialize.
        MxaoPass binder;
        // The result is not checked here: if the module did not load, TheScript throws. Shutdown
        // comes before the reset so that the binder's own create and destroy stay out of the
        // counts, such as the single create that the first test expects.
        binder.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context);
        binder.Shutdown();
        script = &TheScript();
        *script = Script{};
    }

    void TearDown() override {
        // The pass goes first because its configuration refers to the arena's image and to the
        // input images released below. The base teardown comes last, since every step before it
        // still uses the context or the device.
        pass.Shutdown();
        arena.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        *script = Script{};
        InteropGpuTest::TearDown();
    }

    bool InitializePass() { return pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context); }

    // The binding returned lives in the arena, and another call configures the arena anew. A test
    // that needs an earlier binding after that must copy it, as the failed-configure test does.
    const NriEffectGraphTransientImageBinding& Output(std::uint32_t width, std::uint32_t height) {
        EXPECT_TRUE(arena.Configure(OutputPlan(width, height))) << arena.UnavailableReason();
        return *arena.Find(EffectResource::AmbientOcclusionOutput);
    }

    VkImage Image(std::uint32_t width, std::uint32_t height, VkFormat format) {
        tavro_test::VulkanTestImage image = vulkan->CreateImage(width, height, format, VK_IMAGE_USAGE_SAMPLED_BIT);
        // Covers the formats used here: 16 bytes for four 32-bit channels and 4 for the others. A
        // 24x16 depth image thus uploads 1536 zero bytes. A format with another texel size needs
        // its own case, or the upload size will be wrong.
        const std::size_t texelBytes = format == VK_FORMAT_R32G32B32A32_UINT ? 16 : 4;
        const std::vector<std::uint8_t> zeros(std::size_t{width} * height * texelBytes, 0);
        vulkan->UploadSampledImage(image, zeros.data(), zeros.size());
        // TearDown destroys what is listed here, so callers may use the handle for the rest of the
        // test but must not destroy it.
        images.push_back(image);
        return image.image;
    }

    // Depth, normals and the auxiliary guide of one extent.
    struct Inputs {
        VkImage depth;
        VkImage normals;
        VkImage auxiliary;
    };
    // The auxiliary guide is 1x1 whatever the extent, while depth and normals follow it.
    Inputs SceneInputs(std::uint32_t width, std::uint32_t height) {
        return {Image(width, height, VK_FORMAT_R32_SFLOAT), Image(width, height, VK_FORMAT_R8G8B8A8_UNORM),
                Image(1, 1, VK_FORMAT_R32G32B32A32_UINT)};
    }

    // A null `motion` stands for a frame without motion vectors. The formats passed must match
    // those SceneInputs creates.
    bool Configure(const NriEffectGraphTransientImageBinding& output, const Inputs& in,
                   const MxaoMotionInput* motion = nullptr) {
        return pass.Configure(output, in.depth, VK_FORMAT_R32_SFLOAT, in.normals, VK_FORMAT_R8G8B8A8_UNORM,
                              in.auxiliary, motion);
    }

    // Records one Execute for frame slot 0 inside a submitted command buffer and returns what the
    // pass answered. A refusal is thus a false result, and the submission still takes place.
    bool Run(const MxaoTemporalFrame* temporal = nullptr, PicaSurfaceCoordinates coordinates = {1},
             const EffectPassBarrierPlan& plan = BarrierPlan(), std::uint64_t serial = 77) {
        bool ok = false;
        Submit([&](VkCommandBuffer) {
            ok = pass.Execute(0, serial, Camera(), true, MxaoSettings(), plan, coordinates, temporal);
        });
        return ok;
    }

    NriEffectGraphTransientImageArena arena;
    MxaoPass pass;
    Script* script = nullptr;
    std::vector<tavro_test::VulkanTestImage> images;
};

TEST_F(MxaoPassTest, CreateHandsOverTheHostTableAndItsTexts) {
    ASSERT_TRUE(InitializePass()) << pass.UnavailableReason();
    EXPECT_TRUE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), "");
    EXPECT_EQ(script->creates, 1);
    // This capacity is where the 255-character limit in the next test comes from: 256 bytes less
    // one for the terminator.
    EXPECT_EQ(script->errorCapacity, 256u);
    const ImmerseHostTable& host = *script->host;
    EXPECT_EQ(host.version, 1u);
    // The module passes this pointer back as the first argument of each callback, and the later
    // tests do the same with `h.user`.
    EXPECT_NE(host.user, nullptr);
    EXPECT_EQ(host.core, NriInteropAccess::Core(*context));
    EXPECT_EQ(host.device, NriInteropAccess::Device(*context));
    EXPECT_EQ(host.geometry_normal_codec, GeometryNormalCodecShaderLibrary());
    EXPECT_EQ(host.debug_library, AmbientOcclusionDebugShaderLibrary());
    // Reduced to booleans so that one loop checks them and a failure names the index of the
    // missing callback.
    const bool callbacks[] = {host.format_supported != nullptr,       host.compile_shader != nullptr,
                              host.create_texture != nullptr,         host.destroy_texture != nullptr,
                              host.wrap_image != nullptr,             host.texture_view != nullptr,
                              host.complete_recorded_work != nullptr, host.frame_command_buffer != nullptr,
                              host.begin_output_execution != nullptr, host.transition_image != nullptr,
                              host.clear_resource_states != nullptr};
    for (std::size_t i = 0; i < std::size(callbacks); ++i) EXPECT_TRUE(callbacks[i]) << "callback " << i;

    // After Shutdown the reason is no longer empty but the fixed text for a pass without an
    // instance.
    pass.Shutdown();
    EXPECT_EQ(script->destroys, 1);
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), "iMMERSE MXAO is not initialized");
}

// The error buffer is the module's to fill: whatever it leaves there, the text read ends inside it.
TEST_F(MxaoPassTest, AFailedCreateGivesTheModulesTextOrTheFallback) {
    struct Case {
        std::string written;
        // The length is given apart from the text because a case may contain its own terminator or
        // have none.
        std::uint64_t bytes;
        std::string reason;
    };
    // The 14 bytes of the second case are 13 characters and their terminator. The third writes 300
    // characters without one, more than the 256-byte buffer, and 255 of them are expected back. An
    // empty buffer gives the pass's own fallback sentence.
    const Case cases[] = {
        {"", 0, "iMMERSE MXAO could not be created"},
        {std::string("out of memory") + '\0', 14, "out of memory"},
        {std::string(300, 'x'), 300, std::string(255, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.substr(0, 20));
        *script = Script{};
        script->createFails = true;
        std::memcpy(script->createError, c.written.data(), c.written.size());
        script->createErrorBytes = c.bytes;
        EXPECT_FALSE(InitializePass());
        EXPECT_FALSE(pass.Available());
        EXPECT_EQ(pass.UnavailableReason(), c.reason);
        // The pass asks the module once and does not retry after a refusal.
        EXPECT_EQ(script->creates, 1);
    }
}

TEST_F(MxaoPassTest, ConfigureHandsTheRecordAndTheOutputAndKeepsTheModulesText) {
    ASSERT_TRUE(InitializePass());
    const NriEffectGraphTransientImageBinding& output = Output(24, 16);
    const Inputs in = SceneInputs(24, 16);
    // The depth image serves as the motion image, since the script only records the handle. The
    // format and the 12x8 extent differ from those of the output and the depth, so a mixed-up
    // field would show.
    const MxaoMotionInput motion{in.depth, VK_FORMAT_R16G16B16A16_SFLOAT, 12, 8};
    // Set for a call that succeeds: the pass takes over the module's text then too, so a non-empty
    // reason does not by itself mean failure.
    script->lastError = "tuned for 24x16";
    ASSERT_TRUE(Configure(output, in, &motion));
    EXPECT_EQ(pass.UnavailableReason(), "tuned for 24x16");
    EXPECT_EQ(pass.OutputImage(), output.texture.image);
    EXPECT_EQ(pass.OutputView(), output.texture.sampledView);
    EXPECT_TRUE(pass.OutputOwnedByNri());
    // A reference into the script, so the checks after the second Configure read the newer record
    // through the same name.
    const immerse_double::SeenConfiguration& c = script->configuration;
    EXPECT_EQ(c.output, reinterpret_cast<std::uint64_t>(output.texture.image));
    EXPECT_EQ(c.tracker, reinterpret_cast<std::uint64_t>(output.tracker));
    EXPECT_EQ(c.width, 24u);
    EXPECT_EQ(c.height, 16u);
    EXPECT_EQ(c.depth, reinterpret_cast<std::uint64_t>(in.depth));
    EXPECT_EQ(c.depthFormat, static_cast<std::uint32_t>(VK_FORMAT_R32_SFLOAT));
    EXPECT_EQ(c.normals, reinterpret_cast<std::uint64_t>(in.normals));
    EXPECT_EQ(c.normalFormat, static_cast<std::uint32_t>(VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(c.auxiliary, reinterpret_cast<std::uint64_t>(in.auxiliary));
    EXPECT_EQ(c.motion, reinterpret_cast<std::uint64_t>(in.depth));
    EXPECT_EQ(c.motionFormat, static_cast<std::uint32_t>(VK_FORMAT_R16G16B16A16_SFLOAT));
    EXPECT_EQ(c.motionWidth, 12u);
    EXPECT_EQ(c.motionHeight, 8u);
    // These three fields of the record must arrive as zero; joining them with OR lets one check
    // cover them all.
    EXPECT_EQ(c.zero36 | c.zero52 | c.zero84, 0u);
    EXPECT_EQ(script->configureImage, output.texture.image);
    EXPECT_EQ(script->configureFormat, static_cast<std::uint32_t>(VK_FORMAT_R32_SFLOAT));

    // Unchanged inputs still reach the module; without motion the motion fields are zero.
    ASSERT_TRUE(Configure(output, in));
    EXPECT_EQ(script->configures, 2);
    EXPECT_EQ(c.motion, 0u);
    EXPECT_EQ(c.motionFormat | c.motionWidth | c.motionHeight, 0u);
}

TEST_F(MxaoPassTest, InvalidBindingsAreRefusedWithoutCallingTheModule) {
    const NriEffectGraphTransientImageBinding unconfigured;
    const Inputs early = SceneInputs(8, 8);
    EXPECT_FALSE(Configure(unconfigured, early));  // no instance yet
    ASSERT_TRUE(InitializePass());
    const NriEffectGraphTransientImageBinding& output = Output(8, 8);
    const Inputs in = SceneInputs(8, 8);
    // Each copy differs from the good binding in one field, so each refusal has a single cause.
    NriEffectGraphTransientImageBinding wrongFormat = output;
    wrongFormat.format = VK_FORMAT_R16_SFLOAT;
    NriEffectGraphTransientImageBinding noStorageView = output;
    noStorageView.texture.storageView = nullptr;
    NriEffectGraphTransientImageBinding wrongResource = output;
    wrongResource.resource = EffectResource::SceneDepth;
    for (const NriEffectGraphTransientImageBinding* binding : {&wrongFormat, &noStorageView, &wrongResource}) {
        EXPECT_FALSE(Configure(*binding, in));
    }
    // Depth, normals and auxiliary are left out in turn. None of them is optional, unlike the
    // motion input, which is null here and in the successful calls.
    EXPECT_FALSE(pass.Configure(output, nullptr, 0, in.normals, 0, in.auxiliary, nullptr));
    EXPECT_FALSE(pass.Configure(output, in.depth, 0, nullptr, 0, in.auxiliary, nullptr));
    EXPECT_FALSE(pass.Configure(output, in.depth, 0, in.normals, 0, nullptr, nullptr));
    // The refusals happen before the module is reached, so it cannot end up holding a binding the
    // pass has rejected.
    EXPECT_EQ(script->configures, 0);
    EXPECT_EQ(pass.OutputImage(), nullptr);
}

TEST_F(MxaoPassTest, AFailedConfigureKeepsTheOutputOnlyWhileTheModuleStillHoldsOne) {
    ASSERT_TRUE(InitializePass());
    // Copied rather than referenced, because the Output call for 16x16 below reconfigures the
    // arena while the first handle is still needed for the comparison.
    const NriEffectGraphTransientImageBinding first = Output(8, 8);
    const Inputs in = SceneInputs(8, 8);
    ASSERT_TRUE(Configure(first, in));

    // The module refuses the new extent but reports that it still holds a configuration. The pass
    // then keeps naming the first output.
    script->configureResult = 0;
    script->configuredAfterFailure = true;
    script->lastError = "the new extent is not supported";
    const NriEffectGraphTransientImageBinding& second = Output(16, 16);
    EXPECT_FALSE(Configure(second, in));
    EXPECT_EQ(pass.OutputImage(), first.texture.image);
    EXPECT_EQ(pass.UnavailableReason(), "the new extent is not supported");
    // A refused configuration does not end the instance; a later Configure may still succeed.
    EXPECT_TRUE(pass.Available());

    // Now the module reports that it holds nothing, so the pass drops its output as well. Run is
    // then refused before the module is called, which leaves the execute count at zero.
    script->configuredAfterFailure = false;
    EXPECT_FALSE(Configure(second, in));
    EXPECT_EQ(pass.OutputImage(), nullptr);
    EXPECT_FALSE(Run());
    EXPECT_EQ(script->executes, 0);
}

TEST_F(MxaoPassTest, ExecuteDescribesTheFrameAndCountsTheModulesBarriers) {
    ASSERT_TRUE(InitializePass());
    const NriEffectGraphTransientImageBinding& output = Output(8, 4);
    ASSERT_TRUE(Configure(output, SceneInputs(8, 4)));
    script->historyValid = true;
    TemporalViewState view;
    // The hundreds tell the matrices apart and the rest gives the element: 203 can only be element
    // 3 of the previous matrix and 315 only element 15 of the inverse.
    for (std::size_t i = 0; i < 16; ++i) {
        view.current_world_to_clip[i] = 100.0f + static_cast<float>(i);
        view.previous_world_to_clip[i] = 200.0f + static_cast<float>(i);
        view.inverse_current_world_to_clip[i] = 300.0f + static_cast<float>(i);
    }
    view.history_valid = true;
    view.history_reset = false;
    // The temporal serial 991 differs from Run's frame serial 77, so the two cannot be swapped
    // unnoticed.
    const MxaoTemporalFrame temporal{&view, 991};
    ASSERT_TRUE(Run(&temporal, PicaSurfaceCoordinates{1}));
    EXPECT_TRUE(pass.LastHistoryValid());
    // A reference, so it shows the second frame once the second Run below has been recorded.
    const immerse_double::SeenFrame& f = script->frame;
    EXPECT_EQ(f.frameSlot, 0u);
    EXPECT_EQ(f.frameSerial, 77u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(f.projection[i], 0.5f + static_cast<float>(i));
    EXPECT_EQ(f.nearPlane, 0.5f);
    EXPECT_EQ(f.farPlane, 250.0f);
    EXPECT_EQ(f.linearDepth, 1u);
    EXPECT_EQ(std::vector<float>(f.origin, f.origin + 6), (std::vector<float>{1, -1, 1, 1, -1, -1}));
    // The enumerations arrive as plain numbers: SolidAngle as 1, Renderer as 1 and Medium as 2.
    // The booleans become 1 for the growing radius and 0 for the original fade.
    EXPECT_EQ(std::vector<std::uint32_t>({f.method, f.quality, f.shadingRate, f.normals, f.filter, f.debugView,
                                          f.increaseRadius, f.originalFade, f.relief}),
              (std::vector<std::uint32_t>{1, 2, 3, 1, 4, 12, 1, 0, 2}));
    EXPECT_EQ(std::vector<float>({f.radius, f.strength, f.fadeOutFrom, f.fadeOutTo, f.screenRadius, f.fadeDistance}),
              (std::vector<float>{1.25f, 0.75f, 40.0f, 90.0f, 3.5f, 0.125f}));
    EXPECT_EQ(f.temporalPresent, 1u);
    EXPECT_EQ(f.temporalSerial, 991u);
    EXPECT_EQ(f.historyValid, 1u);
    EXPECT_EQ(f.historyReset, 0u);
    EXPECT_EQ(f.previousViewProjection[3], 203.0f);
    EXPECT_EQ(f.inverseViewProjection[15], 315.0f);
    EXPECT_EQ(f.zero4 | f.zero180, 0u);
    // Neither extra argument of the execute call is used in this interface version, and the module
    // must see null for both.
    EXPECT_EQ(script->executeExtras[0], nullptr);
    EXPECT_EQ(script->executeExtras[1], nullptr);

    const EffectPassBarrierExecution& barriers = pass.LastBarrierExecution();
    // The two graph transitions are those of the output that the plan describes. Transitions of
    // other images the module asks for are counted apart as private ones.
    EXPECT_EQ(barriers.EmittedGraphTransitionCount(), 2u);
    EXPECT_EQ(barriers.EmittedPrivateTransitionCount(), 2u);
    EXPECT_GT(barriers.PlannedGraphTransitionCount(), 0u);

    // Without history the previous matrix is the current one; the other orientation flips s.
    view.history_valid = false;
    view.history_reset = true;
    script->historyValid = false;
    ASSERT_TRUE(Run(&temporal, PicaSurfaceCoordinates{0}));
    EXPECT_FALSE(pass.LastHistoryValid());
    // 103 is element 3 of the current matrix. The 203 still stored in the view must not reach the
    // module once the history is invalid.
    EXPECT_EQ(f.previousViewProjection[3], 103.0f);
    EXPECT_EQ(f.historyValid, 0u);
    EXPECT_EQ(f.historyReset, 1u);
    // Against the first frame's 1, -1, 1, 1, -1, -1 the first value of each pair changes sign and
    // the second stays.
    EXPECT_EQ(std::vector<float>(f.origin, f.origin + 6), (std::vector<float>{-1, -1, -1, 1, 1, -1}));
}

TEST_F(MxaoPassTest, WithoutATemporalViewTheTemporalFieldsStayZero) {
    ASSERT_TRUE(InitializePass());
    ASSERT_TRUE(Configure(Output(8, 8), SceneInputs(8, 8)));
    // A temporal frame with no view counts as no temporal frame at all: its serial 55 must not be
    // passed on either.
    const MxaoTemporalFrame withoutView{nullptr, 55};
    for (const MxaoTemporalFrame* temporal : {&withoutView, static_cast<const MxaoTemporalFrame*>(nullptr)}) {
        script->frame = {};
        // Filled with a non-zero pattern so that leftovers cannot pass for zeros: the fields
        // checked below read zero only if the pass's frame has written them.
        std::memset(&script->frame, 0xAB, sizeof(script->frame));
        ASSERT_TRUE(Run(temporal));
        const immerse_double::SeenFrame& f = script->frame;
        EXPECT_EQ(f.temporalPresent | f.zero180 | f.historyValid | f.historyReset, 0u);
        EXPECT_EQ(f.temporalSerial, 0u);
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(f.previousViewProjection[i], 0.0f);
            EXPECT_EQ(f.inverseViewProjection[i], 0.0f);
        }
    }
}

TEST_F(MxaoPassTest, ExecuteRefusesPlansThatDoNotHandItTheOutput) {
    ASSERT_TRUE(InitializePass());
    ASSERT_TRUE(Configure(Output(8, 8), SceneInputs(8, 8)));
    // Every plan below breaks one condition of the good one: the valid flag, the write state, the
    // final state, the later read or the resource. The output must be handed over exactly as
    // storage first and shader read after, with a reader to follow.
    EffectPassBarrierPlan invalid = BarrierPlan();
    invalid.valid = false;
    EffectPassBarrierPlan otherWrite = BarrierPlan();
    otherWrite.outputs[0].write_state = ResourceAccess::ShaderRead;
    EffectPassBarrierPlan otherRead = BarrierPlan();
    otherRead.outputs[0].final_state = ResourceAccess::ComputeStorage;
    EffectPassBarrierPlan notReadLater = BarrierPlan();
    notReadLater.outputs[0].read_later = false;
    EffectPassBarrierPlan otherResource = BarrierPlan();
    otherResource.outputs[0].resource = EffectResource::SceneDepth;
    for (const EffectPassBarrierPlan* plan : {&invalid, &otherWrite, &otherRead, &notReadLater, &otherResource}) {
        EXPECT_FALSE(Run(nullptr, {1}, *plan));
    }
    EXPECT_EQ(script->executes, 0);
    // With the good plan the module is reached and fails, and its result becomes the pass's. The
    // count of one also shows that the five refusals above never called it.
    script->executeResult = 0;
    EXPECT_FALSE(Run());
    EXPECT_EQ(script->executes, 1);
}

// The plan is held only inside execute: the module's output calls outside it change nothing.
TEST_F(MxaoPassTest, OutputCallbacksOutsideExecuteChangeNothing) {
    ASSERT_TRUE(InitializePass());
    const NriEffectGraphTransientImageBinding& output = Output(8, 8);
    ASSERT_TRUE(Configure(output, SceneInputs(8, 8)));
    ASSERT_TRUE(Run());
    // A copy, because LastBarrierExecution returns the pass's live record and the private
    // transition below changes it.
    const EffectPassBarrierExecution before = pass.LastBarrierExecution();
    const ImmerseHostTable& h = *script->host;
    std::uint64_t commandsBefore = 0;
    std::uint64_t commandsAfter = 0;
    // Each flag starts as the opposite of what is expected, so a callback that was not reached
    // cannot pass.
    bool write = true;
    bool read = true;
    bool privateRead = false;
    void* scratch = nullptr;
    ASSERT_TRUE(h.create_texture(h.user, 4, 4, VK_FORMAT_R32_SFLOAT, &scratch));
    Submit([&](VkCommandBuffer) {
        commandsBefore = BarrierCommands();
        h.begin_output_execution(h.user);
        // Uses 2 and 3 ask for the output's write and read transitions. No plan is held here, so
        // both return false, and the equal command counts show that no barrier was recorded.
        write = h.transition_image(h.user, 0, output.texture.image, 2);
        read = h.transition_image(h.user, 0, output.texture.image, 3);
        commandsAfter = BarrierCommands();
        // Any other use is a private read.
        privateRead = h.transition_image(h.user, 0, scratch, 7);
    });
    EXPECT_FALSE(write);
    EXPECT_FALSE(read);
    EXPECT_EQ(commandsAfter, commandsBefore);
    EXPECT_TRUE(privateRead);
    // The graph counts stay as they were, while the scratch image's transition adds one to the
    // private count: private images need no plan.
    const EffectPassBarrierExecution& after = pass.LastBarrierExecution();
    EXPECT_EQ(after.PlannedGraphTransitionCount(), before.PlannedGraphTransitionCount());
    EXPECT_EQ(after.EmittedGraphTransitionCount(), before.EmittedGraphTransitionCount());
    EXPECT_EQ(after.EmittedPrivateTransitionCount(), before.EmittedPrivateTransitionCount() + 1);
    h.destroy_texture(h.user, scratch);
}

TEST_F(MxaoPassTest, ImageCallbacksWorkOnTheContext) {
    ASSERT_TRUE(InitializePass());
    const ImmerseHostTable& h = *script->host;
    EXPECT_TRUE(h.format_supported(h.user, VK_FORMAT_R32_SFLOAT));
    EXPECT_FALSE(h.format_supported(h.user, VK_FORMAT_D32_SFLOAT));
    void* image = nullptr;
    ASSERT_TRUE(h.create_texture(h.user, 8, 4, VK_FORMAT_R16G16_SFLOAT, &image));
    // A texture the module creates belongs to the context until destroy_texture, after which the
    // context no longer knows the handle.
    EXPECT_TRUE(context->OwnsTexture(static_cast<VkImage_T*>(image)));
    EXPECT_NE(h.texture_view(h.user, image, 1), nullptr);
    EXPECT_NE(h.texture_view(h.user, image, 0), nullptr);
    h.destroy_texture(h.user, image);
    EXPECT_FALSE(context->OwnsTexture(static_cast<VkImage_T*>(image)));
    // Created by the fixture, so the context has no view for it until wrap_image registers it.
    const VkImage outside = Image(4, 4, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(h.texture_view(h.user, outside, 0), nullptr);
    EXPECT_TRUE(h.wrap_image(h.user, outside, VK_FORMAT_R8G8B8A8_UNORM, 4, 4));
    EXPECT_NE(h.texture_view(h.user, outside, 0), nullptr);
    EXPECT_TRUE(h.complete_recorded_work(h.user));
    void* commands = nullptr;
    // The command buffer is fetched while a frame is being recorded and compared afterwards with
    // the one the context has for slot 0.
    Submit([&](VkCommandBuffer) { commands = h.frame_command_buffer(h.user, 0); });
    EXPECT_EQ(commands, NriInteropAccess::CommandBuffer(*context, 0));
    EXPECT_NE(commands, nullptr);
    // The fixture still owns the wrapped image and destroys it in TearDown, so the context must
    // let go of the handle first.
    context->ForgetTexture(outside);
}

TEST_F(MxaoPassTest, ShaderPacksAreReadOnceAndSourcesOutsideThemAreCompiled) {
    ASSERT_TRUE(InitializePass());
    const ImmerseHostTable& h = *script->host;
    // The pack holds another program's words under the text, so an answer from the pack shows.
    const std::vector<std::uint32_t> packedWords = Compile(kOtherSource);
    // The words that truly belong to the packed text. They go into the second pack, so the two
    // packs answer the same source differently.
    const std::vector<std::uint32_t> otherWords = Compile(kPackedSource);
    // Room for either program, so the second pack can take the first one's place.
    const auto room = static_cast<std::uint32_t>(std::max(packedWords.size(), otherWords.size()) * 4 + 256);
    std::vector<std::uint32_t> pack = OnePack(kPackedSource, packedWords, room);
    const std::uint64_t packBytes = pack.size() * 4;
    std::uint64_t count = 99;
    // Both calls must give the packed words, and the read count of one shows that the second was
    // answered without parsing the pack again.
    for (int call = 0; call < 2; ++call) {
        const std::uint32_t* words = h.compile_shader(h.user, pack.data(), packBytes, kPackedSource.c_str(),
                                                      "mxao_packed.comp", &count);
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(std::vector<std::uint32_t>(words, words + count), packedWords);
    }
    EXPECT_EQ(pass.ShaderPackReads(), 1u);

    // This source is not in the pack, so it is compiled. The pack itself is already known and the
    // read count stays at one.
    const std::uint32_t* compiled =
        h.compile_shader(h.user, pack.data(), packBytes, kOtherSource.c_str(), "mxao_other.comp", &count);
    ASSERT_NE(compiled, nullptr);
    const std::vector<std::uint32_t> compiledWords(compiled, compiled + count);
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(compiledWords), "");
    EXPECT_EQ(pass.ShaderPackReads(), 1u);

    // The same address with other bytes is another pack.
    const std::vector<std::uint32_t> replaced = OnePack(kPackedSource, otherWords, room);
    ASSERT_EQ(replaced.size(), pack.size()) << "the second pack must fit the first one's bytes";
    // Overwrites the bytes in place, so address and length stay the same. A cache keyed on those
    // two alone would still return the first pack's words.
    std::memcpy(pack.data(), replaced.data(), packBytes);
    const std::uint32_t* fresh =
        h.compile_shader(h.user, pack.data(), packBytes, kPackedSource.c_str(), "mxao_packed.comp", &count);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(std::vector<std::uint32_t>(fresh, fresh + count), otherWords);
    EXPECT_EQ(pass.ShaderPackReads(), 2u);
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(std::vector<std::uint32_t>(fresh, fresh + count)), "");

    // Failures give no words and a zero count; a damaged pack falls back to compiling.
    count = 5;
    EXPECT_EQ(h.compile_shader(h.user, pack.data(), packBytes, nullptr, "none.comp", &count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 5;
    EXPECT_EQ(h.compile_shader(h.user, nullptr, 0, "#version 450\nthis is not glsl\n", "bad.comp", &count), nullptr);
    EXPECT_EQ(count, 0u);
    // Over these last calls the read count rises by one, from two to three: the call without a
    // text uses the pack already read and the next passes no pack, which leaves this one. Being
    // unusable does not make it an error, since the source can still be compiled.
    const std::uint32_t damaged[4] = {1, 2, 3, 4};
    EXPECT_NE(h.compile_shader(h.user, damaged, sizeof(damaged), kOtherSource.c_str(), "mxao_other.comp", &count),
              nullptr);
    EXPECT_EQ(pass.ShaderPackReads(), 3u);
}

TEST_F(MxaoPassTest, InvalidateDropsTheOutputAndShutdownDestroysTheInstance) {
    ASSERT_TRUE(InitializePass());
    ASSERT_TRUE(Configure(Output(8, 8), SceneInputs(8, 8)));
    // Run passes no temporal frame here and LastHistoryValid is still true: the value is the
    // module's report, not a copy of the caller's view.
    script->historyValid = true;
    ASSERT_TRUE(Run());
    EXPECT_TRUE(pass.LastHistoryValid());
    // Drops everything tied to the screen size, including the history flag and the barrier counts
    // of the last frame. The instance survives, but Run is refused until Configure has succeeded
    // again.
    pass.InvalidateScreenResources();
    EXPECT_EQ(script->invalidates, 1);
    EXPECT_EQ(pass.OutputImage(), nullptr);
    EXPECT_FALSE(pass.LastHistoryValid());
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
    EXPECT_FALSE(Run());
    pass.Shutdown();
    // A second Shutdown must find nothing left to destroy; TearDown relies on this too, as it
    // shuts down passes that a test has already closed.
    pass.Shutdown();
    EXPECT_EQ(script->destroys, 1);
    EXPECT_EQ(pass.UnavailableReason(), "iMMERSE MXAO is not initialized");
}

}  // namespace

/*
 * Checks how four passes behave in a build where their backends are absent: each call that could
 * succeed returns false, the reason text follows the object's state, and outputs, statistics and
 * barrier counts stay empty. One template walks a pass through construction, initialization, two
 * shutdowns and a second initialization. The GPU fixture supplies a real device and an available
 * context for that walk, so a failure there can't be put down to the context. The other tests run
 * on null or made-up handles, which works only as long as the passes never dereference them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/brixelizer_gi_pass.h"
#include "fast/tavro/interop/passes/brixelizer_scene.h"
#include "fast/tavro/interop/passes/cacao_pass.h"
#include "fast/tavro/interop/passes/fidelityfx_sssr_pass.h"
#include "fast/tavro/settings/effects_settings.h"
#include "interop_gpu_fixture.h"

namespace {

using namespace Fast::Tavro;

// Reason texts expected after construction, after a failed Initialize and after Shutdown. They are
// listed separately because the passes differ in which of these steps changes the text.
struct ExpectedReasons {
    std::string constructed;
    std::string initialized;
    std::string shutDown;
};

// Planned and emitted counts are both checked, so a transition that was planned but never emitted
// would also fail the test.
void ExpectZero(const EffectPassBarrierExecution& execution) {
    EXPECT_EQ(execution.PlannedGraphTransitionCount(), 0u);
    EXPECT_EQ(execution.EmittedGraphTransitionCount(), 0u);
    EXPECT_EQ(execution.PlannedPrivateTransitionCount(), 0u);
    EXPECT_EQ(execution.EmittedPrivateTransitionCount(), 0u);
}

// Runs construction, Initialize, Shutdown twice and destruction, checking the reason at each step and
// that the class never becomes available.
template <typename Pass, typename Init>
void ExpectLifecycle(const char* name, const ExpectedReasons& expected, Init initialize) {
    // The name is added to every failure message below, which would otherwise not tell which of
    // the four instantiations failed.
    SCOPED_TRACE(name);
    Pass pass;
    EXPECT_EQ(pass.UnavailableReason(), expected.constructed);
    EXPECT_FALSE(pass.Available());
    EXPECT_FALSE(initialize(pass));
    EXPECT_EQ(pass.UnavailableReason(), expected.initialized);
    EXPECT_FALSE(pass.Available());
    pass.Shutdown();
    // The repeated call checks that Shutdown can run on an object that is already shut down
    // without changing its reason or availability.
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), expected.shutDown);
    EXPECT_FALSE(pass.Available());
    // A second Initialize after Shutdown behaves as the first; the destructor then runs on it.
    EXPECT_FALSE(initialize(pass));
    EXPECT_EQ(pass.UnavailableReason(), expected.initialized);
}

class CompiledOutPassesGpuTest : public interop_test::InteropGpuTest {};

TEST_F(CompiledOutPassesGpuTest, ReasonsFollowTheLifecycleAndNothingBecomesAvailable) {
    // The context must be available here, because an unavailable one passes its own reason on to
    // the SSSR pass and the fixed text expected below would not match.
    ASSERT_TRUE(Initialize()) << context->UnavailableReason();
    VkPhysicalDevice physical = vulkan->PhysicalDevice();
    VkDevice device = vulkan->Device();
    BrixelizerScene scene;

    // The CACAO reason is the same in all three states, so it is already present before Initialize
    // has been called.
    const std::string cacao = "FidelityFX CACAO support was not compiled into this build";
    ExpectLifecycle<CacaoPass>("CacaoPass", {cacao, cacao, cacao},
                               [&](CacaoPass& pass) { return pass.Initialize(physical, device, *context); });
    // Here Initialize replaces the text and Shutdown restores the constructed one, so a failed
    // attempt leaves no trace in the reason once the pass is shut down.
    ExpectLifecycle<FidelityFxSssrPass>(
        "FidelityFxSssrPass",
        {"FidelityFX SSSR is not initialized", "FidelityFX SSSR support was not compiled",
         "FidelityFX SSSR is not initialized"},
        [&](FidelityFxSssrPass& pass) { return pass.Initialize(physical, device, *context); });
    const std::string notBuilt = "FidelityFX Brixelizer is not built into this renderer";
    // Unlike the two passes with a "not initialized" text after Shutdown, the scene keeps the
    // reason set by the failed Initialize.
    ExpectLifecycle<BrixelizerScene>("BrixelizerScene", {"Brixelizer is not initialized", notBuilt, notBuilt},
                                     [&](BrixelizerScene& pass) { return pass.Initialize(physical, device, 2); });
    // The scene passed in was never initialized itself, yet the pass reports its own build reason
    // and not the scene's.
    ExpectLifecycle<BrixelizerGiPass>(
        "BrixelizerGiPass",
        {"Brixelizer GI is not initialized", "Brixelizer GI is not built into this renderer",
         "Brixelizer GI is not initialized"},
        [&](BrixelizerGiPass& pass) { return pass.Initialize(physical, device, *context, scene); });

    // The static query needs no scene object and hands its explanation back through this string,
    // with the same text that Initialize leaves on an instance.
    std::string reason;
    EXPECT_FALSE(BrixelizerScene::Supported(vulkan->Instance(), physical, reason));
    EXPECT_EQ(reason, notBuilt);
}

TEST(CompiledOutPassesTest, SssrTakesTheReasonOfAnUnavailableContext) {
    // A default-constructed context is unavailable and carries a non-empty reason. Both facts are
    // asserted first, since comparing two empty strings later would prove nothing.
    NriInteropContext context;
    ASSERT_FALSE(context.Available());
    ASSERT_FALSE(context.UnavailableReason().empty());
    FidelityFxSssrPass pass;
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    // The context's reason takes precedence over the "support was not compiled" text that the same
    // pass gives with an available context.
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "FidelityFX SSSR is not initialized");
}

// Complete-looking inputs: real handles are not needed, nothing may be touched.
struct WorkInputs {
    // The binding points at this object's own tracker, so a copied WorkInputs would still refer to
    // the tracker of the original.
    WorkInputs() {
        binding.width = 64;
        binding.height = 64;
        binding.mipCount = 1;
        binding.layerCount = 1;
        binding.tracker = &tracker;
        camera.has_camera = true;
        camera.target = {0.0f, 0.0f, -1.0f};
    }

    ResourceStateTracker tracker;
    NriEffectGraphTransientImageBinding binding;
    EffectPassBarrierPlan plan;
    TemporalViewState view;
    Fast::Renderer3ds::PicaPerspectiveCameraState camera;
    EffectsSettings settings;
    // A non-null value that points to no real image. It gets past null checks, but dereferencing
    // it would be undefined behaviour.
    VkImage_T* image = reinterpret_cast<VkImage_T*>(std::uintptr_t{0x1000});
};

TEST(CompiledOutPassesTest, EveryWorkOperationFailsAndLeavesOutputsEmpty) {
    NriInteropContext context;
    WorkInputs in;
    VkCommandBuffer_T* commands = reinterpret_cast<VkCommandBuffer_T*>(std::uintptr_t{0x2000});

    CacaoPass cacao;
    EXPECT_FALSE(cacao.Initialize(nullptr, nullptr, context));
    EXPECT_FALSE(cacao.Configure(in.binding, nullptr, nullptr, CacaoSettings{}));
    // Execute is tried with surface coordinates and, on the next line, without them; neither form
    // may succeed.
    EXPECT_FALSE(cacao.Execute(commands, {}, in.plan, PicaSurfaceCoordinates{1}));
    EXPECT_FALSE(cacao.Execute(commands, {}, in.plan, std::nullopt));
    cacao.InvalidateScreenResources();
    EXPECT_EQ(cacao.OutputImage(), nullptr);
    EXPECT_EQ(cacao.OutputView(), nullptr);
    EXPECT_FALSE(cacao.OutputOwnedByNri());
    EXPECT_EQ(cacao.NormalSource(), 0u);
    EXPECT_FALSE(cacao.UsesPicaNormalGuide());
    ExpectZero(cacao.LastBarrierExecution());
    EXPECT_EQ(cacao.UnavailableReason(), "FidelityFX CACAO support was not compiled into this build");

    FidelityFxSssrPass sssr;
    EXPECT_FALSE(sssr.SetIblResources(in.image, 128, 8, in.image, 64));
    // SetIblResources leaves its own reason even though this pass was never initialized. The later
    // Configure and Execute calls must not overwrite it, which the last SSSR check confirms.
    EXPECT_EQ(sssr.UnavailableReason(), "FidelityFX SSSR IBL resources are unavailable");
    EXPECT_FALSE(sssr.IblResourcesConfigured());
    EXPECT_FALSE(sssr.Configure(1, 64, 64, in.image, 97, in.image, 126, in.image, 97, in.image, 97, in.image, 97));
    EXPECT_FALSE(sssr.Execute(commands, in.view, in.camera, in.settings, 0, PicaSurfaceCoordinates{0}));
    sssr.InvalidateScreenResources();
    EXPECT_FALSE(sssr.Available());
    EXPECT_FALSE(sssr.FidelityFxBackendActive());
    EXPECT_FALSE(sssr.OutputOwnedByNri());
    EXPECT_EQ(sssr.OutputImage(), nullptr);
    EXPECT_EQ(sssr.OutputView(), nullptr);
    ExpectZero(sssr.LastBarrierExecution());
    EXPECT_EQ(sssr.UnavailableReason(), "FidelityFX SSSR IBL resources are unavailable");

    BrixelizerScene scene;
    EXPECT_FALSE(scene.AcceptsExecution(1, 1));
    scene.Reset();
    const BrixelizerDebugView debugView;
    // Update is tried with an origin and a debug view and then with neither. The counters below
    // must stay at zero, so rejected updates are not counted, and the constructed reason stays in
    // place.
    EXPECT_FALSE(scene.Update(commands, 0, {1.0f, 2.0f, 3.0f}, &debugView));
    EXPECT_FALSE(scene.Update(commands, 1, {}, nullptr));
    EXPECT_EQ(scene.Stats().submittedInstances, 0u);
    EXPECT_EQ(scene.Stats().updates, 0u);
    EXPECT_EQ(scene.UnavailableReason(), "Brixelizer is not initialized");

    BrixelizerGiPass gi;
    EXPECT_FALSE(gi.Initialize(nullptr, nullptr, context, scene));
    EXPECT_FALSE(gi.Configure(1, BrixelizerGiInputs{}, GlobalIlluminationResolution::Half, true, {1, 1, 1, 1}));
    // Configure replaces the reason left by the failed Initialize just above, and the failing
    // Execute and ClearOutput calls that follow keep this text.
    EXPECT_EQ(gi.UnavailableReason(), "Brixelizer GI inputs are unavailable");
    EXPECT_FALSE(gi.Execute(commands, 0, 1, in.view, in.camera, PicaSurfaceCoordinates{1}, in.binding, &in.binding,
                            {0, 0, 0}, in.plan));
    EXPECT_FALSE(gi.ClearOutput(0, in.binding, nullptr, in.plan));
    gi.ResetHistory();
    gi.InvalidateScreenResources();
    EXPECT_FALSE(gi.Available());
    ExpectZero(gi.LastBarrierExecution());
    EXPECT_EQ(gi.Stats().configuredInstances, 0u);
    EXPECT_EQ(gi.Stats().executions, 0u);
    // ResetHistory was called above but is not counted, as the pass never held a configuration.
    EXPECT_EQ(gi.Stats().historyResets, 0u);
    EXPECT_EQ(gi.UnavailableReason(), "Brixelizer GI inputs are unavailable");
    // Nothing was recorded into the bindings' trackers.
    EXPECT_FALSE(in.tracker.Find(0x1000).has_value());
}

}  // namespace

/*
 * Pins down how post effects that cannot run answer their callers: no outputs, no work accepted,
 * and a reason text that follows the life of the pass. Helpers construct a pass, initialise it
 * against a given context and compare the reason after each step. Two tests feed these helpers,
 * one with a context that is itself unavailable and one with a working context from the GPU
 * fixture, so that only the expected reason differs. A third calls work operations on passes that
 * were never initialised.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/depth/depth_convention.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/linear_scene_color_pass.h"
#include "fast/tavro/interop/passes/mxao_pass.h"
#include "fast/tavro/interop/passes/scene_composite_pass.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"
#include "fast/tavro/settings/effects_settings.h"
#include "interop_gpu_fixture.h"

namespace {

using namespace Fast::Tavro;

// Holds before and after Initialize alike, so the lifecycle check can repeat it at each stage.
void ExpectNothingToUse(const UnbuiltPostEffectPass& pass) {
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.OutputImage(), nullptr);
    EXPECT_EQ(pass.OutputView(), nullptr);
    EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding{});
    EXPECT_EQ(pass.MipCount(), 0u);
    EXPECT_FALSE(pass.OutputOwnedByNri());
    EXPECT_FALSE(pass.ComputeOwnedByNri());
    EXPECT_FALSE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 0u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
}

// Every pass: its not-initialised reason when constructed; after Initialize the context's reason
// while the context cannot run, else "not built in this version"; Shutdown changes nothing.
template <typename Pass>
void ExpectLifecycle(const char* notInitialized, NriInteropContext& context, const std::string& initialized) {
    SCOPED_TRACE(notInitialized);
    Pass pass;
    EXPECT_EQ(pass.UnavailableReason(), notInitialized);
    ExpectNothingToUse(pass);
    // Both Vulkan handles are null even when the context works, so the expected reason has to come
    // from the context or from the pass itself, not from a complaint about the handles.
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), initialized);
    ExpectNothingToUse(pass);
    pass.InvalidateScreenResources();
    pass.Shutdown();
    // Shutdown may be repeated, and the reason stays the one Initialize left instead of going back
    // to the text from construction.
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), initialized);
    ExpectNothingToUse(pass);
}

// The shared state as a pass without an implementation of its own has it.
class SamplePass : public UnbuiltPostEffectPass {
public:
    SamplePass() : UnbuiltPostEffectPass("sample pass is not initialized") {}
};

void ExpectEveryPass(NriInteropContext& context, const std::string& initialized) {
    // Only pass types named here go through the lifecycle check, each with its own text from
    // construction.
    ExpectLifecycle<SamplePass>("sample pass is not initialized", context, initialized);
}

// MXAO is built on the outside module, which this program's folder does not hold.
void ExpectMxaoWithoutItsModule(NriInteropContext& context, const std::string& initialized) {
    MxaoPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "iMMERSE MXAO is not initialized");
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), initialized);
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.OutputImage(), nullptr);
    pass.InvalidateScreenResources();
    pass.Shutdown();
    // Here Shutdown does bring back the text from construction, unlike in ExpectLifecycle, where
    // the reason from Initialize stays.
    EXPECT_EQ(pass.UnavailableReason(), "iMMERSE MXAO is not initialized");
}

TEST(UnbuiltPasses, WithoutAnInteropContextEveryPassCarriesTheContextsReason) {
    NriInteropContext context;
    ASSERT_FALSE(context.Available());
    // Fatal, because an empty reason would let the comparisons below succeed for a pass that
    // reports nothing.
    ASSERT_FALSE(context.UnavailableReason().empty());
    ExpectEveryPass(context, context.UnavailableReason());
    ExpectMxaoWithoutItsModule(context, context.UnavailableReason());
}

// Nothing records work.
TEST(UnbuiltPasses, EveryWorkOperationRefuses) {
    const NriEffectGraphTransientImageBinding binding;
    const EffectPassBarrierPlan plan;
    const Fast::Renderer3ds::PicaPerspectiveCameraState camera{};
    const EffectsSettings settings;

    MxaoPass mxao;
    EXPECT_FALSE(mxao.Configure(binding, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(mxao.Execute(0, 1, camera, false, settings, plan, PicaSurfaceCoordinates{}, nullptr));
    LinearSceneColorPass linear;
    // Configure refuses as well as Execute, so a caller that checks either result learns that
    // nothing was recorded.
    EXPECT_FALSE(linear.Configure(binding));
    EXPECT_FALSE(linear.Execute(nullptr, 0, nullptr, 0, 4, 4, SceneColorEncoding::Srgb, plan));
}

class UnbuiltPassesGpuTest : public interop_test::InteropGpuTest {};

TEST_F(UnbuiltPassesGpuTest, WithTheInteropContextEveryPassIsNotBuilt) {
    ASSERT_TRUE(Initialize()) << context->UnavailableReason();
    ExpectEveryPass(*context, "not built in this version");
    ExpectMxaoWithoutItsModule(*context, "the iMMERSE module (corvane_immerse.so) is not installed");
}

}  // namespace

/*
 * Checks that effect passes lacking a module, a context or resources return false and give a
 * reason. A shared helper takes the MXAO pass from construction through a failed Initialize to
 * Shutdown, and the caller supplies the reason expected in between. That reason depends on the
 * context: an unavailable one passes on its own, an available one leads to the missing module's
 * message.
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
#include "fast/tavro/settings/effects_settings.h"
#include "interop_gpu_fixture.h"

namespace {

using namespace Fast::Tavro;

// MXAO is built on the outside module, which this program's folder does not hold.
void ExpectMxaoWithoutItsModule(NriInteropContext& context, const std::string& initialized) {
    MxaoPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "iMMERSE MXAO is not initialized");
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), initialized);
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.OutputImage(), nullptr);
    // Both calls must also work after a failed Initialize. Shutdown then puts the first message
    // back, replacing the failure's reason.
    pass.InvalidateScreenResources();
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "iMMERSE MXAO is not initialized");
}

TEST(AbsentModulePasses, WithoutAnInteropContextMxaoCarriesTheContextsReason) {
    NriInteropContext context;
    ASSERT_FALSE(context.Available());
    // An empty reason here would let the helper's comparison pass without showing that anything
    // was carried over.
    ASSERT_FALSE(context.UnavailableReason().empty());
    ExpectMxaoWithoutItsModule(context, context.UnavailableReason());
}

// Nothing records work.
TEST(AbsentModulePasses, WorkWithoutResourcesRefuses) {
    const NriEffectGraphTransientImageBinding binding;
    const EffectPassBarrierPlan plan;
    const Fast::Renderer3ds::PicaPerspectiveCameraState camera{};
    const EffectsSettings settings;

    MxaoPass mxao;
    // Neither pass was initialized, and the binding and plan are default-built. Execute is called
    // although Configure failed, so it has to refuse by itself.
    EXPECT_FALSE(mxao.Configure(binding, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(mxao.Execute(0, 1, camera, false, settings, plan, PicaSurfaceCoordinates{}, nullptr));
    LinearSceneColorPass linear;
    EXPECT_FALSE(linear.Configure(binding));
    EXPECT_FALSE(linear.Execute(nullptr, 0, nullptr, 0, 4, 4, SceneColorEncoding::Srgb, plan));
}

class AbsentModulePassesGpuTest : public interop_test::InteropGpuTest {};

TEST_F(AbsentModulePassesGpuTest, WithTheInteropContextMxaoNamesItsMissingModule) {
    // The context must be available here, otherwise its own reason would hide the module's.
    ASSERT_TRUE(Initialize()) << context->UnavailableReason();
    ExpectMxaoWithoutItsModule(*context, "the iMMERSE module (corvane_immerse.so) is not installed");
}

}  // namespace

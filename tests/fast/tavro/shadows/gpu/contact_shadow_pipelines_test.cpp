// The contact-shadow objects the pass makes on lavapipe: the layout, the sampler, one descriptor set per
// frame in flight and the three compute pipelines, a variant above 2 having none; Shutdown releases them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"
#include "interop_gpu_fixture.h"

namespace {

using namespace Fast::Tavro;
using Impl = NriDirectionalShadowPass::Impl;

// Builds a real pass on the fixture's device for each test and reaches into its Impl to look at
// the contact-shadow objects. Pipelines are asked for by variant through ContactPipeline, which
// keeps what it made and remembers failures per variant.
class ContactShadowPipelinesTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize());
        // Cleared before the pass is built, so a value inherited from the environment cannot
        // decide the outcome.
        unsetenv("TAVRO_GRAPHICS_NRI_DIRECTIONAL_SHADOWS");
        pass = std::make_unique<NriDirectionalShadowPass>();
        ASSERT_TRUE(pass->Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context));
    }
    void TearDown() override {
        // The pass was initialised with the fixture's device and context, so it has to go before
        // the base class tears them down.
        pass.reset();
        InteropGpuTest::TearDown();
    }
    Impl& Inner() { return NriDirectionalShadowPassAccess::Get(*pass); }

    std::unique_ptr<NriDirectionalShadowPass> pass;
};

TEST_F(ContactShadowPipelinesTest, TheLayoutSamplerSetsAndThreePipelinesExist) {
    Impl& impl = Inner();
    ASSERT_NE(impl.contactLayout, nullptr) << "lavapipe samples and stores R8 images";
    EXPECT_NE(impl.contactSampler, nullptr);
    for (const FrameDescriptors& frame : impl.frames) {
        EXPECT_NE(frame.contactPool, nullptr);
        // Fatal, because the next line indexes the first set.
        ASSERT_EQ(frame.contactSets.size(), 1u);
        EXPECT_NE(frame.contactSets[0], nullptr);
    }
    // The first request for each variant; the loop asks again and must get the same pointers back.
    nri::Pipeline* pipelines[3] = {impl.ContactPipeline(0), impl.ContactPipeline(1), impl.ContactPipeline(2)};
    for (std::uint32_t v = 0; v < 3; ++v) {
        EXPECT_NE(pipelines[v], nullptr) << v;
        EXPECT_EQ(impl.ContactPipeline(v), pipelines[v]) << "cached";
        EXPECT_FALSE(impl.contactPipelineFailed[v]);
    }
    EXPECT_NE(pipelines[0], pipelines[2]);
    EXPECT_EQ(impl.ContactPipeline(3), nullptr);
    EXPECT_EQ(impl.ContactPipeline(7), nullptr) << "the recording asks for min(Length, 2)";

    // Shutdown empties the Impl but leaves the pass object alive, so Inner can still be read
    // afterwards.
    pass->Shutdown();
    EXPECT_EQ(Inner().contactLayout, nullptr);
    EXPECT_EQ(Inner().contactPipelines[0], nullptr);
    vulkan->ExpectNoValidationMessages();
}

TEST_F(ContactShadowPipelinesTest, AFailedVariantIsNeverRetried) {
    Impl& impl = Inner();
    // The flag is set by hand before variant 1 is first requested, so the null below comes from
    // the flag. Variant 0 must still build, as the flags are separate.
    impl.contactPipelineFailed[1] = true;
    EXPECT_EQ(impl.ContactPipeline(1), nullptr);
    EXPECT_NE(impl.ContactPipeline(0), nullptr);
}

}  // namespace

/*
 * Each test fills in a plan input, has the display effect plan built from it and compares the
 * transient images requested for that plan with a hand-written list. Nearly all of them go through
 * one helper, which runs the steps in their required order: plan first, then extents from the
 * plan, then requests from both. The last test also inspects the resolved extents directly.
 * Between them the cases pin down which images follow the render target's size, which follow the
 * display image's, and what remains when there is no target.
 */
#include "fast/backends/vulkan_pica/pica_display_graph_requests.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "fast/tavro/effects/depth/hiz_pyramid.h"
#include "fast/tavro/settings/upscaler_contract.h"

namespace Fast::Renderer3ds {
namespace {

using R = Tavro::EffectResource;
using Input = Tavro::DisplayEffectPlanInput;

// Twice the display image on both axes, so an image sized from the wrong one of the two fails the
// width and height checks.
constexpr PicaImageExtent kTarget{480, 800};   // the scaled render target
constexpr PicaImageExtent kDisplay{240, 400};  // the display image
constexpr std::uint32_t kRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kR32f = VK_FORMAT_R32_SFLOAT;

struct Request {
    R resource;
    std::uint32_t format;
    PicaImageExtent extent;
    // Stays 1 unless a row gives a fourth value, as the Hi-Z rows do.
    std::uint32_t mips = 1;
};

// A scene with a valid perspective camera.
Input Scene() {
    Input input;
    input.scene_image = 1;
    input.camera_present = 1;
    input.camera_view_valid = 1;
    return input;
}

// The comparison is by position, so the expected rows must stand in the order in which the
// requests come out. A failed ASSERT here leaves only this helper; the calling test carries on
// with its next statement.
void ExpectRequests(const Input& input, std::optional<PicaImageExtent> target, const std::vector<Request>& expected) {
    const Tavro::DisplayEffectPlan plan = Tavro::BuildDisplayEffectPlan(input);
    ASSERT_TRUE(plan.graph.error.empty()) << plan.graph.error;
    const PicaDisplayGraphExtents extents =
        ResolvePicaDisplayGraphExtents(plan, target, kDisplay, Tavro::UpscalerQuality::Quality);
    const std::vector<Tavro::EffectTransientImageRequirement> requests =
        BuildPicaDisplayGraphTransientRequests(plan, target, extents);
    // Has to stop the helper on a mismatch, because the loop indexes both lists by the expected
    // count.
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].resource, expected[i].resource);
        EXPECT_EQ(requests[i].format, expected[i].format);
        EXPECT_EQ(requests[i].width, expected[i].extent.width);
        EXPECT_EQ(requests[i].height, expected[i].extent.height);
        EXPECT_EQ(requests[i].mip_levels, expected[i].mips);
        EXPECT_EQ(requests[i].layers, 1u);
        EXPECT_EQ(requests[i].samples, 1u);
        // An exact match: a request with any further usage bit fails as well as one that lacks
        // either of these.
        EXPECT_EQ(requests[i].usage, std::uint32_t{VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT});
    }
}

// Passing a target is not enough to cause a request; with a default input the list stays empty.
TEST(PicaDisplayGraphRequests, ScanoutAloneRequestsNothing) { ExpectRequests(Input{}, kTarget, {}); }

TEST(PicaDisplayGraphRequests, AmbientOcclusionUnderSmaaComposesAtTargetExtent) {
    Input input = Scene();
    input.ambient_occlusion_mode = Tavro::AmbientOcclusionMode::GTAO;
    input.antialiasing_mode = Tavro::AntiAliasingMode::SMAA1x;
    input.smaa_available = 1;
    ExpectRequests(input, kTarget,
                   {{R::AmbientOcclusionOutput, kR32f, kTarget},
                    {R::SceneCompositeOutput, kRgba16f, kTarget},
                    {R::SmaaOutput, kRgba16f, kTarget}});
    // Without a target only SMAA stays, at the display image's extent.
    ExpectRequests(input, std::nullopt, {{R::SmaaOutput, kRgba16f, kDisplay}});
}

TEST(PicaDisplayGraphRequests, SssrWorksOnTargetSizedLinearColour) {
    Input input = Scene();
    input.reflection_mode = Tavro::ReflectionMode::FidelityFXSSSR;
    // The mip count comes from the same resolver that the effect code offers, so this row checks
    // that the request uses it for 480x800 and not what number it yields.
    ExpectRequests(input, kTarget,
                   {{R::MotionVectors, kRgba16f, kTarget},
                    {R::ReactiveMask, VK_FORMAT_R16_SFLOAT, kTarget},
                    {R::HiZPyramid, kR32f, kTarget, Tavro::ResolveHiZMipCount(kTarget.width, kTarget.height)},
                    {R::LinearWorkingColor, kRgba16f, kTarget},
                    {R::ReflectionOutput, kRgba16f, kTarget}});
}

// The linear working colour is 240x400 here but 480x800 in the reflection test above, although
// both runs pass the same target. Motion vectors and the reactive mask keep the target's size in
// both.
TEST(PicaDisplayGraphRequests, WorkingColourForTaaFollowsTheDisplayImage) {
    Input input = Scene();
    input.antialiasing_mode = Tavro::AntiAliasingMode::TAA;
    ExpectRequests(input, kTarget,
                   {{R::MotionVectors, kRgba16f, kTarget},
                    {R::ReactiveMask, VK_FORMAT_R16_SFLOAT, kTarget},
                    {R::LinearWorkingColor, kRgba16f, kDisplay}});
}

TEST(PicaDisplayGraphRequests, GiSpecularAddsTheAuxiliaryImage) {
    Input input = Scene();
    input.global_illumination_available = 1;
    input.reflection_mode = Tavro::ReflectionMode::HiZ;
    const std::uint32_t mips = Tavro::ResolveHiZMipCount(kTarget.width, kTarget.height);
    const std::vector<Request> base{{R::MotionVectors, kRgba16f, kTarget},
                                    {R::ReactiveMask, VK_FORMAT_R16_SFLOAT, kTarget},
                                    {R::HiZPyramid, kR32f, kTarget, mips},
                                    {R::ReflectionOutput, kRgba16f, kTarget},
                                    {R::GlobalIlluminationOutput, kRgba16f, kTarget}};
    // The composite comes last in both lists, so each variant is built from its own copy of the
    // base. Appending the secondary image to the first list would put it after the composite and
    // fail the positional comparison.
    std::vector<Request> withComposite = base;
    withComposite.push_back({R::SceneCompositeOutput, kRgba16f, kTarget});
    ExpectRequests(input, kTarget, withComposite);

    input.global_illumination_specular = 1;
    std::vector<Request> specular = base;
    specular.push_back({R::GlobalIlluminationSecondaryOutput, kRgba16f, kTarget});
    specular.push_back({R::SceneCompositeOutput, kRgba16f, kTarget});
    ExpectRequests(input, kTarget, specular);
}

TEST(PicaDisplayGraphRequests, UpscalerOutputFollowsTheColourItReads) {
    Input input = Scene();
    input.antialiasing_mode = Tavro::AntiAliasingMode::Upscaler;
    input.upscaler_provider = Tavro::UpscalerProvider::NIS;
    input.upscaler_available = 1;
    // Takes the expected size from the contract instead of fixed numbers, with the same Quality
    // setting that the helper passes on. A change to the scale factors therefore does not break
    // this test.
    const auto upscaled = [](PicaImageExtent render) {
        const Tavro::UpscalerContract contract = Tavro::ResolveUpscalerContractFromRender(
            Tavro::UpscalerProvider::NIS, Tavro::UpscalerQuality::Quality, render.width, render.height);
        return PicaImageExtent{contract.outputWidth, contract.outputHeight};
    };
    // NIS over the display image itself.
    ExpectRequests(input, kTarget, {{R::UpscaledOutput, kRgba16f, upscaled(kDisplay)}});

    // NIS over the composite reads a target-sized colour.
    input.ambient_occlusion_mode = Tavro::AmbientOcclusionMode::GTAO;
    // The extents are resolved by hand from here on, because the render size that the upscaler
    // reads does not appear in any request.
    const Tavro::DisplayEffectPlan plan = Tavro::BuildDisplayEffectPlan(input);
    const PicaDisplayGraphExtents extents =
        ResolvePicaDisplayGraphExtents(plan, kTarget, kDisplay, Tavro::UpscalerQuality::Quality);
    EXPECT_EQ(extents.upscalerRender, kTarget);
    EXPECT_EQ(extents.upscaled, upscaled(kTarget));
    // Guards the line above: a contract that handed back its input size would satisfy that check
    // without any upscaling.
    EXPECT_NE(extents.upscaled, kTarget);
    // Without a target the same reads fall back to the display image's size.
    const PicaDisplayGraphExtents alone =
        ResolvePicaDisplayGraphExtents(plan, std::nullopt, kDisplay, Tavro::UpscalerQuality::Quality);
    // The plan is the same object as before, so the drop from 480x800 to 240x400 comes from the
    // absent target alone.
    EXPECT_EQ(alone.upscalerRender, kDisplay);
}

}  // namespace
}  // namespace Fast::Renderer3ds

/*
 * Builds the pass graph for all combinations of the eleven feature requests and compares error,
 * guide mask, exports, enabled passes and pass order with expectations worked out here. FromBits
 * turns a number into a request set, and ConsumedGuides, ExpectedEnabled and ExpectedExports
 * derive from that set what the graph should contain. The smaller tests then fix a single request
 * set each and compare exact lists of resource uses, which the sweep does not look at. The last
 * test covers the pass names and pass values beyond the known range.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fast/tavro/effects/effect_graph_test_support.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"

namespace {

using namespace effects_test;
using Fast::Renderer3ds::PicaAttachmentFeatureRequests;
using Fast::Tavro::BuildPicaExtensionGraph;
using Fast::Tavro::PicaExtensionPass;
using Fast::Tavro::PicaExtensionPassEnabled;
using Fast::Tavro::PicaExtensionPassName;
using P = PicaExtensionPass;

// The seven bits do not overlap and together make 0x7f, the mask the full-order test expects;
// kGeometry alone is the 0x20 of the geometry-guide test.
constexpr std::uint8_t kNormal = 0x01, kMaterial = 0x02, kRigid = 0x04, kAmbient = 0x08, kFog = 0x10, kGeometry = 0x20,
                       kAlbedo = 0x40;

// The values go into the struct by position, so bit k sets its k-th member: 5 (binary 101) sets
// the first and the third. Reordering the members changes which request a failing number stands
// for.
PicaAttachmentFeatureRequests FromBits(unsigned bits) {
    const auto bit = [&](int k) { return ((bits >> k) & 1) != 0; };
    return {bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7), bit(8), bit(9), bit(10)};
}

// The guides each consumer reads; the auxiliary-output pass must write exactly their union.
std::uint8_t ConsumedGuides(const PicaAttachmentFeatureRequests& r) {
    std::uint8_t mask = 0;
    // Guides shared by several consumers merge through the OR: ambient occlusion gives 0x09 and
    // reflections 0x03, so both together give 0x0b.
    mask |= r.ambient_occlusion ? kNormal | kAmbient : 0;
    mask |= r.reflections ? kNormal | kMaterial : 0;
    mask |= r.temporal_reconstruction ? kMaterial | kRigid : 0;
    mask |= r.toon_outline ? kNormal | kRigid | kFog | kGeometry : 0;
    mask |= r.global_illumination ? kNormal | kMaterial | kAlbedo : 0;
    mask |= r.geometry_guide ? kGeometry : 0;
    return mask;
}

// The array is indexed by the enum value of the pass, not by its place in the execution order, and
// entries start out false.
std::array<bool, 11> ExpectedEnabled(const PicaAttachmentFeatureRequests& r) {
    std::array<bool, 11> enabled{};
    // The auxiliary pass has no request of its own. It is on as soon as one consumer reads a
    // guide, so shadows or grass alone leave it off.
    enabled[int(P::PicaAuxiliaryOutputs)] = ConsumedGuides(r) != 0;
    enabled[int(P::DirectionalShadowLighting)] = r.directional_shadows;
    enabled[int(P::DirectionalShadowMap)] = r.directional_shadows;
    enabled[int(P::AmbientOcclusion)] = r.ambient_occlusion;
    enabled[int(P::Reflections)] = r.reflections;
    enabled[int(P::TemporalReconstruction)] = r.temporal_reconstruction;
    enabled[int(P::InteractiveGrass)] = r.interactive_grass;
    enabled[int(P::ToonOutline)] = r.toon_outline;
    // The screen-space variant drops only the distance field. ConsumedGuides ignores that flag, so
    // global illumination keeps its normal, material and albedo guides either way.
    enabled[int(P::SceneDistanceField)] = r.global_illumination && !r.screen_space_global_illumination;
    enabled[int(P::PointShadowLighting)] = r.point_shadows;
    enabled[int(P::PointShadowMap)] = r.point_shadows;
    return enabled;
}

// The result is compared with == on vectors, so the push order here is part of the expectation.
std::vector<EffectResource> ExpectedExports(const PicaAttachmentFeatureRequests& r) {
    std::vector<EffectResource> exports;
    if (r.directional_shadows) {
        exports.push_back(R::DirectionalShadowMapOutput);
        exports.push_back(R::DirectionalShadowHistory);
        // Contact shadows count only inside the directional branch; requested alone they export
        // nothing.
        if (r.contact_shadows) {
            exports.push_back(R::ContactShadows);
        }
    }
    if (r.point_shadows) {
        exports.push_back(R::PointShadowMapOutput);
    }
    if (r.interactive_grass) {
        exports.push_back(R::ExtensionGeometry);
    }
    return exports;
}

// This is execution order, which differs from the enum order used for the names in the last test.
// The sweep filters this list, so a new pass has to be entered at the position where it runs.
const std::vector<std::string> kAllRequestsOrder = {
    "DirectionalShadowMap", "PointShadowMap",   "PicaAuxiliaryOutputs", "DirectionalShadowLighting",
    "PointShadowLighting",  "AmbientOcclusion", "Reflections",          "TemporalReconstruction",
    "SceneDistanceField",   "InteractiveGrass", "ToonOutline",
};

TEST(PicaExtensionGraph, EveryRequestCombinationCompilesAsRequested) {
    // Eleven independent flags give 2^11 = 2048 sets. The number printed on failure can be fed to
    // FromBits to rebuild the failing set.
    for (unsigned bits = 0; bits < 2048; ++bits) {
        const PicaAttachmentFeatureRequests requests = FromBits(bits);
        const CompiledEffectGraph graph = BuildPicaExtensionGraph(requests);
        ASSERT_EQ(graph.error, "") << bits;
        EXPECT_EQ(graph.guide_mask, ConsumedGuides(requests)) << bits;
        EXPECT_EQ(graph.exports, ExpectedExports(requests)) << bits;

        const auto enabled = ExpectedEnabled(requests);
        for (std::uint8_t pass = 0; pass < 11; ++pass) {
            // int(pass) is needed in the message because a std::uint8_t would be streamed as a
            // character.
            EXPECT_EQ(PicaExtensionPassEnabled(graph, P{pass}), enabled[pass]) << bits << " pass " << int(pass);
        }
        // Any subset keeps the relative order of the full graph.
        std::vector<std::string> expected_order;
        // The filter takes its members from the graph itself, so this comparison checks order,
        // while the loop above checks which passes are present. A pass whose name is not in the
        // list would still fail it, since graph.order would be longer.
        std::copy_if(kAllRequestsOrder.begin(), kAllRequestsOrder.end(), std::back_inserter(expected_order),
                     [&](const std::string& name) { return graph.FindPass(name) != nullptr; });
        EXPECT_EQ(graph.order, expected_order) << bits;
    }
}

TEST(PicaExtensionGraph, AllRequestsButScreenSpaceGlobalIlluminationGiveTheFullOrder) {
    PicaAttachmentFeatureRequests requests = FromBits(2047);
    // With this flag left on, SceneDistanceField would be absent and the order would have ten
    // entries instead of eleven.
    requests.screen_space_global_illumination = false;
    const CompiledEffectGraph graph = BuildPicaExtensionGraph(requests);
    ASSERT_EQ(graph.error, "");
    EXPECT_EQ(graph.order, kAllRequestsOrder);
    EXPECT_EQ(graph.guide_mask, 0x7f);
    const auto* map = graph.FindPass("DirectionalShadowMap");
    ASSERT_NE(map, nullptr);
    // Both shadow map passes may fall back to the end of the target; Reflections stands for a pass
    // without a fallback.
    EXPECT_EQ(map->fallback_stage, Stage::TargetEnd);
    EXPECT_EQ(graph.FindPass("PointShadowMap")->fallback_stage, Stage::TargetEnd);
    EXPECT_EQ(graph.FindPass("Reflections")->fallback_stage, std::nullopt);
}

TEST(PicaExtensionGraph, NoRequestGivesAnEmptyGraph) {
    const CompiledEffectGraph graph = BuildPicaExtensionGraph({});
    EXPECT_EQ(graph.error, "");
    EXPECT_TRUE(graph.passes.empty());
    EXPECT_TRUE(graph.exports.empty());
    EXPECT_EQ(graph.guide_mask, 0);
}

TEST(PicaExtensionGraph, DirectionalShadowsAloneWriteNoGuide) {
    PicaAttachmentFeatureRequests requests;
    requests.directional_shadows = true;
    const CompiledEffectGraph graph = BuildPicaExtensionGraph(requests);
    ASSERT_EQ(graph.error, "");
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(graph.order, (std::vector<std::string>{"DirectionalShadowMap", "DirectionalShadowLighting"}));
    EXPECT_EQ(graph.exports, (std::vector<EffectResource>{R::DirectionalShadowMapOutput, R::DirectionalShadowHistory}));
    EXPECT_EQ(graph.guide_mask, 0);
    EXPECT_EQ(graph.FindPass("DirectionalShadowLighting")->uses,
              (std::vector<EffectResourceUse>{Read(R::SceneView), Read(R::PublishedDirectionalShadowMap)}));
}

TEST(PicaExtensionGraph, ContactShadowsJoinBothDirectionalPassesOnlyWithDirectionalShadows) {
    PicaAttachmentFeatureRequests requests;
    requests.contact_shadows = true;
    // Without directional shadows there is no pass for contact shadows to join, so the graph stays
    // empty.
    EXPECT_TRUE(BuildPicaExtensionGraph(requests).passes.empty());

    requests.directional_shadows = true;
    const CompiledEffectGraph graph = BuildPicaExtensionGraph(requests);
    ASSERT_EQ(graph.error, "");
    EXPECT_EQ(graph.FindPass("DirectionalShadowLighting")->uses,
              (std::vector<EffectResourceUse>{Read(R::SceneView), Read(R::PublishedDirectionalShadowMap),
                                              Read(R::PublishedContactShadows)}));
    // The contact shadow uses come after the ones the pass has anyway, and the comparison depends
    // on that order.
    EXPECT_EQ(graph.FindPass("DirectionalShadowMap")->uses,
              (std::vector<EffectResourceUse>{Read(R::ShadowCasterScene), Read(R::PublishedDirectionalShadowMap),
                                              Read(R::PublishedDirectionalShadowHistory),
                                              Write(R::DirectionalShadowHistory), Write(R::DirectionalShadowMapOutput),
                                              Read(R::PublishedContactShadows), Write(R::ContactShadows)}));
    EXPECT_TRUE(graph.ExportsResource(R::ContactShadows));
}

TEST(PicaExtensionGraph, GrassReadsThePublishedShadowsWhenDirectionalShadowsAreOn) {
    PicaAttachmentFeatureRequests requests;
    requests.interactive_grass = true;
    // The temporary graph lives until the comparison is finished, so the pointer from FindPass can
    // be used within this expression but must not be kept past it.
    EXPECT_EQ(BuildPicaExtensionGraph(requests).FindPass("InteractiveGrass")->uses,
              (std::vector<EffectResourceUse>{Read(R::SceneFrame), Read(R::SceneView), Write(R::ExtensionGeometry)}));
    requests.directional_shadows = true;
    EXPECT_EQ(BuildPicaExtensionGraph(requests).FindPass("InteractiveGrass")->uses,
              (std::vector<EffectResourceUse>{Read(R::SceneFrame), Read(R::SceneView), Write(R::ExtensionGeometry),
                                              Read(R::PublishedDirectionalShadowMap),
                                              Read(R::PublishedDirectionalShadowHistory)}));
}

TEST(PicaExtensionGraph, GeometryGuideAloneEnablesOnlyTheAuxiliaryOutputs) {
    PicaAttachmentFeatureRequests requests;
    requests.geometry_guide = true;
    const CompiledEffectGraph graph = BuildPicaExtensionGraph(requests);
    ASSERT_EQ(graph.error, "");
    EXPECT_EQ(graph.order, std::vector<std::string>{"PicaAuxiliaryOutputs"});
    EXPECT_EQ(graph.passes[0].uses, std::vector<EffectResourceUse>{Write(R::GeometryGuide)});
    EXPECT_EQ(graph.guide_mask, 0x20);
}

TEST(PicaExtensionGraph, ScreenSpaceGlobalIlluminationLeavesTheDistanceFieldOut) {
    PicaAttachmentFeatureRequests requests;
    requests.global_illumination = true;
    requests.screen_space_global_illumination = true;
    const CompiledEffectGraph graph = BuildPicaExtensionGraph(requests);
    ASSERT_EQ(graph.error, "");
    EXPECT_EQ(
        graph.FindPass("PicaAuxiliaryOutputs")->uses,
        (std::vector<EffectResourceUse>{Write(R::NormalGuide), Write(R::MaterialGuide), Write(R::DiffuseAlbedoGuide)}));
    EXPECT_FALSE(PicaExtensionPassEnabled(graph, P::SceneDistanceField));

    requests.screen_space_global_illumination = false;
    EXPECT_TRUE(PicaExtensionPassEnabled(BuildPicaExtensionGraph(requests), P::SceneDistanceField));
}

TEST(PicaExtensionPassName, NamesTheElevenPassesAndNothingBeyond) {
    // Here the index is the enum value, so names[pass] has to follow the declaration order of the
    // enum.
    const std::vector<std::string> names = {
        "PicaAuxiliaryOutputs", "DirectionalShadowLighting", "DirectionalShadowMap", "AmbientOcclusion",
        "Reflections",          "TemporalReconstruction",    "InteractiveGrass",     "ToonOutline",
        "SceneDistanceField",   "PointShadowLighting",       "PointShadowMap",
    };
    for (std::uint8_t pass = 0; pass < 11; ++pass) {
        EXPECT_EQ(PicaExtensionPassName(P{pass}), names[pass]);
    }
    // 11 is the first value past the last pass and 255 the largest a std::uint8_t can hold; both
    // give an empty name.
    EXPECT_TRUE(PicaExtensionPassName(P{11}).empty());
    EXPECT_TRUE(PicaExtensionPassName(P{255}).empty());

    // A populated graph is queried so that the two false results come from the pass value and not
    // from a graph without passes.
    const CompiledEffectGraph all = BuildPicaExtensionGraph(FromBits(2047));
    EXPECT_FALSE(PicaExtensionPassEnabled(all, P{11}));
    EXPECT_FALSE(PicaExtensionPassEnabled(all, P{255}));
}

}  // namespace

#include "fast/backends/vulkan_pica/pica_scene_publication_adapter.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "fast/tavro/effects/scene/pica_geometry_provider_authorization.h"
#include "scene_view_test_support.h"

namespace {

using namespace scene_view_test;
using Fast::Renderer::ExtensionStage;
using Fast::Tavro::NativeSceneView;
using Fast::Tavro::PicaScenePublicationAdapter;

static_assert(!std::is_copy_constructible_v<PicaScenePublicationAdapter> &&
              !std::is_move_constructible_v<PicaScenePublicationAdapter> &&
              !std::is_copy_assignable_v<PicaScenePublicationAdapter> &&
              !std::is_move_assignable_v<PicaScenePublicationAdapter>);

struct Published {
    bool stream;
    bool semantic;
    bool camera;
};

void ExpectPublished(const PicaScenePublicationAdapter& adapter, Published expected, const char* what) {
    EXPECT_EQ(adapter.ResolveDrawStream() != nullptr, expected.stream) << what;
    EXPECT_EQ(adapter.ResolveSemanticView() != nullptr, expected.semantic) << what;
    EXPECT_EQ(adapter.ResolvePerspectiveCamera() != nullptr, expected.camera) << what;
    EXPECT_TRUE(adapter.View().Valid()) << what;
    EXPECT_EQ(adapter.View().PublishedCount(), std::size_t{expected.stream} + expected.semantic + expected.camera)
        << what;
}

TEST(PicaScenePublicationAdapter, PublishesWhatTheSceneViewHoldsForTheSameFrame) {
    const struct {
        const char* name;
        std::uint64_t viewFrame;  // 0: the view is never published
        bool otherScene;          // the view published another scene frame object
        std::optional<PicaPerspectiveCameraState> camera;
        Published expected;
    } cases[] = {
        {"view not published", 0, false, KnownCamera(), {true, false, false}},
        {"view of another frame id", 899, false, KnownCamera(), {true, false, false}},
        {"view of another scene frame", 900, true, KnownCamera(), {true, false, false}},
        {"view without camera", 900, false, std::nullopt, {true, true, false}},
        {"camera without a known view", 900, false, Unknown(KnownCamera()), {true, true, false}},
        {"everything", 900, false, KnownCamera(), {true, true, true}},
    };
    for (const auto& c : cases) {
        PicaSceneFrame frame;
        PicaSceneFrame other;
        NativeSceneView view;
        if (c.viewFrame != 0) {
            PicaSceneFrame& published = c.otherScene ? other : frame;
            published.BeginFrame(1, c.viewFrame);
            ASSERT_TRUE(view.Publish(c.viewFrame, published, c.camera)) << c.name;
        }
        frame.BeginFrame(1, 900);
        ASSERT_TRUE(RecordDraws(frame, 4));

        PicaScenePublicationAdapter adapter;
        EXPECT_TRUE(adapter.Publish(900, frame, view)) << c.name;
        EXPECT_EQ(adapter.FrameId(), 900u) << c.name;
        ExpectPublished(adapter, c.expected, c.name);

        const auto* stream = adapter.ResolveDrawStream();
        ASSERT_NE(stream, nullptr) << c.name;
        EXPECT_EQ(stream->frame_id, 900u) << c.name;
        EXPECT_EQ(stream->draws.size(), 4u) << c.name;
        EXPECT_EQ(adapter.View().Publications()[0].generation, 900u) << c.name;
        if (const auto* semantic = adapter.ResolveSemanticView()) {
            EXPECT_TRUE(semantic->Available()) << c.name;
            EXPECT_EQ(semantic->generation, view.Generation()) << c.name;
            EXPECT_EQ(adapter.View().Publications()[1].generation, view.Generation()) << c.name;
        }
        if (const auto* camera = adapter.ResolvePerspectiveCamera()) {
            EXPECT_EQ(camera, &*view.CurrentPerspective()) << c.name;
            EXPECT_EQ(adapter.View().Publications()[2].generation, view.Generation()) << c.name;
        }
    }
}

TEST(PicaScenePublicationAdapter, AFrameThatDoesNotRecordTheIdLeavesTheTableEmpty) {
    PicaSceneFrame frame;
    frame.BeginFrame(1, 900);
    NativeSceneView view;
    ASSERT_TRUE(view.Publish(900, frame, KnownCamera()));
    PicaScenePublicationAdapter adapter;
    ASSERT_TRUE(adapter.Publish(900, frame, view));
    ExpectPublished(adapter, {true, true, true}, "published");

    for (const std::uint64_t id : {std::uint64_t{0}, std::uint64_t{901}}) {
        ASSERT_TRUE(adapter.Publish(900, frame, view));
        EXPECT_FALSE(adapter.Publish(id, frame, view)) << id;
        EXPECT_EQ(adapter.FrameId(), 0u) << id;
        ExpectPublished(adapter, {false, false, false}, "refused");
    }
    ASSERT_TRUE(adapter.Publish(900, frame, view));
    frame.Reset();
    EXPECT_FALSE(adapter.Publish(900, frame, view));
    ExpectPublished(adapter, {false, false, false}, "scene frame reset");

    frame.BeginFrame(1, 901);
    ASSERT_TRUE(adapter.Publish(901, frame, view));
    ExpectPublished(adapter, {true, false, false}, "next frame before the view is published");
    adapter.Reset();
    EXPECT_EQ(adapter.FrameId(), 0u);
    ExpectPublished(adapter, {false, false, false}, "reset");
}

TEST(PicaScenePublicationAdapter, GeometryProviderIsAuthorisedOnlyWithTheWholeScene) {
    const auto requirements = Fast::Renderer3ds::BuildPicaGeometryProviderSceneRequirements();
    const auto plan = Fast::Renderer3ds::BuildPicaGeometryProviderAuthorizationPlan(ExtensionStage::LateGeometry,
                                                                                    requirements);
    ASSERT_TRUE(plan.Valid());
    PicaSceneFrame frame;
    frame.BeginFrame(1, 900);
    ASSERT_TRUE(RecordDraws(frame, 1));
    NativeSceneView view;
    PicaScenePublicationAdapter adapter;
    using Decision = Fast::Renderer3ds::PicaGeometryProviderDecision;

    ASSERT_TRUE(adapter.Publish(900, frame, view));
    auto result = plan.ResolveInvocation(adapter.View(), ExtensionStage::LateGeometry, true);
    EXPECT_EQ(result.decision, Decision::CapabilitiesUnresolved);
    EXPECT_EQ(result.resolution.index, 1u);

    ASSERT_TRUE(view.Publish(900, frame, Unknown(KnownCamera())));
    ASSERT_TRUE(adapter.Publish(900, frame, view));
    result = plan.ResolveInvocation(adapter.View(), ExtensionStage::LateGeometry, true);
    EXPECT_EQ(result.decision, Decision::CapabilitiesUnresolved);
    EXPECT_EQ(result.resolution.index, 2u);

    ASSERT_TRUE(view.Publish(900, frame, KnownCamera()));
    ASSERT_TRUE(adapter.Publish(900, frame, view));
    EXPECT_EQ(plan.ResolveInvocation(adapter.View(), ExtensionStage::LateGeometry, true).decision,
              Decision::Authorized);
}

}  // namespace

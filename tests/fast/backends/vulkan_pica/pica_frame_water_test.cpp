#include "fast/backends/vulkan_pica/pica_frame_water.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "fast/pica/pica_water_surface.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/shaders/water/pica_water_map.h"

namespace Fast::Renderer3ds {
namespace {

using Mode = Tavro::ReflectionMode;
constexpr std::uint64_t kFrame = 12;

// A symmetric frustum: x and y scaled by 1, looking down -z.
PicaPerspectiveCameraState Camera() {
    PicaPerspectiveCameraState camera;
    camera.projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -1, 0};
    camera.far = 1000.0f;
    camera.has_camera = true;
    return camera;
}

// Identity view: the camera at the origin looking down -z.
void SeeFromOrigin(NativePicaRenderTarget& target) {
    target.sample_views[kFrame % target.sample_views.size()].Observe(
        kFrame, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

std::shared_ptr<PicaSceneWaterBodies> Bodies(std::initializer_list<PicaSceneWaterBody> list) {
    auto bodies = std::make_shared<PicaSceneWaterBodies>();
    for (const PicaSceneWaterBody& body : list) bodies->bodies[bodies->count++] = body;
    return bodies;
}

TEST(PicaFrameWater, BodiesJoinTheSnapshotAndFallbacksOfThisFrameOnly) {
    NativePicaRenderTarget target;
    target.water_bodies = Bodies({{0, 0, 10, 10, 1, 5}, {20, 20, 30, 30, 2, 6}});
    target.water_bodies_frame = kFrame;
    target.fallback_water_bodies[0] = {{40, 40, 50, 50, 3}, 7};
    target.fallback_water_body_count = 1;
    target.fallback_water_bodies_frame = kFrame;
    PicaSceneWaterBodies joined = PicaFrameWaterBodies(target, kFrame);
    ASSERT_EQ(joined.count, 3u);
    EXPECT_FLOAT_EQ(joined.bodies[1].surfaceY, 2.0f);
    EXPECT_FLOAT_EQ(joined.bodies[2].minX, 40.0f);
    EXPECT_FLOAT_EQ(joined.bodies[2].surfaceY, 3.0f);
    EXPECT_EQ(joined.bodies[2].properties, 7u);

    // A stale snapshot counts for nothing.
    target.water_bodies_frame = kFrame - 1;
    EXPECT_EQ(PicaFrameWaterBodies(target, kFrame).count, 1u);

    // At most 64 bodies in all.
    auto full = std::make_shared<PicaSceneWaterBodies>();
    full->count = 64;
    target.water_bodies = full;
    target.water_bodies_frame = kFrame;
    joined = PicaFrameWaterBodies(target, kFrame);
    EXPECT_EQ(joined.count, 64u);
}

TEST(PicaFrameWater, TrianglesOfAnotherFrameAreNone) {
    NativePicaRenderTarget target;
    auto lake = std::make_shared<PicaWaterTriangles>();
    target.water_triangles = {lake};
    target.water_triangle_keys = {99};
    target.water_triangles_frame = kFrame;
    const PicaFrameWaterSurfaces now = PicaFrameWaterTriangles(target, kFrame);
    ASSERT_EQ(now.identities.size(), 1u);
    EXPECT_EQ(now.identities[0], 99u);
    EXPECT_EQ(now.surfaces[0], lake.get());
    EXPECT_TRUE(PicaFrameWaterTriangles(target, kFrame + 1).surfaces.empty());
}

TEST(PicaFrameWater, WaterOnlyReflectionsNeedVisibleWaterOfThisFrame) {
    NativePicaRenderTarget target;
    SeeFromOrigin(target);
    const PicaPerspectiveCameraState camera = Camera();
    PicaWaterReflectionView view;
    view.frame = kFrame;
    view.lastWaterFrame = kFrame;
    view.target = &target;
    view.camera = &camera;

    // Outside water-only mode a reflection material drawn this frame keeps the settings' mode.
    view.lastMaterialFrame = kFrame;
    EXPECT_EQ(PicaWaterReflectionMode(Mode::FidelityFXSSSR, view).mode, Mode::FidelityFXSSSR);
    EXPECT_FALSE(PicaWaterReflectionNeedsMap(view));
    view.waterOnly = true;
    EXPECT_TRUE(PicaWaterReflectionNeedsMap(view));

    // Water in front of the camera keeps Hi-Z reflections; water behind it drops them.
    target.water_bodies = Bodies({{-10, -60, 10, -40, -5, 0}});
    target.water_bodies_frame = kFrame;
    EXPECT_EQ(PicaWaterReflectionMode(Mode::HiZ, view).mode, Mode::HiZ);
    target.water_bodies = Bodies({{-10, 40, 10, 60, -5, 0}});
    EXPECT_EQ(PicaWaterReflectionMode(Mode::HiZ, view).skip, PicaReflectionSkip::NoWaterInView);

    // No water drawn this frame: off whatever lies in view.
    target.water_bodies = Bodies({{-10, -60, 10, -40, -5, 0}});
    view.lastWaterFrame = kFrame - 1;
    EXPECT_FALSE(PicaWaterReflectionNeedsMap(view));
    EXPECT_EQ(PicaWaterReflectionMode(Mode::HiZ, view).mode, Mode::Off);

    // Without a camera or target nothing can be ruled out.
    view.lastWaterFrame = kFrame;
    target.water_bodies = Bodies({{-10, 40, 10, 60, -5, 0}});
    view.camera = nullptr;
    EXPECT_FALSE(PicaWaterReflectionNeedsMap(view));
    EXPECT_EQ(PicaWaterReflectionMode(Mode::HiZ, view).mode, Mode::HiZ);
    view.camera = &camera;
    view.target = nullptr;
    EXPECT_EQ(PicaWaterReflectionMode(Mode::HiZ, view).mode, Mode::HiZ);

    // Without a view matrix for this frame the water may be anywhere.
    NativePicaRenderTarget unseen;
    unseen.water_bodies = Bodies({{-10, 40, 10, 60, -5, 0}});
    unseen.water_bodies_frame = kFrame;
    view.target = &unseen;
    EXPECT_EQ(PicaWaterReflectionMode(Mode::HiZ, view).mode, Mode::HiZ);
}

TEST(PicaFrameWater, ReflectionsNeedAReflectiveMaterialOrWaterInView) {
    NativePicaRenderTarget target;
    SeeFromOrigin(target);
    const PicaPerspectiveCameraState camera = Camera();
    PicaWaterReflectionView view;
    view.frame = kFrame;
    view.target = &target;
    view.camera = &camera;
    target.water_bodies = Bodies({{-10, 40, 10, 60, -5, 0}});  // behind the camera
    target.water_bodies_frame = kFrame;
    struct Case {
        const char* name;
        std::uint64_t materialFrame;
        std::uint64_t waterFrame;
        bool waterInFront;
        Mode mode;
        PicaReflectionSkip skip;
        std::uint64_t sceneFrame = kFrame;  // the frame the scene was last drawn in
    };
    const Case cases[] = {
        {"nothing reflective", 0, 0, false, Mode::Off, PicaReflectionSkip::NoReflectiveSurface},
        {"a material of the last frame", kFrame - 1, 0, false, Mode::Off, PicaReflectionSkip::NoReflectiveSurface},
        {"a material of this frame", kFrame, 0, false, Mode::HiZ, PicaReflectionSkip::None},
        {"water out of view", 0, kFrame, false, Mode::Off, PicaReflectionSkip::NoReflectiveSurface},
        {"water in view", 0, kFrame, true, Mode::HiZ, PicaReflectionSkip::None},
        {"a material beside water out of view", kFrame, kFrame, false, Mode::HiZ, PicaReflectionSkip::None},
        // A frame that draws nothing shows the last drawn scene again, with its reflective surfaces.
        {"a material of the last drawn frame", kFrame - 1, 0, false, Mode::HiZ, PicaReflectionSkip::None, kFrame - 1},
        {"a material before the last drawn frame", kFrame - 2, 0, false, Mode::Off,
         PicaReflectionSkip::NoReflectiveSurface, kFrame - 1},
    };
    for (const Case& c : cases) {
        view.lastSceneFrame = c.sceneFrame;
        view.lastMaterialFrame = c.materialFrame;
        view.lastWaterFrame = c.waterFrame;
        target.water_bodies = c.waterInFront ? Bodies({{-10, -60, 10, -40, -5, 0}}) : Bodies({{-10, 40, 10, 60, -5, 0}});
        const PicaReflectionChoice choice = PicaWaterReflectionMode(Mode::HiZ, view);
        EXPECT_EQ(choice.mode, c.mode) << c.name;
        EXPECT_EQ(choice.skip, c.skip) << c.name;
    }
    // Settings without reflections skip nothing on their behalf.
    view.lastMaterialFrame = view.lastWaterFrame = 0;
    EXPECT_EQ(PicaWaterReflectionMode(Mode::Off, view).skip, PicaReflectionSkip::None);
    // In water-only mode a reflection material does not count.
    view.waterOnly = true;
    view.lastMaterialFrame = kFrame;
    EXPECT_EQ(PicaWaterReflectionMode(Mode::HiZ, view).skip, PicaReflectionSkip::NoWaterInView);
    EXPECT_NE(std::string(PicaReflectionSkipText(PicaReflectionSkip::NoReflectiveSurface)), "");
    EXPECT_EQ(std::string(PicaReflectionSkipText(PicaReflectionSkip::None)), "");
}

TEST(PicaFrameWater, TheWaterMapAloneCanKeepReflections) {
    NativePicaRenderTarget target;
    SeeFromOrigin(target);
    const PicaPerspectiveCameraState camera = Camera();
    PicaWaterReflectionView view;
    view.waterOnly = true;
    view.frame = view.lastWaterFrame = kFrame;
    view.target = &target;
    view.camera = &camera;
    EXPECT_EQ(PicaWaterReflectionMode(Mode::HiZ, view).mode, Mode::Off);  // no bodies, no map

    PicaWaterMap map;
    map.resolution = 4;
    map.cellSize = 4.0f;
    map.cells.resize(16);
    map.levels = {-5.0f};
    map.minY = -6.0f;
    map.maxY = -4.0f;
    map.minX = -8.0f;
    map.maxX = 8.0f;
    map.minZ = -40.0f;
    map.maxZ = -20.0f;
    view.map = &map;
    EXPECT_EQ(PicaWaterReflectionMode(Mode::HiZ, view).mode, Mode::HiZ);
    // Beyond the far plane it cannot be seen.
    map.minZ = -3000.0f;
    map.maxZ = -2000.0f;
    EXPECT_EQ(PicaWaterReflectionMode(Mode::HiZ, view).mode, Mode::Off);
}

// The Hi-Z reflections trace the water of the frame being drawn: the view the frame's draws observed (each
// frame fills its own accumulator), with the snapshot and the fallback bodies of that frame.
TEST(PicaFrameWater, HiZWaterSourcesComeFromTheFramesOwnViewAndBodies) {
    const std::array<float, 16> view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, -3, 1};
    for (const std::uint64_t frame : {kFrame, kFrame + 1, kFrame + 2, kFrame + 3}) {
        SCOPED_TRACE(frame);
        NativePicaRenderTarget target;
        target.sample_views[frame % target.sample_views.size()].Observe(frame, view);
        target.fallback_water_bodies[0] = {{40, 40, 50, 50, 3}, 7};
        target.fallback_water_body_count = 1;
        target.fallback_water_bodies_frame = frame;
        PicaHiZWaterSources sources = PicaFrameHiZWaterSources(target, frame);
        ASSERT_TRUE(sources.view.has_value()) << "a frame whose bodies are fallbacks alone still has water";
        EXPECT_EQ(*sources.view, view);
        ASSERT_EQ(sources.bodies.count, 1u);
        EXPECT_FLOAT_EQ(sources.bodies.bodies[0].surfaceY, 3.0f);

        target.water_bodies = Bodies({{0, 0, 10, 10, 1, 5}});
        target.water_bodies_frame = frame;
        sources = PicaFrameHiZWaterSources(target, frame);
        ASSERT_EQ(sources.bodies.count, 2u);
        EXPECT_FLOAT_EQ(sources.bodies.bodies[0].surfaceY, 1.0f);  // the snapshot first

        // The next frame has neither a view nor bodies of its own yet.
        EXPECT_FALSE(PicaFrameHiZWaterSources(target, frame + 4).view.has_value());
        // A view without water gives nothing either.
        target.water_bodies_frame = target.fallback_water_bodies_frame = frame - 1;
        sources = PicaFrameHiZWaterSources(target, frame);
        EXPECT_FALSE(sources.view.has_value());
        const std::optional<std::array<float, 16>> seen = PicaFrameViewMatrix(target, frame);
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(*seen, view);
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds

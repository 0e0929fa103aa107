#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tavro_native/ui/tavro_ui_renderer.h"
#include "tavro_test/recording_gfx_rendering_api.h"

namespace {

using tavro::ui::Fast3dUiRenderBackend;
using tavro::ui::PreparedUiTexture;
using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;
using tavro::ui::UiTexturePixels;
using tavro::ui::VarmoUiFast3dRenderer;
using Tavro::Renderer::UiOverlayVertex;
using Tavro::Renderer::UiOverlayViewport;

// A provider that hands out a 2 x 2 texture for every semantic it knows and counts its resolves.
class FakeProvider : public tavro::ui::UiTextureProvider {
public:
    std::map<std::string, std::string> failures;  // semantic -> message
    std::map<std::string, bool> pending;          // semantic -> still pending
    std::uint64_t revision = 0;
    mutable std::map<std::string, int> resolves;  // semantic -> count

    bool Resolve(const UiTextureIdentity& identity, UiTexturePixels& pixels, std::string* error) const override {
        pixels.Reset();
        ++resolves[identity.semantic.str()];
        if (const auto failure = failures.find(identity.semantic.str()); failure != failures.end()) {
            if (error != nullptr) *error = failure->second;
            return false;
        }
        pixels.width = 2;
        pixels.height = 2;
        pixels.rgba = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43};
        const auto p = pending.find(identity.semantic.str());
        pixels.pending = p != pending.end() && p->second;
        return true;
    }
    std::uint64_t Revision() const override { return revision; }
};

// Records the backend calls the renderer makes, succeeding unless told otherwise.
class RecordingBackend : public Tavro::Renderer::UiRenderBackend {
public:
    struct DrawCall {
        std::vector<UiOverlayVertex> vertices;
        std::uint32_t texture = 0;
        bool saturated = false;
    };
    std::vector<std::string> calls;
    std::vector<DrawCall> draws;
    std::map<std::uint32_t, std::vector<std::uint8_t>> textures;
    std::vector<UiOverlayViewport> viewports;
    bool inverted = false;
    bool refuseOverlay = false;
    bool refuseDraw = false;
    std::uint32_t nextTexture = 1;

    bool PrepareUiOverlay(const UiOverlayViewport& viewport, std::string* error) override {
        calls.push_back("PrepareUiOverlay");
        viewports.push_back(viewport);
        if (refuseOverlay && error != nullptr) *error = "overlay refused";
        return !refuseOverlay;
    }
    bool IsUiFramebufferYInverted() const override { return inverted; }
    std::uint32_t CreateUiTexture(std::span<const std::uint8_t> rgba, std::uint16_t, std::uint16_t,
                                  std::string*) override {
        calls.push_back("CreateUiTexture");
        textures[nextTexture].assign(rgba.begin(), rgba.end());
        return nextTexture++;
    }
    void DeleteUiTexture(std::uint32_t id) override { calls.push_back("DeleteUiTexture " + std::to_string(id)); }
    bool DrawUiTriangles(std::span<const UiOverlayVertex> vertices, std::uint32_t texture, std::string* error) override {
        return Draw(vertices, texture, false, error);
    }
    bool DrawUiTrianglesSaturated(std::span<const UiOverlayVertex> vertices, std::uint32_t texture,
                                  std::string* error) override {
        return Draw(vertices, texture, true, error);
    }

private:
    bool Draw(std::span<const UiOverlayVertex> vertices, std::uint32_t texture, bool saturated, std::string* error) {
        calls.push_back("Draw");
        if (refuseDraw) {
            if (error != nullptr) *error = "draw refused";
            return false;
        }
        draws.push_back({{vertices.begin(), vertices.end()}, texture, saturated});
        return true;
    }
};

UiPrimitive RendererQuad(const char* semantic, float x, float y, float w, float h, std::uint32_t layer = 0) {
    UiPrimitive primitive;
    primitive.texture.semantic = semantic;
    primitive.destination = {x, y, w, h};
    primitive.layer = layer;
    return primitive;
}

bool RenderFrame(VarmoUiFast3dRenderer& renderer, const std::vector<UiPrimitive>& list, std::string* error = nullptr) {
    return renderer.Render(list, 400, 240, 1, renderer.PrepareTextures(list), error);
}

TEST(UiTextureKeys, GuestAddressesAndTheAlphaVariantEachGiveTheirOwnKey) {
    UiPrimitive primitive = RendererQuad("tavro/x", 0, 0, 1, 1);
    EXPECT_EQ(tavro::ui::BuildUiPrimitiveTextureKey(primitive), "tavro/x");
    primitive.texture.sourceGuestAddress = 0x12;
    primitive.texture.surfaceGuestAddress = 0x34;
    EXPECT_EQ(tavro::ui::BuildUiPrimitiveTextureKey(primitive), "tavro/x@00000012:00000034");
    primitive.texture.sourceGuestAddress = 0xABCDEF01;
    primitive.texture.surfaceGuestAddress = 0;
    primitive.alphaTexture = true;
    EXPECT_EQ(tavro::ui::BuildUiPrimitiveTextureKey(primitive), "tavro/x@ABCDEF01:00000000#alpha");
    EXPECT_EQ(tavro::ui::BuildUiPrimitiveTextureKey(RendererQuad("", 0, 0, 1, 1)), "");
}

TEST(UiRenderer, AnAlphaVariantIsASecondWhiteTexture) {
    FakeProvider provider;
    RecordingBackend backend;
    VarmoUiFast3dRenderer renderer(backend, &provider);
    UiPrimitive plain = RendererQuad("tavro/a", 0, 0, 10, 10);
    UiPrimitive alpha = plain;
    alpha.alphaTexture = true;
    const std::vector<UiPrimitive> list{plain, alpha};
    const std::vector<PreparedUiTexture> prepared = renderer.PrepareTextures(list);
    ASSERT_EQ(prepared.size(), 2u);
    EXPECT_EQ(prepared[1].key, "tavro/a#alpha");
    EXPECT_TRUE(prepared[0].nativeSemantic);
    ASSERT_TRUE(renderer.Render(list, 400, 240, 1, prepared, nullptr));
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_NE(backend.draws[0].texture, backend.draws[1].texture);
    EXPECT_EQ(backend.textures[backend.draws[0].texture][0], 10);
    const std::vector<std::uint8_t>& white = backend.textures[backend.draws[1].texture];
    EXPECT_EQ(white, (std::vector<std::uint8_t>{255, 255, 255, 40, 255, 255, 255, 41, 255, 255, 255, 42, 255, 255,
                                                255, 43}));
    EXPECT_EQ(provider.resolves["tavro/a"], 2);
}

// A failing key is named once; later frames skip its quad silently, still drawing the others and
// still answering false, and the answer says only textures were missing.
TEST(UiRenderer, AFailingKeyIsReportedOnceAndTheRestIsStillDrawn) {
    FakeProvider provider;
    provider.failures["tavro/topscreen/3.0/ui_atlas"] = "no atlas";
    RecordingBackend backend;
    VarmoUiFast3dRenderer renderer(backend, &provider);
    const std::vector<UiPrimitive> list{RendererQuad("tavro/topscreen/3.0/ui_atlas", 0, 0, 5, 5), RendererQuad("", 0, 0, 5, 5),
                                        RendererQuad("tavro/b", 0, 0, 5, 5)};
    std::string error;
    EXPECT_FALSE(RenderFrame(renderer, list, &error));
    EXPECT_EQ(error, "no atlas");
    EXPECT_TRUE(renderer.LastRenderMissedTexturesOnly());
    ASSERT_EQ(renderer.LastMissingTextures().size(), 1u);
    EXPECT_EQ(renderer.LastMissingTextures()[0].key, "tavro/topscreen/3.0/ui_atlas");
    EXPECT_EQ(backend.draws.size(), 2u);
    for (int frame = 0; frame < 3; ++frame) {
        error.clear();
        EXPECT_FALSE(RenderFrame(renderer, list, &error));
        EXPECT_EQ(error, "");
        EXPECT_TRUE(renderer.LastMissingTextures().empty());
        EXPECT_TRUE(renderer.LastRenderMissedTexturesOnly());
    }
    EXPECT_EQ(backend.draws.size(), 8u);
    EXPECT_EQ(provider.resolves["tavro/topscreen/3.0/ui_atlas"], 1);
    EXPECT_EQ(renderer.Stats().native_texture_failures, 1u);
    EXPECT_EQ(renderer.Stats().texture_failures, 1u);
    EXPECT_EQ(renderer.Stats().texture_uploads, 1u);
    EXPECT_EQ(renderer.Stats().texture_cache_hits, 3u);
}

TEST(UiRenderer, KeysResolveOncePerRevisionAndPendingOnesUntilReady) {
    FakeProvider provider;
    provider.pending["tavro/p"] = true;
    RecordingBackend backend;
    VarmoUiFast3dRenderer renderer(backend, &provider);
    const std::vector<UiPrimitive> list{RendererQuad("tavro/a", 0, 0, 5, 5), RendererQuad("tavro/a", 5, 5, 5, 5),
                                        RendererQuad("tavro/p", 0, 0, 5, 5)};
    // The first pending resolution shows the native pixels; still-pending ones emit nothing.
    EXPECT_EQ(renderer.PrepareTextures(list).size(), 2u);
    EXPECT_TRUE(renderer.PrepareTextures(list).empty());
    EXPECT_TRUE(renderer.PrepareTextures(list).empty());
    EXPECT_EQ(provider.resolves["tavro/a"], 1);
    EXPECT_EQ(provider.resolves["tavro/p"], 3);
    provider.pending["tavro/p"] = false;
    const auto ready = renderer.PrepareTextures(list);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].key, "tavro/p");
    EXPECT_TRUE(renderer.PrepareTextures(list).empty());
    EXPECT_EQ(provider.resolves["tavro/p"], 4);
    provider.revision = 7;
    const auto again = renderer.PrepareTextures(list);
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(provider.resolves["tavro/a"], 2);
    // Newly staged pixels replace the resident texture.
    ASSERT_TRUE(renderer.Render(list, 400, 240, 1, again, nullptr));
    const std::size_t deletes = backend.calls.size();
    provider.revision = 8;
    ASSERT_TRUE(RenderFrame(renderer, list));
    int deleted = 0;
    for (std::size_t i = deletes; i < backend.calls.size(); ++i) deleted += backend.calls[i].starts_with("Delete");
    EXPECT_EQ(deleted, 2);
    renderer.Release();
    EXPECT_EQ(renderer.PrepareTextures(list).size(), 2u);
}

TEST(UiRenderer, WithoutAProviderTexturesAreUnavailable) {
    RecordingBackend backend;
    VarmoUiFast3dRenderer renderer(backend, nullptr);
    std::string error;
    EXPECT_FALSE(RenderFrame(renderer, {RendererQuad("tavro/a", 0, 0, 5, 5)}, &error));
    EXPECT_EQ(error, "UI texture provider is unavailable");
    error.clear();
    EXPECT_FALSE(renderer.Render({RendererQuad("tavro/b", 0, 0, 5, 5)}, 400, 240, 1, {}, &error));
    EXPECT_EQ(error, "UI texture was not prepared before rendering");
    EXPECT_EQ(renderer.Stats().texture_unavailable, 2u);
}

TEST(UiRenderer, AnInvalidPayloadFailsWithItsOwnMessage) {
    RecordingBackend backend;
    VarmoUiFast3dRenderer renderer(backend, nullptr);
    PreparedUiTexture bad;
    bad.key = "x";
    bad.status = PreparedUiTexture::Failed;
    std::string error;
    EXPECT_FALSE(renderer.Render({RendererQuad("x", 0, 0, 5, 5)}, 400, 240, 1, {bad}, &error));
    EXPECT_EQ(error, "UI texture payload is invalid");
    EXPECT_EQ(renderer.Stats().native_texture_resolves, 0u);
}

TEST(UiRenderer, EqualLayersKeepListOrder) {
    FakeProvider provider;
    RecordingBackend backend;
    VarmoUiFast3dRenderer renderer(backend, &provider);
    std::vector<UiPrimitive> list{RendererQuad("", 1, 0, 1, 1, 5), RendererQuad("", 2, 0, 1, 1, 3), RendererQuad("", 3, 0, 1, 1, 5),
                                  RendererQuad("", 4, 0, 1, 1, 0)};
    ASSERT_TRUE(RenderFrame(renderer, list));
    ASSERT_EQ(backend.draws.size(), 4u);
    std::vector<float> lefts;
    for (const auto& draw : backend.draws) lefts.push_back(std::round((draw.vertices[0].x + 1.0f) * 200.0f));
    EXPECT_EQ(lefts, (std::vector<float>{4, 2, 1, 3}));
}

// The viewport arithmetic, done again by python3.
TEST(UiRenderer, ViewportsFitTheCanvasAsPythonComputesThem) {
    const char* script =
        "import math\n"
        "def rnd(v): return math.floor(v + 0.5)\n"
        "for w, h, m in [(1920,1080,0),(1920,1080,1),(1920,1080,2),(1280,1024,0),(0,0,1),(300,2000,0),(7,3,1)]:\n"
        "  W = 400.0 if m in (1,2) else 1280.0/3.0\n"
        "  w = w or 1; h = h or 1\n"
        "  if m == 2: print(0,0,w,h); continue\n"
        "  fw, fh = (h*W/240.0, h) if w*240.0/W > h else (w, w*240.0/W)\n"
        "  a = min(max(rnd(fw),1), w); b = min(max(rnd(fh),1), h)\n"
        "  print((w-a)//2, (h-b)//2, a, b)\n";
    const std::string command = std::string(TAVRO_PYTHON3) + " -c '" + script + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<UiOverlayViewport> expected;
    UiOverlayViewport v;
    while (std::fscanf(pipe, "%d %d %d %d", &v.x, &v.y, &v.width, &v.height) == 4) expected.push_back(v);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(expected.size(), 7u);
    const std::array<std::array<std::uint32_t, 3>, 7> cases{
        {{1920, 1080, 0}, {1920, 1080, 1}, {1920, 1080, 2}, {1280, 1024, 0}, {0, 0, 1}, {300, 2000, 0}, {7, 3, 1}}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto [w, h, m] = cases[i];
        EXPECT_EQ(tavro::ui::VarmoUiOverlayViewport(w, h, static_cast<std::uint8_t>(m)), expected[i]) << i;
    }
    EXPECT_EQ(expected[1], (UiOverlayViewport{60, 0, 1800, 1080}));
    EXPECT_EQ(expected[3], (UiOverlayViewport{0, 152, 1280, 720}));
    FakeProvider provider;
    RecordingBackend backend;
    VarmoUiFast3dRenderer renderer(backend, &provider);
    ASSERT_TRUE(renderer.Render({RendererQuad("", 0, 0, 1, 1)}, 1920, 1080, 1, {}, nullptr));
    EXPECT_EQ(backend.viewports.back(), (UiOverlayViewport{60, 0, 1800, 1080}));
}

TEST(UiRenderer, IntensityScalesTexturedAlphaAndSaturatesAboveOne) {
    FakeProvider provider;
    RecordingBackend backend;
    VarmoUiFast3dRenderer renderer(backend, &provider);
    UiPrimitive bright = RendererQuad("tavro/a", 0, 0, 5, 5);
    bright.color.a = 0.75f;
    bright.intensity = 2.0f;
    UiPrimitive dim = bright;
    dim.intensity = 0.5f;
    UiPrimitive solid = RendererQuad("", 0, 0, 5, 5);
    solid.color.a = 0.75f;
    solid.intensity = 2.0f;
    ASSERT_TRUE(RenderFrame(renderer, {bright, dim, solid}));
    ASSERT_EQ(backend.draws.size(), 3u);
    EXPECT_TRUE(backend.draws[0].saturated);
    EXPECT_FLOAT_EQ(backend.draws[0].vertices[3].a, 1.5f);
    EXPECT_FALSE(backend.draws[1].saturated);
    EXPECT_FLOAT_EQ(backend.draws[1].vertices[3].a, 0.375f);
    EXPECT_FALSE(backend.draws[2].saturated);
    EXPECT_EQ(backend.draws[2].texture, 0u);
    EXPECT_FLOAT_EQ(backend.draws[2].vertices[3].a, 0.75f);
}

TEST(UiRenderer, VerticesFollowTheRectangleTheRotationAndExplicitCorners) {
    FakeProvider provider;
    RecordingBackend backend;
    backend.inverted = true;
    VarmoUiFast3dRenderer renderer(backend, &provider);
    UiPrimitive plain = RendererQuad("tavro/a", 100, 60, 200, 120);
    plain.source = {0.25f, 0.5f, 0.5f, 0.25f};
    UiPrimitive turned = plain;
    turned.rotateSource = true;
    UiPrimitive corners = RendererQuad("", 0, 0, 0, 0);
    corners.quad = std::array<tavro::ui::UiQuadVertex, 4>{
        {{0, 0, 0, 0}, {0, 240, 0, 1}, {400, 0, 1, 0}, {400, 240, 1, 1}}};
    ASSERT_TRUE(RenderFrame(renderer, {plain, turned, corners}));
    ASSERT_EQ(backend.draws.size(), 3u);
    const auto xyuv = [](const UiOverlayVertex& v) { return std::array<float, 4>{v.x, v.y, v.u, v.v}; };
    using V = std::array<float, 4>;
    // Y-inverted: canvas top maps to -1.
    const std::vector<V> plainExpected{{-0.5f, -0.5f, 0.25f, 0.5f}, {-0.5f, 0.5f, 0.25f, 0.75f},
                                       {0.5f, 0.5f, 0.75f, 0.75f},  {-0.5f, -0.5f, 0.25f, 0.5f},
                                       {0.5f, 0.5f, 0.75f, 0.75f},  {0.5f, -0.5f, 0.75f, 0.5f}};
    const std::vector<V> turnedExpected{{-0.5f, -0.5f, 0.25f, 0.75f}, {-0.5f, 0.5f, 0.75f, 0.75f},
                                        {0.5f, 0.5f, 0.75f, 0.5f},    {-0.5f, -0.5f, 0.25f, 0.75f},
                                        {0.5f, 0.5f, 0.75f, 0.5f},    {0.5f, -0.5f, 0.25f, 0.5f}};
    const std::vector<V> cornerExpected{{-1, -1, 0, 0}, {-1, 1, 0, 1}, {1, -1, 1, 0},
                                        {1, -1, 1, 0},  {-1, 1, 0, 1}, {1, 1, 1, 1}};
    const std::vector<std::vector<V>> expected{plainExpected, turnedExpected, cornerExpected};
    for (std::size_t d = 0; d < 3; ++d) {
        ASSERT_EQ(backend.draws[d].vertices.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            const V got = xyuv(backend.draws[d].vertices[i]);
            for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], expected[d][i][c], 1e-6f) << d << " " << i;
        }
    }
}

TEST(UiRenderer, AnEmptyListCountsAFrameAndCallsNothing) {
    FakeProvider provider;
    RecordingBackend backend;
    VarmoUiFast3dRenderer renderer(backend, &provider);
    EXPECT_TRUE(RenderFrame(renderer, {}));
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(renderer.Stats().frames, 1u);
    EXPECT_EQ(renderer.Stats().nonempty_frames, 0u);
}

TEST(UiRenderer, ABackendFailureStopsTheFrameAndIsNotAMissingTexture) {
    FakeProvider provider;
    RecordingBackend backend;
    VarmoUiFast3dRenderer renderer(backend, &provider);
    const std::vector<UiPrimitive> list{RendererQuad("", 0, 0, 5, 5), RendererQuad("", 0, 0, 5, 5)};
    backend.refuseDraw = true;
    std::string error;
    EXPECT_FALSE(RenderFrame(renderer, list, &error));
    EXPECT_EQ(error, "draw refused");
    EXPECT_FALSE(renderer.LastRenderMissedTexturesOnly());
    EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "Draw"), 1);
    backend.refuseDraw = false;
    backend.refuseOverlay = true;
    EXPECT_FALSE(RenderFrame(renderer, list, &error));
    EXPECT_EQ(error, "overlay refused");
    EXPECT_FALSE(renderer.LastRenderMissedTexturesOnly());
}

// Pictures of width x height whose texels all carry the low byte of the identity's source address;
// every other semantic is a 2 x 2 texture of value 1.
class PictureProvider : public tavro::ui::UiTextureProvider {
public:
    std::uint16_t width = 512;
    std::uint16_t height = 512;
    mutable std::map<std::uint32_t, int> resolves;  // source address -> count

    bool Resolve(const UiTextureIdentity& identity, UiTexturePixels& pixels, std::string*) const override {
        pixels.Reset();
        const bool picture = identity.sourceGuestAddress != 0;
        if (picture) ++resolves[identity.sourceGuestAddress];
        pixels.width = picture ? width : 2;
        pixels.height = picture ? height : 2;
        pixels.rgba.assign(std::size_t{pixels.width} * pixels.height * 4,
                           picture ? static_cast<std::uint8_t>(identity.sourceGuestAddress) : 1);
        return true;
    }
};

// Keeps the texel value and size of each live texture, and fails a deletion of one that the frame
// being recorded or one of the last kUiTextureFramesInFlight frames drew.
class InFlightBackend : public Tavro::Renderer::UiRenderBackend {
public:
    struct Live {
        std::uint8_t value = 0;
        std::size_t bytes = 0;
    };
    std::map<std::uint32_t, Live> live;
    std::vector<std::uint32_t> drawn;  // in the frame being recorded
    std::vector<std::vector<std::uint32_t>> inFlight;
    std::uint32_t nextTexture = 1;
    int creates = 0;

    // The device has finished every frame, as before a release.
    void Idle() {
        drawn.clear();
        inFlight.clear();
    }
    void EndFrame() {
        inFlight.push_back(std::move(drawn));
        drawn.clear();
        if (inFlight.size() > tavro::ui::kUiTextureFramesInFlight) inFlight.erase(inFlight.begin());
    }
    bool PrepareUiOverlay(const UiOverlayViewport&, std::string*) override { return true; }
    bool IsUiFramebufferYInverted() const override { return false; }
    std::uint32_t CreateUiTexture(std::span<const std::uint8_t> rgba, std::uint16_t, std::uint16_t,
                                  std::string*) override {
        ++creates;
        live[nextTexture] = {rgba[0], rgba.size()};
        return nextTexture++;
    }
    void DeleteUiTexture(std::uint32_t id) override {
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), id), 0) << "texture " << id << " freed while recorded";
        for (const auto& frame : inFlight) {
            EXPECT_EQ(std::count(frame.begin(), frame.end(), id), 0) << "texture " << id << " freed while in flight";
        }
        EXPECT_EQ(live.erase(id), 1u) << id;
    }
    bool DrawUiTriangles(std::span<const UiOverlayVertex>, std::uint32_t texture, std::string*) override {
        drawn.push_back(texture);
        return true;
    }
    bool DrawUiTrianglesSaturated(std::span<const UiOverlayVertex> vertices, std::uint32_t texture,
                                  std::string* error) override {
        return DrawUiTriangles(vertices, texture, error);
    }
    std::size_t LiveBytes() const {
        std::size_t bytes = 0;
        for (const auto& [id, texture] : live) bytes += texture.bytes;
        return bytes;
    }
};

UiPrimitive SongPicture(std::uint32_t song) {
    UiPrimitive primitive = RendererQuad("tavro/topscreen/song_picture", 0, 0, 100, 100, 1);
    primitive.texture.sourceGuestAddress = song;
    return primitive;
}

// One host frame as the session runs it: the interface in two lists, the atlas in the first.
bool DrawFrame(VarmoUiFast3dRenderer& renderer, InFlightBackend& backend, const std::vector<UiPrimitive>& pictures) {
    renderer.BeginFrame();
    const std::vector<UiPrimitive> atlas{RendererQuad("tavro/topscreen/ui_atlas", 0, 0, 400, 240)};
    const bool drawn = RenderFrame(renderer, atlas) && RenderFrame(renderer, pictures);
    backend.EndFrame();
    return drawn;
}

TEST(UiRendererBudget, SongPicturesBeyondTheBudgetAreFreedLeastRecentlyDrawnFirst) {
    PictureProvider provider;  // 1 MiB a picture
    InFlightBackend backend;
    VarmoUiFast3dRenderer renderer(backend, &provider);
    constexpr std::uint32_t kSongs = 200;
    static_assert(kSongs * 512 * 512 * 4 > 2 * tavro::ui::kUiTextureBudgetBytes);
    for (std::uint32_t song = 1; song <= kSongs; ++song) {
        for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(DrawFrame(renderer, backend, {SongPicture(song)}));
        ASSERT_LE(renderer.ResidentBytes(), tavro::ui::kUiTextureBudgetBytes) << song;
        ASSERT_EQ(renderer.ResidentBytes(), backend.LiveBytes()) << song;
    }
    // Full up to the last picture that did not fit, never above it.
    EXPECT_GT(renderer.ResidentBytes(), tavro::ui::kUiTextureBudgetBytes - 2 * 512 * 512 * 4);
    EXPECT_EQ(renderer.Stats().texture_failures + renderer.Stats().texture_unavailable, 0u);
    // The atlas, drawn every frame, was uploaded once; the last sixty pictures are drawn again from
    // what is resident, each with its own texels.
    const int uploads = backend.creates;
    EXPECT_EQ(uploads, static_cast<int>(kSongs) + 1);
    for (std::uint32_t song = kSongs; song > kSongs - 60; --song) {
        ASSERT_TRUE(DrawFrame(renderer, backend, {SongPicture(song)}));
        const std::uint32_t id = backend.inFlight.back().back();
        ASSERT_TRUE(backend.live.contains(id)) << song;
        EXPECT_EQ(backend.live[id].value, static_cast<std::uint8_t>(song)) << song;
        EXPECT_EQ(provider.resolves[song], 1) << song;
    }
    EXPECT_EQ(backend.creates, uploads);
    // The first one was freed: it is read from the guest again and drawn with its own texels.
    ASSERT_TRUE(DrawFrame(renderer, backend, {SongPicture(1)}));
    EXPECT_EQ(provider.resolves[1], 2);
    EXPECT_EQ(backend.live[backend.inFlight.back().back()].value, 1);
    EXPECT_LE(renderer.ResidentBytes(), tavro::ui::kUiTextureBudgetBytes);
    backend.Idle();
    renderer.Release();
}

TEST(UiRendererBudget, TexturesInUseOutlastAnyBudget) {
    PictureProvider provider;
    InFlightBackend backend;
    VarmoUiFast3dRenderer renderer(backend, &provider, 1);
    const std::vector<UiPrimitive> three{SongPicture(1), SongPicture(2), SongPicture(3)};
    for (int frame = 0; frame < 8; ++frame) ASSERT_TRUE(DrawFrame(renderer, backend, three));
    EXPECT_EQ(backend.creates, 4);
    // Pictures left off stay while frames in flight may still draw them, then go.
    const std::vector<UiPrimitive> one{SongPicture(3)};
    for (std::uint64_t frame = 0; frame < tavro::ui::kUiTextureFramesInFlight; ++frame) {
        ASSERT_TRUE(DrawFrame(renderer, backend, one));
        EXPECT_EQ(backend.live.size(), 4u) << frame;
    }
    ASSERT_TRUE(DrawFrame(renderer, backend, one));
    EXPECT_EQ(backend.live.size(), 2u);
    EXPECT_EQ(backend.creates, 4);
    // Staged but never drawn, then freed: nothing is uploaded, and a later draw reads it again.
    renderer.BeginFrame();
    renderer.Stage(renderer.PrepareTextures({SongPicture(9)}));
    for (std::uint64_t frame = 0; frame <= tavro::ui::kUiTextureFramesInFlight; ++frame) {
        ASSERT_TRUE(DrawFrame(renderer, backend, one));
    }
    ASSERT_TRUE(DrawFrame(renderer, backend, {SongPicture(9)}));
    EXPECT_EQ(provider.resolves[9], 2);
    EXPECT_EQ(backend.creates, 5);
    backend.Idle();
    renderer.Release();
    EXPECT_EQ(renderer.ResidentBytes(), 0u);
    EXPECT_TRUE(backend.live.empty());
}

// The rendering-API backend over the recording rendering API (the path without a title backend).
class Fast3dBackendTest : public ::testing::Test {
protected:
    tavro_test::RecordingGfxRenderingAPI api;
    std::unique_ptr<Fast3dUiRenderBackend> backend = std::make_unique<Fast3dUiRenderBackend>(api);

    std::vector<std::string> CallsNamed(const std::string& name) const {
        std::vector<std::string> texts;
        for (const auto& call : api.Calls()) {
            if (call.name == name) texts.push_back(call.Text());
        }
        return texts;
    }
};

TEST_F(Fast3dBackendTest, TheOverlayWithoutATitleBackendOnlySetsTheFixedState) {
    ASSERT_TRUE(backend->PrepareUiOverlay({1, 2, 3, 4}, nullptr));
    EXPECT_EQ(api.CallTexts(),
              (std::vector<std::string>{"SetViewport(1, 2, 3, 4)", "SetScissor(1, 2, 3, 4)",
                                        "SetDepthTestAndMask(false, false)", "SetZmodeDecal(false)",
                                        "SetNativeCullMode(0)", "SetUseAlpha(true)"}));
    api.clipParameters = {true, false};
    EXPECT_FALSE(backend->IsUiFramebufferYInverted());
    api.clipParameters = {false, true};
    EXPECT_TRUE(backend->IsUiFramebufferYInverted());
}

TEST_F(Fast3dBackendTest, TexturesNeedTheirExactPayloadAndTheSamplerContract) {
    std::string error;
    const std::vector<std::uint8_t> bytes(16, 7);
    EXPECT_EQ(backend->CreateUiTexture(std::span(bytes).first(15), 2, 2, &error), 0u);
    EXPECT_EQ(error, "UI texture upload payload is invalid");
    EXPECT_EQ(backend->CreateUiTexture(bytes, 0, 2, &error), 0u);
    EXPECT_TRUE(api.Calls().empty());
    const std::uint32_t id = backend->CreateUiTexture(bytes, 2, 2, &error);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(CallsNamed("SetNativeSamplerParameters"),
              (std::vector<std::string>{"SetNativeSamplerParameters(0, 1, 1, 0, 0, 0, 0, 0)"}));
    EXPECT_EQ(CallsNamed("UploadTexture"), (std::vector<std::string>{"UploadTexture(data, 2, 2)"}));
    api.ClearCalls();
    api.Refuse("SetNativeSamplerParameters", "");
    EXPECT_EQ(backend->CreateUiTexture(bytes, 2, 2, &error), 0u);
    EXPECT_EQ(error, "renderer does not support the native UI sampler contract");
    EXPECT_EQ(CallsNamed("DeleteTexture").size(), 1u);
    EXPECT_TRUE(CallsNamed("UploadTexture").empty());
    error.clear();
    std::vector<UiOverlayVertex> three(3);
    EXPECT_FALSE(backend->DrawUiTriangles(three, 5, &error));
    EXPECT_EQ(error, "renderer does not support the native UI sampler contract");
    backend->DeleteUiTexture(0);
    EXPECT_EQ(CallsNamed("DeleteTexture").size(), 1u);
}

TEST_F(Fast3dBackendTest, DrawsSubmitTheirFloatsWithTheProgramOfTheirKind) {
    Fast::ShaderProgram* program = reinterpret_cast<Fast::ShaderProgram*>(&api);
    api.createdShader = program;
    std::string error;
    std::vector<UiOverlayVertex> four(4), six(6);
    EXPECT_FALSE(backend->DrawUiTriangles(four, 1, &error));
    EXPECT_EQ(error, "UI draw has an invalid triangle list");
    EXPECT_FALSE(backend->DrawUiTrianglesSaturated({}, 1, &error));
    EXPECT_TRUE(api.Calls().empty());

    six[0] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    ASSERT_TRUE(backend->DrawUiTriangles(six, 3, &error));
    ASSERT_TRUE(backend->DrawUiTriangles(six, 0, &error));
    ASSERT_TRUE(backend->DrawUiTrianglesSaturated(six, 0, &error));
    ASSERT_TRUE(backend->DrawUiTrianglesSaturated(six, 3, &error));
    EXPECT_EQ(CallsNamed("DrawTriangles"),
              (std::vector<std::string>{"DrawTriangles(data, 60, 2)", "DrawTriangles(data, 48, 2)",
                                        "DrawTriangles(data, 48, 2)", "DrawTriangles(data, 60, 2)"}));
    // Each program is looked up once until the next overlay; a saturated untextured draw is the solid one.
    EXPECT_EQ(CallsNamed("CreateAndLoadNewShader"),
              (std::vector<std::string>{"CreateAndLoadNewShader(0x1080108, 0x1)",
                                        "CreateAndLoadNewShader(0x10001000, 0x1)",
                                        "CreateAndLoadNewShader(0x1080108, 0x1fffc0001)"}));
    EXPECT_EQ(CallsNamed("LoadShader").size(), 4u);
    EXPECT_EQ(CallsNamed("SetTavroNativeTransform").size(), 4u);
    ASSERT_TRUE(backend->PrepareUiOverlay({0, 0, 1, 1}, nullptr));
    api.ClearCalls();
    ASSERT_TRUE(backend->DrawUiTriangles(six, 3, &error));
    EXPECT_EQ(CallsNamed("LookupShader"), (std::vector<std::string>{"LookupShader(0x1080108, 0x1)"}));

    api.createdShader = nullptr;
    ASSERT_TRUE(backend->PrepareUiOverlay({0, 0, 1, 1}, nullptr));
    EXPECT_FALSE(backend->DrawUiTriangles(six, 0, &error));
    EXPECT_EQ(error, "renderer could not create the UI shader");
}

// The float layout of one textured vertex.
TEST(Fast3dBackendLayout, ATexturedVertexCarriesPositionDepthWTexelAndColour) {
    class Capture : public tavro_test::RecordingGfxRenderingAPI {
    public:
        std::vector<float> floats;
        void DrawTriangles(float* vertices, std::uint64_t count, std::uint64_t triangles) override {
            floats.assign(vertices, vertices + count);
            RecordingGfxRenderingAPI::DrawTriangles(vertices, count, triangles);
        }
    } api;
    api.createdShader = reinterpret_cast<Fast::ShaderProgram*>(&api);
    Fast3dUiRenderBackend backend(api);
    std::vector<UiOverlayVertex> three(3);
    three[0] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    ASSERT_TRUE(backend.DrawUiTriangles(three, 9, nullptr));
    ASSERT_EQ(api.floats.size(), 30u);
    EXPECT_EQ(std::vector<float>(api.floats.begin(), api.floats.begin() + 10),
              (std::vector<float>{0.1f, 0.2f, 0.0f, 1.0f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}));
    ASSERT_TRUE(backend.DrawUiTriangles(three, 0, nullptr));
    EXPECT_EQ(std::vector<float>(api.floats.begin(), api.floats.begin() + 8),
              (std::vector<float>{0.1f, 0.2f, 0.0f, 1.0f, 0.5f, 0.6f, 0.7f, 0.8f}));
}

}  // namespace

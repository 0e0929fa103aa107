/*
 * Drives the per-frame settings step through the real effect-graph builder, with the renderer and
 * process side replaced by a recording double. A test edits the settings, environment or device
 * facts the step will read, runs one or more frames, then checks both the step's stored state and
 * the calls the double recorded. Much of what is checked is a difference between two frames, so a
 * test usually runs one frame to settle the state and clears the counts before it makes its
 * change. The last test runs the renderer's own step instead, on default settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/temporal_jitter.h"
#include "gfx_vulkan_test_access.h"
#include "scoped_env.h"

// A namespace of its own keeps the using-directives from the files compiled after this one.
namespace frame_settings_test {
namespace {

using namespace Fast;
using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaEnvironmentLighting;
using Requests = Fast::Renderer3ds::PicaAttachmentFeatureRequests;
using vulkan_backend_test::ScopedEnv;

// The renderer and process side of the step, recorded; the effect-graph builder counts its calls.
struct RecordingPorts final : FrameSettingsPorts {
    // Returned by value each frame, so what the step changes in its own copy cannot reach this
    // one. Tests edit it between frames.
    VersionedGraphicsSettings snapshot;
    // Kept apart from the snapshot: the grass smoke rules look for existing grass sources here.
    GraphicsSettings current;
    GraphicsCapabilities capabilities;
    std::vector<GrassTextureSelector> grassTextures;
    std::uint64_t generation = 0;
    std::uint64_t materials = 0;
    // Replaced by tests that need a graph with a compiler error or a missing contract.
    std::function<CompiledEffectGraph(const Requests&)> builder = BuildPicaExtensionGraph;

    // These counts and the two lists below them are what ClearCounts() empties.
    int compiles = 0;
    int taaResets = 0;
    int shadowInvalidations = 0;
    int giResets = 0;
    int rebuildMarks = 0;
    std::vector<std::uint8_t> staleGuides;  // each mark's guide bits
    std::vector<::Tavro::Renderer::RaziziTexturePackConfiguration> configurations;
    std::vector<GraphicsSettings> applied;
    // Each pipeline-cache frame's revision, and whether the step held that revision already.
    std::vector<std::pair<std::uint64_t, bool>> pipelineCacheFrames;
    // Not owned, and null for ports made inside a test. When set, it lets BeginPipelineCacheFrame
    // look at the step in the middle of its run.
    const FrameSettingsStep* stored = nullptr;

    GraphicsSettings CurrentSettings() override { return current; }
    // Only records. Neither the current settings nor the snapshot changes, so the next frame sees
    // the same input as before.
    void ApplySettings(GraphicsSettings settings) override { applied.push_back(std::move(settings)); }
    VersionedGraphicsSettings RenderingSnapshot() override { return snapshot; }
    GraphicsCapabilities Capabilities() override { return capabilities; }
    std::vector<GrassTextureSelector> GrassTextures() override { return grassTextures; }
    // One mesh per texture, so a test that lists grass textures also has grass meshes.
    std::size_t GrassMeshCount() override { return grassTextures.size(); }
    void ResetTaaHistory() override { ++taaResets; }
    void InvalidateDirectionalShadowHistory() override { ++shadowInvalidations; }
    void ResetGlobalIlluminationHistory() override { ++giResets; }
    // The stored revision is compared at the moment of the call, because after the frame it would
    // match whichever order the step had used.
    void BeginPipelineCacheFrame(std::uint64_t revision) override {
        pipelineCacheFrames.push_back({revision, stored != nullptr && stored->revision == revision});
    }
    void ConfigureTexturePacks(::Tavro::Renderer::RaziziTexturePackConfiguration configuration) override {
        configurations.push_back(std::move(configuration));
    }
    std::uint64_t TexturePackGeneration() override { return generation; }
    std::uint64_t MaterialRevision() override { return materials; }
    // Counted before the builder runs, so a compile whose graph the step then rejects is counted
    // too.
    CompiledEffectGraph BuildExtensionGraph(const Requests& requests) override {
        ++compiles;
        return builder(requests);
    }
    void MarkRenderTargetGuidesStale(std::uint8_t guides) override {
        ++rebuildMarks;
        staleGuides.push_back(guides);
    }
    // Each question's held and fixed frame counts; unset, the renderer has nothing to prepare.
    std::function<bool(std::uint32_t, std::uint32_t)> heldReady;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> heldAsks;
    // The question is recorded before it is answered, so refused frames appear in the list as
    // well.
    bool HeldEffectsReady(std::uint32_t heldFrames, std::uint32_t fixedFrames) override {
        heldAsks.push_back({heldFrames, fixedFrames});
        return !heldReady || heldReady(heldFrames, fixedFrames);
    }

    // Leaves the applied settings, the pipeline-cache frames and the held-effect questions alone;
    // checks on those count from the start of the test.
    void ClearCounts() {
        compiles = taaResets = shadowInvalidations = giResets = rebuildMarks = 0;
        staleGuides.clear();
        configurations.clear();
    }
};

// TAA stays on unless a test turns it off, so that the TAA-off reset of every frame stays out of the counts.
class FrameSettingsStepTest : public ::testing::Test {
protected:
    // Custom is needed because the Authentic preset throws as soon as an effect asks for auxiliary
    // attachments. The step's address is taken here once, as both are members of the same fixture.
    void SetUp() override {
        ports.stored = &step;
        ports.snapshot.Settings.Preset = GraphicsPreset::Custom;
        ports.snapshot.Settings.AA.Mode = AntiAliasingMode::TAA;
        ports.snapshot.Revision = 1;
    }

    // Runs the whole step once, as one frame would. What it throws passes through to the test.
    void Frame() { step.Run(ports, device); }
    // A change made through this reference is seen by the next Frame(). It does not raise the
    // revision: the step notices changed effect requests by comparing them, while the texture
    // packs need a new revision.
    GraphicsSettings& Next() { return ports.snapshot.Settings; }

    RecordingPorts ports;
    FrameSettingsStep step;
    FrameDeviceFacts device;
};

// The first frame pays for the compile, the texture-pack configuration and the guide mark. The two
// that follow with the same input must cost none of these and must leave the histories alone.
TEST_F(FrameSettingsStepTest, IdenticalFramesCompileOnceAndResetNothing) {
    Next().Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    Frame();
    EXPECT_EQ(ports.compiles, 1);
    EXPECT_EQ(ports.configurations.size(), 1u);
    EXPECT_TRUE(step.cachedRequestsValid);
    EXPECT_TRUE(step.graph.error.empty());
    EXPECT_NE(step.attachmentContract, 0);
    EXPECT_EQ(ports.rebuildMarks, 1);

    ports.ClearCounts();
    // Set by hand, as nothing draws here; otherwise the last check could not tell a kept history
    // from one that never existed.
    step.taaHasHistory = true;
    Frame();
    Frame();
    EXPECT_EQ(ports.compiles, 0);
    EXPECT_EQ(ports.taaResets, 0);
    EXPECT_EQ(ports.shadowInvalidations, 0);
    EXPECT_EQ(ports.giResets, 0);
    EXPECT_EQ(ports.rebuildMarks, 0);
    EXPECT_TRUE(ports.configurations.empty());
    EXPECT_TRUE(step.taaHasHistory);
}

// Instrumented shader variants are dropped when the settings change, not every frame.
TEST_F(FrameSettingsStepTest, ThePipelineCacheFrameIsTheSettingsRevision) {
    ports.snapshot.Revision = 7;
    Frame();
    Frame();
    ports.snapshot.Revision = 8;
    Frame();
    using Frames = std::vector<std::pair<std::uint64_t, bool>>;
    // The true in each pair means the step had stored the frame's revision before it began the
    // pipeline-cache frame. Revision 7 is passed twice, so the call comes each frame and its value
    // alone tells whether the settings changed.
    EXPECT_EQ(ports.pipelineCacheFrames, (Frames{{7, true}, {7, true}, {8, true}}));
}

// Follows the jitter through on, off and on again: frame 5 of the sequence, then zero, then frame
// 0.
TEST_F(FrameSettingsStepTest, TaaOffClearsJitterAndHistories) {
    step.jitterSequenceFrame = 5;
    Frame();
    EXPECT_EQ(step.jitter, TemporalJitterForFrame(5, 8));
    // Shows that frame 5 has an offset of its own, so that the zero expected after the switch-off
    // means something.
    EXPECT_NE(step.jitter, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_TRUE(step.features.temporalHistory);

    step.taaHasHistory = true;
    ports.ClearCounts();
    Next().AA.Mode = AntiAliasingMode::Off;
    Frame();
    EXPECT_EQ(step.jitter, (std::array<float, 2>{0.0f, 0.0f}));
    // Only a lower bound: the TAA-off reset of the frame and the reset for changed settings may
    // both count.
    EXPECT_GE(ports.taaResets, 1);
    EXPECT_FALSE(step.taaHasHistory);
    EXPECT_FALSE(step.features.temporalHistory);
    EXPECT_FALSE(step.cachedRequests.temporal_reconstruction);
    // Temporal reconstruction is part of the requests, so switching TAA off changes them and costs
    // one compile.
    EXPECT_EQ(ports.compiles, 1);

    // Back on, the sequence starts at its first phase, however many frames drew before.
    Next().AA.Mode = AntiAliasingMode::TAA;
    Frame();
    EXPECT_EQ(step.jitter, TemporalJitterForFrame(0, 8));
}

// Each reset of the history while TAA runs starts the jitter sequence again.
TEST_F(FrameSettingsStepTest, AHistoryResetStartsTheJitterSequenceAgain) {
    Frame();
    ports.ClearCounts();
    // With the sequence at 3, switching GTAO on resets the history in the same frame. The jitter
    // must then be that of frame 0, not 3, so the reset has to come before the jitter is worked
    // out.
    step.jitterSequenceFrame = 3;
    Next().Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    Frame();
    EXPECT_EQ(ports.taaResets, 1);
    EXPECT_EQ(step.jitter, TemporalJitterForFrame(0, 8));
}

// The reset belongs to the change from a graph with the distance field to one without it. The
// count is not cleared in between, so the total of one also shows that neither switching it on nor
// the second frame without it resets anything.
TEST_F(FrameSettingsStepTest, DroppingTheDistanceFieldResetsGlobalIlluminationOnce) {
    Next().Effects.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
    Frame();
    ASSERT_TRUE(PicaExtensionPassEnabled(step.graph, PicaExtensionPass::SceneDistanceField));
    Next().Effects.GlobalIllumination.Mode = GlobalIlluminationMode::Off;
    Frame();
    Frame();
    EXPECT_EQ(ports.giResets, 1);
    EXPECT_FALSE(PicaExtensionPassEnabled(step.graph, PicaExtensionPass::SceneDistanceField));
}

// A rejected graph must leave the graph, the requests and the barriers of the last good frame in
// place. As the new requests are not stored, they still differ on the next frame and are compiled
// again.
TEST_F(FrameSettingsStepTest, AFailedCompileKeepsTheGraphAndIsRetried) {
    Next().Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    Frame();
    const CompiledEffectGraph before = step.graph;
    const Requests requestsBefore = step.cachedRequests;
    const bool directionalBefore = step.directionalShadowBarriers.Valid();

    // A compiler that leaves the point-shadow lighting out.
    ports.builder = [](const Requests& requests) {
        // The result is a well-formed graph without an error text, so it is the step's own
        // contract check that must reject it.
        Requests without = requests;
        without.point_shadows = false;
        return BuildPicaExtensionGraph(without);
    };
    Next().Effects.PointShadows.Mode = PointShadowMode::CubeMaps;
    // Two attempts, because the second shows that the first stored nothing that would let the bad
    // graph through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Frame();
            ADD_FAILURE() << "the frame opened";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "PICA extension graph did not compile point shadow contracts");
        }
        EXPECT_EQ(step.graph.order, before.order);
        EXPECT_EQ(step.graph.guide_mask, before.guide_mask);
        EXPECT_EQ(step.cachedRequests, requestsBefore);
        EXPECT_EQ(step.directionalShadowBarriers.Valid(), directionalBefore);
        EXPECT_FALSE(step.pointShadowBarriers.Valid());
    }
    // One compile for the good frame and one for each of the two failed attempts; the retry below
    // makes it four.
    EXPECT_EQ(ports.compiles, 3);

    ports.builder = BuildPicaExtensionGraph;
    Frame();
    EXPECT_EQ(ports.compiles, 4);
    EXPECT_TRUE(step.cachedRequests.point_shadows);
    EXPECT_TRUE(step.pointShadowBarriers.Valid());
    EXPECT_TRUE(step.pointShadowSchedule.Valid());
}

// Each case starts from new ports and a new step, so the message comes from that case's settings
// and builder alone. Where several contracts are missing at once, the message shows which check
// runs first: point shadows, then directional shadows, then grass.
TEST_F(FrameSettingsStepTest, ContractMessagesInOrder) {
    struct Case {
        const char* name;
        std::function<void(GraphicsSettings&)> change;
        std::function<CompiledEffectGraph(const Requests&)> builder;
        std::string message;
    };
    // Has no passes and no error text, so it gets past the compiler-error check and then lacks
    // every contract that was asked for.
    const auto empty = [](const Requests&) { return CompiledEffectGraph{}; };
    const std::vector<Case> cases = {
        {"compiler error", [](GraphicsSettings& s) { s.Effects.AO.Mode = AmbientOcclusionMode::GTAO; },
         [](const Requests&) {
             CompiledEffectGraph graph;
             // A graph with an error text is refused with that text appended to the step's
             // message, before a contract is looked at.
             graph.error = "cycle";
             return graph;
         },
         "PICA extension graph is invalid: cycle"},
        {"point before directional",
         [](GraphicsSettings& s) {
             s.Effects.PointShadows.Mode = PointShadowMode::CubeMaps;
             s.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
             s.Grass.Quality = GrassQuality::Medium;
         },
         empty, "PICA extension graph did not compile point shadow contracts"},
        {"directional before grass",
         [](GraphicsSettings& s) {
             s.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
             s.Grass.Quality = GrassQuality::Medium;
         },
         empty, "PICA extension graph did not compile directional shadow contracts"},
        {"directional lighting missing",
         [](GraphicsSettings& s) { s.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps; },
         [](const Requests& requests) {
             CompiledEffectGraph graph = BuildPicaExtensionGraph(requests);
             // Takes out just the lighting pass. The other directional shadow passes remain, and
             // the contract must still count as missing.
             std::erase_if(graph.passes, [](const CompiledEffectPass& pass) {
                 return pass.name == PicaExtensionPassName(PicaExtensionPass::DirectionalShadowLighting);
             });
             return graph;
         },
         "PICA extension graph did not compile directional shadow contracts"},
        // A grass pass whose geometry the graph does not export is no valid provider.
        {"grass", [](GraphicsSettings& s) { s.Grass.Quality = GrassQuality::Medium; },
         [](const Requests& requests) {
             CompiledEffectGraph graph = BuildPicaExtensionGraph(requests);
             std::erase(graph.exports, EffectResource::ExtensionGeometry);
             return graph;
         },
         "PICA extension graph did not compile the interactive grass geometry-provider contract"},
    };
    for (const Case& c : cases) {
        RecordingPorts fresh;
        // Takes over the fixture's Custom preset and TAA, then the case adds its own change. The
        // fixture's snapshot stays as it was for the next case.
        fresh.snapshot = ports.snapshot;
        fresh.builder = c.builder;
        c.change(fresh.snapshot.Settings);
        FrameSettingsStep clean;
        try {
            clean.Run(fresh, device);
            ADD_FAILURE() << c.name << ": the frame opened";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
        // A first compile that fails leaves the step as if it had never compiled, with no requests
        // marked as valid and no passes to run.
        EXPECT_FALSE(clean.cachedRequestsValid) << c.name;
        EXPECT_TRUE(clean.graph.passes.empty()) << c.name;
    }
}

// When the device cannot draw the grass, the request is dropped before the compile. Otherwise the
// geometry-provider check would throw on every frame for as long as the setting stays on. Ambient
// occlusion asked for beside it still compiles.
TEST_F(FrameSettingsStepTest, GrassWithoutAWorkingGrassPassKeepsFramesOpening) {
    device.interactiveGrassAvailable = false;
    Next().Grass.Quality = GrassQuality::High;
    Next().Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    Frame();
    EXPECT_TRUE(step.cachedRequestsValid);
    EXPECT_FALSE(step.cachedRequests.interactive_grass);
    EXPECT_TRUE(step.cachedRequests.ambient_occlusion);
    EXPECT_FALSE(PicaExtensionPassEnabled(step.graph, PicaExtensionPass::InteractiveGrass));
}

// The counterpart of the test above: with the device fact set, the same setting reaches the
// requests and gives a valid plan in the late geometry stage.
TEST_F(FrameSettingsStepTest, WorkingGrassIsPlannedAsAGeometryProvider) {
    device.interactiveGrassAvailable = true;
    Next().Grass.Quality = GrassQuality::High;
    Frame();
    ASSERT_TRUE(step.cachedRequests.interactive_grass);
    EXPECT_TRUE(step.grassGeometryPlan.Valid());
    EXPECT_EQ(step.grassGeometryPlan.Stage(), Fast::Renderer::ExtensionStage::LateGeometry);
}

// Switching reflections on beside GTAO adds the guides only reflections read: those are stale, while the
// ones GTAO read keep what the draws wrote (a frame that draws nothing shows them again). Switching
// reflections off marks nothing; on again, their guides are stale once more.
TEST_F(FrameSettingsStepTest, OnlyTheGuidesANewGraphAddsGoStale) {
    Next().AA.Mode = AntiAliasingMode::Off;  // TAA reads the guides reflections add
    Next().Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    Frame();
    // The bits of the guides GTAO needs on its own. On the first frame there was no earlier graph,
    // so all of them are marked.
    const std::uint8_t occlusion = step.attachmentContract;
    ASSERT_EQ(ports.staleGuides, std::vector<std::uint8_t>{occlusion});

    ports.ClearCounts();
    Next().Effects.Reflections.Mode = ReflectionMode::HiZ;
    Frame();
    const std::uint8_t both = step.attachmentContract;
    ASSERT_NE(both, occlusion);
    // The mark holds the new bits only. If GTAO read 0b0011 and both effects together 0b0111, the
    // mark would be 0b0100.
    EXPECT_EQ(ports.staleGuides, std::vector<std::uint8_t>{static_cast<std::uint8_t>(both & ~occlusion)});
    EXPECT_EQ(ports.staleGuides[0] & occlusion, 0);

    ports.ClearCounts();
    Next().Effects.Reflections.Mode = ReflectionMode::Off;
    Frame();
    EXPECT_EQ(step.attachmentContract, occlusion);
    EXPECT_TRUE(ports.staleGuides.empty());
    Next().Effects.Reflections.Mode = ReflectionMode::HiZ;
    Frame();
    // The guides were not written while reflections were off, so coming back marks the same bits
    // as the first time.
    EXPECT_EQ(ports.staleGuides, std::vector<std::uint8_t>{static_cast<std::uint8_t>(both & ~occlusion)});
}

TEST_F(FrameSettingsStepTest, AuthenticRequestsNothingAndCompilesAnEmptyGraph) {
    // Replaces the fixture's Custom preset and TAA as well, so the step sees plain defaults.
    ports.snapshot.Settings = GraphicsSettings{};
    Frame();
    EXPECT_EQ(step.cachedRequests, Requests{});
    EXPECT_TRUE(step.cachedRequestsValid);
    EXPECT_TRUE(step.graph.error.empty());
    EXPECT_TRUE(step.graph.passes.empty());
    EXPECT_EQ(step.attachmentContract, 0);
    // With an attachment contract of 0 there is no guide to mark, even on the first frame.
    EXPECT_EQ(ports.rebuildMarks, 0);
    // Walks the pass values 0 to 10 as plain numbers; a pass added with a higher value needs this
    // bound raised.
    for (std::uint8_t pass = 0; pass <= 10; ++pass) {
        EXPECT_FALSE(PicaExtensionPassEnabled(step.graph, static_cast<PicaExtensionPass>(pass)));
    }
}

TEST_F(FrameSettingsStepTest, AuxiliaryAttachmentsUnderNativeFidelityThrow) {
    Next().Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    Frame();
    Next().Preset = GraphicsPreset::Authentic;
    // The inner catch checks the text and throws again, so that the outer check still sees the
    // exception and its type.
    EXPECT_THROW(
        {
            try {
                Frame();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Native Fidelity requested auxiliary PICA attachments");
                throw;
            }
        },
        std::runtime_error);
    // The features already describe the new preset when the step throws, and the contract still
    // holds attachment bits. The state after this exception is therefore not simply that of the
    // frame before.
    EXPECT_TRUE(step.features.nativeFidelity);
    EXPECT_NE(step.attachmentContract, 0);
}

// With a publication revision other than 0, the scene, the revision and the mode byte decide, and
// a key light turned under the same revision resets nothing. With revision 0 the values themselves
// are compared: a change to the key light resets TAA and the shadows, while the fill light or the
// ambient light resets TAA alone.
TEST_F(FrameSettingsStepTest, EnvironmentChangesResetTaaAndShadows) {
    // Scene 8 with the given revision and otherwise default values, so two records differ only
    // where a case says so.
    const auto environment = [](std::uint64_t revision, std::function<void(PicaEnvironmentLighting&)> change) {
        PicaEnvironmentLighting e;
        e.scopeIdentity = 8;
        e.revision = revision;
        change(e);
        return e;
    };
    struct Case {
        const char* name;
        PicaEnvironmentLighting stored;
        PicaEnvironmentLighting next;
        int taaResets;
        int shadowInvalidations;
    };
    const auto same = [](PicaEnvironmentLighting&) {};
    const std::vector<Case> cases = {
        {"equal", environment(3, same), environment(3, same), 0, 0},
        {"other scene", environment(3, same),
         environment(3, [](PicaEnvironmentLighting& e) { e.scopeIdentity = 9; }), 1, 1},
        {"new publication", environment(3, same), environment(4, same), 1, 1},
        {"mode byte", environment(3, same),
         environment(3, [](PicaEnvironmentLighting& e) { e.shadowCasterFaces = Fast::Renderer3ds::ShadowCasterFaces::Both; }), 1, 1},
        {"key light turned under one publication", environment(3, same),
         environment(3, [](PicaEnvironmentLighting& e) { e.keyLightOffsetRadians[0] = 0.5f; }), 0, 0},
        {"no publication yet, key light turned", environment(0, same),
         environment(0, [](PicaEnvironmentLighting& e) { e.keyLightOffsetRadians[1] = 0.25f; }), 1, 1},
        {"no publication yet, key light direction", environment(0, same),
         environment(0, [](PicaEnvironmentLighting& e) { e.directionalLights[0].directionTowardSource[2] = 0.5f; }),
         1, 1},
        {"no publication yet, fill light only", environment(0, same),
         environment(0, [](PicaEnvironmentLighting& e) { e.directionalLights[1].intensity = 2.0f; }), 1, 0},
        {"no publication yet, ambient only", environment(0, same),
         environment(0, [](PicaEnvironmentLighting& e) { e.ambientIntensity = 0.7f; }), 1, 0},
    };
    for (const Case& c : cases) {
        // Settles the settings first, so the counted frame differs from the step's state in its
        // environment alone. The stored record is then put in by hand, which frees each case from
        // the one before it.
        Frame();
        step.environment = c.stored;
        ports.ClearCounts();
        ports.snapshot.Environment = c.next;
        Frame();
        EXPECT_EQ(ports.taaResets, c.taaResets) << c.name;
        EXPECT_EQ(ports.shadowInvalidations, c.shadowInvalidations) << c.name;
        // The new record is stored even where nothing was reset, as when the key light turns under
        // one publication.
        EXPECT_TRUE(step.environment == c.next) << c.name;
    }

    // A NaN never compares equal, so the stored record is replaced every frame and each frame counts as a
    // key-light change.
    step.environment = environment(0, same);
    // Revision 0 matters here: under a published revision the key-light offset would not be
    // compared, and the NaN would reset nothing.
    ports.snapshot.Environment = environment(0, [](PicaEnvironmentLighting& e) {
        e.keyLightOffsetRadians[0] = std::nanf("");
    });
    ports.ClearCounts();
    Frame();
    Frame();
    EXPECT_EQ(ports.taaResets, 2);
    EXPECT_EQ(ports.shadowInvalidations, 2);
}

// A change may reset TAA, the shadows, both or neither: the render scale touches neither, point
// shadows only the shadow history, surface lighting both. Every case is a single change from the
// same base.
TEST_F(FrameSettingsStepTest, SettingsChangesInvalidateHistories) {
    struct Case {
        const char* name;
        std::function<void(GraphicsSettings&)> change;
        int taaResets;
        int shadowInvalidations;
    };
    const std::vector<Case> cases = {
        {"render scale", [](GraphicsSettings& s) { s.RenderScale = 1.5f; }, 0, 0},
        {"toon mode", [](GraphicsSettings& s) { s.Effects.Toon.Mode = ToonMode::PicaMaterial; }, 1, 0},
        {"outline", [](GraphicsSettings& s) { s.Effects.Toon.OutlineEnabled = true; }, 1, 0},
        {"ao", [](GraphicsSettings& s) { s.Effects.AO.Mode = AmbientOcclusionMode::GTAO; }, 1, 0},
        {"reflections", [](GraphicsSettings& s) { s.Effects.Reflections.Mode = ReflectionMode::HiZ; }, 1, 0},
        {"surface lighting", [](GraphicsSettings& s) { s.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel; },
         1, 1},
        {"point shadows", [](GraphicsSettings& s) { s.Effects.PointShadows.Mode = PointShadowMode::CubeMaps; }, 0, 1},
    };
    for (const Case& c : cases) {
        // Restored at the end of the loop and run for one frame, so that undoing this change is
        // not counted against the next case.
        const GraphicsSettings base = Next();
        Frame();
        ports.ClearCounts();
        c.change(Next());
        ++ports.snapshot.Revision;
        Frame();
        EXPECT_EQ(ports.taaResets, c.taaResets) << c.name;
        EXPECT_EQ(ports.shadowInvalidations, c.shadowInvalidations) << c.name;
        Next() = base;
        Frame();
    }

    // The first frame compares against nothing.
    FrameSettingsStep first;
    // A new step has no earlier settings. Ambient occlusion is on from the start here, and only a
    // change to it would reset the history.
    RecordingPorts fresh;
    fresh.snapshot = ports.snapshot;
    fresh.snapshot.Settings.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    first.Run(fresh, device);
    EXPECT_EQ(fresh.taaResets, 0);
}

// Runs one settled frame for each mode, then a second in which only the material revision moves.
TEST_F(FrameSettingsStepTest, MaterialRevisionResetsTaaOnlyUnderPbr) {
    for (const SurfaceLightingMode mode : {SurfaceLightingMode::Native, SurfaceLightingMode::PerPixel,
                                           SurfaceLightingMode::PerPixelPBR, SurfaceLightingMode::NativePBR}) {
        Next().Effects.SurfaceLighting = mode;
        Frame();
        ports.ClearCounts();
        ++ports.materials;
        Frame();
        const bool pbr = mode == SurfaceLightingMode::PerPixelPBR || mode == SurfaceLightingMode::NativePBR;
        EXPECT_EQ(ports.taaResets, pbr ? 1 : 0) << int(mode);
        // Stored under the modes that reset nothing too, so a later switch to PBR does not find an
        // old difference.
        EXPECT_EQ(step.materialRevision, ports.materials);
    }
}

// The configuration goes out when the settings revision changes: two frames at revision 1 give one
// call, two at revision 2 give one more.
TEST_F(FrameSettingsStepTest, TexturePacksAreConfiguredOncePerRevision) {
    RaziziTexturePackSettings& packs = Next().TexturePacks.Razizi;
    packs.DumpTextures = true;
    packs.LoadDirectory = "packs/load";
    packs.DumpDirectory = "packs/dump";
    ports.generation = 42;
    Frame();
    Frame();
    ASSERT_EQ(ports.configurations.size(), 1u);
    const auto& configuration = ports.configurations[0];
    EXPECT_TRUE(configuration.dumpTextures);
    EXPECT_FALSE(configuration.loadCustomTextures);
    EXPECT_TRUE(configuration.userDirectory.empty());
    EXPECT_EQ(configuration.loadDirectory, std::filesystem::path("packs/load"));
    EXPECT_EQ(configuration.dumpDirectory, std::filesystem::path("packs/dump"));
    // The renderer's pack generation is read back into the step, here the 42 set above.
    EXPECT_EQ(step.texturePackGeneration, 42u);

    ports.snapshot.Revision = 2;
    Next().TexturePacks.Razizi.LoadCustomTextures = true;
    Frame();
    Frame();
    ASSERT_EQ(ports.configurations.size(), 2u);
    EXPECT_TRUE(ports.configurations[1].loadCustomTextures);
}

// Water reflections with the general mode off are run by rewriting the step's copy of the
// settings: the mode becomes HiZ, the three materials are dropped, the strength of 0.4 becomes 1,
// and the distance is raised to at least 3000. The settings the step was given keep their values.
TEST_F(FrameSettingsStepTest, WaterOnlyReflectionsChangeOnlyTheFrameCopy) {
    ports.capabilities.Set(GraphicsCapability::NriInterop, true, {});
    ports.capabilities.Set(GraphicsCapability::ViewMetadata, true, {});
    // Refers into the snapshot, so the later change of distance through it reaches the next frame.
    ReflectionSettings& reflections = Next().Effects.Reflections;
    reflections.Mode = ReflectionMode::Off;
    reflections.Water = true;
    reflections.MaxDistance = 500.0f;
    reflections.Strength = 0.4f;
    reflections.Materials.resize(3);
    Next().Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    Frame();
    EXPECT_TRUE(step.waterOnlyReflections);
    EXPECT_EQ(step.settings.Effects.Reflections.Mode, ReflectionMode::HiZ);
    EXPECT_TRUE(step.settings.Effects.Reflections.Materials.empty());
    EXPECT_EQ(step.settings.Effects.Reflections.MaxDistance, 3000.0f);
    EXPECT_EQ(step.settings.Effects.Reflections.Strength, 1.0f);
    EXPECT_TRUE(step.cachedRequests.reflections);
    EXPECT_EQ(ports.snapshot.Settings.Effects.Reflections.Materials.size(), 3u);
    EXPECT_EQ(ports.snapshot.Settings.Effects.Reflections.MaxDistance, 500.0f);

    reflections.MaxDistance = 5000.0f;
    Frame();
    // 3000 is a floor and not a fixed value: 500 was raised to it, 5000 stays.
    EXPECT_EQ(step.settings.Effects.Reflections.MaxDistance, 5000.0f);

    // Without the scene perspective there is nothing to reflect the water with.
    ports.capabilities.Set(GraphicsCapability::ViewMetadata, false, {});
    Frame();
    EXPECT_FALSE(step.waterOnlyReflections);
    EXPECT_EQ(step.settings.Effects.Reflections.Mode, ReflectionMode::Off);
    // With the rewrite gone, the copy is taken from the snapshot again and has its three materials
    // back.
    EXPECT_EQ(step.settings.Effects.Reflections.Materials.size(), 3u);
}

// The first switch to reflections runs the frames as before it, without reflections and their guides,
// and holds the effects they would run (and the guides those frames ask for) for the draws to prepare,
// until the renderer has their pipelines; switched off meanwhile, the count starts again. Once ready,
// later switches run at once.
TEST_F(FrameSettingsStepTest, TheFirstReflectionsAreHeldUntilTheirPipelinesAreReady) {
    using Asks = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    step.fixedPreparationFrames = 5;
    // The renderer is ready once the effects have been held for two frames.
    ports.heldReady = [](std::uint32_t held, std::uint32_t) { return held >= 2; };
    Frame();
    const std::uint8_t plain = step.attachmentContract;
    EXPECT_TRUE(ports.heldAsks.empty());

    // A failed ASSERT leaves this lambda only, not the test. The trace names the call that failed.
    const auto expectHeld = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(step.settings.Effects.Reflections.Mode, ReflectionMode::Off);
        ASSERT_TRUE(step.heldEffects.has_value());
        EXPECT_EQ(step.heldEffects->Reflections.Mode, ReflectionMode::HiZ);
        EXPECT_FALSE(step.cachedRequests.reflections);
        EXPECT_EQ(step.attachmentContract, plain);
        // The held contract must ask for a guide the running frames do not have, or the draws
        // would have nothing new to prepare.
        EXPECT_NE(step.heldAttachmentContract & ~plain, 0);
    };
    Next().Effects.Reflections.Mode = ReflectionMode::HiZ;
    Frame();
    expectHeld("first frame");
    Next().Effects.Reflections.Mode = ReflectionMode::Off;
    Frame();
    EXPECT_FALSE(step.heldEffects.has_value());
    Next().Effects.Reflections.Mode = ReflectionMode::HiZ;
    Frame();
    expectHeld("again");
    Frame();
    expectHeld("second frame");
    const std::uint8_t held = step.heldAttachmentContract;
    Frame();
    // The first frame asks with 0 held frames. Switching off asks nothing and drops the count, so
    // the next question has 0 again, followed by 1 and 2, and the 2 is accepted. The 5 is the
    // step's fixed preparation count, passed on unchanged.
    EXPECT_EQ(ports.heldAsks, (Asks{{0, 5}, {0, 5}, {1, 5}, {2, 5}}));
    EXPECT_FALSE(step.heldEffects.has_value());
    EXPECT_EQ(step.settings.Effects.Reflections.Mode, ReflectionMode::HiZ);
    EXPECT_TRUE(step.cachedRequests.reflections);
    EXPECT_EQ(step.attachmentContract, held);

    Next().Effects.Reflections.Mode = ReflectionMode::Off;
    Frame();
    Next().Effects.Reflections.Mode = ReflectionMode::HiZ;
    Frame();
    EXPECT_EQ(step.settings.Effects.Reflections.Mode, ReflectionMode::HiZ);
    // Still four questions: once the pipelines were ready, switching reflections on again does not
    // ask.
    EXPECT_EQ(ports.heldAsks.size(), 4u);
}

TEST_F(FrameSettingsStepTest, GrassSmokeAppliesRulesOnlyWhenSwitchedOnWithoutSources) {
    ports.grassTextures = {{.AssetName = "", .Rgba8Hash = 0x10, .Width = 8, .Height = 8},
                           {.AssetName = "", .Rgba8Hash = 0x20, .Width = 8, .Height = 8}};
    {
        // The value "true" does not switch the rules on; "1" below does.
        const ScopedEnv off("TAVRO_GRAPHICS_GRASS_AUTO", "true");
        Frame();
        EXPECT_TRUE(ports.applied.empty());
    }
    const ScopedEnv on("TAVRO_GRAPHICS_GRASS_AUTO", "1");
    {
        // Read as hexadecimal: "20" picks the second texture, with hash 0x20. As a decimal number
        // it would be 0x14 and match neither.
        const ScopedEnv hash("TAVRO_GRAPHICS_GRASS_HASH", "20");
        Frame();
    }
    ASSERT_EQ(ports.applied.size(), 1u);
    const GraphicsSettings& applied = ports.applied[0];
    EXPECT_EQ(applied.Preset, GraphicsPreset::Custom);
    EXPECT_EQ(applied.Grass.Quality, GrassQuality::Medium);
    EXPECT_EQ(applied.Grass.Budget.MaxInstancesPerRoom, 30000u);
    EXPECT_EQ(applied.Grass.Budget.DrawDistance, 1200.0f);
    EXPECT_EQ(applied.Grass.Generation.InstancesPerSquareMeter, 3.0f);
    EXPECT_EQ(applied.Grass.Wind.DirectionDegrees, 35.0f);
    EXPECT_EQ(applied.Grass.Wind.Strength, 0.5f);
    EXPECT_EQ(applied.Grass.Wind.Speed, 1.2f);
    ASSERT_EQ(applied.Grass.Sources.size(), 1u);
    EXPECT_EQ(applied.Grass.Sources[0].Target.Rgba8Hash, 0x20u);

    {
        // Matches neither texture, so no settings are applied. The current settings still have no
        // source at this point, because the ports only recorded the first call.
        const ScopedEnv hash("TAVRO_GRAPHICS_GRASS_HASH", "30");
        Frame();
        EXPECT_EQ(ports.applied.size(), 1u);
    }
    // A source already in the current settings keeps the rules from applying, although the switch
    // is still on.
    ports.current.Grass.Sources.resize(1);
    Frame();
    EXPECT_EQ(ports.applied.size(), 1u);
}

// The renderer's own step on the process's settings: the default look asks nothing of the effect graph.
TEST(FrameSettingsRenderer, DefaultSettingsOpenAFrameWithAnEmptyGraph) {
    GfxRenderingAPIVulkan renderer(nullptr);
    GfxRenderingAPIVulkanTestAccess::PrepareFrameSettings(renderer);
    // The second call takes the path of an unchanged frame; the checks below must hold after it as
    // well.
    GfxRenderingAPIVulkanTestAccess::PrepareFrameSettings(renderer);
    const FrameSettingsStep& step = GfxRenderingAPIVulkanTestAccess::FrameSettings(renderer);
    EXPECT_TRUE(step.features.nativeFidelity);
    EXPECT_TRUE(step.cachedRequestsValid);
    EXPECT_EQ(step.cachedRequests, Requests{});
    EXPECT_TRUE(step.graph.error.empty());
    EXPECT_TRUE(step.graph.passes.empty());
    EXPECT_EQ(step.attachmentContract, 0);
    EXPECT_EQ(step.features.msaaSamples, 1u);
    EXPECT_EQ(step.features.internalScale, 1.0f);
    EXPECT_EQ(step.jitter, (std::array<float, 2>{0.0f, 0.0f}));
}

}  // namespace
}  // namespace frame_settings_test

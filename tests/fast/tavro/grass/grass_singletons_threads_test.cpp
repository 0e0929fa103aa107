// The process-wide grass stores are used from the renderer, the placement workers, the settings panel
// and the guest side at once; four threads using them together must stay consistent.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "fast/tavro/grass/grass_interaction_bridge.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"

namespace {

using namespace Fast::Tavro;

// Four threads run the same 400 passes against three shared stores and the telemetry, with keys
// chosen so that they keep meeting on the same entries. Each pass feeds a decoded texture into the
// cache, publishes a mesh carrying that texture's key, matches it back, then publishes and reads
// an actor frame and a telemetry snapshot. Workers report trouble through one atomic flag, which
// is checked after the join. The stores outlive the test, so they are emptied before and after it.
TEST(GrassSingletons, FourThreadsAtOnceStayConsistent) {
    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    GrassInteractionBridge& interaction = GrassInteractionBridge::Instance();
    cache.Clear();
    bridge.Clear();
    interaction.Reset();

    const auto vertices = std::make_shared<const std::vector<GrassSourceVertex>>(3);
    const auto indices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1, 2});
    std::atomic<bool> failed{false};
    auto worker = [&](unsigned id) {
        std::vector<std::uint8_t> texels(8 * 8 * 4);
        for (unsigned i = 0; i < 400; ++i) {
            for (std::size_t n = 0; n < texels.size(); ++n) texels[n] = static_cast<std::uint8_t>(n + i % 3 + id);
            // Keys run from 1 to 16 and overlap between threads with different texels: pass 3 of
            // thread 0 and pass 2 of thread 1 both use key 4, with offsets 0 and 3.
            const std::uint64_t key = 1 + (i + id) % 16;
            cache.ObserveDecoded(key, 8, 8, texels);
            // Another thread may have observed the same key since, but it must still yield a mask.
            if (cache.AcquireMaskShared(key, GrassSampleChannel::Luminance) == nullptr) failed = true;
            cache.AcquireColorSource(key).SamplePacked(0.3f, 0.7f, GrassTextureWrap::Repeat, GrassTextureWrap::Mirror);
            cache.ResolveObservedHash(i, 8, 8);
            cache.Find(key, false);

            GrassSceneMesh mesh;
            mesh.geometryId = 1 + i % 5;
            // Instance keys run from 1 to 64 and return with another geometry: thread 0 publishes
            // key 1 with geometry 1 on pass 0 and geometry 5 on pass 64.
            mesh.instanceKey = 1 + (id * 1000 + i) % 64;
            mesh.frameIndex = 1 + i;
            mesh.rgba8Hash = key;
            mesh.textureContentHash = key;
            mesh.rgba8HashResolved = (i & 1) != 0;
            mesh.isStatic = (i & 2) != 0;
            mesh.vertices = vertices;
            mesh.indices = indices;
            if (i % 7 == 0) mesh.overlayAlpha = std::make_shared<const GrassOverlayAlpha>();
            bridge.Publish(mesh);
            GrassTextureSelector selector;
            selector.Rgba8Hash = key;
            selector.MapperSlotMask = 0xFF;
            const GrassSceneMatch match = bridge.Match(selector, nullptr);
            if (match.meshes.size() != match.count) failed = true;
            bridge.AvailableTextures();
            if (i % 50 == 0) bridge.PruneBeforeFrame(i);

            GrassInteractor actor;
            actor.identity = id;
            actor.radius = 1.0f;
            actor.height = 1.0f;
            actor.position = {static_cast<float>(i), 0.0f, 0.0f};
            interaction.PublishFrame(i * 4 + id, std::span(&actor, 1));
            Fast::Renderer3ds::PicaFrameTemporalSample sample;
            sample.currentSequence = i * 4 + id;
            // The previous sequence usually belongs to another thread: thread 0 on pass 5 asks for
            // 19 and 20, and 19 is thread 3's pass 4.
            sample.previousSequence = sample.currentSequence - 1;
            sample.alpha = 0.5f;
            sample.historyEpoch = 1;
            interaction.SelectSample(sample);
            for (const GrassInteractor& selected : interaction.LatestActors()) {
                // The negated comparison also catches a NaN radius.
                if (!(selected.radius > 0.0f)) failed = true;
            }
            GrassRenderTelemetrySnapshot snapshot;
            snapshot.frame = i;
            GrassRenderTelemetry::Instance().Publish(snapshot);
            GrassRenderTelemetry::Instance().Snapshot();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned id = 0; id < 4; ++id) threads.emplace_back(worker, id);
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(failed);
    // The passes use 64 instance keys in all, so republishing a key must not add a second entry.
    EXPECT_LE(bridge.Size(), 64u);

    cache.Clear();
    bridge.Clear();
    interaction.Reset();
    GrassRenderTelemetry::Instance().Reset();
}

}  // namespace

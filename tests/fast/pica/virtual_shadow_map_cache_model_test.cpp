/*
 * Replays frame sequences through VirtualShadowMapCache and a Python reference model and expects
 * identical results. The frames are built first, handed to the model in one JSON document, and
 * then fed to a single cache with Prepare, comparison and Commit in that order. Both sides carry
 * state from frame to frame, so a mismatch in one frame can also disturb later ones. The scene
 * test supplies seeded boxes and changes the camera, bounds, stamps and budget between frames, for
 * twelve pairs of resolution and extent.
 */
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast/pica/virtual_shadow_map_cache.h"
#include "tavro_test/temp_dir.h"

namespace Fast::Renderer3ds {
namespace {

using Vec = std::array<float, 3>;

// One Prepare call's worth of input, held by value so that later scene changes leave earlier
// frames alone. A set budget marks a construction call; an empty one marks an ordinary frame.
struct CacheFrame {
    VirtualShadowLayout layout;
    std::vector<VirtualShadowCaster> casters;
    std::uint64_t stamp = 0;
    std::optional<std::uint32_t> budget;
};

nlohmann::json ToJson(const CacheFrame& f) {
    nlohmann::json levels = nlohmann::json::array();
    // Only the levels in use are written, so the model sees levelCount entries and not the unused
    // defaults.
    for (std::uint32_t i = 0; i < f.layout.levelCount; ++i) {
        levels.push_back({{"origin", f.layout.levels[i].origin}, {"size", f.layout.levels[i].pageWorldSize}});
    }
    nlohmann::json casters = nlohmann::json::array();
    for (const VirtualShadowCaster& c : f.casters) {
        casters.push_back({{"bounds", {{"min", c.bounds.min}, {"max", c.bounds.max}, {"valid", c.bounds.valid}}},
                           {"stamp", c.contentStamp},
                           {"dynamic", c.dynamic}});
    }
    nlohmann::json frame = {{"layout",
                             {{"worldToLight", f.layout.worldToLight},
                              {"cameraLight", f.layout.cameraLight},
                              {"levelCount", f.layout.levelCount},
                              {"resolution", f.layout.resolution},
                              {"levels", levels}}},
                            {"casters", casters},
                            {"frame", f.stamp}};
    // The key is left out when there is no budget, which keeps an ordinary frame distinct from a
    // construction with a budget of 0.
    if (f.budget) frame["budget"] = *f.budget;
    return frame;
}

nlohmann::json RunModel(const std::vector<CacheFrame>& frames) {
    // The commit flag matches the Commit that ExpectSameAsModel calls after each frame; without it
    // the two sides would carry different state forward.
    nlohmann::json document = {{"frames", nlohmann::json::array()}, {"commit", true}};
    for (const CacheFrame& f : frames) document["frames"].push_back(ToJson(f));
    tavro_test::TempDir dir;
    const std::string input = (dir.Path() / "frames.json").string();
    std::ofstream(input) << document.dump();
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SHADOW_CACHE_REFERENCE) + " \"" + input + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    // The null JSON returned here has size 0, so the caller's size check fails for any non-empty
    // sequence.
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return nlohmann::json::parse(output);
}

void ExpectSameAsModel(const std::vector<CacheFrame>& frames) {
    const nlohmann::json expected = RunModel(frames);
    ASSERT_EQ(expected.size(), frames.size());
    // One cache serves the whole sequence, since page reuse and eviction depend on what earlier
    // frames committed.
    VirtualShadowMapCache cache;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const CacheFrame& f = frames[i];
        const VirtualShadowConstruction construction{f.budget.value_or(0)};
        // The 0 from value_or is only a filler: without a budget the cache gets a null pointer and
        // does not see the construction object.
        cache.Prepare(f.layout, f.casters, f.stamp, f.budget ? &construction : nullptr);
        const nlohmann::json& e = expected[i];
        for (std::size_t s = 0; s < kVirtualShadowPageTableSize; ++s) {
            // A fatal check stops at the first wrong slot instead of reporting the whole table. It
            // leaves only this function, so the calling test goes on to its next resolution and
            // extent.
            ASSERT_EQ(cache.pageTable[s], e["table"][s].get<std::uint32_t>()) << "slot " << s;
        }
        ASSERT_EQ(cache.updates.size(), e["updates"].size());
        for (std::size_t u = 0; u < cache.updates.size(); ++u) {
            const VirtualShadowPageUpdate& a = cache.updates[u];
            const nlohmann::json& b = e["updates"][u];
            // The expected update is filled by position, so this list has to follow the member
            // order of VirtualShadowPageUpdate.
            const VirtualShadowPageUpdate model{{b["key"]["x"].get<std::int32_t>(), b["key"]["y"].get<std::int32_t>(),
                                                 b["key"]["level"].get<std::uint32_t>()},
                                                b["page"].get<std::uint32_t>(), b["sf"].get<std::uint32_t>(),
                                                b["sc"].get<std::uint32_t>(), b["df"].get<std::uint32_t>(),
                                                b["dc"].get<std::uint32_t>(), b["redraw"].get<bool>()};
            EXPECT_EQ(a, model) << "update " << u;
        }
        // The vectors must match in order as well as content.
        EXPECT_EQ(cache.staticCasters, e["statics"].get<std::vector<std::uint32_t>>());
        EXPECT_EQ(cache.dynamicCasters, e["dynamics"].get<std::vector<std::uint32_t>>());
        const nlohmann::json& st = e["stats"];
        const VirtualShadowPageStatistics model{
            st["requested"].get<std::uint32_t>(),      st["resident"].get<std::uint32_t>(),
            st["reused"].get<std::uint32_t>(),         st["empty"].get<std::uint32_t>(),
            st["evicted"].get<std::uint32_t>(),        st["unmapped"].get<std::uint32_t>(),
            st["static_updated"].get<std::uint32_t>(), st["static_reused"].get<std::uint32_t>(),
            st["pending"].get<std::uint32_t>()};
        EXPECT_EQ(cache.statistics, model);
        // Commit comes after the comparisons, so they look at what Prepare left behind for this
        // frame.
        cache.Commit();
    }
}

// Makes `count` cubes inside the spread, flattened to a tenth of it in height. The count must be
// at least 4, because entries 1 to 3 are turned into special cases at the end.
std::vector<VirtualShadowCaster> SeededBoxes(std::uint32_t seed, int count, float spread) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(-spread, spread);
    std::uniform_real_distribution<float> size(2.0f, spread * 0.05f + 4.0f);
    std::vector<VirtualShadowCaster> casters;
    for (int i = 0; i < count; ++i) {
        VirtualShadowCaster c;
        const Vec lo{position(random), position(random) * 0.1f, position(random)};
        const float s = size(random);
        c.bounds = {lo, {lo[0] + s, lo[1] + s, lo[2] + s}, true};
        // Stamps start at 1000 and differ per box, which keeps them clear of 0, the value for a
        // caster without a stamp.
        c.contentStamp = 1000 + static_cast<std::uint64_t>(i);
        casters.push_back(c);
    }
    casters[1].dynamic = true;
    casters[2].contentStamp = 0;  // stampless: redrawn every frame
    casters[3].bounds = {};       // unbounded
    return casters;
}

// A camera walk over page borders with a static repeat, one moved box, one changed stamp and a
// construction call over the changes, at every resolution and extent.
TEST(VirtualShadowMapCacheModel, SeededScenesOverFrameSequencesMatchTheModel) {
    const Vec direction{0.3f, 0.8f, 0.2f};
    for (const std::uint32_t resolution : {1024u, 2048u, 4096u}) {
        for (const float extent : {192.0f, 193.0f, 3000.0f, 65536.0f}) {
            SCOPED_TRACE(std::to_string(resolution) + " / " + std::to_string(extent));
            const float spread = extent < 1000.0f ? 400.0f : 3000.0f;
            // The seed is the sum of both parameters, such as 1024 + 192 = 1216. The sums all
            // differ, so each pair gets its own scene.
            std::vector<VirtualShadowCaster> casters = SeededBoxes(resolution + static_cast<std::uint32_t>(extent), 80, spread);
            std::vector<CacheFrame> frames;
            Vec center{5.0f, 2.0f, -7.0f};
            VirtualShadowLayout last;
            std::uint64_t stamp = 1;
            const auto add = [&](std::optional<std::uint32_t> budget) {
                // Each layout is built with the one before it as predecessor, so the direction can
                // stay snapped through the walk. The first frame has none to pass.
                last = BuildVirtualShadowLayout(center, direction, resolution, extent, frames.empty() ? nullptr : &last);
                frames.push_back({last, casters, stamp++, budget});
            };
            add(std::nullopt);
            add(std::nullopt);  // static repeat
            center[0] += 40.0f;  // crosses page borders on the finer levels
            add(std::nullopt);
            // Both corners move together and the stamp stays the same, so the change can be
            // noticed from the bounds alone.
            casters[10].bounds.min[0] += 90.0f;  // one moved box
            casters[10].bounds.max[0] += 90.0f;
            add(std::nullopt);
            casters[11].contentStamp += 1;  // one changed stamp
            casters[1].contentStamp += 1;   // and the dynamic one
            add(std::nullopt);
            // Twenty stamps change against a budget of 2. The second call repeats the scene, so it
            // continues from what the first one committed.
            for (int i = 20; i < 40; ++i) casters[i].contentStamp += 7;
            add(2u);  // construction over many changed pages
            add(2u);
            // Pushed without `add`, so the layout is reused and the counter does not advance: the
            // stamps run 1 to 7, then 0, then 8.
            frames.push_back({last, casters, 0, std::nullopt});  // frame stamp 0
            center[2] += 500.0f;
            center[1] += 300.0f;
            add(std::nullopt);
            ExpectSameAsModel(frames);
        }
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds

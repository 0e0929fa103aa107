// The persistent grass placement cache: files checked by an independent python3 reader, loads that
// give back the stored placement bit for bit, every kind of damaged or inconsistent file refused,
// pruning by age, the key's fields and two processes storing one key.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_persistent_placement_cache.h"
#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "grass_python_reference.h"

namespace {

using namespace Fast::Tavro;
namespace fs = std::filesystem;

// Gives a test its own folder path and removes it at the end. The folder itself is not created, so
// tests can see that a store creates it and that a refused store does not. Tests that write files
// by other means must create it first.
class PlacementCacheFolder {
public:
    PlacementCacheFolder() {
        // The process id keeps test programs running side by side apart, and the counter keeps
        // several folders of one process apart.
        path_ = fs::temp_directory_path() /
                ("grass_placement_cache_" + std::to_string(::getpid()) + "_" + std::to_string(next_++));
        // Removes what an earlier process with the same id may have left, for example after a
        // crash.
        fs::remove_all(path_);
    }
    ~PlacementCacheFolder() {
        // The form with an error code does not throw on a failed removal, which would end the
        // program when thrown from a destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    static inline int next_ = 0;
    fs::path path_;
};

// A placement over one triangle with world clusters, a visibility tree with interior nodes,
// midrange clusters and a shadow grid.
const GrassWorldPlacement& FullPlacement() {
    // Built once on first use and shared by the tests, so a test that wants to change it has to
    // work on a copy.
    static const GrassWorldPlacement placement = [] {
        std::vector<GrassSourceVertex> vertices(3);
        vertices[0].position = {0, 0, 0};
        vertices[1].position = {100, 0, 0};
        vertices[2].position = {0, 0, 100};
        vertices[1].uv = {1, 0};
        vertices[2].uv = {0, 1};
        std::vector<GrassAnchor> anchors;
        std::uint32_t seed = 1;
        for (float x = 1; x < 95; x += 3) {
            // Keeps the anchors inside the triangle, whose slanted side is x + z = 100. With steps
            // of 3 from 1 this gives 31 rows of 31 down to 1 anchors, 496 in all.
            for (float z = 1; x + z < 95; z += 3) {
                GrassAnchor a;
                a.position = {x, 0, z};
                a.normal = {0, 1, 0};
                a.seed = seed++;
                // The seed has already been raised by the line above, so the first anchor has seed
                // 1 and height 5 + 2 = 7. Heights run from 5 to 11.
                a.height = 5.0f + static_cast<float>(seed % 7);
                a.width = 1.0f;
                a.widthAxis = {1, 0};
                // Matches the corners above, where u reaches 1 at x = 100 and v reaches 1 at z =
                // 100.
                a.uv = {x / 100.0f, z / 100.0f};
                a.surfaceReference = 0x0000000200010000ull;
                anchors.push_back(a);
            }
        }
        const GrassPlacementSet set = BuildGrassPlacementSet(std::move(anchors), 8.0f);
        GrassWorldPlacementRequest request;
        request.anchors = set.anchors;
        request.clusters = set.clusters;
        request.vertices = vertices;
        request.buildShadowGrid = true;
        request.midrangeCellExtent = 20.0f;
        // Not zero on purpose of the round trip: the load test expects 0 in this field, which
        // shows that it did not come from the file.
        request.world = 5;
        request.transformVersion = 6;
        return BuildGrassWorldPlacement(request);
    }();
    return placement;
}

// The first half starts with the digit 0, so the expected file name also checks that the numbers
// are padded to 16 digits.
constexpr GrassPlacementDiskKey kKey{0x0123456789abcdefull, 0xfedcba9876543210ull};

// Runs the python3 tool with a command and returns its output. Parsing prints one line, while the
// commands that write a file are expected to print nothing, so any text there is a failure.
std::string Reader(const std::string& args) {
    return grass_test::RunReference(std::string(TAVRO_GRASS_PLACEMENT_FILE_REFERENCE) + " " + args);
}

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    // The sizes are compared first, so memcmp never reads past the shorter vector. An empty vector
    // may have a null data pointer, which memcmp does not allow even for zero bytes. Comparing
    // bytes also tells 0 from -0 and would catch a changed NaN.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool Identical(const GrassWorldPlacement& a, const GrassWorldPlacement& b) {
    // World and transform version are left out, since a loaded placement does not get its world
    // from the file. A new stored field has to be added here, or the round trip no longer proves
    // anything about it.
    return SameBytes(a.anchors, b.anchors) && SameBytes(a.cullingAnchors, b.cullingAnchors) &&
           SameBytes(a.clusters, b.clusters) && SameBytes(a.clusterOrder, b.clusterOrder) &&
           SameBytes(a.visibilityNodes, b.visibilityNodes) && SameBytes(a.midrange.anchorOrder, b.midrange.anchorOrder) &&
           SameBytes(a.midrange.clusters, b.midrange.clusters) &&
           SameBytes(a.midrange.anchorClusters, b.midrange.anchorClusters) &&
           SameBytes(a.midrange.clusterOrder, b.midrange.clusterOrder) && SameBytes(a.midrange.nodes, b.midrange.nodes) &&
           a.midrange.largeClusterCount == b.midrange.largeClusterCount &&
           a.midrange.largestCluster == b.midrange.largestCluster &&
           a.midrange.splitInteriorRanges == b.midrange.splitInteriorRanges &&
           SameBytes(a.shadowGridPoints, b.shadowGridPoints) &&
           SameBytes(a.shadowGridReferences, b.shadowGridReferences) && SameBytes(a.shadowSurfaces, b.shadowSurfaces);
}

TEST(GrassPersistentPlacementCache, StoredFileParsesAndLoadsBackBitIdentical) {
    const GrassWorldPlacement& placement = FullPlacement();
    // These three checks make sure that the sections exist at all; with empty ones the round trip
    // would pass without testing them.
    ASSERT_GT(placement.visibilityNodes.size(), 1u);
    ASSERT_FALSE(placement.midrange.clusters.empty());
    ASSERT_FALSE(placement.shadowGridReferences.empty());
    PlacementCacheFolder folder;
    GrassPersistentPlacementCache cache{folder.path()};
    EXPECT_EQ(cache.Path(kKey).filename(), "0123456789abcdef-fedcba9876543210.grass");
    EXPECT_EQ(GrassPersistentPlacementCache{}.Path(kKey), fs::path());
    ASSERT_TRUE(cache.Store(kKey, placement));

    const std::string parsed = Reader("parse " + cache.Path(kKey).string());
    // The expected line holds both key halves in hexadecimal, then 13 entry counts and 3 midrange
    // counters. The order has to match what the reader prints.
    std::string expected = "ok 0123456789abcdef fedcba9876543210";
    for (const std::size_t count :
         {placement.anchors.size(), placement.cullingAnchors.size(), placement.clusters.size(),
          placement.clusterOrder.size(), placement.visibilityNodes.size(), placement.midrange.anchorOrder.size(),
          placement.midrange.clusters.size(), placement.midrange.anchorClusters.size(),
          placement.midrange.clusterOrder.size(), placement.midrange.nodes.size(), placement.shadowGridPoints.size(),
          placement.shadowGridReferences.size(), placement.shadowSurfaces.size()}) {
        expected += " " + std::to_string(count);
    }
    for (const std::uint32_t counter : {placement.midrange.largeClusterCount, placement.midrange.largestCluster,
                                        placement.midrange.splitInteriorRanges}) {
        expected += " " + std::to_string(counter);
    }
    EXPECT_EQ(parsed, expected + "\n");

    // Starts as true so that the check below proves that a successful load writes false.
    bool rejected = true;
    const auto loaded = cache.Load(kKey, &rejected);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(rejected);
    EXPECT_TRUE(Identical(*loaded, placement));
    EXPECT_EQ(loaded->world, 0u);  // not stored; the worker fills them
    // The timing describes the last load, so it has to be read before the next call to Load.
    EXPECT_EQ(GrassLastPlacementDiskLoadTiming().bytes, fs::file_size(cache.Path(kKey)));

    // Another key finds nothing and rejects nothing; an empty folder path is off.
    EXPECT_EQ(cache.Load({1, 2}, &rejected), nullptr);
    // A file that does not exist is an ordinary miss, not a rejection. The caller can thus tell a
    // new key from a damaged file.
    EXPECT_FALSE(rejected);
    EXPECT_EQ(GrassPersistentPlacementCache{}.Load(kKey, &rejected), nullptr);
    EXPECT_FALSE(GrassPersistentPlacementCache{}.Store(kKey, placement));
    EXPECT_FALSE(fs::exists(folder.path() / "x"));
    // Nothing but the final file is left behind.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder.path())) files += entry.path().extension() == ".grass";
    // Compares the number of .grass files with the number of all entries, so a temporary file left
    // behind by the store makes them differ.
    EXPECT_EQ(files, std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}));
}

TEST(GrassPersistentPlacementCache, LoadsAFileOfAnotherWriter) {
    PlacementCacheFolder folder;
    // The python3 tool writes straight to the final path and no store has run yet, so the folder
    // must be made here.
    fs::create_directories(folder.path());
    GrassPersistentPlacementCache cache{folder.path()};
    // The key halves are passed as decimal numbers and must equal those used for the load. Since
    // Store is not involved, an error that Store and Load have in common would show up here.
    ASSERT_EQ(Reader("one-cluster " + cache.Path(kKey).string() + " " + std::to_string(kKey.source) + " " +
                     std::to_string(kKey.rule)),
              "");
    const auto loaded = cache.Load(kKey, nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->anchors.size(), 1u);
    EXPECT_EQ(loaded->anchors[0].seed, 7u);
    EXPECT_EQ(loaded->visibilityNodes.size(), 1u);
}

TEST(GrassPersistentPlacementCache, EmptyPlacementStoresAndLoads) {
    PlacementCacheFolder folder;
    GrassPersistentPlacementCache cache{folder.path()};
    ASSERT_TRUE(cache.Store(kKey, GrassWorldPlacement{}));
    // With no entries the file is just the header. Load must accept this and return an empty
    // placement, not null, which would mean a miss.
    EXPECT_EQ(fs::file_size(cache.Path(kKey)), kGrassPlacementFileHeaderBytes);
    const auto loaded = cache.Load(kKey, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->anchors.empty());
}

TEST(GrassPersistentPlacementCache, DamagedFilesAreRejectedAndReplacedByAStore) {
    PlacementCacheFolder folder;
    GrassPersistentPlacementCache cache{folder.path()};
    ASSERT_TRUE(cache.Store(kKey, FullPlacement()));
    const fs::path path = cache.Path(kKey);
    // The copy keeps an undamaged file at hand under another extension, while the stores below
    // replace the one at `path`.
    const fs::path good = folder.path() / "good.bin";
    fs::copy_file(path, good);
    const std::uint64_t payload = fs::file_size(good) - kGrassPlacementFileHeaderBytes;
    struct Case {
        std::string variant;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"longer", false},         {"shorter", false},         {"anchor-size-40", false},
        {"flip-payload", false},   {"flip-count", false},      {"flip-counter", false},
        {"midrange-10001", false}, {"weight", false},          {"cut-0", false},
        {"cut-100", false},        {"cut-223", false},         {"cut-" + std::to_string(224 + payload / 2), false},
        {"childless-node", false}, {"visibility-order", false}, {"flip-padding", true},
    };
    for (const Case& c : cases) {
        // The variants are made from the good copy, so damage from one case does not carry over to
        // the next.
        ASSERT_EQ(Reader("variant " + c.variant + " " + good.string() + " " + path.string()), "") << c.variant;
        // Starts as the opposite of the expected value, so a Load that leaves it alone fails the
        // check.
        bool rejected = !c.accepted;
        const auto loaded = cache.Load(kKey, &rejected);
        EXPECT_EQ(loaded != nullptr, c.accepted) << c.variant;
        EXPECT_EQ(rejected, !c.accepted) << c.variant;
        if (!c.accepted) {
            // The rebuilt placement's store replaces the rejected file.
            ASSERT_TRUE(cache.Store(kKey, FullPlacement())) << c.variant;
            EXPECT_NE(cache.Load(kKey, nullptr), nullptr) << c.variant;
        }
    }
    // A file above 512 MiB is refused on its size alone (sparse, nothing is read).
    fs::copy_file(good, path, fs::copy_options::overwrite_existing);
    // Growing the file by one MiB more than the limit keeps its valid beginning, so only the size
    // can be the reason for the refusal.
    fs::resize_file(path, 513ull << 20);
    bool rejected = false;
    EXPECT_EQ(cache.Load(kKey, &rejected), nullptr);
    EXPECT_TRUE(rejected);
    EXPECT_EQ(GrassLastPlacementDiskLoadTiming().bytes, 0u);
}

TEST(GrassPersistentPlacementCache, ValidateRules) {
    const GrassWorldPlacement& base = FullPlacement();
    std::string message;
    // If the unchanged placement were already invalid, the refusals below would say nothing about
    // the single changes.
    ASSERT_TRUE(GrassPersistentPlacementCache::Validate(base, &message)) << message;
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change)(GrassWorldPlacement&);
        bool valid;
    };
    const std::vector<Case> cases = {
        {"weight 1", [](GrassWorldPlacement& p) { p.shadowGridReferences[0].weight = 1.0f; }, true},
        {"weight above 1", [](GrassWorldPlacement& p) { p.shadowGridReferences[0].weight = 1.0000001f; }, false},
        {"midrange 0 anchors", [](GrassWorldPlacement& p) { p.midrange.clusters[0].anchorCount = 0; }, false},
        {"midrange 10001", [](GrassWorldPlacement& p) { p.midrange.clusters[0].anchorCount = 10001; }, false},
        {"culling count", [](GrassWorldPlacement& p) { p.cullingAnchors.pop_back(); }, false},
        {"anchor not finite", [](GrassWorldPlacement& p) { p.anchors[0].phase = std::nanf(""); }, false},
        {"negative radius", [](GrassWorldPlacement& p) { p.clusters[0].radius = -1.0f; }, false},
        {"cluster order", [](GrassWorldPlacement& p) { p.clusterOrder[0] = 100000; }, false},
        {"node end", [](GrassWorldPlacement& p) { p.visibilityNodes[0].subtreeEnd = 0; }, false},
        {"grid surface", [](GrassWorldPlacement& p) { p.shadowGridPoints[0].surface = 9; }, false},
        {"reference point", [](GrassWorldPlacement& p) { p.shadowGridReferences[0].second = 1u << 30; }, false},
        {"cluster of 65536",
         [](GrassWorldPlacement& p) {
             // There are now more anchors than the cluster claims, so the count of 65,536 is not
             // refused merely for exceeding the anchors present.
             p.anchors.resize(70000, p.anchors[0]);
             // The two vectors must have equal length, as the culling count case shows; otherwise
             // that rule would be broken here too.
             p.cullingAnchors.resize(70000, GrassWorldCullingAnchor{});
             p.clusters[0].anchorCount = 65536;
         },
         false},
    };
    for (const Case& c : cases) {
        // A fresh copy for this case, so one change is tested at a time and the shared placement
        // stays as it is.
        GrassWorldPlacement p = base;
        c.change(p);
        EXPECT_EQ(GrassPersistentPlacementCache::Validate(p, nullptr), c.valid) << c.name;
    }
    // A placement that fails validation is never stored.
    PlacementCacheFolder folder;
    GrassWorldPlacement broken = base;
    broken.clusterOrder.pop_back();
    EXPECT_FALSE(GrassPersistentPlacementCache{folder.path()}.Store(kKey, broken));
    // The folder does not even exist, so validation comes before anything is done on disk.
    EXPECT_FALSE(fs::exists(folder.path()));
}

void WriteOld(const fs::path& path, std::uint64_t bytes, int minutesAgo) {
    std::ofstream(path, std::ios::binary).put('x');
    fs::resize_file(path, bytes);
    // Set last, because writing and resizing both renew the time stamp. Negative minutes give a
    // time in the future.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
}

TEST(GrassPersistentPlacementCache, PruningRemovesTheOldestButNeverTheNewFile) {
    PlacementCacheFolder folder;
    fs::create_directories(folder.path());
    for (int i = 0; i < 128; ++i) {
        // Ages run from 1000 minutes for old0 down to 873 for old127, so the order of removal is
        // known. Together they take 128 MiB, and the new file makes one removal necessary.
        WriteOld(folder.path() / ("old" + std::to_string(i) + ".grass"), 1 << 20, 1000 - i);
    }
    // Older than the rest and yet it must survive, which shows that pruning looks only at .grass
    // files.
    WriteOld(folder.path() / "other.txt", 1 << 20, 5000);  // not a placement file
    GrassPersistentPlacementCache cache{folder.path()};
    ASSERT_TRUE(cache.Store(kKey, FullPlacement()));
    EXPECT_FALSE(fs::exists(folder.path() / "old0.grass"));
    EXPECT_TRUE(fs::exists(folder.path() / "old1.grass"));
    EXPECT_TRUE(fs::exists(folder.path() / "other.txt"));
    EXPECT_TRUE(fs::exists(cache.Path(kKey)));

    // The new file may be the oldest by its time stamp: pruning still keeps it.
    PlacementCacheFolder second;
    fs::create_directories(second.path());
    // This cache may hold 2 MiB and 128 files, so here the size limit decides, not the number of
    // files.
    GrassPersistentPlacementCache small{second.path(), 2 * (1 << 20), 128};
    for (int i = 0; i < 3; ++i) {
        // The stamps lie 60, 61 and 62 minutes ahead, so future0 is the oldest of the three and
        // the file stored now is older still. Three MiB plus the new file exceed 2 MiB until both
        // future0 and future1 are gone.
        WriteOld(second.path() / ("future" + std::to_string(i) + ".grass"), 1 << 20, -60 - i);
    }
    ASSERT_TRUE(small.Store(kKey, FullPlacement()));
    EXPECT_TRUE(fs::exists(small.Path(kKey)));
    EXPECT_FALSE(fs::exists(second.path() / "future0.grass"));
    EXPECT_FALSE(fs::exists(second.path() / "future1.grass"));
    EXPECT_TRUE(fs::exists(second.path() / "future2.grass"));
}

TEST(GrassPersistentPlacementCache, LoadMakesItsFileTheNewest) {
    PlacementCacheFolder folder;
    GrassPersistentPlacementCache cache{folder.path()};
    const GrassPlacementDiskKey other{7, 8};
    ASSERT_TRUE(cache.Store(kKey, FullPlacement()));
    ASSERT_TRUE(cache.Store(other, FullPlacement()));
    // Set back after both stores, so only the load can make this file as new as the other one.
    fs::last_write_time(cache.Path(kKey), fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_NE(cache.Load(kKey, nullptr), nullptr);
    // Equal times are accepted, since the file system may store them too coarsely to tell the two
    // apart. A renewed stamp makes pruning go by last use, so files in use are not removed first.
    EXPECT_GE(fs::last_write_time(cache.Path(kKey)), fs::last_write_time(cache.Path(other)));
}

TEST(GrassPersistentPlacementCache, KeyFields) {
    GrassAsyncPlacementRequest base;
    base.key = {1, 2, 3, 4};
    base.textureHash = 3;
    base.vertices = std::make_shared<std::vector<GrassSourceVertex>>(3);
    base.indices = std::make_shared<std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1, 2});
    const GrassPlacementDiskKey key = GrassPlacementPersistentKey(base);
    // Changes only fields that must not affect the key. If one of them did, the same placement
    // would get a new file name and the stored one would not be found again.
    GrassAsyncPlacementRequest same = base;
    same.world = 99;
    same.frame = 1000;
    same.meshHash = 5;
    same.sourceVersion = 6;
    same.key.placementVersion = 77;
    same.view.focused = true;
    EXPECT_EQ(GrassPlacementPersistentKey(same), key);
    GrassAsyncPlacementRequest budget = base, shadow = base, vertex = base;
    budget.budget = 10;
    shadow.shadow = true;
    // A new vector is needed because the copied requests share the one in `base`; changing it in
    // place would change them all.
    auto moved = std::make_shared<std::vector<GrassSourceVertex>>(3);
    (*moved)[2].uv[1] = 0.5f;
    vertex.vertices = moved;
    // The halves are separate: budget and shadow change only what `rule` covers, and a moved uv
    // changes only `source`.
    EXPECT_EQ(GrassPlacementPersistentKey(budget).source, key.source);
    EXPECT_NE(GrassPlacementPersistentKey(budget).rule, key.rule);
    EXPECT_NE(GrassPlacementPersistentKey(shadow).rule, key.rule);
    EXPECT_NE(GrassPlacementPersistentKey(vertex).source, key.source);
    EXPECT_EQ(GrassPlacementPersistentKey(vertex).rule, key.rule);
}

TEST(GrassPersistentPlacementCache, TwoProcessesStoringOneKeyLeaveOneWholeFile) {
    PlacementCacheFolder folder;
    GrassPersistentPlacementCache cache{folder.path()};
    // Built before the fork, so both processes store the same content and the child does not have
    // to build it.
    const GrassWorldPlacement& placement = FullPlacement();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors. A normal return would remove the
    // folder while the parent still uses it and would run the rest of the tests a second time.
    if (child == 0) {
        bool ok = true;
        // Store stands on the left so that it runs even after a failure; the other way round, the
        // first failure would skip the remaining stores.
        for (int i = 0; i < 20; ++i) ok = cache.Store(kKey, placement) && ok;
        ::_exit(ok ? 0 : 1);
    }
    bool ok = true;
    for (int i = 0; i < 20; ++i) ok = cache.Store(kKey, placement) && ok;
    int status = 0;
    // The child must have ended before the folder is examined, or one of its temporary files could
    // still be there.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ok);
    // Exactly one entry: both processes replaced the same final file and left nothing else behind.
    // The load below shows that it is whole and not a mix of two writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}), 1);
    const auto loaded = cache.Load(kKey, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(Identical(*loaded, placement));
}

}  // namespace

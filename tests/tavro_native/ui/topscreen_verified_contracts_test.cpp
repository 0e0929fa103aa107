/*
 * Checks the layout patch tables, the rebuild of the runtime quad buffers, the address lookups, a
 * camera scalar and the title-logo fade hold against a simulated guest address space. TitleMemory
 * maps and seeds that space; the layout and geometry tests change it through one call and then
 * compare words, statistics or whole snapshots. Geometry has to be seeded before the layout, and
 * ApplyTopScreenVerifiedLayout runs before the rebuild where patched coordinates are expected.
 * Rebuilt vertices are compared bit for bit with an external Python model. Refusal tests preset
 * the outputs to marker values, so a failed call can be seen to leave them and memory as they
 * were.
 */
#include "tavro_native/ui/topscreen_verified_contracts.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

// The heap spans 0x600000 to 0x60FFFF. SeedGeometry puts one geometry object per 0x100 bytes at
// its start and the vertex buffers from offset 0x1000: 236 quads of 80 bytes take 0x49C0 bytes and
// end at 0x6059C0, below the first texture stage at 0x608000. Added quads must keep clear of the
// stages.
constexpr std::uint32_t kContractsHeap = 0x600000;
constexpr std::uint32_t kGearStages[3] = {0x608000, 0x608200, 0x608400};

// Comparing bit patterns makes a last-bit rounding difference or the sign of a zero count as a
// mismatch, and lets NaN patterns be compared.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Guest memory laid out at the title's addresses: code and read-only data that only host writes reach,
// the writable data holding the layout records, and a heap for the runtime geometry.
class TitleMemory {
public:
    // The first three regions adjoin: code ends at 0x4D0000, where the read-only data starts, and
    // that ends at 0x504000, where the writable data starts. Passing false leaves the code
    // addresses unmapped, so reads there fail.
    explicit TitleMemory(bool withCode = true) {
        if (withCode) Map("code", 0x100000, 0x3D0000, false, true);
        Map("rodata", 0x4D0000, 0x34000, false, false);
        Map("data", 0x504000, 0xC000, true, false);
        Map("heap", kContractsHeap, 0x10000, true, false);
    }

    NativeA32Memory& Memory() { return memory_; }

    // Goes through the host write, so it also reaches regions that refuse guest writes. A failed
    // ASSERT here returns from Put alone; the test is marked as failed but keeps running.
    void Put(std::uint32_t address, std::uint32_t value) {
        const auto bytes = std::bit_cast<std::array<std::uint8_t, 4>>(value);
        ASSERT_TRUE(memory_.WriteHostBytes(address, bytes)) << std::hex << address;
    }
    std::uint32_t Get(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_TRUE(memory_.Read32(address, &value)) << std::hex << address;
        return value;
    }

    // Every row at its expected words, or at its replacement where `replaced` says so.
    void SeedLayout(const std::vector<bool>& replaced = {}) {
        const auto patches = TopScreenVerifiedLayoutPatches();
        for (std::size_t row = 0; row < patches.size(); ++row) {
            // Rows past the end of the vector take their expected words, so the default empty
            // vector seeds a wholly unpatched image.
            const bool useReplacement = row < replaced.size() && replaced[row];
            for (std::uint32_t i = 0; i < patches[row].count; ++i) {
                // Passing over unmapped words lets a TitleMemory without code still receive its
                // data rows.
                if (!memory_.IsMapped(patches[row].address + 4 * i, 4)) continue;
                Put(patches[row].address + 4 * i,
                    useReplacement ? patches[row].replacement[i] : patches[row].expected[i]);
            }
        }
    }

    // Finite source floats for every stream, a geometry object and buffers on the heap for each, and
    // three Gear texture stages; z words and buffers hold a marker so stray writes show. Seeded before
    // the layout, whose words lie inside the arrays.
    void SeedGeometry() {
        // The fixed seed gives the same floats on each run. They range from -1000/7 to 7999/7,
        // about -142.9 to 1142.7, and the division by 7 leaves fractions that mostly have no exact
        // float, so arithmetic done in another order is likely to differ from the model.
        std::uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<float>(static_cast<int>((seed >> 8) % 9000) - 1000) / 7.0f;
        };
        std::uint32_t buffers = kContractsHeap + 0x1000;
        const auto streams = TopScreenVerifiedRuntimeQuadStreams();
        for (std::size_t s = 0; s < streams.size(); ++s) {
            const TopScreenRuntimeQuadStream& stream = streams[s];
            for (std::uint32_t k = 0; k < stream.quads; ++k) {
                for (std::uint16_t offset : {stream.positions_offset, stream.sizes_offset,
                                             stream.texture_origins_offset, stream.texture_sizes_offset}) {
                    // Each of the four arrays holds a pair of floats per quad, 8 bytes apart.
                    Put(stream.owner + offset + 8 * k, Bits(next()));
                    Put(stream.owner + offset + 8 * k + 4, Bits(next()));
                }
            }
            const std::uint32_t geometry = kContractsHeap + 0x100 * static_cast<std::uint32_t>(s);
            Put(stream.owner + stream.geometry_offset, geometry);
            Put(geometry + 0, stream.quads);
            // Stream 0 gets 512 x 256, where division is exact and the expected result can be
            // written by hand. The others get sizes that make division round, such as 317 x 141
            // for stream 1.
            Put(geometry + 4, Bits(s == 0 ? 512.0f : 300.0f + 17.0f * static_cast<float>(s)));
            Put(geometry + 8, Bits(s == 0 ? 256.0f : 130.0f + 11.0f * static_cast<float>(s)));
            Put(geometry + 12, buffers);
            // Positions take 48 bytes per quad, four vertices of three words, and coordinates
            // follow with 32, four vertices of two words. With 37 quads, stream 0 has its
            // coordinates 1776 bytes after its positions.
            Put(geometry + 20, buffers + 48 * stream.quads);
            for (std::uint32_t word = 0; word < stream.quads * 20; ++word) Put(buffers + 4 * word, 0xA5A5A5A5);
            buffers += 80 * stream.quads;
        }
        // These are pairs for +316 and +320 that the rebuild accepts and turns into 0 and 0; the
        // middle one is already there. The words on either side, +312 and +324, are marked to
        // expose a write that lands beside the pair.
        const std::uint32_t filters[3][2] = {{1, 3}, {0, 0}, {1, 0}};
        for (int i = 0; i < 3; ++i) {
            Put(kGearOwners[i], kGearStages[i]);
            Put(kGearStages[i] + 316, filters[i][0]);
            Put(kGearStages[i] + 320, filters[i][1]);
            Put(kGearStages[i] + 312, 0x5A5A5A5A);
            Put(kGearStages[i] + 324, 0x5A5A5A5A);
        }
    }

    // Follows the pointer as it stands in guest memory at the moment of the call. A test that
    // clears or redirects the pointer has to fetch the old address first.
    std::uint32_t Geometry(std::size_t stream) {
        const TopScreenRuntimeQuadStream& row = TopScreenVerifiedRuntimeQuadStreams()[stream];
        return Get(row.owner + row.geometry_offset);
    }

    // Every byte of every region.
    std::map<std::uint32_t, std::vector<std::uint8_t>> Snapshot() const {
        // Keyed by region base, so comparing two snapshots also catches changes in code and
        // read-only data, not just in the buffers a call is meant to touch.
        std::map<std::uint32_t, std::vector<std::uint8_t>> bytes;
        for (const auto& [base, size] : regions_) {
            std::vector<std::uint8_t>& region = bytes[base];
            region.resize(size);
            EXPECT_TRUE(memory_.ReadBytes(base, region));
        }
        return bytes;
    }

    // The word at each address points to a texture stage, and 0 there means there is none yet. The
    // first address is also the base of the gear_main source arrays, which start further into the
    // same object.
    static constexpr std::uint32_t kGearOwners[3] = {0x50446C, 0x5044C4, 0x5044C8};

private:
    // Mapping sits in a void helper because ASSERT macros return from the enclosing function,
    // which a constructor does not allow. Recording the region here is what puts it into Snapshot.
    void Map(const char* name, std::uint32_t base, std::uint32_t size, bool writable, bool executable) {
        std::string error;
        NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        config.size = size;
        config.writable = writable;
        config.executable = executable;
        ASSERT_TRUE(memory_.MapRegion(config, &error)) << error;
        regions_.push_back({base, size});
    }

    NativeA32Memory memory_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> regions_;
};

TEST(TopScreenVerifiedLayout, TablesHoldTheirRowsAndWords) {
    const auto patches = TopScreenVerifiedLayoutPatches();
    ASSERT_EQ(patches.size(), 102u);
    // A row can cover several words, so the word total of 141 is larger than the 102 rows.
    std::uint32_t words = 0;
    for (const auto& patch : patches) words += patch.count;
    EXPECT_EQ(words, 141u);
    EXPECT_STREQ(patches[0].name, "pause_items_page_origin");
    EXPECT_EQ(patches[0].replacement[0], Bits(-1.0f));
    EXPECT_STREQ(patches[34].name, "dungeon_map_floor_label_4_x");
    EXPECT_EQ(patches[34].address, 0x4D4EE4u + 32);
    EXPECT_STREQ(patches[101].name, "name_entry_anchor_4");
    EXPECT_EQ(TopScreenVerifiedRuntimeQuadStreams().size(), 5u);
}

TEST(TopScreenVerifiedLayout, AppliesOnceAndChangesNothingTheSecondTime) {
    TitleMemory title;
    title.SeedLayout();
    std::string error;
    // The code words are not guest-writable: a guest write there fails, the host write succeeds.
    EXPECT_FALSE(title.Memory().Write32(0x4673BC, 0x2600));

    TopScreenLayoutApplyStats stats;
    ASSERT_TRUE(ApplyTopScreenVerifiedLayout(title.Memory(), &stats, &error)) << error;
    EXPECT_EQ(stats.contracts, 102u);
    EXPECT_EQ(stats.verified_words, 141u);
    // Two of the 141 words have the same expected and replacement value, so 139 change. One of
    // them is the second word of row 0, which is 0 in both states; the words field still reports
    // the full 141.
    EXPECT_EQ(stats.changed_words, 139u);
    EXPECT_EQ(stats.words, 141u);
    EXPECT_EQ(title.Get(0x506B30), Bits(-1.0f));
    EXPECT_EQ(title.Get(0x4673BC), 0x2600u);
    EXPECT_EQ(title.Get(0x4D4E94 + 32), Bits(302.0f));
    EXPECT_EQ(title.Get(0x5075F0), Bits(-7.5f));
    EXPECT_EQ(title.Get(0x507C3C + 4), 0u);

    // The second run meets replacement words throughout. They have to pass verification as well as
    // the expected ones do, or applying the layout twice would be refused as a mismatch.
    const auto applied = title.Snapshot();
    TopScreenLayoutApplyStats again;
    ASSERT_TRUE(ApplyTopScreenVerifiedLayout(title.Memory(), &again, &error)) << error;
    EXPECT_EQ(again.changed_words, 0u);
    EXPECT_EQ(again.verified_words, 141u);
    EXPECT_EQ(again.words, 141u);
    EXPECT_EQ(title.Snapshot(), applied);
}

TEST(TopScreenVerifiedLayout, AMixOfExpectedAndReplacedRowsIsAccepted) {
    TitleMemory title;
    std::vector<bool> replaced(102, false);
    replaced[0] = replaced[2] = replaced[56] = replaced[101] = true;  // 1 + 1 + 2 + 2 changing words
    title.SeedLayout(replaced);
    TopScreenLayoutApplyStats stats;
    std::string error;
    ASSERT_TRUE(ApplyTopScreenVerifiedLayout(title.Memory(), &stats, &error)) << error;
    // An image patched in part can be completed: rows already replaced verify but are not counted
    // as changed, which leaves 139 - 6 = 133.
    EXPECT_EQ(stats.changed_words, 139u - 6u);
    EXPECT_EQ(stats.words, 141u);
}

TEST(TopScreenVerifiedLayout, AForeignImageIsRefusedWithNothingWritten) {
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t value;
        const char* message;
    };
    // In the first case 1.0 is neither the expected 0 nor the replacement -1.0, and the message
    // quotes the expected word. The last-row case matters most: 101 rows match before it, so
    // unchanged memory shows that checking finishes before the first write.
    const Case cases[]{
        {"row 0", 0x506B30, Bits(1.0f),
         "TopScreen layout contract mismatch for pause_items_page_origin at 0x506b30: expected 0x0 but found "
         "0x3f800000"},
        {"row 0, second word", 0x506B34, 7,
         "TopScreen layout contract mismatch for pause_items_page_origin at 0x506b34: expected 0x0 but found 0x7"},
        {"the last row", 0x507C3C + 4, Bits(1.0f),
         "TopScreen layout contract mismatch for name_entry_anchor_4 at 0x507c40: expected 0x42100000 but found "
         "0x3f800000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleMemory title;
        title.SeedLayout();
        title.Put(c.address, c.value);
        const auto before = title.Snapshot();
        TopScreenLayoutApplyStats stats;
        // A value no successful run would produce, since success reports 141. Finding it
        // afterwards proves that a refusal leaves the caller's statistics alone.
        stats.words = 77;
        std::string error;
        EXPECT_FALSE(ApplyTopScreenVerifiedLayout(title.Memory(), &stats, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(stats.words, 77u);
        EXPECT_TRUE(title.Snapshot() == before);
    }

    // The data rows are in place here, but a row in the absent code region cannot be read. That
    // has its own message, distinct from a mismatch, and the rows that could be read stay
    // unpatched. The null statistics pointer is accepted.
    TitleMemory noCode(false);
    noCode.SeedLayout();
    const auto before = noCode.Snapshot();
    std::string error;
    EXPECT_FALSE(ApplyTopScreenVerifiedLayout(noCode.Memory(), nullptr, &error));
    EXPECT_EQ(error, "cannot read TopScreen layout contract gear_main_texture_filter at 0x4673bc");
    EXPECT_TRUE(noCode.Snapshot() == before);
}

// Runs the single-precision model over the patched arrays as they now lie in guest memory.
nlohmann::json ModelOf(TitleMemory& title) {
    // Words travel as raw 32-bit integers instead of decimal numbers, so the model starts from
    // exactly the bits the rebuild reads.
    nlohmann::json streams = nlohmann::json::array();
    const auto rows = TopScreenVerifiedRuntimeQuadStreams();
    for (std::size_t s = 0; s < rows.size(); ++s) {
        const TopScreenRuntimeQuadStream& row = rows[s];
        const std::uint32_t geometry = title.Geometry(s);
        nlohmann::json quads = nlohmann::json::array();
        for (std::uint32_t k = 0; k < row.quads; ++k) {
            nlohmann::json quad = nlohmann::json::array();
            for (std::uint16_t offset :
                 {row.positions_offset, row.sizes_offset, row.texture_origins_offset, row.texture_sizes_offset}) {
                quad.push_back(title.Get(row.owner + offset + 8 * k));
                quad.push_back(title.Get(row.owner + offset + 8 * k + 4));
            }
            quads.push_back(quad);
        }
        streams.push_back({{"name", row.name},
                           {"width", title.Get(geometry + 4)},
                           {"height", title.Get(geometry + 8)},
                           {"quads", quads}});
    }
    tavro_test::TempDir dir;
    const std::filesystem::path input = dir.Path() / "streams.json";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the model opens it; a named stream would still hold buffered text when the
    // command starts.
    std::ofstream(input, std::ios::binary) << streams.dump();
    // The script takes the path of the JSON file and prints one object keyed by stream name. Each
    // entry has flat positions and coordinates arrays with 8 words per quad, two for each vertex.
    const std::string command = std::string(TAVRO_PYTHON3) + " " +
                                (tavro_test::FixturesDir() / "ui" / "topscreen_geometry_model.py").string() + " " +
                                input.string();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    EXPECT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, read);
    // Releasing the pointer first keeps the deleter from closing the same pipe a second time. A
    // nonzero exit status of the model fails the test and shows what it printed.
    EXPECT_EQ(pclose(pipe.release()), 0) << text;
    return nlohmann::json::parse(text);
}

TEST(TopScreenRuntimeGeometry, RebuildsEveryQuadFromThePatchedArrays) {
    TitleMemory title;
    title.SeedGeometry();
    title.SeedLayout();
    std::string error;
    ASSERT_TRUE(ApplyTopScreenVerifiedLayout(title.Memory(), nullptr, &error)) << error;
    // The model has to run after the patch, because layout words lie inside the source arrays. Run
    // earlier, it would predict vertices from the unpatched values.
    const nlohmann::json model = ModelOf(title);

    TopScreenRuntimeGeometryApplyStats stats;
    ASSERT_TRUE(RebindTopScreenVerifiedRuntimeGeometry(title.Memory(), &stats, &error)) << error;
    EXPECT_EQ(stats.streams, 5u);
    EXPECT_EQ(stats.rebound_streams, 5u);
    EXPECT_EQ(stats.skipped_streams, 0u);
    EXPECT_EQ(stats.rebound_quads, 37u + 41u + 50u + 30u + 78u);
    // Each quad stages 16 words: four vertices with two position and two coordinate words, z left
    // out. The other 6 are the two filter words of three Gear stages, for a total of 3782.
    EXPECT_EQ(stats.staged_words, 236u * 16u + 6u);

    const auto rows = TopScreenVerifiedRuntimeQuadStreams();
    for (std::size_t s = 0; s < rows.size(); ++s) {
        SCOPED_TRACE(rows[s].name);
        const std::uint32_t geometry = title.Geometry(s);
        const std::uint32_t positions = title.Get(geometry + 12);
        const std::uint32_t coordinates = title.Get(geometry + 20);
        const nlohmann::json& expected = model.at(rows[s].name);
        for (std::uint32_t k = 0; k < rows[s].quads; ++k) {
            for (std::uint32_t vertex = 0; vertex < 4; ++vertex) {
                // For quad 2, vertex 3 the position lies at byte 48 * 2 + 12 * 3 = 132, the
                // coordinates at byte 32 * 2 + 8 * 3 = 88, and the model's pair starts at index 8
                // * 2 + 2 * 3 = 22.
                const std::uint32_t p = positions + 48 * k + 12 * vertex;
                const std::uint32_t t = coordinates + 32 * k + 8 * vertex;
                const std::size_t i = 8 * k + 2 * vertex;
                ASSERT_EQ(title.Get(p), expected["positions"][i].get<std::uint32_t>()) << k << " " << vertex;
                ASSERT_EQ(title.Get(p + 4), expected["positions"][i + 1].get<std::uint32_t>()) << k << " " << vertex;
                ASSERT_EQ(title.Get(p + 8), 0xA5A5A5A5u) << "z of quad " << k;
                ASSERT_EQ(title.Get(t), expected["coordinates"][i].get<std::uint32_t>()) << k << " " << vertex;
                ASSERT_EQ(title.Get(t + 4), expected["coordinates"][i + 1].get<std::uint32_t>()) << k << " " << vertex;
            }
        }
    }
    // The patched texture origin of the first Items quad (-1, 0) on its 512 x 256 texture.
    const std::uint32_t itemsCoordinates = title.Get(title.Geometry(0) + 20);
    // The value is -1/512 = -0.001953125, which a float holds exactly. The vertical origin of 0
    // comes out as 1.0, not 0.
    EXPECT_EQ(title.Get(itemsCoordinates), Bits(-1.0f / 512.0f));
    EXPECT_EQ(title.Get(itemsCoordinates + 4), Bits(1.0f));
    for (std::uint32_t stage : kGearStages) {
        EXPECT_EQ(title.Get(stage + 316), 0u);
        EXPECT_EQ(title.Get(stage + 320), 0u);
        EXPECT_EQ(title.Get(stage + 312), 0x5A5A5A5Au);
        EXPECT_EQ(title.Get(stage + 324), 0x5A5A5A5Au);
    }
}

TEST(TopScreenRuntimeGeometry, StreamsAndStagesNotBuiltYetAreSkipped) {
    TitleMemory title;
    title.SeedGeometry();
    title.SeedLayout();
    const TopScreenRuntimeQuadStream& map = TopScreenVerifiedRuntimeQuadStreams()[3];
    // Both addresses are read before the owner's pointer is cleared; afterwards Geometry(3) would
    // return 0 and the buffer could no longer be found.
    const std::uint32_t mapGeometry = title.Geometry(3);
    const std::uint32_t mapPositions = title.Get(mapGeometry + 12);
    title.Put(map.owner + map.geometry_offset, 0);
    title.Put(TitleMemory::kGearOwners[1], 0);
    TopScreenRuntimeGeometryApplyStats stats;
    std::string error;
    // The layout is seeded but not applied here, so the rebuild does not require the patch. It
    // works from whatever the source arrays hold.
    ASSERT_TRUE(RebindTopScreenVerifiedRuntimeGeometry(title.Memory(), &stats, &error)) << error;
    EXPECT_EQ(stats.rebound_streams, 4u);
    EXPECT_EQ(stats.skipped_streams, 1u);
    EXPECT_EQ(stats.rebound_quads, 236u - 30u);
    // Leaving out 30 quads and one stage gives 206 * 16 + 4 = 3300 words, the 4 being the filters
    // of the two remaining stages.
    EXPECT_EQ(stats.staged_words, (236u - 30u) * 16u + 4u);
    EXPECT_EQ(title.Get(mapPositions), 0xA5A5A5A5u);
}

TEST(TopScreenRuntimeGeometry, AnIncompatibleBindingIsRefusedWithNothingWritten) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. Each one makes a single
        // edit to otherwise valid memory, which ties the message to that edit.
        void (*change)(TitleMemory&);
        const char* message;
    };
    // Dungeon_map_main has 50 quads and needs 1600 coordinate bytes, while 32 * 49 leaves room for
    // 49 quads. Items_main needs 37 * 48 = 1776 position bytes, but 0xFFFFFF00 leaves 256 before
    // the address wraps. The stage 400 bytes from the heap's end is refused although its words at
    // +316 and +320 would still fit. The NaN sits in the last stream, so earlier valid streams
    // must not be written before it is checked. A null position buffer is an error, unlike a null
    // geometry pointer, which is skipped.
    const Case cases[]{
        {"37 quads against 36", [](TitleMemory& t) { t.Put(t.Geometry(0), 36); },
         "TopScreen runtime geometry binding is incompatible: items_main"},
        {"texture width 0", [](TitleMemory& t) { t.Put(t.Geometry(1) + 4, 0); },
         "TopScreen runtime geometry binding is incompatible: gear_main"},
        {"texture height NaN",
         [](TitleMemory& t) { t.Put(t.Geometry(4) + 8, Bits(std::numeric_limits<float>::quiet_NaN())); },
         "TopScreen runtime geometry binding is incompatible: system_menu_main"},
        {"no position buffer", [](TitleMemory& t) { t.Put(t.Geometry(2) + 12, 0); },
         "TopScreen runtime geometry binding is incompatible: dungeon_map_main"},
        {"coordinates past the heap", [](TitleMemory& t) { t.Put(t.Geometry(2) + 20, kContractsHeap + 0x10000 - 32 * 49); },
         "TopScreen runtime geometry binding is incompatible: dungeon_map_main"},
        {"positions past the 32-bit space", [](TitleMemory& t) { t.Put(t.Geometry(0) + 12, 0xFFFFFF00u); },
         "TopScreen runtime geometry binding is incompatible: items_main"},
        {"geometry object unmapped", [](TitleMemory& t) { t.Put(0x5066F8 + 36, 0xFFFFFFF0u); },
         "TopScreen runtime geometry binding is incompatible: items_main"},
        {"an infinite size",
         [](TitleMemory& t) { t.Put(0x50446C + 464 + 8 * 40 + 4, Bits(std::numeric_limits<float>::infinity())); },
         "TopScreen runtime geometry source is incompatible: gear_main"},
        {"a Gear filter word of 2", [](TitleMemory& t) { t.Put(kGearStages[2] + 316, 2); },
         "TopScreen Gear texture-stage filters are incompatible"},
        {"a Gear filter word of 1 at +320", [](TitleMemory& t) { t.Put(kGearStages[0] + 320, 1); },
         "TopScreen Gear texture-stage filters are incompatible"},
        {"an unaligned texture stage", [](TitleMemory& t) { t.Put(TitleMemory::kGearOwners[0], kGearStages[0] + 2); },
         "TopScreen Gear texture-stage filters are incompatible"},
        {"a texture stage past the heap",
         [](TitleMemory& t) { t.Put(TitleMemory::kGearOwners[1], kContractsHeap + 0x10000 - 400); },
         "TopScreen Gear texture-stage filters are incompatible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleMemory title;
        title.SeedGeometry();
        title.SeedLayout();
        c.change(title);
        // Taken after the edit, so the comparison isolates what the refused call did.
        const auto before = title.Snapshot();
        TopScreenRuntimeGeometryApplyStats stats;
        stats.staged_words = 5;
        std::string error;
        EXPECT_FALSE(RebindTopScreenVerifiedRuntimeGeometry(title.Memory(), &stats, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(stats.staged_words, 5u);
        EXPECT_TRUE(title.Snapshot() == before);
    }

    std::string error;
    // With nothing mapped, the first stream's owner cannot be read at all. That is an error,
    // whereas a readable owner holding a null geometry pointer counts as skipped.
    NativeA32Memory empty;
    EXPECT_FALSE(RebindTopScreenVerifiedRuntimeGeometry(empty, nullptr, &error));
    EXPECT_EQ(error, "TopScreen runtime geometry owner is unmapped: items_main");
}

TEST(TopScreenGuestAddressContracts, ResolveAtTheirAddressesOnly) {
    // The first two contracts skip ahead, by 0x18 and 0x244 bytes. The other seven continue at the
    // next word, pc + 4.
    const std::pair<std::uint32_t, std::uint32_t> jumps[]{
        {0x42BF6C, 0x42BF84}, {0x2E27C0, 0x2E2A04}, {0x4848F0, 0x4848F4}, {0x484944, 0x484948}, {0x4849B0, 0x4849B4},
        {0x324638, 0x32463C}, {0x32464C, 0x324650}, {0x324658, 0x32465C}, {0x324664, 0x324668}};
    ASSERT_EQ(TopScreenVerifiedControlFlowContracts().size(), 9u);
    for (const auto& [pc, target] : jumps) {
        std::uint32_t resolved = 0;
        EXPECT_TRUE(ResolveTopScreenControlFlow(pc, &resolved)) << std::hex << pc;
        EXPECT_EQ(resolved, target);
        EXPECT_TRUE(ResolveTopScreenControlFlow(pc, nullptr));
        // None of the nine pc + 4 addresses has a contract of its own, so each lookup must fail
        // and leave the zero in place.
        resolved = 0;
        EXPECT_FALSE(ResolveTopScreenControlFlow(pc + 4, &resolved)) << std::hex << pc + 4;
        EXPECT_EQ(resolved, 0u);
    }
    ASSERT_EQ(TopScreenVerifiedFloatLoadContracts().size(), 2u);
    const struct {
        std::uint32_t pc;
        std::uint8_t reg;
        float value;
    } loads[]{{0x469AE8, 0, 33.0f}, {0x469AEC, 1, 110.0f}};
    for (const auto& load : loads) {
        // 9 matches neither expected register, so a lookup that reports success without writing
        // the register would be noticed.
        std::uint8_t reg = 9;
        std::uint32_t value = 0;
        EXPECT_TRUE(ResolveTopScreenFloatLoad(load.pc, &reg, &value));
        EXPECT_EQ(reg, load.reg);
        EXPECT_EQ(value, Bits(load.value));
        EXPECT_TRUE(ResolveTopScreenFloatLoad(load.pc, nullptr, nullptr));
    }
    // 0x469AE8 + 4 is the second load's own address; past the second there is none.
    std::uint8_t reg = 9;
    EXPECT_FALSE(ResolveTopScreenFloatLoad(0x469AEC + 4, &reg, nullptr));
    EXPECT_EQ(reg, 9);
}

TEST(TopScreenCameraNormal1Scalar, ScalesTheHighWordByThePercent) {
    const std::uint32_t eight = Bits(8.0f);
    // The result packs the scaled value into the high word and the untouched input into the low
    // word. At 50 percent the factor is 0.5, so 8.0 gives 4.0 above 8.0.
    EXPECT_EQ(ResolveTopScreenCameraNormal1Scalar(eight, 50), (std::uint64_t{Bits(4.0f)} << 32) | eight);
    EXPECT_EQ(ResolveTopScreenCameraNormal1Scalar(eight, 100), (std::uint64_t{eight} << 32) | eight);
    // At 100 even a NaN pattern comes back unchanged.
    EXPECT_EQ(ResolveTopScreenCameraNormal1Scalar(0x7FC01234u, 100), 0x7FC012347FC01234ull);
    // The factor is rounded to a float before it is multiplied by the value; multiplying in
    // another order could change the last bit. The shift leaves just the scaled half for the
    // comparison.
    const float factor = 130.0f * 0.01f;
    EXPECT_EQ(ResolveTopScreenCameraNormal1Scalar(Bits(3.0f), 130) >> 32, Bits(factor * 3.0f));
}

// Provides a small memory of its own with code and a heap, where kLogo and kFade are far enough
// apart that their fields cannot overlap.
class TitleLogoFadeHold : public ::testing::Test {
protected:
    static constexpr std::uint32_t kLogo = kContractsHeap + 0x2000;
    static constexpr std::uint32_t kFade = kContractsHeap + 0x3000;

    TitleLogoFadeHold() {
        std::string error;
        NativeA32MemoryRegionConfig code{"code", 0x1D0000, 0x20000, false, true, {}};
        NativeA32MemoryRegionConfig heap{"heap", kContractsHeap, 0x10000, true, false, {}};
        EXPECT_TRUE(memory.MapRegion(code, &error) && memory.MapRegion(heap, &error)) << error;
        // Sets up a two-step lookup: the word at 0x1DAD08 points to the held object at 0x600100,
        // whose first word 0xCAFE0001 is expected back in r0. The pointer lies in a region closed
        // to guest writes, hence the host write.
        PutHost(0x1DAD08, kContractsHeap + 0x100);
        PutHost(kContractsHeap + 0x100, 0xCAFE0001);
    }
    void PutHost(std::uint32_t address, std::uint32_t value) {
        const auto bytes = std::bit_cast<std::array<std::uint8_t, 4>>(value);
        ASSERT_TRUE(memory.WriteHostBytes(address, bytes));
    }
    std::vector<std::uint8_t> Heap() const {
        std::vector<std::uint8_t> bytes(0x10000);
        EXPECT_TRUE(memory.ReadBytes(kContractsHeap, bytes));
        return bytes;
    }

    NativeA32Memory memory;
};

TEST_F(TitleLogoFadeHold, WritesTheHeldStateAndContinuesPastTheFade) {
    TopScreenTitleLogoFadeHoldResult result;
    std::string error;
    ASSERT_TRUE(ApplyTopScreenTitleLogoFadeHold(memory, kLogo, kFade, Bits(0.25f), &result, &error)) << error;
    EXPECT_EQ(result.r0, 0xCAFE0001u);
    EXPECT_EQ(result.r1, 1u);
    EXPECT_EQ(result.next_pc, 0x1DAFF8u);
    std::uint32_t word = 0;
    std::uint16_t half = 0;
    // The passed bits go unchanged into two separate words of the logo, +464 and +476. The fade
    // state has two adjacent 16-bit fields, read one by one so that a swap of 3 and 1 would show.
    EXPECT_TRUE(memory.Read32(kLogo + 464, &word));
    EXPECT_EQ(word, Bits(0.25f));
    EXPECT_TRUE(memory.Read32(kLogo + 476, &word));
    EXPECT_EQ(word, Bits(0.25f));
    EXPECT_TRUE(memory.Read16(kFade + 196, &half));
    EXPECT_EQ(half, 3);
    EXPECT_TRUE(memory.Read16(kFade + 198, &half));
    EXPECT_EQ(half, 1);
}

TEST_F(TitleLogoFadeHold, RefusesBeforeWritingAnything) {
    TopScreenTitleLogoFadeHoldResult result{7, 7, 7};
    std::string error;
    // A null result is refused with its own message, although the addresses passed here are the
    // valid ones.
    EXPECT_FALSE(ApplyTopScreenTitleLogoFadeHold(memory, kLogo, kFade, 1, nullptr, &error));
    EXPECT_EQ(error, "missing title-logo fade-hold output");

    struct Case {
        const char* name;
        std::uint32_t holder;  // the word at 0x1DAD08
        std::uint32_t logo;
        std::uint32_t fade;
    };
    // Each row spoils one of the three addresses. With the logo 478 bytes before the heap's end,
    // the word at +464 has 14 bytes left and fits, but the one at +476 has 2 and does not, so both
    // must be checked before the first is stored. Adding 196 to 0xFFFFFFF0 wraps around to the low
    // address 0xB4.
    const Case cases[]{
        {"no held object", 0, kLogo, kFade},
        {"held object unmapped", 0x100, kLogo, kFade},
        {"logo in read-only code", kContractsHeap + 0x100, 0x1D0000, kFade},
        {"logo's second word past the heap", kContractsHeap + 0x100, kContractsHeap + 0x10000 - 478, kFade},
        {"fade state unmapped", kContractsHeap + 0x100, kLogo, 0x700000},
        {"fade state past the 32-bit space", kContractsHeap + 0x100, kLogo, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutHost(0x1DAD08, c.holder);
        const auto before = Heap();
        EXPECT_FALSE(ApplyTopScreenTitleLogoFadeHold(memory, c.logo, c.fade, 1, &result, &error));
        EXPECT_EQ(error, "cannot preflight title-logo fade-hold state");
        EXPECT_EQ(result.r0, 7u);
        EXPECT_TRUE(Heap() == before);
    }
}

}  // namespace
}  // namespace TavroNativeGame

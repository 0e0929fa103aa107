#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/memory_test_support.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
// The support library exports tests/ as its include folder; its header sits below support/.
#include "tavro_test/temp_dir.h"

namespace {

using namespace memory_test;
using nlohmann::json;

constexpr std::uint64_t kBasis = 0xcbf29ce484222325ull;

void Populate(NativeA32Memory& memory) {
    const std::vector<std::uint8_t> image{0xDE, 0xAD, 0xBE, 0xEF};
    auto code = Config("code", 0x00100000, 0x2000, false, true);
    code.initial_image = image;
    Map(memory, code);
    Map(memory, Config("heap", 0x08000000, 0x1800));
    Map(memory, Config("shared_memory:hid", 0x10000000, 0x1000));
    for (std::uint32_t i = 0; i < 64; ++i) {
        ASSERT_TRUE(memory.WriteSized(0x08000000 + i * 0x60, 4, 0x01010101u * i, nullptr));
    }
}

TEST(NativeA32MemoryState, EmptyMemoryCapturesAndRestores) {
    NativeA32Memory memory;
    const json document = memory.CaptureState();
    EXPECT_EQ(document, json::parse(R"({"format":"tavro_native_a32_memory_state_v1","regions":[],"write_generation":1})"));
    NativeA32Memory target;
    Map(target, Config("old", 0x1000, 0x1000));
    std::string error;
    ASSERT_TRUE(target.RestoreState(document, &error)) << error;
    EXPECT_EQ(target.RegionCount(), 0u);
    EXPECT_EQ(target.ContentFingerprint(), kBasis);
}

TEST(NativeA32MemoryState, CaptureRestoreCaptureIsStable) {
    NativeA32Memory source;
    Populate(source);
    const json document = source.CaptureState();
    ASSERT_TRUE(document["regions"][0]["bytes"].is_binary());
    EXPECT_FALSE(document["regions"][0]["bytes"].get_binary().has_subtype());

    NativeA32Memory target;
    Map(target, Config("scratch", 0x1000, 0x3000));
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(target.WriteFast<std::uint32_t>(0x1000 + 4 * i, i, nullptr));
    }
    const std::uint64_t stamp_before = *target.RangeWriteGeneration(0x1000, 0x3000);
    std::string error;
    ASSERT_TRUE(target.RestoreState(document, &error)) << error;
    EXPECT_EQ(target.CaptureState(), document);
    EXPECT_EQ(target.WriteGeneration(), source.WriteGeneration());
    EXPECT_EQ(target.ContentFingerprint(), source.ContentFingerprint());
    EXPECT_EQ(target.StateFingerprint(), source.StateFingerprint());
    EXPECT_GT(*target.RangeWriteGeneration(0x08000000, 0x1800), stamp_before);
    EXPECT_EQ(target.QueryRegion(0x10000000).state, 6u);
    EXPECT_FALSE(target.IsWritable(0x00100000, 1));

    // MessagePack stores the bytes as bin and round-trips to the same document.
    const std::vector<std::uint8_t> packed = json::to_msgpack(document);
    const json unpacked = json::from_msgpack(packed);
    ASSERT_TRUE(unpacked["regions"][1]["bytes"].is_binary());
    NativeA32Memory from_packed;
    ASSERT_TRUE(from_packed.RestoreState(unpacked, &error)) << error;
    EXPECT_EQ(from_packed.StateFingerprint(), source.StateFingerprint());
}

TEST(NativeA32MemoryState, FingerprintsSeparateContentFromGeneration) {
    NativeA32Memory a;
    NativeA32Memory b;
    EXPECT_EQ(a.ContentFingerprint(), kBasis);
    Map(a, Config("r", 0x1000, 0x100));
    Map(b, Config("r", 0x1000, 0x100));
    ASSERT_TRUE(b.WriteSized(0x1000, 1, 0, nullptr));  // same bytes, one more generation
    EXPECT_EQ(a.ContentFingerprint(), b.ContentFingerprint());
    EXPECT_NE(a.StateFingerprint(), b.StateFingerprint());
    NativeA32Memory c;
    Map(c, Config("r", 0x1000, 0x100, /*writable=*/false));
    EXPECT_NE(c.ContentFingerprint(), a.ContentFingerprint());
}

TEST(NativeA32MemoryState, ContentFingerprintMatchesAnIndependentFnv) {
    NativeA32Memory memory;
    Populate(memory);
    tavro_test::TempDir dir;
    json manifest = json::array();
    const std::uint32_t bases[] = {0x00100000, 0x08000000, 0x10000000};
    for (const std::uint32_t base : bases) {
        const auto* region = memory.FindRegion(base, 1);
        ASSERT_NE(region, nullptr);
        const auto file = dir.Path() / ("region_" + std::to_string(base) + ".bin");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(region->bytes.data()), static_cast<std::streamsize>(region->bytes.size()));
        manifest.push_back({{"name", region->name}, {"base", region->base}, {"writable", region->writable},
                            {"executable", region->executable}, {"file", file.string()}});
    }
    std::ofstream(dir.Path() / "manifest.json") << manifest.dump();
    std::ofstream(dir.Path() / "fnv.py") << R"(import json, struct, sys
h = 0xcbf29ce484222325
def fold(data):
    global h
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
for r in sorted(json.load(open(sys.argv[1])), key=lambda r: r["base"]):
    fold(r["name"].encode())
    fold(struct.pack("<I", r["base"]))
    fold(bytes([1 if r["writable"] else 0, 1 if r["executable"] else 0]))
    fold(open(r["file"], "rb").read())
print("%016x" % h)
)";
    const auto out = dir.Path() / "out.txt";
    const std::string command = std::string(TAVRO_PYTHON3) + " \"" + (dir.Path() / "fnv.py").string() + "\" \"" +
                                (dir.Path() / "manifest.json").string() + "\" > \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string text;
    std::ifstream(out) >> text;
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016llx", static_cast<unsigned long long>(memory.ContentFingerprint()));
    EXPECT_EQ(text, expected);
}

TEST(NativeA32MemoryState, InvalidDocumentsLeaveTheMemoryUnchanged) {
    NativeA32Memory source;
    Populate(source);
    const json valid = source.CaptureState();
    const struct {
        const char* label;
        std::function<void(json&)> mutate;
        const char* message;  // prefix
    } cases[] = {
        {"not an object", [](json& d) { d = json::array(); }, "native A32 memory state format is invalid"},
        {"no format", [](json& d) { d.erase("format"); }, "native A32 memory state format is invalid"},
        {"other format", [](json& d) { d["format"] = "tavro_native_a32_memory_state_v2"; }, "native A32 memory state format is invalid"},
        {"no regions", [](json& d) { d.erase("regions"); }, "native A32 memory state format is invalid"},
        {"regions not an array", [](json& d) { d["regions"] = json::object(); }, "native A32 memory state format is invalid"},
        {"format a number", [](json& d) { d["format"] = 1; }, "native A32 memory state decode failed: "},
        {"region not an object", [](json& d) { d["regions"][1] = 5; }, "native A32 memory region state is invalid"},
        {"region without bytes", [](json& d) { d["regions"][1].erase("bytes"); }, "native A32 memory region state is invalid"},
        {"bytes as numbers", [](json& d) { d["regions"][1]["bytes"] = json::array({1, 2, 3}); }, "native A32 memory region state is invalid"},
        {"no name", [](json& d) { d["regions"][1].erase("name"); }, "native A32 memory state decode failed: "},
        {"base as text", [](json& d) { d["regions"][1]["base_address"] = "0x1000"; }, "native A32 memory state decode failed: "},
        {"writable as number", [](json& d) { d["regions"][2]["writable"] = 1; }, "native A32 memory state decode failed: "},
        {"empty bytes", [](json& d) { d["regions"][2]["bytes"] = json::binary(std::vector<std::uint8_t>{}); }, "guest memory region has an invalid address range"},
        {"empty name", [](json& d) { d["regions"][2]["name"] = ""; }, "guest memory region has no name"},
        {"overlap", [](json& d) { d["regions"][2]["base_address"] = 0x08001000; }, "guest memory regions overlap"},
        {"generation zero", [](json& d) { d["write_generation"] = 0; }, "native A32 memory write generation is invalid"},
        {"no generation", [](json& d) { d.erase("write_generation"); }, "native A32 memory state decode failed: "},
        {"generation -1", [](json& d) { d["write_generation"] = -1; }, "native A32 memory state decode failed: "},
        {"base -4096", [](json& d) { d["regions"][1]["base_address"] = -4096; }, "native A32 memory state decode failed: "},
        {"base 2^64 as float", [](json& d) { d["regions"][1]["base_address"] = 18446744073709551616.0; }, "native A32 memory state decode failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NativeA32Memory memory;
        Map(memory, Config("current", 0x4000, 0x2000));
        ASSERT_TRUE(memory.WriteSized(0x4100, 4, 0x12345678, nullptr));
        int observed = 0;
        memory.SetWriteObserver([&](std::uint32_t, std::uint64_t) { ++observed; });
        ASSERT_TRUE(memory.ObserveWrites(0x4000, 0x10));
        const std::uint64_t content = memory.ContentFingerprint();
        const std::uint64_t state = memory.StateFingerprint();
        const std::uint32_t* before = reinterpret_cast<const std::uint32_t*>(memory.GetReadPointer(0x4100, 4));

        json document = valid;
        c.mutate(document);
        std::string error;
        EXPECT_FALSE(memory.RestoreState(document, &error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_FALSE(memory.RestoreState(document, nullptr));
        EXPECT_EQ(memory.ContentFingerprint(), content);
        EXPECT_EQ(memory.StateFingerprint(), state);
        EXPECT_EQ(*before, 0x12345678u);  // storage untouched
        ASSERT_TRUE(memory.WriteSized(0x4000, 4, 1, nullptr));
        EXPECT_EQ(observed, 1);
    }
}

TEST(NativeA32MemoryState, RestoreKeepsObserversAndWatchesAndResetsRuntimeState) {
    NativeA32Memory source;
    Populate(source);
    const json document = source.CaptureState();

    NativeA32Memory memory;
    Map(memory, Config("heap", 0x08000000, 0x1800));
    std::vector<std::uint32_t> observed;
    memory.SetWriteObserver([&](std::uint32_t address, std::uint64_t) { observed.push_back(address); });
    ASSERT_TRUE(memory.ObserveWrites(0x08000100, 0x10));
    const std::vector<NativeA32Memory::WatchRange> watch{{0x08000200, 0x08000210}};
    memory.SetRangeWatch(watch);
    ASSERT_TRUE(memory.WriteSized(0x08000200, 4, 1, nullptr));
    ASSERT_NE(memory.GetWritePointer(0x08000400, 0x10), nullptr);
    int produced = 0;
    const NativeA32Memory::AddressRange deferred{0x08000800, 0x10};
    ASSERT_TRUE(memory.DeferWrites(std::span(&deferred, 1), [&](std::uint32_t, std::span<std::uint8_t>) {
        ++produced;
        return true;
    }));
    memory.EnableWriteTraceFingerprint(true);
    ASSERT_TRUE(memory.WriteSized(0x08000000, 4, 1, nullptr));
    memory.suppressWriteObservation = true;

    std::string error;
    ASSERT_TRUE(memory.RestoreState(document, &error)) << error;
    EXPECT_EQ(produced, 0);  // dropped unproduced
    EXPECT_EQ(memory.PendingDeferredWriteCount(), 0u);
    EXPECT_FALSE(memory.suppressWriteObservation);
    EXPECT_TRUE(memory.WriteTraceFingerprintEnabled());
    EXPECT_EQ(memory.WriteTraceFingerprint(), kBasis);
    EXPECT_EQ(memory.FastReadMismatchCount(), 0u);
    EXPECT_TRUE(memory.range_watch_active);
    EXPECT_EQ(memory.typed_writes, 1u);
    EXPECT_FALSE(memory.HasEscapedWritePointer(0x08000400, 0x10));
    EXPECT_TRUE(memory.RangeWriteGeneration(0x08000400, 0x10).has_value());

    ASSERT_TRUE(memory.WriteFast<std::uint32_t>(0x08000104, 2, nullptr));
    EXPECT_EQ(observed, (std::vector<std::uint32_t>{0x08000104}));
    std::uint32_t value = 0;
    ASSERT_TRUE(memory.ReadFast(0x08000200, &value, nullptr));
    EXPECT_EQ(memory.typed_reads, 1u);
    EXPECT_EQ(memory.ContentFingerprint(), [&] {
        NativeA32Memory expected;
        EXPECT_TRUE(expected.RestoreState(document, nullptr));
        EXPECT_TRUE(expected.WriteSized(0x08000104, 4, 2, nullptr));
        return expected.ContentFingerprint();
    }());
}

// Under ASan: after restores and assignments, every page is reached through the fast table and the
// sized path; a block left pointing into the replaced storage would read freed memory.
TEST(NativeA32MemoryState, RestoredMemoryNeverReachesReplacedStorage) {
    NativeA32Memory source;
    Populate(source);
    const json document = source.CaptureState();
    NativeA32Memory memory;
    Populate(memory);
    for (int round = 0; round < 3; ++round) {
        std::string error;
        ASSERT_TRUE(memory.RestoreState(document, &error)) << error;
        if (round == 1) {
            memory = NativeA32Memory(source);
        }
        for (const std::uint32_t base : {0x00100000u, 0x08000000u, 0x10000000u}) {
            const auto* region = memory.FindRegion(base, 1);
            ASSERT_NE(region, nullptr);
            for (std::uint64_t offset = 0; offset < region->bytes.size(); offset += 0x200) {
                const auto address = static_cast<std::uint32_t>(base + offset);
                std::uint64_t value = 0;
                ASSERT_TRUE(memory.ReadFast(address, &value, nullptr));
                if (region->writable) {
                    ASSERT_TRUE(memory.WriteFast(address, value + 1, nullptr));
                }
            }
        }
    }
}

}  // namespace

namespace {

// A restore handed the document takes each region image's storage where it may (little room to
// spare), the stand-in's image at its offset inside a larger buffer; every other way copies. Either
// way the memory reads the same bytes and works as any other, and a copy of it owns its own bytes.
TEST(NativeA32MemoryState, HandedOverImagesBecomeRegionStorage) {
    NativeA32Memory source;
    Populate(source);
    const json captured = source.CaptureState();
    struct Case {
        const char* name;
        std::size_t spare;  // room past the image's bytes in its storage
        bool standIn;       // the heap's image lies in a larger buffer, behind a stand-in
        bool taken;
    };
    const Case cases[] = {
        {"exact", 0, false, true},
        {"a sixteenth to spare", 0x1800 / 16, false, true},
        {"more to spare", 0x1800 / 16 + 1, false, false},
        {"a stand-in's image", 0, true, true},
        {"a stand-in's image with more to spare", 0x1800 / 16 - 23, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json document = captured;
        json& heap = document["regions"][1]["bytes"];
        ASSERT_EQ(document["regions"][1]["name"], "heap");
        const std::vector<std::uint8_t> heapBytes = heap.get_binary();
        TavroNativeGame::RegionImage image;
        const std::uint8_t* expected = nullptr;
        if (c.standIn) {
            constexpr std::size_t kOffset = 24;
            image.storage.reserve(kOffset + heapBytes.size() + c.spare);
            image.storage.assign(kOffset, 0xEE);
            image.storage.insert(image.storage.end(), heapBytes.begin(), heapBytes.end());
            image.offset = kOffset;
            image.size = heapBytes.size();
            heap = json::binary(std::vector<std::uint8_t>{0});
            image.stand_in = heap.get_binary().data();
            // The room counted is the storage's beyond the image, the bytes before it among it.
            expected = image.storage.data() + kOffset;
        } else {
            std::vector<std::uint8_t> storage;
            storage.reserve(heapBytes.size() + c.spare);
            storage.assign(heapBytes.begin(), heapBytes.end());
            expected = storage.data();
            heap = json::binary(std::move(storage));
        }
        NativeA32Memory target;
        std::string error;
        ASSERT_TRUE(target.RestoreState(std::move(document), &error, &image)) << error;
        EXPECT_EQ(target.CaptureState(), captured);
        EXPECT_EQ(target.FindRegion(0x08000000, 1)->bytes.data() == expected, c.taken);
        ASSERT_TRUE(target.WriteSized(0x08000010, 4, 0xA5A5A5A5u, nullptr));
        std::uint64_t value = 0;
        ASSERT_TRUE(target.ReadSized(0x08000010, 4, &value, nullptr));
        EXPECT_EQ(value, 0xA5A5A5A5u);
        const NativeA32Memory copy = target;
        EXPECT_NE(copy.FindRegion(0x08000000, 1)->bytes.data(), target.FindRegion(0x08000000, 1)->bytes.data());
        EXPECT_EQ(copy.CaptureState(), target.CaptureState());
    }
}

// A capture for an encoder at once names the live bytes instead of copying them, with a one-byte
// stand-in in the document; everything else is the copying capture's.
TEST(NativeA32MemoryState, CaptureWithImagesNamesTheLiveBytes) {
    NativeA32Memory memory;
    Populate(memory);
    std::vector<std::span<const std::uint8_t>> images;
    json document = memory.CaptureState(images);
    const json copied = memory.CaptureState();
    ASSERT_EQ(images.size(), 3u);
    ASSERT_EQ(document["regions"].size(), 3u);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto base = document["regions"][i]["base_address"].get<std::uint32_t>();
        EXPECT_EQ(images[i].data(), memory.FindRegion(base, 1)->bytes.data());
        EXPECT_EQ(std::vector<std::uint8_t>(images[i].begin(), images[i].end()),
                  copied["regions"][i]["bytes"].get_binary());
        EXPECT_EQ(document["regions"][i]["bytes"], json::binary(std::vector<std::uint8_t>{0}));
        document["regions"][i]["bytes"] = copied["regions"][i]["bytes"];
    }
    EXPECT_EQ(document, copied);
}

}  // namespace

// The queue's state document: what it writes, what a restore leaves, the older formats, and every
// rejection leaving the queue as it was.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "queue_test_fixture.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace tavro_queue_test;
using nlohmann::json;
using Queue = TavroNativePicaSubmissionQueue;

class SubmissionStateTest : public ::testing::Test {
protected:
    SubmissionStateTest() { guest.ranges[kLinear] = std::vector<std::uint8_t>(kSize, 0x5A); }

    std::unique_ptr<Queue> NewQueue(bool observed = true, bool defer = true) {
        auto queue = std::make_unique<Queue>(guest.View({{kPhysical, kLinear, kSize}}), defer);
        if (observed) {
            // The observer records each span it is asked about, which lets a test see what a
            // restore registers. It captures the fixture, so the queue must not be used after the
            // fixture is gone.
            queue->BindGuestWriteObservation([this](std::uint32_t address, std::uint64_t size) {
                observed_spans.emplace_back(address, size);
                return true;
            });
        }
        return queue;
    }
    // Takes the draw straight away, so only its lasting effects remain: cache entries, known
    // targets and the next ids.
    static void Draw(Queue& queue, const DrawSpec& spec = {}) {
        std::string error;
        ASSERT_TRUE(queue.SubmitDrawPacket(*MakeDraw(spec), &error)) << error;
        queue.TakePendingDraws();
    }
    // Geometry and texture entries, a known and an invalidated target, a producer and a transfer
    // waiting for its target; quiescent at the end.
    void Fill(Queue& queue) {
        Draw(queue, {.texture = true});
        // Has to precede the indexed draw. Left at 0x5A, these bytes would be read as indices far
        // from vertex 0.
        std::fill_n(guest.ranges[kLinear].begin() + 0x800, 16, 0);  // indices of vertex 0
        // New vertex, colour and texture addresses, plus indices, so this draw adds two geometry
        // entries, a second known target and a second texture entry to those of the first draw.
        Draw(queue, {.vertex_physical = kPhysical + 0x40, .indexed = true, .color_physical = kPhysical + 0xC000,
                     .texture = true, .texture_physical = kPhysical + 0x2000});
        // Makes 0x4000 an invalidated target, which is what lets the display transfer below wait
        // for it instead of being left to the CPU.
        QueueAccess::Invalidate(queue, {kPhysical + 0x4000});
        std::string error;
        bool deferred = false;
        bool awaiting = false;
        // A texture copy from the drawn target registers a producer for its destination.
        ASSERT_TRUE(queue.SubmitDisplayTransfer({kColorGuest, kTextureGuest, 0, 0, 0, 0x40}, &deferred, &error,
                                                &awaiting))
            << error;
        // Reads the invalidated target, so the queue holds the transfer as waiting.
        ASSERT_TRUE(queue.SubmitDisplayTransfer({kLinear + 0x4000, kTextureGuest, 0x00F00140, 0x00F00140, 0x1000, 0},
                                                &deferred, &error, &awaiting))
            << error;
        ASSERT_TRUE(awaiting);
        // Empties the pending work. The waiting transfer and the raw copy producer are kept
        // outside it, so both are still there for a capture while the queue counts as quiescent.
        queue.TakePendingBatch();
        ASSERT_TRUE(queue.IsQuiescent());
    }
    // Restores and captures again, so a comparison with the input covers the reader and the writer
    // together. A failed restore is reported, but the capture is still returned.
    json Restored(const json& document, Queue& queue) {
        std::string error;
        EXPECT_TRUE(queue.RestoreState(document, &error)) << error;
        return queue.CaptureState();
    }

    FakeGuest guest;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> observed_spans;
};

TEST_F(SubmissionStateTest, ANewQueueWritesItsInitialValuesAndReadsThemBackUnchanged) {
    // The document records the flag and a restore refuses a different one, so each value needs a
    // matching pair of queues.
    for (const bool defer : {false, true}) {
        const auto queue = NewQueue(false, defer);
        const json document = queue->CaptureState();
        // Comparing the whole object also catches a member that was added or left out. The ids and
        // the content version start at 1, because the reader refuses 0 for them.
        EXPECT_EQ(document, (json{{"format", "tavro_native_pica_submission_state_v4"},
                                  {"defer_gpu_backed_display_transfers", defer},
                                  {"next_submission_id", 1},
                                  {"next_completion_id", 1},
                                  {"next_geometry_content_version", 1},
                                  {"geometry_snapshot_sequence", 0},
                                  {"geometry_snapshot_cache", json::array()},
                                  {"texture_snapshot_cache", json::array()},
                                  {"known_color_render_targets", json::array()},
                                  {"invalidated_color_render_targets", json::array()},
                                  {"restored_display_transfers_awaiting_target", json::array()},
                                  {"raw_copy_producers", json::array()}}));
        const auto other = NewQueue(false, defer);
        EXPECT_EQ(Restored(document, *other), document);
    }
}

TEST_F(SubmissionStateTest, ARoundTripKeepsEverythingAndInvalidatesTheKnownTargets) {
    const auto queue = NewQueue();
    Fill(*queue);
    const json first = queue->CaptureState();
    // Two vertex ranges and one index range from the two draws in `Fill`.
    ASSERT_EQ(first["geometry_snapshot_cache"].size(), 3u);
    ASSERT_EQ(first["texture_snapshot_cache"].size(), 2u);
    ASSERT_EQ(first["raw_copy_producers"].size(), 1u);
    ASSERT_EQ(first["restored_display_transfers_awaiting_target"].size(), 1u);
    ASSERT_EQ(first["known_color_render_targets"], (json{kColorPhysical, kPhysical + 0xC000}));

    const auto other = NewQueue();
    // The raw copy in `Fill` already recorded a span through the same fixture, so the list is
    // cleared to hold only what the restore asks for.
    observed_spans.clear();
    const json second = Restored(first, *other);
    json expected = first;
    expected["known_color_render_targets"] = json::array();
    // A target known at capture comes back as invalidated and is ownable again only once the
    // renderer restores it. The list is in address order, so the target that was already invalid,
    // at 0x4000, comes first.
    expected["invalidated_color_render_targets"] = json{kPhysical + 0x4000, kColorPhysical, kPhysical + 0xC000};
    EXPECT_EQ(second, expected);
    ASSERT_EQ(observed_spans.size(), 1u) << "the producer's span is observed again";
    EXPECT_EQ(observed_spans[0], (std::pair<std::uint32_t, std::uint64_t>{kTextureGuest, 0x40}));
    // The restore brings back state without replaying any draw.
    EXPECT_EQ(other->RuntimeProfile().draw_calls, 0u);

    // Restored targets come back to the queue through the renderer; address 0 and never-invalidated
    // addresses change nothing, and the waiting transfer of a restored target is dropped.
    const std::uint32_t owned[] = {0, kPhysical + 0x4000, kPhysical + 0x100};
    other->RestoreGpuColorRenderTargetOwnership(owned);
    const json third = other->CaptureState();
    // Braces around a single value build a one-element array in this JSON library, so this
    // compares against a list and not a number.
    EXPECT_EQ(third["known_color_render_targets"], json{kPhysical + 0x4000});
    EXPECT_EQ(third["invalidated_color_render_targets"], (json{kColorPhysical, kPhysical + 0xC000}));
    // The transfer was waiting to read 0x4000, which is now owned again.
    EXPECT_TRUE(third["restored_display_transfers_awaiting_target"].empty());
}

TEST_F(SubmissionStateTest, TheWrittenTextHasTheDocumentsShape) {
    const auto queue = NewQueue();
    Fill(*queue);
    // Entries whose keys differ only late in the key order, one with a negative bias.
    json document = queue->CaptureState();
    json texture = document["texture_snapshot_cache"][0];
    // Both added entries share this entry's address and size and differ from each other in the
    // bias alone. They are appended as -3 and then -40, so the writer must reorder them, and must
    // compare the bias as a signed number.
    texture["lod_bias_raw"] = -3;
    texture["mip_linear"] = true;
    document["texture_snapshot_cache"].push_back(texture);
    texture["lod_bias_raw"] = -40;
    document["texture_snapshot_cache"].push_back(texture);
    json geometry = document["geometry_snapshot_cache"][0];
    // Same kind as the copied entry but another slot, which brings the geometry list to the four
    // entries the script expects.
    geometry["slot"] = 3;
    document["geometry_snapshot_cache"].push_back(geometry);
    const auto other = NewQueue();
    // The edited document goes through a queue before it is written out, because the order and
    // shape under test are those of the queue's writer, not of the edits above.
    const json written = Restored(document, *other);

    tavro_test::TempDir folder;
    const auto path = folder.Path() / "state.json";
    // The temporary stream is closed at the end of the statement, so the text is complete on disk
    // before the script opens it.
    std::ofstream(path) << written.dump();
    // A separate JSON reader checks the written text: exact member sets, lists in key order, and
    // flags written as true or false rather than as numbers. Each list is compared with its sorted
    // self, using the members in key order, so entries that differ only in a late member are
    // covered too.
    const std::string script = R"(
import json, sys
d = json.load(open(sys.argv[1]))
assert d["format"] == "tavro_native_pica_submission_state_v4"
assert set(d) == {"format", "defer_gpu_backed_display_transfers", "next_submission_id", "next_completion_id",
    "next_geometry_content_version", "geometry_snapshot_sequence", "geometry_snapshot_cache",
    "texture_snapshot_cache", "known_color_render_targets", "invalidated_color_render_targets",
    "restored_display_transfers_awaiting_target", "raw_copy_producers"}, sorted(d)
for name in ("known_color_render_targets", "invalidated_color_render_targets"):
    assert d[name] == sorted(d[name]), name
geo = ["kind", "slot", "physical_address", "size"]
assert all(set(e) == set(geo + ["content_hash", "content_version", "last_used_sequence"]) for e in d["geometry_snapshot_cache"])
keys = [[e[k] for k in geo] for e in d["geometry_snapshot_cache"]]
assert keys == sorted(keys) and len(keys) == 4, keys
tex = ["physical_address", "width", "height", "format", "type", "wrap_s", "wrap_t", "min_linear", "mag_linear",
       "mip_linear", "lod_bias_raw", "min_mip_level", "max_mip_level"]
assert all(set(e) == set(tex + ["source_hash", "content_hash"]) for e in d["texture_snapshot_cache"])
keys = [[e[k] for k in tex] for e in d["texture_snapshot_cache"]]
assert keys == sorted(keys), keys
assert sorted(e["lod_bias_raw"] for e in d["texture_snapshot_cache"])[:2] == [-40, -3]
assert all(isinstance(e[k], bool) for e in d["texture_snapshot_cache"] for k in tex[7:10])
t = d["restored_display_transfers_awaiting_target"][0]
assert set(t) == {"completion_id", "input_physical_address", "output_physical_address", "input_address",
    "output_address", "input_size", "output_size", "flags"}
p = d["raw_copy_producers"][0]
assert set(p) == {"completion_id", "after_draw_submission_id", "spans"} and set(p["spans"][0]) == {"address", "byte_count"}
print("ok")
)";
    std::ofstream(folder.Path() / "check.py") << script;
    // The paths are quoted for the shell, and the error stream is merged into the output so that a
    // failed assert shows its traceback in the test message.
    const std::string command =
        std::string(TAVRO_PYTHON3) + " '" + (folder.Path() / "check.py").string() + "' '" + path.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[512];
    // Reads to the end of the stream before closing the pipe; `chunk` is not terminated, so the
    // count from `fread` sets the length.
    for (std::size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) output.append(chunk, n);
    pclose(pipe);
    // The script prints this only after every assert has passed, so the text alone decides the
    // result.
    EXPECT_EQ(output, "ok\n");
}

TEST_F(SubmissionStateTest, OlderFormatsReadOnlyTheMembersTheyCarry) {
    const auto source = NewQueue();
    Fill(*source);
    json document = source->CaptureState();
    // Non-default sampling values, so that an older format which ignores these members gives a
    // visibly different result from one that reads them.
    document["texture_snapshot_cache"][0]["lod_bias_raw"] = -2;
    document["texture_snapshot_cache"][0]["mip_linear"] = true;
    document["texture_snapshot_cache"][0]["max_mip_level"] = 1;

    {
        SCOPED_TRACE("v1: no caches, no ledger, a new queue's sequence numbers");
        json v1 = document;
        v1["format"] = "tavro_native_pica_submission_state_v1";
        // In the current format a 0 here is refused, so a successful restore shows that the member
        // is skipped.
        v1["next_geometry_content_version"] = 0;  // not read
        const json restored = Restored(v1, *NewQueue());
        EXPECT_TRUE(restored["geometry_snapshot_cache"].empty());
        EXPECT_TRUE(restored["texture_snapshot_cache"].empty());
        EXPECT_TRUE(restored["raw_copy_producers"].empty());
        EXPECT_EQ(restored["next_geometry_content_version"], 1);
        EXPECT_EQ(restored["geometry_snapshot_sequence"], 0);
        // The submission ids, targets and waiting transfers are read even from the oldest format;
        // only the caches and the ledger start empty.
        EXPECT_EQ(restored["next_submission_id"], document["next_submission_id"]);
        EXPECT_EQ(restored["restored_display_transfers_awaiting_target"],
                  document["restored_display_transfers_awaiting_target"]);
    }
    {
        SCOPED_TRACE("v2: texture entries without their sampling members");
        json v2 = document;
        v2["format"] = "tavro_native_pica_submission_state_v2";
        const json restored = Restored(v2, *NewQueue());
        ASSERT_EQ(restored["texture_snapshot_cache"].size(), 2u);
        // The document still carries the sampling members, yet each entry comes back with false
        // and 0. The two textures have different addresses, so their keys stay distinct without
        // those members.
        for (const json& entry : restored["texture_snapshot_cache"]) {
            EXPECT_EQ(entry["mip_linear"], false);
            EXPECT_EQ(entry["lod_bias_raw"], 0);
            EXPECT_EQ(entry["min_mip_level"], 0);
            EXPECT_EQ(entry["max_mip_level"], 0);
        }
        EXPECT_EQ(restored["geometry_snapshot_cache"], document["geometry_snapshot_cache"]);
        EXPECT_TRUE(restored["raw_copy_producers"].empty());
    }
    {
        SCOPED_TRACE("v3: everything but the ledger");
        json v3 = document;
        v3["format"] = "tavro_native_pica_submission_state_v3";
        // A string in this place would fail a current document as an invalid ledger.
        v3["raw_copy_producers"] = "not read";
        // This queue has no observer, so the restore would fail if it tried to bring back a
        // producer.
        const json restored = Restored(v3, *NewQueue(false));
        EXPECT_EQ(restored["texture_snapshot_cache"], document["texture_snapshot_cache"]);
        EXPECT_TRUE(restored["raw_copy_producers"].empty());
    }
}

TEST_F(SubmissionStateTest, EveryRejectionNamesItsReasonAndLeavesTheQueueAsItWas) {
    const auto source = NewQueue();
    Fill(*source);
    const json base = source->CaptureState();
    // What follows this prefix is the JSON library's own text. Cases that list the bare prefix
    // leave that text unchecked; the one for the missing known targets spells it out.
    const std::string kDecode = "native PICA submission state decode failed: ";
    using Edit = std::function<void(json&)>;
    struct Case {
        const char* name;
        Edit edit;
        std::string message;  // a decode failure matches its prefix only
    };
    // The explicit reference return type matters: with plain `auto` the lambda would return a
    // copy, and the edits would never reach the document.
    const auto geometry = [](json& d) -> json& { return d["geometry_snapshot_cache"][0]; };
    const auto texture = [](json& d) -> json& { return d["texture_snapshot_cache"][0]; };
    const auto producer = [](json& d) -> json& { return d["raw_copy_producers"][0]; };
    const auto transfer = [](json& d) -> json& { return d["restored_display_transfers_awaiting_target"][0]; };
    // Each edit breaks one rule in an otherwise valid document. Saved ids must lie below the next
    // id, so a producer whose id equals it is refused, and a `last_used_sequence` may equal the
    // saved sequence but not pass it. The last group holds values that would look valid if cut to
    // their field: 257 would become 1 in 8 bits, and -32769 would become 32767 in 16.
    const std::vector<Case> cases = {
        {"unknown format", [](json& d) { d["format"] = "tavro_native_pica_submission_state_v5"; },
         "native PICA submission state is incompatible"},
        {"missing format", [](json& d) { d.erase("format"); }, "native PICA submission state is incompatible"},
        {"numeric format", [](json& d) { d["format"] = 4; }, kDecode},
        {"array document", [](json& d) { d = json::array({d}); }, kDecode},
        {"other defer flag", [](json& d) { d["defer_gpu_backed_display_transfers"] = false; },
         "native PICA submission state is incompatible"},
        {"zero next submission", [](json& d) { d["next_submission_id"] = 0; },
         "native PICA submission sequence is invalid"},
        {"zero next completion", [](json& d) { d["next_completion_id"] = 0; },
         "native PICA submission sequence is invalid"},
        {"zero content version", [](json& d) { d["next_geometry_content_version"] = 0; },
         "native PICA geometry cache sequence is invalid"},
        {"missing known targets", [](json& d) { d.erase("known_color_render_targets"); },
         kDecode + "[json.exception.out_of_range.403] key 'known_color_render_targets' not found"},
        {"known targets as an object", [](json& d) { d["known_color_render_targets"] = json{{"a", 1}}; }, kDecode},
        {"invalidated targets as one value", [](json& d) { d["invalidated_color_render_targets"] = 5; }, kDecode},
        {"waiting transfers as an object", [](json& d) { d["restored_display_transfers_awaiting_target"] = json::object(); },
         kDecode},
        {"duplicated known target",
         [](json& d) { d["known_color_render_targets"].push_back(d["known_color_render_targets"][0]); },
         "native PICA render target state is duplicated"},
        {"duplicated invalidated target", [](json& d) { d["invalidated_color_render_targets"] = json{7, 7}; },
         "native PICA invalidated render target state is duplicated"},
        {"geometry cache not an array", [](json& d) { d["geometry_snapshot_cache"] = json::object(); },
         "native PICA geometry cache is invalid"},
        {"geometry size 0", [&](json& d) { geometry(d)["size"] = 0; }, "native PICA geometry cache entry is invalid"},
        {"geometry size over 64 MiB", [&](json& d) { geometry(d)["size"] = 67108865; },
         "native PICA geometry cache entry is invalid"},
        {"geometry kind 2", [&](json& d) { geometry(d)["kind"] = 2; }, "native PICA geometry cache entry is invalid"},
        {"geometry slot 16", [&](json& d) { geometry(d)["slot"] = 16; }, "native PICA geometry cache entry is invalid"},
        {"geometry content version 0", [&](json& d) { geometry(d)["content_version"] = 0; },
         "native PICA geometry cache entry is invalid"},
        {"geometry never used", [&](json& d) { geometry(d)["last_used_sequence"] = 0; },
         "native PICA geometry cache entry is invalid"},
        {"geometry used after the sequence",
         [&](json& d) { geometry(d)["last_used_sequence"] = d["geometry_snapshot_sequence"].get<std::uint64_t>() + 1; },
         "native PICA geometry cache entry is invalid"},
        {"geometry key twice", [&](json& d) { d["geometry_snapshot_cache"].push_back(geometry(d)); },
         "native PICA geometry cache entry is invalid"},
        {"texture cache not an array", [](json& d) { d["texture_snapshot_cache"] = 1; },
         "native PICA texture cache is invalid"},
        {"texture without a chain size", [&](json& d) { texture(d)["format"] = 14; },
         "native PICA texture cache entry is invalid"},
        {"texture chain over 64 MiB",
         [&](json& d) {
             // 8192 * 4096 is 33,554,432 texels, which goes over 64 MiB at more than two bytes per
             // texel.
             texture(d)["width"] = 8192;
             texture(d)["height"] = 4096;
         },
         "native PICA texture cache entry is invalid"},
        {"texture key twice", [&](json& d) { d["texture_snapshot_cache"].push_back(texture(d)); },
         "native PICA texture cache entry is invalid"},
        {"ledger not an array", [](json& d) { d["raw_copy_producers"] = json::object(); },
         "native PICA raw copy ledger is invalid"},
        {"producer without spans", [&](json& d) { producer(d)["spans"] = json::array(); },
         "native PICA raw copy producer is invalid"},
        {"producer completion 0", [&](json& d) { producer(d)["completion_id"] = 0; },
         "native PICA raw copy producer is invalid"},
        {"producer completion not yet given", [&](json& d) { producer(d)["completion_id"] = d["next_completion_id"]; },
         "native PICA raw copy producer is invalid"},
        {"producer after a draw not yet made",
         [&](json& d) { producer(d)["after_draw_submission_id"] = d["next_submission_id"]; },
         "native PICA raw copy producer is invalid"},
        {"span at address 0", [&](json& d) { producer(d)["spans"][0]["address"] = 0; },
         "native PICA raw copy span is invalid"},
        {"span of no bytes", [&](json& d) { producer(d)["spans"][0]["byte_count"] = 0; },
         "native PICA raw copy span is invalid"},
        {"waiting transfer completion 0", [&](json& d) { transfer(d)["completion_id"] = 0; },
         "native PICA restored display transfer state is invalid"},
        {"waiting transfer without input", [&](json& d) { transfer(d)["input_physical_address"] = 0; },
         "native PICA restored display transfer state is invalid"},
        {"waiting transfer without output", [&](json& d) { transfer(d)["output_physical_address"] = 0; },
         "native PICA restored display transfer state is invalid"},
        // Values that do not fit their field are refused, never cut down into range.
        {"kind 257", [&](json& d) { geometry(d)["kind"] = 257; }, kDecode},
        {"boolean slot", [&](json& d) { geometry(d)["slot"] = true; }, kDecode},
        {"fractional size", [&](json& d) { geometry(d)["size"] = 1.5; }, kDecode},
        {"32-bit field of 2^32", [&](json& d) { geometry(d)["physical_address"] = 4294967296ull; }, kDecode},
        {"bias outside 16 bits", [&](json& d) { texture(d)["lod_bias_raw"] = -32769; }, kDecode},
        {"numeric flag", [&](json& d) { texture(d)["min_linear"] = 1; }, kDecode},
    };

    const auto queue = NewQueue();
    Fill(*queue);
    // One more vertex address makes this queue's state differ from the document's. Without that, a
    // restore that applied part of the document before failing could go unnoticed.
    Draw(*queue, {.vertex_physical = kPhysical + 0x80});
    const json before = queue->CaptureState();
    ASSERT_NE(before, base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh copy of the valid document, while the queue is shared, so
        // a change left behind by one rejection would show in all the later ones.
        json document = base;
        c.edit(document);
        std::string error;
        EXPECT_FALSE(queue->RestoreState(document, &error));
        // True only when the listed message is the bare prefix; a longer message is compared in
        // full.
        if (c.message.starts_with(kDecode) && c.message.size() == kDecode.size()) {
            EXPECT_TRUE(error.starts_with(kDecode)) << error;
        } else {
            EXPECT_EQ(error, c.message);
        }
        EXPECT_EQ(queue->CaptureState(), before);
        // Runs the same rejection again without anywhere to put the message.
        EXPECT_FALSE(queue->RestoreState(document, nullptr)) << "a null error pointer is allowed";
    }
}

TEST_F(SubmissionStateTest, LimitsAreAcceptedAtTheirBoundAndRefusedOneAbove) {
    json document = NewQueue()->CaptureState();
    // Room for the generated entries: producers use completion and draw id 9, which must be below
    // 10, and geometry entries were last used at 5, which must not exceed the sequence.
    document["next_submission_id"] = 10;
    document["next_completion_id"] = 10;
    document["geometry_snapshot_sequence"] = 5;
    struct Limit {
        const char* name;
        std::function<void(json&, std::size_t)> fill;
        // The bounds are written as numbers here rather than taken from the queue's constants, so
        // a change to what the reader accepts makes this test fail.
        std::size_t bound;
        const char* message;
    };
    const std::vector<Limit> limits = {
        {"geometry entries",
         [](json& d, std::size_t n) {
             auto& list = d["geometry_snapshot_cache"] = json::array();
             for (std::size_t i = 0; i < n; ++i) {
                 // The size is exactly 64 MiB and the slot is 15, the largest values accepted, so
                 // these per-entry limits are checked as well. The address differs for each entry
                 // because a repeated key would be refused for another reason.
                 list.push_back({{"kind", 1}, {"slot", 15}, {"physical_address", i}, {"size", 67108864},
                                 {"content_hash", 0}, {"content_version", 1}, {"last_used_sequence", 5}});
             }
         },
         4096, "native PICA geometry cache is invalid"},
        {"texture entries",
         [](json& d, std::size_t n) {
             auto& list = d["texture_snapshot_cache"] = json::array();
             for (std::size_t i = 0; i < n; ++i) {
                 // Addresses 8 bytes apart keep the keys distinct; everything else is the same in
                 // each entry.
                 list.push_back({{"physical_address", i * 8}, {"width", 8}, {"height", 8}, {"format", 0}, {"type", 0},
                                 {"wrap_s", 0}, {"wrap_t", 0}, {"min_linear", false}, {"mag_linear", false},
                                 {"mip_linear", false}, {"lod_bias_raw", 0}, {"min_mip_level", 0},
                                 {"max_mip_level", 0}, {"source_hash", 0}, {"content_hash", 0}});
             }
         },
         65536, "native PICA texture cache is invalid"},
        {"producers",
         [](json& d, std::size_t n) {
             auto& list = d["raw_copy_producers"] = json::array();
             for (std::size_t i = 0; i < n; ++i) {
                 // All producers share one id and one span. The reader does not require them to
                 // differ, so only the count decides the outcome.
                 list.push_back({{"completion_id", 9}, {"after_draw_submission_id", 9},
                                 {"spans", json::array({{{"address", kPhysical}, {"byte_count", 4}}})}});
             }
         },
         1024, "native PICA raw copy ledger is invalid"},
        {"spans of one producer",
         [](json& d, std::size_t n) {
             json spans = json::array();
             for (std::size_t i = 0; i < n; ++i) spans.push_back({{"address", kPhysical + i * 4}, {"byte_count", 4}});
             // A single producer holding all the spans, so the bound on spans is reached while the
             // bound on producers is far away. A draw id of 0 is accepted, unlike a completion id
             // of 0.
             d["raw_copy_producers"] = json::array({{{"completion_id", 1}, {"after_draw_submission_id", 0},
                                                     {"spans", std::move(spans)}}});
         },
         4096, "native PICA raw copy producer is invalid"},
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.name);
        json at_bound = document;
        limit.fill(at_bound, limit.bound);
        std::string error;
        // An observing queue, since a restored producer has to be watched.
        const auto queue = NewQueue();
        EXPECT_TRUE(queue->RestoreState(at_bound, &error)) << error;
        // Built from the empty document again, so the one entry over the bound is the only thing
        // wrong with it.
        json above = document;
        limit.fill(above, limit.bound + 1);
        EXPECT_FALSE(queue->RestoreState(above, &error));
        EXPECT_EQ(error, limit.message);
    }
}

TEST_F(SubmissionStateTest, AFullRestoredGeometryCacheEvictsTheEntryUsedLongestAgo) {
    json document = NewQueue()->CaptureState();
    // Higher than any `last_used_sequence` below, as the reader requires.
    document["geometry_snapshot_sequence"] = Queue::kGeometrySnapshotCacheLimit + 10;
    json& list = document["geometry_snapshot_cache"];
    // Listed in key order; the saved uses put the entry at the highest address first in line.
    for (std::uint32_t i = 0; i < Queue::kGeometrySnapshotCacheLimit; ++i) {
        // The last entry gets use 1 and entry i gets i + 2, so uses run from 2 at the lowest
        // address up to the limit. Eviction by list position would remove the first entry;
        // eviction by use removes the last.
        const std::uint32_t use = i + 1 == Queue::kGeometrySnapshotCacheLimit ? 1 : i + 2;
        // The addresses begin at 0x100, which keeps the default vertex address at `kPhysical` out
        // of the cache for the draw below.
        list.push_back({{"kind", 1}, {"slot", 0}, {"physical_address", kPhysical + 0x100 + i * 16}, {"size", 24},
                        {"content_hash", 0}, {"content_version", 1}, {"last_used_sequence", use}});
    }
    const auto queue = NewQueue();
    std::string error;
    ASSERT_TRUE(queue->RestoreState(document, &error)) << error;
    // The cache is full, so storing this draw's vertices forces exactly one eviction.
    Draw(*queue);  // a key the cache does not hold
    const json after = queue->CaptureState();
    ASSERT_EQ(after["geometry_snapshot_cache"].size(), Queue::kGeometrySnapshotCacheLimit);
    std::set<std::uint32_t> addresses;
    for (const json& entry : after["geometry_snapshot_cache"]) addresses.insert(entry["physical_address"].get<std::uint32_t>());
    EXPECT_FALSE(addresses.contains(kPhysical + 0x100 + (Queue::kGeometrySnapshotCacheLimit - 1) * 16));
    EXPECT_TRUE(addresses.contains(kPhysical + 0x100)) << "the entry listed first was used more recently";
    EXPECT_TRUE(addresses.contains(kPhysical));
    // The sequence continues from the saved value, limit + 10, and the draw's single use adds 1.
    EXPECT_EQ(after["geometry_snapshot_sequence"], Queue::kGeometrySnapshotCacheLimit + 11);
}

TEST_F(SubmissionStateTest, AProducerThatCannotBeObservedFailsTheRestore) {
    const auto source = NewQueue();
    Fill(*source);
    const json document = source->CaptureState();

    // No observer is bound at all. The draw gives the queue state of its own, so the comparison
    // after the failed restore has something to lose.
    const auto unobserved = NewQueue(false);
    Draw(*unobserved);
    const json before = unobserved->CaptureState();
    std::string error;
    EXPECT_FALSE(unobserved->RestoreState(document, &error));
    EXPECT_EQ(error, "native PICA raw copy producer cannot be observed after restore");
    EXPECT_EQ(unobserved->CaptureState(), before);

    const auto refusing = NewQueue(false);
    // An observer that is bound but refuses the span leads to the same error as having none.
    refusing->BindGuestWriteObservation([](std::uint32_t, std::uint64_t) { return false; });
    EXPECT_FALSE(refusing->RestoreState(document, &error));
    EXPECT_EQ(error, "native PICA raw copy producer cannot be observed after restore");
}

TEST_F(SubmissionStateTest, AQueuePastItsLiveBoundsWritesADocumentItsReaderAccepts) {
    const auto queue = NewQueue();
    Draw(*queue);
    // More texture copies from the drawn target than the ledger keeps, each to bytes of its own.
    for (std::uint32_t i = 0; i < Queue::kRawCopyProducerLimit + 8; ++i) {
        bool deferred = false;
        bool awaiting = false;
        std::string error;
        // Each copy writes its own 16 bytes, so no producer replaces another and only the limit
        // can shorten the ledger.
        ASSERT_TRUE(queue->SubmitDisplayTransfer({kColorGuest, kLinear + 0x100 + i * 16, 0, 0, 0, 16}, &deferred,
                                                 &error, &awaiting))
            << error;
    }
    // Takes the deferred copies; their producers stay in the ledger for the capture.
    queue->TakePendingBatch();
    const json document = queue->CaptureState();
    // The oldest producers were dropped while the queue was running, so the written list already
    // fits the reader's bound.
    EXPECT_EQ(document["raw_copy_producers"].size(), Queue::kRawCopyProducerLimit);
    std::string error;
    EXPECT_TRUE(NewQueue()->RestoreState(document, &error)) << error;
}

TEST_F(SubmissionStateTest, QueuesPastTheirCacheBoundsWriteDocumentsTheirReaderAccepts) {
    constexpr std::uint32_t kLarge = 0x100000;
    // Growing the range leaves room for the addresses stepped through below. The view passed to
    // the queue must name the same larger size.
    guest.ranges[kLinear].resize(kLarge, 0x5A);
    Queue queue(guest.View({{kPhysical, kLinear, kLarge}}), true);
    for (std::uint32_t i = 0; i < Queue::kGeometrySnapshotCacheLimit + 4; ++i) {
        // The vertex ranges may overlap: the key contains the address, so each 16-byte step makes
        // a new entry.
        Draw(queue, {.vertex_physical = kPhysical + i * 16});
    }
    for (std::uint32_t i = 0; i < Queue::kTextureSnapshotCacheLimit + 4; ++i) {
        // Steps of 8 bytes are the finest a texture address can express. With no vertices these
        // draws leave the geometry cache full as it is.
        Draw(queue, {.vertex_count = 0, .texture = true, .texture_physical = kPhysical + i * 8});
    }
    const json document = queue.CaptureState();
    EXPECT_EQ(document["geometry_snapshot_cache"].size(), Queue::kGeometrySnapshotCacheLimit);
    EXPECT_EQ(document["texture_snapshot_cache"].size(), Queue::kTextureSnapshotCacheLimit);
    // Needs no observer, because no raw copy was made and the document has no producers to
    // register.
    Queue other(guest.View({{kPhysical, kLinear, kLarge}}), true);
    std::string error;
    EXPECT_TRUE(other.RestoreState(document, &error)) << error;
}

}  // namespace

/*
 * Tests the complete replay state: saving it to bytes and loading it back, with pending scheduler
 * work, frame history, two optional frames and the tables their plans share. BusyState is the rich
 * valid state that most tests alter, and Encoded turns a state into bytes, which doubles as the
 * way to compare two states. Loading either replaces the whole target state or leaves it as it
 * was, while a failed save leaves an empty output. Lighting tables are gathered into a dictionary
 * at the front, keyed by content hash, and the tests can swap the hash function to force
 * collisions and failures.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "tavro_native/planning/tavro_pica_draw_plan_textures.h"
#include "tavro_native/trace/tavro_pica_visual_replay_lut_hash.h"
#include "tavro_native/trace/tavro_pica_visual_replay_primitives.h"

namespace TavroNativeGame {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The one message for refused bytes, whatever the cause. The encoder gives more specific messages
// instead.
constexpr const char* kIncompatible = "native PICA visual replay state is incompatible";

// Expects encoding to succeed, so it is also used to compare states: two states with equal bytes
// agree in what the format stores.
Bytes Encoded(const TavroPicaVisualReplayState& state) {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(EncodeTavroPicaVisualReplayState(state, bytes, &error)) << error;
    return bytes;
}

// Fills each 97th word from the seed, so Lut(1) has 1 in word 0 and 98 in word 97, and different
// seeds give different tables. The hash has to be computed last, because the encoder refuses a
// cached hash that does not fit the words.
std::shared_ptr<TavroPicaLightingLutState> Lut(std::uint32_t seed) {
    auto lut = std::make_shared<TavroPicaLightingLutState>();
    for (std::size_t i = 0; i < lut->words.size(); i += 97) lut->words[i] = seed + static_cast<std::uint32_t>(i);
    lut->content_hash = ComputeTavroPicaLightingLutContentHash(*lut);
    lut->content_hash_valid = true;
    return lut;
}

// The smallest plan these tests need: two short shaders and one 8 x 8 texture of 256 bytes. The
// texture is filled with the low byte of the submission id, so plans with different ids differ in
// payload too.
TavroPicaVulkanDrawPlan Plan(std::uint64_t submission) {
    TavroPicaVulkanDrawPlan plan;
    plan.submission_id = submission;
    plan.vertex_shader.source = "vs";
    plan.fragment_shader.source = "fs";
    TavroPicaVulkanTextureBinding texture;
    texture.texture.enabled = true;
    texture.texture.width = 8;
    texture.texture.height = 8;
    texture.bytes.assign(256, static_cast<std::uint8_t>(submission));
    EXPECT_TRUE(ResolveTavroPicaTextureContentIdentity(texture, nullptr));
    plan.texture_bindings.push_back(texture);
    return plan;
}

TavroPicaDisplayTransferSubmission Transfer(std::uint64_t completion, std::uint32_t output) {
    TavroPicaDisplayTransferSubmission t;
    t.completion_id = completion;
    t.after_draw_submission_id = completion + 1;
    t.output_address = output;
    t.output_size = 0x01900F0;
    t.texture_copy_bytes = 64;
    t.signal_interrupt = true;
    return t;
}

// Makes a frame that passes the encoder's checks. The closing transfer gets completion id * 10 and
// is listed among the transfers as well.
TavroPicaVisualFrame Frame(std::uint64_t id, std::vector<TavroPicaVulkanDrawPlan> plans) {
    TavroPicaVisualFrame frame;
    frame.frame_id = id;
    frame.closing_transfer = Transfer(id * 10, 0x1F000000u);
    frame.plans = std::move(plans);
    // One identity per plan is required; a frame with two plans gets 1000 and 1001. The count
    // comes from frame.plans because the parameter has just been moved from.
    for (std::size_t i = 0; i < frame.plans.size(); ++i) frame.draw_identities.push_back(1000 + i);
    TavroPicaMemoryFillSubmission fill;
    fill.completion_id = 3;
    fill.interrupt = TavroPicaInterruptId::PSC1;
    frame.fills.push_back(fill);
    frame.transfers.push_back(frame.closing_transfer);
    return frame;
}

// Every member away from its default; two plans share one LUT and one snapshot of each kind.
TavroPicaVisualReplayState BusyState() {
    TavroPicaVisualReplayState state;
    const auto lut = Lut(1);
    auto points = std::make_shared<Fast::Renderer3ds::PicaScenePointLights>();
    points->count = 1;
    points->lights[0] = {8, {1, 2, 3}, {1, 1, 1}, 2.0f, 2, false};
    auto directional = std::make_shared<Fast::Renderer3ds::PicaSceneDirectionalLights>();
    directional->count = 1;
    directional->lights[0] = {9, {0, 1, 0}, {0.5f, 0.5f, 0.5f}, true};
    directional->strength = 0.5f;
    // Each call copies the shared pointers and not the tables behind them, which gives the
    // round-trip test sharing to look for.
    auto shared_plan = [&](std::uint64_t submission) {
        auto plan = Plan(submission);
        plan.lighting_luts = lut;
        plan.light_binding.pointLights = points;
        plan.light_binding.directionalLights = directional;
        return plan;
    };
    state.scheduler.accumulator.next_frame_id = 12;
    state.scheduler.accumulator.plans.push_back(Plan(30));
    state.scheduler.accumulator.transfers.push_back(Transfer(5, 0x1E000000u));
    state.scheduler.accumulator.fills.push_back({4, 29, 0x18000000u, 0x18001000u, 0xFF, 0x201, std::nullopt});
    state.scheduler.snapshots[{2, 0x1F000000u}] = 50;
    state.continuity = {0.0, 1.5, 16.6};
    state.previous_frame = Frame(10, {shared_plan(20)});
    // Plan 26 has no table and no lights, so later tests can give it broken ones without touching
    // the shared ones.
    state.current_frame = Frame(11, {shared_plan(25), Plan(26)});
    // Allowed only while both frames are present; the encoder refuses it once the previous frame
    // is gone.
    state.transition_prepared = true;
    // The key has to equal the output address inside the transfer.
    state.transfers_by_output_address[0x1F000000u] = Transfer(77, 0x1F000000u);
    state.last_presented_transfer_id = 77;
    state.last_draw_submission_id = 26;
    return state;
}

TEST(VisualReplayState, EmptyStateIsFiftyNineBytesAndTheOldFormLoadsTheSame) {
    const Bytes empty = Encoded(TavroPicaVisualReplayState{});
    ASSERT_EQ(empty.size(), 59u);
    Bytes old = empty;
    old[3] = '5';
    // Version '5' has no table count after the header, so the four zero bytes of that count are
    // cut out and 59 becomes 55.
    old.erase(old.begin() + 4, old.begin() + 8);  // no LUT dictionary before '6'
    ASSERT_EQ(old.size(), 55u);
    // The cast gives both list elements the type const Bytes*; otherwise the element type of the
    // braced list could not be deduced.
    for (const Bytes* bytes : {&empty, static_cast<const Bytes*>(&old)}) {
        // Decoding into a filled state shows that loading replaces old contents, since any
        // leftover would appear in the bytes compared below.
        TavroPicaVisualReplayState state = BusyState();
        ASSERT_TRUE(DecodeTavroPicaVisualReplayState(*bytes, state, nullptr));
        EXPECT_EQ(Encoded(state), empty);
    }
}

TEST(VisualReplayState, BusyStateRoundTripsAndSharesItsTablesAndSnapshots) {
    const Bytes bytes = Encoded(BusyState());
    TavroPicaVisualReplayState state;
    ASSERT_TRUE(DecodeTavroPicaVisualReplayState(bytes, state, nullptr));
    EXPECT_EQ(Encoded(state), bytes);
    ASSERT_TRUE(state.previous_frame && state.current_frame);
    EXPECT_TRUE(state.transition_prepared);
    // The two plans come from different frames, so sharing has to hold across the whole state and
    // not just within one plan list.
    const auto& a = state.previous_frame->plans[0];
    const auto& b = state.current_frame->plans[0];
    ASSERT_NE(a.lighting_luts, nullptr);
    EXPECT_EQ(a.lighting_luts.get(), b.lighting_luts.get());
    EXPECT_EQ(a.light_binding.pointLights.get(), b.light_binding.pointLights.get());
    EXPECT_EQ(a.light_binding.directionalLights.get(), b.light_binding.directionalLights.get());
    EXPECT_EQ(state.current_frame->draw_identities, (std::vector<std::uint64_t>{1000, 1001}));
    EXPECT_EQ(state.scheduler.snapshots.at({2, 0x1F000000u}), 50u);
    // One dictionary entry, one record per snapshot: an equal but separate snapshot gets a record of its own.
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[5] | bytes[6] | bytes[7], 0);
    TavroPicaVisualReplayState copies = BusyState();
    auto& binding = copies.current_frame->plans[0].light_binding;
    // Replaces the shared snapshots with copies of equal content. The encoder compares pointers
    // here and not contents, so it writes both again.
    binding.pointLights = std::make_shared<Fast::Renderer3ds::PicaScenePointLights>(*binding.pointLights);
    binding.directionalLights =
        std::make_shared<Fast::Renderer3ds::PicaSceneDirectionalLights>(*binding.directionalLights);
    // The 4-byte references exist either way. The growth is a count and one 40-byte point light,
    // plus a count, one 33-byte directional light and the 32-byte tail: 44 + 69 = 113 bytes.
    EXPECT_EQ(Encoded(copies).size(), bytes.size() + (4 + 40) + (4 + 33 + 32));
}

// Applies `patch` to a state's bytes and expects the decoder to refuse them, leaving the state alone.
void ExpectRefused(const char* name, const Bytes& bytes) {
    // Starts from a filled state so that a decoder which stored parts before noticing the error
    // would be caught by the comparison at the end.
    TavroPicaVisualReplayState state = BusyState();
    const Bytes before = Encoded(state);
    std::string error;
    EXPECT_FALSE(DecodeTavroPicaVisualReplayState(bytes, state, &error)) << name;
    EXPECT_EQ(error, kIncompatible) << name;
    EXPECT_EQ(Encoded(state), before) << name;
}

TEST(VisualReplayState, RefusesBrokenContainers) {
    const Bytes empty = Encoded(TavroPicaVisualReplayState{});
    // Overwrites bytes of the empty state in place. The length stays at 59, so the offsets listed
    // below remain right.
    auto patched = [&](std::size_t offset, std::vector<std::uint8_t> values) {
        Bytes bytes = empty;
        for (std::size_t i = 0; i < values.size(); ++i) bytes[offset + i] = values[i];
        return bytes;
    };
    // Offsets of the empty 'K' state: 4 LUT count, 8 sequence, 16 plans, 20 fills, 24 transfers,
    // 28 snapshots, 32 history, 36 and 37 frames, 38 transition, 39 per-output count, 43 and 51 markers.
    ExpectRefused("sequence number 0", patched(8, {0}));
    // The byte is valid by itself, but a prepared transition needs frames and this state has none.
    ExpectRefused("transition without frames", patched(38, {1}));
    ExpectRefused("transition byte 2", patched(38, {2}));
    ExpectRefused("frame byte 2", patched(36, {2}));
    // 0x01, 0x10 is 0x1001 with the low byte first, which is 4097, one above the limit.
    ExpectRefused("4097 plans", patched(16, {0x01, 0x10}));
    // 4096 is within the limit, but the bytes left could not contain that many plans.
    ExpectRefused("4096 plans in a few bytes", patched(16, {0x00, 0x10}));
    ExpectRefused("32 history values", patched(32, {32}));
    ExpectRefused("4097 LUTs", patched(4, {0x01, 0x10}));
    Bytes extra = empty;
    extra.push_back(0);
    // Trailing data is an error, so a file with something appended does not load.
    ExpectRefused("one byte extra", extra);
    ExpectRefused("one byte missing", Bytes(empty.begin(), empty.end() - 1));
    ExpectRefused("version L", patched(3, {'L'}));

    // Encodes a changed BusyState; the change itself has to be valid or Encoded reports a failure.
    auto encoded_with = [](const std::function<void(TavroPicaVisualReplayState&)>& change) {
        TavroPicaVisualReplayState state = BusyState();
        change(state);
        return Encoded(state);
    };
    // History: 31 values, -0.0 load; a value is patched to NaN, infinity and -1.
    const Bytes history = encoded_with([](auto& s) { s.continuity.assign(31, -0.0); });
    TavroPicaVisualReplayState loaded;
    EXPECT_TRUE(DecodeTavroPicaVisualReplayState(history, loaded, nullptr));
    // A state with a single history value puts that value at byte 36, right after the count at 32.
    const Bytes one_value = Encoded([] {
        TavroPicaVisualReplayState s;
        s.continuity = {2.0};
        return s;
    }());
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1.0}) {
        // Each bad value starts from the intact bytes, and its eight bytes are written low byte
        // first.
        Bytes bytes = one_value;
        const auto bits = std::bit_cast<std::uint64_t>(bad);
        for (int i = 0; i < 8; ++i) bytes[36 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        ExpectRefused("history value", bytes);
    }
    // A LUT whose words changed after its hash was written.
    Bytes lut_bytes = Encoded(BusyState());
    // The first table entry starts at 8, after the header and the count, and opens with its 8-byte
    // hash. The flipped bit is therefore 100 bytes into the words, which then no longer match the
    // hash.
    lut_bytes[8 + 8 + 100] ^= 1;
    ExpectRefused("altered LUT", lut_bytes);
}

// Each change makes a state that the decoder would turn down, and the encoder has to notice before
// a file is produced that could not be loaded again.
TEST(VisualReplayState, EncoderRefusesWhatCouldNotLoad) {
    using S = TavroPicaVisualReplayState;
    struct Case {
        const char* name;
        std::function<void(S&)> change;
        const char* message;  // nullptr: any message
    };
    // The valid flag is still set, so the encoder has to recompute the hash instead of relying on
    // the flag.
    const auto stale = [] {
        auto lut = Lut(2);
        lut->words[0] ^= 1;  // cached hash no longer matches
        return lut;
    };
    const std::vector<Case> cases{
        {"stale LUT hash", [&](S& s) { s.current_frame->plans[1].lighting_luts = stale(); },
         "native PICA lighting LUT identity is invalid"},
        {"33 point lights",
         [](S& s) {
             auto points = std::make_shared<Fast::Renderer3ds::PicaScenePointLights>();
             points->count = 33;
             s.current_frame->plans[1].light_binding.pointLights = points;
         },
         "invalid scene point-light snapshot"},
        {"3 directional lights",
         [](S& s) {
             auto lights = std::make_shared<Fast::Renderer3ds::PicaSceneDirectionalLights>();
             lights->count = 3;
             s.current_frame->plans[1].light_binding.directionalLights = lights;
         },
         "invalid scene directional-light snapshot"},
        {"32 history values", [](S& s) { s.continuity.assign(32, 1.0); }, nullptr},
        {"NaN history", [](S& s) { s.continuity[0] = std::numeric_limits<double>::quiet_NaN(); }, nullptr},
        {"submission id 0", [](S& s) { s.scheduler.accumulator.plans[0].submission_id = 0; }, nullptr},
        {"empty texture bytes",
         [](S& s) {
             auto& t = s.scheduler.accumulator.plans[0].texture_bindings[0];
             t.bytes.clear();
             t.content_hash.reset();
         },
         nullptr},
        {"transition without previous frame", [](S& s) { s.previous_frame.reset(); }, nullptr},
        {"identity count", [](S& s) { s.current_frame->draw_identities.pop_back(); }, nullptr},
        {"4097 plans", [](S& s) { s.scheduler.accumulator.plans.resize(4097, Plan(1)); }, nullptr},
        {"per-output key", [](S& s) { s.transfers_by_output_address[5] = Transfer(1, 6); }, nullptr},
        {"snapshot completion 0", [](S& s) { s.scheduler.snapshots[{1, 1}] = 0; }, nullptr},
    };
    for (const Case& c : cases) {
        S state = BusyState();
        c.change(state);
        // Starts with contents so that the check for an empty output proves it was cleared on
        // failure.
        Bytes bytes{1, 2, 3};
        std::string error;
        EXPECT_FALSE(EncodeTavroPicaVisualReplayState(state, bytes, &error)) << c.name;
        EXPECT_TRUE(bytes.empty()) << c.name;
        if (c.message != nullptr) {
            EXPECT_EQ(error, c.message) << c.name;
        } else {
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
}

std::uint64_t OneHashForAll(const TavroPicaLightingLutState&) { return 42; }
std::uint64_t HashOfFirstWord(const TavroPicaLightingLutState& lut) { return lut.words[0] + 1; }

// Stores the hash the caller names without computing it. It has to equal what the hash function
// given to the encoder returns for this table, or the encoder reports an invalid identity instead
// of the condition under test.
std::shared_ptr<TavroPicaLightingLutState> LutHashed(std::uint32_t first_word, std::uint64_t hash) {
    auto lut = std::make_shared<TavroPicaLightingLutState>();
    lut->words[0] = first_word;
    lut->words[1] = 5;
    lut->content_hash = hash;
    lut->content_hash_valid = true;
    return lut;
}

TEST(VisualReplayState, LutDictionaryCollisionsAndSize) {
    TavroPicaVisualReplayState state;
    state.scheduler.accumulator.plans = {Plan(1), Plan(2)};
    auto& plans = state.scheduler.accumulator.plans;
    // Equal tables under one hash are one entry; different tables under one hash are refused.
    plans[0].lighting_luts = LutHashed(1, 42);
    // A separate object with equal words, so the two are merged by content and not by pointer.
    plans[1].lighting_luts = LutHashed(1, 42);
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(VisualReplay::EncodeWithLutContentHash(state, bytes, &error, OneHashForAll)) << error;
    EXPECT_EQ(bytes[4], 1);
    // Only the first word differs while the hash is still 42. Keeping one entry for both would
    // give one of the plans the wrong table.
    plans[1].lighting_luts = LutHashed(2, 42);
    EXPECT_FALSE(VisualReplay::EncodeWithLutContentHash(state, bytes, &error, OneHashForAll));
    EXPECT_EQ(error, "native PICA lighting LUT hash collision");
    // The earlier successful call left bytes here, so a failed call has to clear them.
    EXPECT_TRUE(bytes.empty());

    // 4,097 distinct tables: 4,096 pending plans and one in the current frame.
    TavroPicaVisualReplayState large;
    // A bare plan without textures or shader text keeps 4096 copies cheap.
    TavroPicaVulkanDrawPlan light;
    light.submission_id = 1;
    large.scheduler.accumulator.plans.assign(4096, light);
    for (std::uint32_t i = 0; i < 4096; ++i) {
        // Table i has first word i and hash i + 1, which is what HashOfFirstWord returns; the
        // hashes run from 1 to 4096.
        large.scheduler.accumulator.plans[i].lighting_luts = LutHashed(i, i + 1ull);
    }
    large.current_frame = Frame(1, {light});
    // A single plan list stops at 4096, so the table that breaks the dictionary limit has to come
    // from another list. Its hash of 4097 is new, which makes it the 4097th entry.
    large.current_frame->plans[0].lighting_luts = LutHashed(4096, 4097);
    EXPECT_FALSE(VisualReplay::EncodeWithLutContentHash(large, bytes, &error, HashOfFirstWord));
    EXPECT_EQ(error, "native PICA lighting LUT dictionary is too large");
    EXPECT_TRUE(bytes.empty());
}

// Throws where the encoder hashes a table, to simulate memory running out in the middle of a save.
std::uint64_t HashThatRunsOutOfMemory(const TavroPicaLightingLutState&) { throw std::bad_alloc(); }

TEST(VisualReplayState, RunningOutOfMemoryFailsTheEncodeWithAnEmptyOutput) {
    TavroPicaVisualReplayState state;
    state.scheduler.accumulator.plans.push_back(Plan(1));
    state.scheduler.accumulator.plans[0].lighting_luts = Lut(3);
    Bytes bytes{1, 2, 3};
    // Both preset values are the opposite of what is expected, so the checks fail if the call
    // changes neither.
    std::string error = "untouched";
    bool result = true;
    EXPECT_NO_THROW(result = VisualReplay::EncodeWithLutContentHash(state, bytes, &error, HashThatRunsOutOfMemory));
    EXPECT_FALSE(result);
    EXPECT_TRUE(bytes.empty());
    // The exception is caught inside the encoder, and its own text becomes the error message.
    EXPECT_EQ(error, std::bad_alloc().what());
}

TEST(VisualReplayState, EveryPrefixAndByteFlipOfAMultiPlanStateFailsOrLoads) {
    // Two plans sharing snapshots, without the 24 KiB table, keep the quadratic walk short.
    TavroPicaVisualReplayState small = BusyState();
    small.scheduler.accumulator.plans.clear();
    small.previous_frame.reset();
    // Has to go together with the previous frame, or the encoder would refuse the state.
    small.transition_prepared = false;
    small.current_frame->plans[0].lighting_luts.reset();
    // With the previous frame gone nothing shares the snapshots any more, so the second plan takes
    // the same pointers and references to earlier records stay covered.
    small.current_frame->plans[1].light_binding = small.current_frame->plans[0].light_binding;
    Bytes bytes = Encoded(small);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        TavroPicaVisualReplayState state;
        // Any shorter input has to fail, including an empty one, because the decoder accepts a
        // state only when it is complete.
        EXPECT_FALSE(DecodeTavroPicaVisualReplayState(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)),
                                                      state, nullptr))
            << size;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Changes four bits of one byte. Some results still load, for example when the byte
        // belongs to shader text.
        bytes[i] ^= 0x5A;
        TavroPicaVisualReplayState state;
        if (DecodeTavroPicaVisualReplayState(bytes, state, nullptr)) {
            // What loads is a state the encoder takes back.
            Bytes again;
            // The decoder must not accept more than the encoder does, or a loaded state could not
            // be saved again.
            EXPECT_TRUE(EncodeTavroPicaVisualReplayState(state, again, nullptr)) << i;
        }
        // The same mask undoes the change, so the altered bytes never add up.
        bytes[i] ^= 0x5A;
    }
}

}  // namespace
}  // namespace TavroNativeGame

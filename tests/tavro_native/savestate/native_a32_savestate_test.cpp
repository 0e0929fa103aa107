/*
 * Saves a set of emulator parts to savestate files, loads them back, and checks both the stored
 * document and the live parts. The base fixture gives each test its own directory and parts; the
 * loader fixture adds a saved file and then changes the parts, so that a load has something to
 * undo. Loader tests edit the stored document, write it out again and expect an exact refusal
 * message, with the parts and the caller's record left alone. A load that succeeds returns the
 * parts to the saved state, so refusals checked through ExpectRefused have to come before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../pica/queue/queue_test_fixture.h"
#include "savestate_parts_fixture.h"
#include "savestate_test_support.h"
#include "tavro_native/savestate/native_a32_savestate_io.h"
#include "tavro_native/savestate/savestate_container.h"
#include "tavro_test/temp_dir.h"

namespace {

using nlohmann::json;
using savestate_test::ReadDocument;
using savestate_test::SavestateParts;
using savestate_test::WriteDocument;
using TavroNativeGame::NativeA32SavestateAdmission;
using TavroNativeGame::NativeA32SavestateCompatibility;
using TavroNativeGame::NativeA32SavestateIoResult;
using TavroNativeGame::NativeA32SavestateRuntimeState;
namespace fs = std::filesystem;

// Gives tests a record that differs from a default one: frame_pacing_decision_pending is false
// here, while a default record saves it as true. Some values sit on the edge of what the loader
// takes, such as a tick remainder of 59, where 60 is refused, and pause route phase 2, where 3 is
// refused. The previous logical frame, 10.5, may not exceed the current one, 11.0.
NativeA32SavestateRuntimeState Runtime() {
    NativeA32SavestateRuntimeState state;
    state.frame_count = 11;
    state.refresh_tick_remainder = 59;
    state.next_vblank_tick = 4'468'724;
    state.process_run_kind = 2;
    state.gameplay_clock = {true, 1, 22, 10.5, 11.0};
    state.presentation_scheduler = {true, 0.25, 0.75, true};
    state.frame_rate_policy_temporal_state = {true, 0x10000040, false};
    state.topscreen_temporal_state.available = true;
    state.topscreen_temporal_state.profile_active = true;
    state.topscreen_temporal_state.pause_route_transition_phase = 2;
    return state;
}

class NativeA32Savestate : public ::testing::Test {
protected:
    // Declared before parts, so it is destroyed after them and the directory object outlives the
    // parts that save into it.
    tavro_test::TempDir dir;
    SavestateParts parts;
    fs::path Path(const char* name) const { return dir.Path() / name; }

    // Expects the save to fail and returns its message. A save that succeeds fails the test here
    // and gives back whatever the error string holds.
    std::string SaveMessage(const NativeA32SavestateRuntimeState& state, const fs::path& path) {
        std::string error;
        EXPECT_FALSE(parts.Save(path, state, &error));
        return error;
    }
};

// --- The writer ---

TEST_F(NativeA32Savestate, DocumentHoldsEveryGroupThePartsAndTheFixedAbi) {
    NativeA32SavestateCompatibility compatibility = SavestateParts::Compatibility();
    const fs::path path = Path("a.tavrosav");
    NativeA32SavestateIoResult io;
    std::string error;
    // A default record carries nothing, which shows the two ways the writer treats absent data:
    // the groups listed below are still written, with available set to false, while guest
    // framebuffers and host settings are left out of the document altogether.
    ASSERT_TRUE(parts.Save(path, NativeA32SavestateRuntimeState{}, &error, &io)) << error;
    EXPECT_GT(io.file_bytes, 0u);
    EXPECT_NE(io.semantic_fingerprint, 0u);

    const json document = ReadDocument(path);
    EXPECT_EQ(document["format"], "tavro_native_a32_savestate_v1");
    // Compares the whole object, so an extra member fails as well as a wrong or missing one.
    EXPECT_EQ(document["compatibility"],
              (json{{"runtime_state_abi", "tavro-native-a32-state-v1"},
                    {"code_bin_sha256", compatibility.code_bin_sha256},
                    {"process_name", compatibility.process_name},
                    {"a32_source_snapshot_id", compatibility.a32_source_snapshot_id}}));
    const json& runtime = document["runtime"];
    for (const char* group : {"gameplay_clock", "presentation_scheduler", "frame_rate_policy_temporal_state",
                              "topscreen_temporal_state", "native_pica_visual_replay_state",
                              "native_pica_texture_cache", "native_pica_color_targets",
                              "native_pica_presentation_state"}) {
        SCOPED_TRACE(group);
        ASSERT_TRUE(runtime.contains(group));
        EXPECT_EQ(runtime[group]["available"], false);
    }
    EXPECT_FALSE(runtime.contains("native_pica_guest_framebuffers"));
    EXPECT_FALSE(document.contains("host_settings"));
    EXPECT_TRUE(runtime["frame_rate_policy_temporal_state"]["frame_pacing_decision_pending"].get<bool>());
    const auto captured = parts.Capture();
    // The names follow the order in which Capture returns the parts; index 0 is the process. The
    // two lists are matched by position, so a change to one order needs the same change here.
    const char* sections[] = {"process", "ctr_host", "pica_frontend", "pica_submission", "dsp_hle"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(document[sections[i]] == captured[i]) << sections[i];
    EXPECT_EQ(document["process"]["memory"]["format"], "tavro_native_a32_memory_state_v1");
}

TEST_F(NativeA32Savestate, RefusedSavesWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(NativeA32SavestateRuntimeState&)> change;
        const char* message;
    };
    // The first two cases show that the available flag and the payload of the replay state must
    // agree in both directions. Host settings must parse as JSON and be an object. The first
    // overlay starts three bytes before the region's end and holds four, so its last byte lands on
    // the first address past the region.
    const std::vector<Case> cases{
        {"replay marked available but empty", [](auto& s) { s.native_pica_visual_replay_state.available = true; },
         "savestate native PICA visual replay state is invalid"},
        {"replay holding bytes but not marked",
         [](auto& s) { s.native_pica_visual_replay_state.payload = {1, 2, 3}; },
         "savestate native PICA visual replay state is invalid"},
        {"settings that are an array",
         [](auto& s) {
             s.has_host_settings = true;
             s.host_settings = "[1, 2]";
         },
         "savestate host settings are invalid"},
        {"settings that are not JSON",
         [](auto& s) {
             s.has_host_settings = true;
             s.host_settings = "{\"graphics\": ";
         },
         "savestate host settings are invalid"},
        {"an overlay one byte past its region",
         [](auto& s) {
             s.guest_memory_overlays.push_back({SavestateParts::kDataBase + SavestateParts::kDataSize - 3, {1, 2, 3, 4}});
         },
         "savestate framebuffer lies outside emulated memory"},
        {"an overlay below every region", [](auto& s) { s.guest_memory_overlays.push_back({0x1000, {1}}); },
         "savestate framebuffer lies outside emulated memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32SavestateRuntimeState state;
        c.change(state);
        const fs::path path = Path("refused.tavrosav");
        EXPECT_EQ(SaveMessage(state, path), c.message);
        EXPECT_FALSE(fs::exists(path));
    }
    // An empty path is refused with its own message, even though the record is a valid default
    // one.
    EXPECT_EQ(SaveMessage({}, {}), "savestate output path is empty");
}

TEST_F(NativeA32Savestate, AQueueHoldingACompletionRefusesTheSaveAndKeepsTheOldFile) {
    const fs::path path = Path("kept.tavrosav");
    std::string error;
    ASSERT_TRUE(parts.Save(path, {}, &error)) << error;
    const auto before = savestate_test::ReadBytes(path);
    // A draw and the completion after it; the draw is taken, the completion stays queued.
    ASSERT_TRUE(parts.Queue().SubmitDrawPacket(*tavro_queue_test::MakeDraw({}), &error)) << error;
    ASSERT_TRUE(parts.Queue().SubmitInterruptAfterGpuWork(TavroNativeGame::TavroPicaInterruptId::P3D, &error)) << error;
    (void)parts.Queue().TakePendingDraws();
    // Proves that the refusal below comes from the completion alone, as no draw is left in the
    // queue.
    ASSERT_EQ(parts.Queue().PendingCompletions().size(), 1u);
    EXPECT_EQ(SaveMessage({}, path), "savestate requires a quiescent native PICA boundary");
    // The refused save was given the path of an existing file, which must keep its former bytes
    // rather than be truncated or replaced.
    EXPECT_EQ(savestate_test::ReadBytes(path), before);
    NativeA32SavestateRuntimeState loaded;
    EXPECT_FALSE(parts.Load(path, loaded, &error));
    EXPECT_EQ(error, "savestate load requires a quiescent native PICA boundary");
}

TEST_F(NativeA32Savestate, OverlaysReplaceTheStoredGuestBytesUpToTheRegionEndAndLeaveLiveMemory) {
    NativeA32SavestateRuntimeState state;
    const std::uint32_t end = SavestateParts::kDataBase + SavestateParts::kDataSize;
    // Four bytes from end - 4 finish at end - 1, the last address of the region, so this overlay
    // is accepted; starting one byte higher is the refused case of the test above. The overlays
    // are given with the higher address first, so the writer cannot rely on ascending order.
    state.guest_memory_overlays.push_back({end - 4, {0xA1, 0xA2, 0xA3, 0xA4}});
    state.guest_memory_overlays.push_back({SavestateParts::kDataBase, {0xB1}});
    const auto live = parts.Capture()[0];
    const fs::path path = Path("overlay.tavrosav");
    std::string error;
    ASSERT_TRUE(parts.Save(path, state, &error)) << error;
    // Overlays belong to the file only: the process captured after the save equals the one
    // captured before it.
    EXPECT_TRUE(parts.Capture()[0] == live);

    const json document = ReadDocument(path);
    for (const json& region : document["process"]["memory"]["regions"]) {
        if (region["base_address"] != SavestateParts::kDataBase) continue;
        const auto& bytes = region["bytes"].get_binary();
        ASSERT_EQ(bytes.size(), SavestateParts::kDataSize);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 4, bytes.end()),
                  (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
        EXPECT_EQ(bytes[0], 0xB1);
        EXPECT_EQ(bytes[1], 4);  // the data pattern goes on after the overlay
        return;
    }
    // Reached only when the loop finds no matching region. Without it a document lacking the
    // region would pass, as none of the checks in the loop would run.
    FAIL() << "no data region in the document";
}

// Buffers of guest memory's size serve later saves and loads: no bytes of an earlier state, or of the
// memory a load replaced, may show through in a later file or a later restore.
TEST_F(NativeA32Savestate, SavesAndLoadsInTurnOfALargeRegionKeepEveryByte) {
    constexpr std::uint32_t kBase = 0x30000000;
    constexpr std::size_t kSize = std::size_t{3} << 20;
    TavroNativeGame::NativeA32MemoryRegionConfig config;
    config.name = "large";
    config.base = kBase;
    config.size = kSize;
    config.writable = true;
    std::string error;
    // Mapped beside the fixture's regions: the process takes no new regions once its thread runs.
    ASSERT_TRUE(parts.Process().Memory().MapRegion(config, &error)) << error;
    // Zero runs beside noise, as guest memory holds them; the second state differs in every word.
    std::vector<std::uint8_t> first(kSize, 0);
    std::vector<std::uint8_t> second(kSize, 0);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < kSize; ++i) {
        // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same noise on each
        // run.
        x = x * 1664525u + 1013904223u;
        // Works in blocks of 4096 bytes: blocks 0, 3 and 6 stay zero, while 1, 2, 4 and 5 take the
        // top byte of x.
        if ((i >> 12) % 3 != 0) first[i] = static_cast<std::uint8_t>(x >> 24);
        // The mask runs from 1 to 251 and is never 0, so second differs from first at each byte,
        // in the zero blocks too. A single byte left over from the other state is therefore
        // visible wherever it lies.
        second[i] = static_cast<std::uint8_t>(first[i] ^ (i % 251 + 1));
    }
    auto& memory = parts.Process().Memory();
    const auto saveWith = [&](const std::vector<std::uint8_t>& bytes, const char* name) {
        EXPECT_TRUE(memory.WriteBytes(kBase, bytes));
        NativeA32SavestateIoResult io;
        EXPECT_TRUE(parts.Save(Path(name), Runtime(), &error, &io)) << error;
        return io.semantic_fingerprint;
    };
    const std::uint64_t firstPrint = saveWith(first, "first.tavrosav");
    const std::uint64_t secondPrint = saveWith(second, "second.tavrosav");
    // Saves the first bytes again after the second state has passed through the buffers. An equal
    // fingerprint shows that it follows from the state, not from what was saved in between.
    EXPECT_EQ(saveWith(first, "again.tavrosav"), firstPrint);
    EXPECT_NE(secondPrint, firstPrint);
    const auto regionOf = [&](const char* name) {
        const json document = ReadDocument(Path(name));
        for (const json& region : document["process"]["memory"]["regions"]) {
            if (region["base_address"] != kBase) continue;
            const auto& bytes = region["bytes"].get_binary();
            return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        }
        // An empty vector stands for a missing region and cannot equal the 3 MiB it is compared
        // with.
        return std::vector<std::uint8_t>{};
    };
    EXPECT_TRUE(regionOf("first.tavrosav") == first);
    EXPECT_TRUE(regionOf("again.tavrosav") == first);
    EXPECT_TRUE(regionOf("second.tavrosav") == second);

    // Live memory holds first after the last save, so starting with second makes each load in this
    // order replace the whole content. Only "second.tavrosav" begins with s, which is what picks
    // the expected bytes below.
    for (const char* name : {"second.tavrosav", "first.tavrosav", "second.tavrosav", "again.tavrosav"}) {
        NativeA32SavestateRuntimeState record;
        ASSERT_TRUE(parts.Load(Path(name), record, &error)) << error;
        std::vector<std::uint8_t> now(kSize);
        ASSERT_TRUE(parts.Process().Memory().ReadBytes(kBase, now));
        EXPECT_TRUE(now == (name[0] == 's' ? second : first)) << name;
    }
}

TEST_F(NativeA32Savestate, SettingsAndGuestFramebuffersAreStoredOnlyWhenCarried) {
    NativeA32SavestateRuntimeState state;
    state.has_host_settings = true;
    state.host_settings = R"({"graphics": {"frame_rate": 1}})";
    state.native_pica_guest_framebuffers.available = true;
    // Describes a target without giving it any pixels, so the document must have no color_rgba8
    // member for it, rather than an empty one.
    Fast::Renderer3ds::PicaRenderTargetColorSnapshot target;
    target.render_target_namespace = 1;
    target.color_physical_address = 0x18000000;
    target.framebuffer_width = 400;
    target.framebuffer_height = 240;
    target.framebuffer_color_format = 2;
    target.framebuffer_depth_format = 1;
    state.native_pica_guest_framebuffers.targets.push_back(target);
    const fs::path path = Path("settings.tavrosav");
    std::string error;
    ASSERT_TRUE(parts.Save(path, state, &error)) << error;
    const json document = ReadDocument(path);
    EXPECT_EQ(document["host_settings"], json::parse(state.host_settings));
    const json& framebuffers = document["runtime"]["native_pica_guest_framebuffers"];
    EXPECT_EQ(framebuffers["available"], true);
    ASSERT_EQ(framebuffers["targets"].size(), 1u);
    EXPECT_FALSE(framebuffers["targets"][0].contains("color_rgba8"));

    NativeA32SavestateRuntimeState loaded;
    ASSERT_TRUE(parts.Load(path, loaded, &error)) << error;
    EXPECT_TRUE(loaded.has_host_settings);
    // Both sides are parsed first, because the settings are stored as a JSON object and their
    // spacing need not survive the trip back to text.
    EXPECT_EQ(json::parse(loaded.host_settings), json::parse(state.host_settings));
    ASSERT_EQ(loaded.native_pica_guest_framebuffers.targets.size(), 1u);
    EXPECT_EQ(loaded.native_pica_guest_framebuffers.targets[0].color_physical_address, 0x18000000u);
    // The test sets no image size on the target, yet the loaded one has 400 by 240, the size of
    // its framebuffer. Sample count 1 and scale 0 are likewise what a target comes back with when
    // neither was set.
    EXPECT_EQ(loaded.native_pica_guest_framebuffers.targets[0].image_width, 400u);
    EXPECT_EQ(loaded.native_pica_guest_framebuffers.targets[0].image_height, 240u);
    EXPECT_EQ(loaded.native_pica_guest_framebuffers.targets[0].sample_count, 1);
    EXPECT_EQ(loaded.native_pica_guest_framebuffers.targets[0].render_scale_permille, 0);
}

// --- The loader ---

// A saved state, then every part moved away from it.
class NativeA32SavestateLoad : public NativeA32Savestate {
protected:
    fs::path saved;
    json document;
    std::array<json, 5> savedParts;
    std::array<json, 5> changedParts;

    // The order matters: the file and savedParts describe the same state, and only then does
    // Change move the parts on. changedParts is what a refused load has to leave behind,
    // savedParts what a successful one has to produce.
    void SetUp() override {
        saved = Path("saved.tavrosav");
        std::string error;
        ASSERT_TRUE(parts.Save(saved, Runtime(), &error)) << error;
        document = ReadDocument(saved);
        savedParts = parts.Capture();
        parts.Change();
        changedParts = parts.Capture();
        // Checks that the process, ctr_host and pica_frontend parts really differ, as otherwise a
        // restored part and an untouched one would look alike. The other two are not required to
        // differ. A failed ASSERT in SetUp also keeps googletest from running the test body.
        for (std::size_t i = 0; i < 3; ++i) ASSERT_FALSE(changedParts[i] == savedParts[i]) << i;
    }

    // Loads `edited` and expects the refusal `message` with every part and the record untouched.
    void ExpectRefused(const json& edited, const std::string& message,
                       const NativeA32SavestateCompatibility& compatibility = SavestateParts::Compatibility()) {
        const fs::path path = Path("edited.tavrosav");
        WriteDocument(edited, path);
        ExpectFileRefused(path, message, compatibility);
    }

    // Fills the record and the result with marker values before the load. A refusal must leave
    // frame_count at 777, but it does reset file_bytes from 5 to 0, so the result never shows
    // figures from an earlier call. The parts are compared with changedParts, which holds only
    // while no load in the same test has succeeded.
    void ExpectFileRefused(const fs::path& path, const std::string& message,
                           const NativeA32SavestateCompatibility& compatibility = SavestateParts::Compatibility()) {
        NativeA32SavestateRuntimeState record;
        record.frame_count = 777;
        NativeA32SavestateIoResult io;
        io.file_bytes = 5;
        std::string error;
        EXPECT_FALSE(parts.Load(path, record, &error, compatibility, &io));
        EXPECT_EQ(error, message);
        EXPECT_EQ(record.frame_count, 777u);
        EXPECT_EQ(io.file_bytes, 0u);
        const auto now = parts.Capture();
        for (std::size_t i = 0; i < now.size(); ++i) EXPECT_TRUE(now[i] == changedParts[i]) << "part " << i;
    }
};

TEST_F(NativeA32SavestateLoad, ALoadPutsEveryPartAndTheRecordBack) {
    NativeA32SavestateRuntimeState record;
    NativeA32SavestateIoResult io;
    // A marker that the load has to clear: it ends as 0, since a load reports no fingerprint.
    io.semantic_fingerprint = 9;
    std::string error;
    ASSERT_TRUE(parts.Load(saved, record, &error, SavestateParts::Compatibility(), &io)) << error;
    const auto now = parts.Capture();
    for (std::size_t i = 0; i < now.size(); ++i) EXPECT_TRUE(now[i] == savedParts[i]) << "part " << i;
    const NativeA32SavestateRuntimeState expected = Runtime();
    EXPECT_EQ(record.frame_count, expected.frame_count);
    EXPECT_EQ(record.refresh_tick_remainder, 59u);
    EXPECT_EQ(record.next_vblank_tick, expected.next_vblank_tick);
    EXPECT_EQ(record.process_run_kind, 2u);
    EXPECT_TRUE(record.gameplay_clock.available);
    EXPECT_EQ(record.gameplay_clock.timing_mode, 1);
    EXPECT_EQ(record.gameplay_clock.simulation_tick, 22u);
    EXPECT_EQ(record.gameplay_clock.previous_logical_frame, 10.5);
    EXPECT_EQ(record.gameplay_clock.current_logical_frame, 11.0);
    EXPECT_EQ(record.presentation_scheduler.visual_sample_phase, 0.75);
    EXPECT_TRUE(record.presentation_scheduler.started);
    EXPECT_EQ(record.frame_rate_policy_temporal_state.frame_pacing_state_address, 0x10000040u);
    EXPECT_FALSE(record.frame_rate_policy_temporal_state.frame_pacing_decision_pending);
    EXPECT_EQ(record.topscreen_temporal_state.pause_route_transition_phase, 2);
    EXPECT_FALSE(record.has_host_settings);
    EXPECT_GT(io.file_bytes, 0u);
    EXPECT_GT(io.document_bytes, 0u);
    EXPECT_GT(io.restore_seconds, 0.0);
    EXPECT_EQ(io.semantic_fingerprint, 0u);
}

// The admission is asked with the decoded record before any part is touched; its refusal is the
// load's, and every part and the record stay as they were.
TEST_F(NativeA32SavestateLoad, AStateTheAdmissionRefusesChangesNothing) {
    NativeA32SavestateRuntimeState record;
    record.frame_count = 777;
    std::uint32_t asked = 0;
    // Notes which frame count it was shown. Reading 11 there while the caller's record still holds
    // 777 proves that the file was decoded into a separate record first. The text it writes to
    // error must reach the caller unchanged.
    const NativeA32SavestateAdmission refuse = [&](const NativeA32SavestateRuntimeState& decoded, std::string* error) {
        asked = decoded.frame_count;
        *error = "rendering backend does not restore native PICA color targets";
        return false;
    };
    std::string error;
    EXPECT_FALSE(parts.Load(saved, record, &error, SavestateParts::Compatibility(), nullptr, refuse));
    EXPECT_EQ(error, "rendering backend does not restore native PICA color targets");
    EXPECT_EQ(asked, Runtime().frame_count);
    EXPECT_EQ(record.frame_count, 777u);
    const auto now = parts.Capture();
    for (std::size_t i = 0; i < now.size(); ++i) EXPECT_TRUE(now[i] == changedParts[i]) << "part " << i;

    const NativeA32SavestateAdmission admit = [](const NativeA32SavestateRuntimeState&, std::string*) { return true; };
    // The same file loads once the admission agrees, so nothing but the admission caused the
    // refusal above. This comes last because it changes the parts.
    ASSERT_TRUE(parts.Load(saved, record, &error, SavestateParts::Compatibility(), nullptr, admit)) << error;
    EXPECT_EQ(record.frame_count, Runtime().frame_count);
}

TEST_F(NativeA32SavestateLoad, StatesOfAnotherBuildOrTitleAreRefused) {
    struct Case {
        const char* name;
        const char* key;
        json value;  // null removes the member
        const char* message;
    };
    const std::string sha = SavestateParts::Compatibility().code_bin_sha256;
    // Identities are compared exactly, so one trailing space is enough for a refusal. The changed
    // code hash drops its first character and adds one at the end, which keeps its length and
    // leaves only the content to tell it apart. A removed member gives the same message as a wrong
    // one.
    const std::vector<Case> cases{
        {"ABI with one character changed", "runtime_state_abi", "tavro-native-a32-state-v2",
         "savestate runtime ABI is incompatible"},
        {"ABI with a trailing space", "runtime_state_abi", "tavro-native-a32-state-v1 ",
         "savestate runtime ABI is incompatible"},
        {"no ABI", "runtime_state_abi", nullptr, "savestate runtime ABI is incompatible"},
        {"another code image", "code_bin_sha256", sha.substr(1) + "b", "savestate code.bin identity is incompatible"},
        {"no code image", "code_bin_sha256", nullptr, "savestate code.bin identity is incompatible"},
        {"another process", "process_name", "sondrel ", "savestate process identity is incompatible"},
        {"another snapshot", "a32_source_snapshot_id", "6a3f0c2d91e4b759",
         "savestate A32 source snapshot is incompatible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json edited = document;
        if (c.value.is_null()) {
            edited["compatibility"].erase(c.key);
        } else {
            edited["compatibility"][c.key] = c.value;
        }
        ExpectRefused(edited, c.message);
    }
    json noObject = document;
    // With a string in place of the object there is no member to read; this must end as the ABI
    // refusal and not as an exception message from the JSON library.
    noObject["compatibility"] = "tavro-native-a32-state-v1";
    ExpectRefused(noObject, "savestate runtime ABI is incompatible");
}

TEST_F(NativeA32SavestateLoad, TimingModesLoadOnlyAtTheSameFrameRate) {
    constexpr char k60[] = "this state was saved with 60 Hz gameplay; start the game with that timing to load it";
    constexpr char k30[] = "this state was saved with 30 Hz gameplay; start the game with that timing to load it";
    json invalid = document;
    invalid["runtime"]["gameplay_clock"]["timing_mode"] = 3;
    ExpectRefused(invalid, "savestate gameplay timing mode is invalid");

    // Refusals first: a load that succeeds puts the parts back to the saved state.
    for (const bool refusals : {true, false}) {
        // This saved is a timing mode and hides the fixture's path of the same name inside the
        // loop.
        for (int saved = 0; saved < 3; ++saved) {
            for (int current = 0; current < 3; ++current) {
                for (const bool available : {true, false}) {
                    // Mode 2 means 60 Hz, and 0 and 1 both mean 30 Hz. Saved 2 with current 0
                    // compares true with false and is refused; saved 0 with current 1 compares
                    // false with false and loads. An unavailable clock is never refused for its
                    // mode. Of the 18 combinations, 4 are refused and 14 load.
                    const bool refused = available && (saved == 2) != (current == 2);
                    if (refused != refusals) continue;
                    SCOPED_TRACE(testing::Message() << "saved " << saved << ", current " << current
                                                    << ", available " << available);
                    json edited = document;
                    edited["runtime"]["gameplay_clock"]["timing_mode"] = saved;
                    edited["runtime"]["gameplay_clock"]["available"] = available;
                    NativeA32SavestateCompatibility compatibility = SavestateParts::Compatibility();
                    compatibility.gameplay_timing_mode = static_cast<std::uint8_t>(current);
                    if (refused) {
                        ExpectRefused(edited, saved == 2 ? k60 : k30, compatibility);
                        continue;
                    }
                    const fs::path path = Path("timing.tavrosav");
                    WriteDocument(edited, path);
                    NativeA32SavestateRuntimeState record;
                    std::string error;
                    EXPECT_TRUE(parts.Load(path, record, &error, compatibility)) << error;
                    // The record keeps the mode from the file, even where the current run uses the
                    // other 30 Hz mode.
                    EXPECT_EQ(record.gameplay_clock.timing_mode, saved);
                }
            }
        }
    }
    // A run that has not resolved its timing takes any state.
    json edited = document;
    // Mode 2 is the one that a resolved 30 Hz run would refuse.
    edited["runtime"]["gameplay_clock"]["timing_mode"] = 2;
    WriteDocument(edited, Path("unresolved.tavrosav"));
    NativeA32SavestateCompatibility unresolved = SavestateParts::Compatibility();
    unresolved.has_gameplay_timing_mode = false;
    NativeA32SavestateRuntimeState record;
    std::string error;
    EXPECT_TRUE(parts.Load(Path("unresolved.tavrosav"), record, &error, unresolved)) << error;
}

TEST_F(NativeA32SavestateLoad, ClockStateOutsideItsRangesIsRefused) {
    constexpr char kInvalid[] = "savestate runtime clock state is invalid";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(json&)> change;
    };
    // One edit per case, so each limit is tested alone, and all share one message. The previous
    // logical frame of 11.5 is refused because the stored current one is 11.0. The document names
    // the pause route phase with the prefix aot_, unlike the field of the record; an edit under
    // the field's name would add a second member and leave the stored phase at 2.
    const std::vector<Case> refused{
        {"remainder 60", [](json& r) { r["refresh_tick_remainder"] = 60; }},
        {"previous logical frame above current", [](json& r) { r["gameplay_clock"]["previous_logical_frame"] = 11.5; }},
        {"negative previous logical frame",
         [](json& r) {
             r["gameplay_clock"]["previous_logical_frame"] = -1.0;
         }},
        {"NaN current logical frame", [nan](json& r) { r["gameplay_clock"]["current_logical_frame"] = nan; }},
        {"infinite scheduler phase",
         [](json& r) { r["presentation_scheduler"]["guest_refresh_phase"] = std::numeric_limits<double>::infinity(); }},
        {"run kind 4", [](json& r) { r["process_run_kind"] = 4; }},
        {"pause route phase 3", [](json& r) { r["topscreen_temporal_state"]["aot_pause_route_transition_phase"] = 3; }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        json edited = document;
        c.change(edited["runtime"]);
        ExpectRefused(edited, kInvalid);
    }
    // The document stores remainder 59 and logical frames 10.5 <= 11: the upper edges load.
    json edge = document;
    // Makes both logical frames 11.0, so equality is allowed and only a larger previous frame is
    // refused.
    edge["runtime"]["gameplay_clock"]["previous_logical_frame"] = 11.0;
    WriteDocument(edge, Path("edge.tavrosav"));
    NativeA32SavestateRuntimeState record;
    std::string error;
    EXPECT_TRUE(parts.Load(Path("edge.tavrosav"), record, &error)) << error;
}

TEST_F(NativeA32SavestateLoad, MalformedDocumentsAreRefusedBeforeAnyRestore) {
    json noFrameCount = document;
    noFrameCount["runtime"].erase("frame_count");
    // The text after the prefix is nlohmann::json's own wording for a missing key, so a library
    // release that words it differently would fail this check.
    ExpectRefused(noFrameCount, "savestate load failed: [json.exception.out_of_range.403] key 'frame_count' not found");

    json settingsArray = document;
    settingsArray["host_settings"] = json::array({1});
    ExpectRefused(settingsArray, "savestate host settings are invalid");

    json wrongKind = document;
    // A number written as text is not converted, even though "22" spells the value that was saved.
    wrongKind["runtime"]["gameplay_clock"]["simulation_tick"] = "22";
    ExpectRefused(wrongKind, "savestate load failed: savestate member \"simulation_tick\" is out of range");

    // Each 0x91 opens an array of one element, and the final 0xc0 is the nil inside the innermost.
    // The 100001 bytes are thus well-formed MessagePack, 100000 arrays deep, and only the limit of
    // 64 levels refuses them. The prefix says read rather than load, as the failure comes before
    // there is a document to restore from.
    std::vector<std::uint8_t> nested(100'000, 0x91);
    nested.push_back(0xc0);
    const fs::path bomb = Path("bomb.tavrosav");
    savestate_test::WriteBytes(bomb, savestate_test::ContainerFile(1, 40, nested, nested.size()));
    ExpectFileRefused(bomb, "savestate read failed: MessagePack nesting exceeds 64 levels");
}

TEST_F(NativeA32SavestateLoad, ARefusedRestoreOrAMissingSectionPutsEveryPartBack) {
    json damaged = document;
    json& sources = damaged["dsp_hle"]["sources"];
    ASSERT_EQ(sources.size(), 24u);
    // sources refers into damaged, so this shortens the list in the edited document itself, from
    // 24 entries to 23.
    sources.erase(sources.size() - 1);
    // The DSP's own message for the damaged section.
    std::string dspMessage;
    const auto regions = parts.Dsp().PhysicalRegions();
    // A second DSP is given the same damaged section to learn the expected message, so the wording
    // is not fixed here. The check that it is not empty matters, since an empty text would also
    // match a load that failed without saying why.
    TavroNativeGame::NativeA32DspHle probe({regions.begin(), regions.end()});
    EXPECT_FALSE(probe.RestoreState(damaged["dsp_hle"], &dspMessage));
    ASSERT_FALSE(dspMessage.empty());
    ExpectRefused(damaged, dspMessage);

    for (const char* section : {"dsp_hle", "pica_submission"}) {
        SCOPED_TRACE(section);
        // Starts from the full document each time, so just one section is missing per load. All
        // parts are compared after each refusal, so a part restored before the gap was noticed
        // would have to be put back.
        json missing = document;
        missing.erase(section);
        ExpectRefused(missing, std::string("savestate load failed: [json.exception.out_of_range.403] key '") +
                                   section + "' not found");
    }
}

}  // namespace

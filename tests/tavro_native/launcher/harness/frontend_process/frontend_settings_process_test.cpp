// The frontend settings on a real guest process: the option functions they call are guest code run
// through the title code module, and the options they write are guest memory.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "elf_title/elf_title_session.h"
#include "tavro_native/launcher/harness/frontend_settings.h"
#include "tavro_test/temp_dir.h"
#include "vorn/Context.h"
#include "vorn_test_support.h"

namespace SondrelFrontend {
namespace {

using nlohmann::json;

// The guest program's function numbers, in its own order.
enum Function : std::uint32_t {
    // The order must match the enum in frontend_title.c: the guest logs these numbers, and Script
    // uses them as indexes into frontend_results.
    kIsOpen,
    kIsReady,
    kClose,
    kGetHud,
    kSetHud,
    kGetDistance,
    kSetDistance,
    kGetMode,
    kSetMode,
    kGetMovement,
    kSetMovement,
    kSetManualJump,
};

// One record of the guest's call log, with the same three 32-bit words as struct frontend_call.
// Arguments that a function does not have are logged as 0, so expected calls spell them as 0 too.
struct Call {
    std::uint32_t function;
    std::uint32_t arg0;
    std::uint32_t arg1;
    bool operator==(const Call&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable calls when a comparison
// fails, instead of raw bytes.
void PrintTo(const Call& call, std::ostream* out) {
    *out << "{" << call.function << ", " << call.arg0 << ", " << call.arg1 << "}";
}

const std::filesystem::path kFixture = TAVRO_FRONTEND_TITLE_DIR;

json FixtureManifest() {
    std::ifstream in(kFixture / "frontend_manifest.json");
    return json::parse(in);
}

// Gives the guest address of a symbol of the fixture program. A name that is not in the table
// throws out of at(), which fails the test instead of yielding address 0.
std::uint32_t Symbol(const std::string& name) {
    std::ifstream in(kFixture / "frontend_title_symbols.json");
    return json::parse(in).at("symbols").at(name).get<std::uint32_t>();
}

// The sets one apply makes for the values, in their order.
std::vector<Call> SetCalls(std::uint32_t percent, std::uint32_t distance, std::uint32_t mode,
                           std::array<std::uint32_t, 3> movement) {
    // The HUD size goes to the guest as a percentage, not as the index that is stored. The three
    // movement options share one function: the first argument selects the option and the second
    // carries its value.
    return {{kSetHud, percent, 0},         {kSetDistance, distance, 0},     {kSetMode, mode, 0},
            {kSetMovement, 0, movement[0]}, {kSetMovement, 1, movement[1]}, {kSetMovement, 2, movement[2]}};
}

// Runs Settings against a fixture program in a guest process. A test scripts what the guest's
// getters return, calls Apply, then compares the logged calls and the option bytes in guest
// memory. The framework is not started in SetUp, because some tests must first write the
// settings.json it loads or choose another path.
class FrontendOnGuestProcess : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        tavro_test::BindElfTitleModule(TAVRO_FRONTEND_TITLE_MODULE);
        session_ = std::make_unique<tavro_test::ElfTitleSession>(kFixture / "frontend_manifest.json",
                                                                 save_root_.Path());
        save_ = Symbol("frontend_save_context");
    }

    void StartFramework(const std::string& configPath = "settings.json") {
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", configPath);
        ASSERT_TRUE(context->InitConfiguration());
    }

    // The fixture manifest changed by edit, written beside the test.
    std::filesystem::path ManifestWith(const std::function<void(json&)>& edit) {
        // Only the Settings object that is given this path sees the edit; the session keeps
        // running from the unedited manifest. Each call overwrites the same file, so an edited
        // manifest lasts until the next call.
        json manifest = FixtureManifest();
        edit(manifest["halvoric_frontend"]);
        const std::filesystem::path path = Dir() / "edited_manifest.json";
        vorn_test::WriteFile(path, manifest.dump());
        return path;
    }

    // For tests that need a successful Initialize. A test that expects it to be refused calls
    // Initialize itself, as the assertion here would fail.
    void Start(Settings& settings, const std::filesystem::path& manifest = kFixture / "frontend_manifest.json") {
        settings.Initialize(manifest);
        ASSERT_TRUE(settings.initialized) << settings.error;
    }

    TavroNativeGame::NativeA32Memory& Memory() { return session_->Process().Memory(); }
    void Write32(std::uint32_t address, std::uint32_t value) { ASSERT_TRUE(Memory().Write32(address, value)); }
    // The guest variable starts at zero, which stands for no game context, and Apply then leaves
    // the guest alone.
    void GameContextExists() { Write32(Symbol("frontend_game_context"), 0x08001000); }
    // Results are 32-bit words indexed by function number: kGetDistance is 5, so its result lies
    // 20 bytes in. A scripted value stays until it is overwritten, and unscripted functions return
    // 0.
    void Script(Function function, std::uint32_t value) { Write32(Symbol("frontend_results") + 4 * function, value); }
    // The movement getter takes an option number, so its three answers have an array of their own
    // instead of the one slot in frontend_results.
    void ScriptMovement(std::array<std::uint32_t, 3> values) {
        for (std::uint32_t i = 0; i < 3; ++i) Write32(Symbol("frontend_movement_results") + 4 * i, values[i]);
    }

    // Reads the options that are plain bytes in the save context, in the order of
    // Settings::values: targeting at +45, first-person camera at +5080, motion control at +15.
    // Setting these logs no call, so TakeCalls cannot show them.
    std::array<std::uint8_t, 3> Options() {
        std::array<std::uint8_t, 3> bytes{};
        const std::array<std::uint32_t, 3> offsets{45, 5080, 15};
        for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(Memory().Read8(save_ + offsets[i], &bytes[i]));
        return bytes;
    }

    // The calls the guest logged since the last time, oldest first.
    std::vector<Call> TakeCalls() {
        // A record is three 32-bit words, so record 2 starts 24 bytes in. Resetting the count
        // makes the guest log from the first slot again; the log has room for 64 records between
        // two takes.
        std::uint32_t count = session_->Read32(Symbol("frontend_call_count"));
        std::vector<Call> calls;
        const std::uint32_t log = Symbol("frontend_calls");
        for (std::uint32_t i = 0; i < count; ++i) {
            calls.push_back({session_->Read32(log + 12 * i), session_->Read32(log + 12 * i + 4),
                             session_->Read32(log + 12 * i + 8)});
        }
        Write32(Symbol("frontend_call_count"), 0);
        return calls;
    }

    json StoredBlock() { return json::parse(vorn_test::ReadFile(Dir() / "settings.json")).at("Halvoric"); }

    // Declared before session_ so that it is destroyed after it: the save directory outlives the
    // process that was given it.
    tavro_test::TempDir save_root_;
    std::unique_ptr<tavro_test::ElfTitleSession> session_;
    std::uint32_t save_ = 0;
};

TEST_F(FrontendOnGuestProcess, FirstStartAdoptsTheGuestOptionsStoresThemAndWritesThemBackUnchanged) {
    StartFramework();
    Settings settings;
    Start(settings);
    // The guest starts with targeting "Switch", a normal first-person camera and motion aiming off.
    ASSERT_EQ(Options(), (std::array<std::uint8_t, 3>{1, 0, 1}));
    // A HUD scale of 125 percent is adopted as index 3 and must go back to the guest as 125. The
    // different answers for the other options would expose a mix-up between them.
    Script(kGetHud, 125);
    Script(kGetDistance, 4);
    Script(kGetMode, 2);
    ScriptMovement({1, 2, 0});

    // No game context yet: the guest keeps its options and nothing is stored.
    settings.Apply(session_->Process());
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(settings.stored);
    EXPECT_FALSE(std::filesystem::exists(Dir() / "settings.json"));

    GameContextExists();
    settings.Apply(session_->Process());
    EXPECT_EQ(settings.error, "");
    // All getters run before the first setter. The adopted values are then sent back like any
    // other change, with manual jump last.
    std::vector<Call> expected{{kIsOpen, 0, 0},      {kGetHud, 0, 0},      {kGetDistance, 0, 0}, {kGetMode, 0, 0},
                               {kGetMovement, 0, 0}, {kGetMovement, 1, 0}, {kGetMovement, 2, 0}};
    for (const Call& call : SetCalls(125, 4, 2, {1, 2, 0})) expected.push_back(call);
    expected.push_back({kSetManualJump, 0, 0});
    EXPECT_EQ(TakeCalls(), expected);

    EXPECT_TRUE(settings.stored);
    // The order is targeting, first-person camera, motion control, HUD size, camera distance,
    // camera inversion, movement speed, roll speed, roll recovery. Manual jump is stored in the
    // same block but is not one of these values.
    EXPECT_EQ(settings.values, (std::array<std::uint32_t, kValueCount>{1, 0, 1, 3, 4, 2, 1, 2, 0}));
    EXPECT_EQ(StoredBlock(), json::parse(R"({"schema": 1, "targeting": 1, "first_person_camera": 0,
        "motion_control": 1, "hud_size": 3, "camera_distance": 4, "camera_inversion": 2, "movement_speed": 1,
        "roll_speed": 2, "roll_recovery": 0, "manual_jump": 0})"));
    EXPECT_EQ(Options(), (std::array<std::uint8_t, 3>{1, 0, 1}));
}

TEST_F(FrontendOnGuestProcess, CallsTheGuestOncePerChangeAndNotWhenUnchanged) {
    StartFramework();
    Settings settings;
    Start(settings);
    GameContextExists();
    settings.Apply(session_->Process());  // adopts what the guest reports: HUD hidden, the rest 0
    // Drops the calls of the adoption, so that the next comparison sees one Apply only.
    TakeCalls();

    settings.Apply(session_->Process());
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{kIsOpen, 0, 0}}));

    // Index 4 is the camera distance and index 0 is targeting. Two changes before one Apply cause
    // a single round of setters, and that round sends all six called values, not just the changed
    // one. Targeting shows up only in the option bytes.
    settings.Set(4, 6);
    settings.Set(0, 0);
    settings.Apply(session_->Process());
    std::vector<Call> expected{{kIsOpen, 0, 0}};
    for (const Call& call : SetCalls(0, 6, 0, {0, 0, 0})) expected.push_back(call);
    EXPECT_EQ(TakeCalls(), expected);
    EXPECT_EQ(Options(), (std::array<std::uint8_t, 3>{0, 0, 1}));
    settings.Apply(session_->Process());
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{kIsOpen, 0, 0}}));

    // Manual jump is tracked apart from the other values: changing it sends its own call and none
    // of the six setters.
    settings.SetManualJump(2);
    settings.Apply(session_->Process());
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{kIsOpen, 0, 0}, {kSetManualJump, 2, 0}}));
    settings.Apply(session_->Process());
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{kIsOpen, 0, 0}}));
    EXPECT_EQ(StoredBlock().at("manual_jump"), 2);
}

TEST_F(FrontendOnGuestProcess, AStoredBlockIsWrittenToTheGuestWithoutAdopting) {
    // Written before StartFramework, since the configuration is loaded there. Each value differs
    // from what the unscripted guest would report or hold, except HUD size 0, so adopting by
    // mistake would show.
    vorn_test::WriteFile(Dir() / "settings.json", R"({"Halvoric": {"schema": 1, "targeting": 0,
        "first_person_camera": 1, "motion_control": 0, "hud_size": 0, "camera_distance": 1, "camera_inversion": 3,
        "movement_speed": 2, "roll_speed": 1, "roll_recovery": 2, "manual_jump": 1}})");
    StartFramework();
    Settings settings;
    Start(settings);
    GameContextExists();
    settings.Apply(session_->Process());
    // No getter appears: with a stored block the guest is not asked for its options, and the first
    // Apply goes straight to the setters.
    std::vector<Call> expected{{kIsOpen, 0, 0}};
    for (const Call& call : SetCalls(0, 1, 3, {2, 1, 2})) expected.push_back(call);
    expected.push_back({kSetManualJump, 1, 0});
    EXPECT_EQ(TakeCalls(), expected);
    EXPECT_EQ(Options(), (std::array<std::uint8_t, 3>{0, 1, 0}));
}

TEST_F(FrontendOnGuestProcess, TheSongInterfaceIsClosedWhenItStopsBeingReadyWhileOpen) {
    StartFramework();
    Settings settings;
    Start(settings);
    GameContextExists();
    settings.Apply(session_->Process());
    TakeCalls();

    struct Step {
        std::uint32_t open;
        std::uint32_t ready;
        std::vector<Call> calls;
    };
    // The steps share one Settings object, so their order matters. Closing needs an earlier ready
    // answer during the same opening: step 1 supplies it, step 2 closes and clears it, so step 3
    // does nothing. Step 4 supplies it again, but step 5 reports the interface shut and drops it,
    // so step 6 must not close.
    const std::vector<Step> steps{
        {1, 0, {{kIsOpen, 0, 0}, {kIsReady, 0, 0}}},                  // never ready: left alone
        {1, 1, {{kIsOpen, 0, 0}, {kIsReady, 0, 0}}},                  // ready
        {1, 0, {{kIsOpen, 0, 0}, {kIsReady, 0, 0}, {kClose, 0, 0}}},  // no longer ready: closed
        {1, 0, {{kIsOpen, 0, 0}, {kIsReady, 0, 0}}},                  // closed once only
        {1, 1, {{kIsOpen, 0, 0}, {kIsReady, 0, 0}}},
        {0, 0, {{kIsOpen, 0, 0}}},                                    // shut by the title: forgotten
        {1, 0, {{kIsOpen, 0, 0}, {kIsReady, 0, 0}}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        Script(kIsOpen, steps[i].open);
        Script(kIsReady, steps[i].ready);
        settings.Apply(session_->Process());
        EXPECT_EQ(TakeCalls(), steps[i].calls);
    }
}

TEST_F(FrontendOnGuestProcess, OptionalFunctionsAreCalledOnlyWhenTheManifestOffersThem) {
    StartFramework();
    Settings settings;
    // Without the ready function the open state is of no use, so the open function must not be
    // called either, although the manifest still has it.
    Start(settings, ManifestWith([](json& descriptor) {
              descriptor["functions"].erase("ManualJump_Set");
              descriptor["functions"].erase("InputRemap_IsVellunaUiReady");
          }));
    EXPECT_FALSE(settings.HasManualJump());
    GameContextExists();
    settings.SetManualJump(1);
    settings.Apply(session_->Process());
    const std::vector<Call> calls = TakeCalls();
    // With an empty log the loop below would pass without checking anything.
    ASSERT_FALSE(calls.empty());
    for (const Call& call : calls) {
        EXPECT_NE(call.function, kSetManualJump);
        EXPECT_NE(call.function, kIsOpen);
    }

    Settings offered;
    Start(offered);
    EXPECT_TRUE(offered.HasManualJump());
}

TEST_F(FrontendOnGuestProcess, AnUnsupportedStoredVersionNeverWritesToTheGuest) {
    vorn_test::WriteFile(Dir() / "settings.json", R"({"Halvoric": {"schema": 2, "targeting": 0}})");
    StartFramework();
    Settings settings;
    // Called directly because Start would assert success.
    settings.Initialize(kFixture / "frontend_manifest.json");
    EXPECT_FALSE(settings.initialized);
    EXPECT_EQ(settings.error, "Unsupported Halvoric settings version");
    EXPECT_FALSE(settings.HasManualJump());

    GameContextExists();
    settings.Apply(session_->Process());
    // A second Apply shows that the refusal lasts and is not just a skipped first round, even with
    // a game context present.
    settings.Apply(session_->Process());
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(Options(), (std::array<std::uint8_t, 3>{1, 0, 1}));
}

TEST_F(FrontendOnGuestProcess, GuestOptionsOutOfRangeAreNotAdoptedAndAreAskedForAgain) {
    StartFramework();
    Settings settings;
    Start(settings);
    GameContextExists();
    // 7 is out of range for the camera distance; 6, scripted further down, is accepted. One bad
    // answer blocks the adoption of all options, so nothing is stored or set.
    Script(kGetDistance, 7);
    settings.Apply(session_->Process());
    EXPECT_EQ(settings.error, "Invalid settings returned by Halvoric");
    EXPECT_FALSE(settings.stored);
    EXPECT_FALSE(std::filesystem::exists(Dir() / "settings.json"));
    std::vector<Call> calls = TakeCalls();
    ASSERT_FALSE(calls.empty());
    // The last getter still runs, so the answers are checked after all of them are in, and the log
    // ends without a setter.
    EXPECT_EQ(calls.back(), (Call{kGetMovement, 2, 0}));  // nothing was set

    // After a refused adoption the next Apply asks again, with no new Initialize.
    Script(kGetDistance, 6);
    settings.Apply(session_->Process());
    EXPECT_TRUE(settings.stored);
    EXPECT_EQ(settings.values[4], 6u);
}

TEST_F(FrontendOnGuestProcess, AdoptedOptionsThatCannotBeStoredAreNotWritten) {
    // Nothing creates the folder "missing", so saving the adopted values fails.
    StartFramework("missing/settings.json");
    Settings settings;
    Start(settings);
    GameContextExists();
    settings.Apply(session_->Process());
    EXPECT_EQ(settings.error, kSaveFailedMessage);
    EXPECT_FALSE(settings.stored);
    // Storing comes before setting: after a failed save the log may hold questions to the guest,
    // but no setter.
    for (const Call& call : TakeCalls()) {
        EXPECT_TRUE(call.function == kIsOpen || call.function == kGetHud || call.function == kGetDistance ||
                    call.function == kGetMode || call.function == kGetMovement)
            << call.function;
    }
}

TEST_F(FrontendOnGuestProcess, GuestFailuresEndTheApplyWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string error;
    };
    // One address in code and one in data, swapped into the wrong places below: a function must
    // lie in executable memory and the save context in writable memory.
    const std::uint32_t code = Symbol("Camera_GetControlMode");
    const std::uint32_t data = Symbol("frontend_results");
    const std::vector<Case> cases{
        {"missing function", [](json& d) { d["functions"].erase("Camera_SetControlMode"); },
         "Halvoric setting could not be applied: Camera_SetControlMode is not in the manifest"},
        {"function in data", [&](json& d) { d["functions"]["Camera_SetControlMode"] = data; },
         "Halvoric setting could not be applied: Camera_SetControlMode is not executable guest code"},
        {"function without address", [](json& d) { d["functions"]["Camera_SetControlMode"] = "later"; },
         "Halvoric setting could not be applied: Camera_SetControlMode has no guest address"},
        {"save context in code", [&](json& d) { d["save_context"] = code; }, "Game options are not writable"},
    };
    StartFramework();
    GameContextExists();
    // Each case gets a fresh Settings object and an edited manifest, while the guest process and
    // the framework are shared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        Start(settings, ManifestWith(c.edit));
        settings.Apply(session_->Process());
        EXPECT_EQ(settings.error, c.error);
        EXPECT_FALSE(settings.applied);
        // The next refresh tries again, and fails the same way.
        settings.error.clear();
        // The error was cleared, so the same message can only come from this second attempt.
        settings.Apply(session_->Process());
        EXPECT_EQ(settings.error, c.error);
        // Empties the shared log so that the calls of one case do not add up with those of the
        // next.
        TakeCalls();
    }
}

TEST_F(FrontendOnGuestProcess, ADescriptorWithoutNumericAddressesEndsTheRun) {
    StartFramework();
    // The context must exist, or the second descriptor below would find no game and Apply would
    // have no reason to reach save_context.
    GameContextExists();
    Settings settings;
    Start(settings);
    // Initialize refuses such a descriptor; one that slipped past it throws out of Apply.
    settings.frontendDescriptor = std::make_shared<const json>(json{{"context_pointer", "0x100"}, {"save_context", 0}});
    EXPECT_THROW(settings.Apply(session_->Process()), std::runtime_error);
    // Here the context pointer is valid, so that the negative save_context is what makes Apply
    // throw.
    settings.frontendDescriptor = std::make_shared<const json>(
        json{{"context_pointer", Symbol("frontend_game_context")}, {"save_context", -1}});
    EXPECT_THROW(settings.Apply(session_->Process()), std::runtime_error);
    // Both throws come before the first guest call, so not even the song interface was asked
    // about.
    EXPECT_TRUE(TakeCalls().empty());
}

}  // namespace
}  // namespace SondrelFrontend

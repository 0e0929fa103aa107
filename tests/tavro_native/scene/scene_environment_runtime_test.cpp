// The scene environment runtime over temporary profile folders, with a publish callable that records.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_file.h"
#include "tavro_native/scene/scene_environment_reader.h"
#include "tavro_native/scene/scene_environment_resolution.h"
#include "tavro_native/scene/scene_environment_runtime.h"
#include "tavro_native/scene/scene_environment_validation.h"
#include "tavro_native/scene/world_debug_line_runtime.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using Fast::Renderer3ds::PicaEnvironmentLighting;
using Runtime = SceneEnvironmentRuntime;

// 0x52 is 82 in decimal. File names carry it as four hex digits, while documents and messages show
// 82.
constexpr std::uint16_t kScene = 0x52;
constexpr const char* kDayName = "scene-0052.environment.json";
constexpr const char* kNightName = "scene-0052.night.environment.json";

// Keeps the scene instance constant, so two calls that differ in clock alone look like the same
// visit to a scene. Mode 0 is fixed lighting and mode 1 follows the clock; the room key stays at
// its default.
SceneEnvironmentTime Time(std::uint8_t mode, std::uint16_t clock, std::optional<std::uint8_t> group = std::nullopt) {
    SceneEnvironmentTime time;
    time.mode = mode;
    time.clock = clock;
    time.sceneInstance = 0x08100000;
    time.group = group;
    return time;
}

// Profiles made here differ in ambient intensity alone, so that one number tells which file or
// draft a result came from.
SceneEnvironmentProfile Profile(float ambient) {
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    profile.enabled = true;
    profile.ambientIntensity = ambient;
    return profile;
}

// Reads in binary, so comparisons cover the exact bytes. A missing file reads as an empty string,
// not as an error.
std::string Read(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text has reached
    // the file before a runtime looks for it.
    std::ofstream(path, std::ios::binary) << text;
}

// Goes through the same encoder and formatter as the product code, which lets tests compare a file
// with the expected text byte for byte.
std::string SceneText(const SceneEnvironmentProfile& profile, bool night) {
    return FormatSceneEnvironment(EncodeSceneEnvironment(profile, kScene, night));
}

std::string GroupText(const SceneEnvironmentProfile& profile, SceneEnvironmentGroup group, bool night) {
    return FormatSceneEnvironment(EncodeGroupEnvironment(profile, group, night));
}

// Gives each test its own folders, a list of published records and a clock that moves when the
// test moves it. The callables handed to a runtime capture this fixture, so a runtime must not
// outlive it; the tests hold theirs in locals.
class SceneEnvironmentRuntimeTest : public ::testing::Test {
protected:
    std::unique_ptr<Runtime> Make(bool withDefaults = true) {
        return std::make_unique<Runtime>(
            profiles_, [this](const PicaEnvironmentLighting& record) { published_.push_back(record); },
            withDefaults ? defaults_ : fs::path(), [this] { return now_; });
    }
    // Falls back to the largest 64-bit value when nothing was published, which a counter starting
    // low will not reach by accident.
    std::uint64_t LastRevision() const { return published_.empty() ? ~0ull : published_.back().revision; }

    // Must stay declared before the two paths, because members are initialised in declaration
    // order and both initialisers call dir_.Path().
    tavro_test::TempDir dir_;
    fs::path profiles_ = dir_.Path() / "config" / "environments";
    fs::path defaults_ = dir_.Path() / "resources" / "environments";
    std::vector<PicaEnvironmentLighting> published_;
    // The runtime reads time through this member, so timeouts can be tested to the nanosecond
    // without sleeping.
    Runtime::TimePoint now_{};
};

TEST(SceneEnvironmentSourceLabels, EveryValueAndUnknownOnes) {
    EXPECT_EQ(SceneEnvironmentSourceLabel(SceneEnvironmentSource::SceneOwn), "Scene's own");
    EXPECT_EQ(SceneEnvironmentSourceLabel(SceneEnvironmentSource::GroupStandard), "Group standard");
    EXPECT_EQ(SceneEnvironmentSourceLabel(SceneEnvironmentSource::Base), "Base");
    EXPECT_EQ(SceneEnvironmentSourceLabel(SceneEnvironmentSource::DayResult), "Day result");
    EXPECT_EQ(SceneEnvironmentSourceLabel(SceneEnvironmentSource::DefaultScene), "Sondrel default (scene)");
    EXPECT_EQ(SceneEnvironmentSourceLabel(SceneEnvironmentSource::DefaultGroup), "Sondrel default (group)");
    // A value outside the enum falls back to the base label instead of yielding an empty or
    // invalid string.
    EXPECT_EQ(SceneEnvironmentSourceLabel(static_cast<SceneEnvironmentSource>(9)), "Base");
}

// The clock is a 16-bit day that wraps, with 0x8000 in full daylight. Dawn falls from 1 to 0 up to
// 16384, so 13654 gives (16384 - 13654) / 5460 = 0.5. Dusk rises from 49153 over 5461 ticks, so
// 54613 is one tick short of full night. The two ramps differ in length by one tick.
TEST(NightWeight, Boundaries) {
    struct Case {
        std::uint16_t clock;
        float weight;
    } cases[] = {{0, 1.0f},         {10923, 1.0f},         {10924, 1.0f}, {16383, 1.0f / 5460.0f},
                 {16384, 0.0f},     {0x8000, 0.0f},        {49152, 0.0f}, {49153, 0.0f},
                 {54613, 1.0f - 1.0f / 5461.0f}, {54614, 1.0f}, {65535, 1.0f}, {13654, 2730.0f / 5460.0f}};
    for (const Case c : cases) EXPECT_FLOAT_EQ(NightWeight(c.clock), c.weight) << c.clock;
}

TEST_F(SceneEnvironmentRuntimeTest, NoFilesGiveTheBaseProfileAndTheDayResult) {
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    const SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    EXPECT_EQ(snapshot.sceneId, std::optional<std::uint16_t>(kScene));
    // Without files the day falls to the built-in base, and the night has no profile of its own
    // but shows the day result.
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::Base);
    EXPECT_EQ(snapshot.nightSource, SceneEnvironmentSource::DayResult);
    EXPECT_EQ(SceneEnvironmentSourceLabel(snapshot.nightSource), "Day result");
    EXPECT_FALSE(snapshot.hasNightProfile);
    EXPECT_FALSE(snapshot.sceneFileExists);
    EXPECT_TRUE(snapshot.dayPath.empty());
    EXPECT_TRUE(snapshot.nightPath.empty());
    // The save path names the scene's own file even though nothing exists there yet; the day path
    // is empty because nothing was loaded.
    EXPECT_EQ(snapshot.savePath, profiles_ / kDayName);
    EXPECT_TRUE(snapshot.profile == BaseSceneEnvironmentProfile());
    EXPECT_NE(snapshot.revision, 0u);

    ASSERT_EQ(published_.size(), 1u);
    PicaEnvironmentLighting expected = ResolveSceneEnvironment(BaseSceneEnvironmentProfile(), kScene, false);
    // The revision is a running counter that resolving does not know, so it is copied over before
    // the other members are compared.
    expected.revision = published_[0].revision;
    EXPECT_TRUE(published_[0] == expected);
    EXPECT_EQ(published_[0].scopeIdentity, kScene + 1u);

    // The night tab and a night preview need a night profile.
    EXPECT_FALSE(runtime->SelectTab(true));
    runtime->SetPreviewMode(SceneEnvironmentPreview::Night);
    EXPECT_EQ(runtime->Snapshot().preview, SceneEnvironmentPreview::Auto);
    // A refused tab or preview changes no state, so it must not cost the renderer a new record
    // either.
    EXPECT_EQ(published_.size(), 1u);

    // The same observation again publishes nothing.
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    EXPECT_EQ(published_.size(), 1u);
}

TEST_F(SceneEnvironmentRuntimeTest, WithoutASceneADefaultRecordIsPublishedOnce) {
    const auto runtime = Make();
    runtime->ObserveScene(std::nullopt, Time(0, 0x8000), std::nullopt);
    runtime->ObserveScene(std::nullopt, Time(0, 0x8000), std::nullopt);
    ASSERT_EQ(published_.size(), 1u);
    // Leaving scenes has to reset the renderer, so a default record goes out; the second identical
    // observation adds nothing.
    EXPECT_TRUE(published_[0] == PicaEnvironmentLighting{});
    // Saving, reloading and editing all need a scene, because the scene decides the file and the
    // draft they act on.
    EXPECT_FALSE(runtime->Save());
    EXPECT_FALSE(runtime->Reload());
    EXPECT_FALSE(runtime->Preview(Profile(0.5f), std::nullopt));
    EXPECT_TRUE(runtime->Snapshot().savePath.empty());
}

// Reads a written document with python's own JSON reader.
std::string PythonFields(const fs::path& path) {
    // A second parser catches output that the project's own reader would accept but standard JSON
    // would not. The path is passed as an argument rather than pasted into the script, and d.get
    // prints None for an absent key.
    const std::string command =
        std::string(TAVRO_PYTHON3) +
        " -c \"import json,sys; d=json.loads(open(sys.argv[1],encoding='utf-8').read()); "
        "print(d['schema'], d['version'], d.get('sceneId'), d.get('groupId'), d.get('timeOfDay'))\" '" +
        path.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[512];
    // Reads until fread returns 0. The output has to be drained before pclose waits, or a child
    // with more output than the pipe holds could block.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    // pclose returns the child's status, so a python exception, such as one for a missing schema
    // key, fails here.
    EXPECT_EQ(::pclose(pipe), 0);
    return text;
}

TEST_F(SceneEnvironmentRuntimeTest, ADefaultsFileAppliesAndSaveWritesTheScenesOwnFile) {
    const SceneEnvironmentProfile delivered = Profile(0.7f);
    // Only the delivered defaults folder has a file, so the lookup passes over the scene's own
    // file and the group standard before it finds this one.
    Write(defaults_ / kDayName, SceneText(delivered, false));
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000, 1), std::nullopt);
    SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::DefaultScene);
    EXPECT_EQ(snapshot.dayPath, defaults_ / kDayName);
    EXPECT_FALSE(snapshot.sceneFileExists);
    EXPECT_TRUE(snapshot.profile == delivered);

    // Saving without an edit turns the delivered values into the scene's own file, which from then
    // on outranks the default.
    ASSERT_TRUE(runtime->Save());
    snapshot = runtime->Snapshot();
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::SceneOwn);
    EXPECT_EQ(snapshot.dayPath, profiles_ / kDayName);
    EXPECT_TRUE(snapshot.sceneFileExists);
    EXPECT_TRUE(snapshot.error.empty());
    EXPECT_EQ(PythonFields(profiles_ / kDayName), "corvane.scene-environment 5 82 None None\n");
    // Saving goes to the profile folder alone; the delivered file keeps its bytes.
    EXPECT_EQ(Read(defaults_ / kDayName), SceneText(delivered, false));

    // The night file and the group standards are documents of their own kinds.
    ASSERT_TRUE(runtime->CreateNightProfile());
    EXPECT_EQ(PythonFields(profiles_ / kNightName), "corvane.scene-environment 5 82 None night\n");
    // Which standard gets written depends on the selected tab. Creating the night selected the
    // night tab, so this writes the night standard, and the day standard needs the switch back
    // below.
    ASSERT_TRUE(runtime->SaveAsGroupStandard());
    // A group document carries a group id and no scene id, and its version is 6 where a scene
    // document has 5.
    EXPECT_EQ(PythonFields(profiles_ / "group-outdoor-time-flows.night.environment.json"),
              "corvane.scene-environment 6 None outdoor-time-flows night\n");
    ASSERT_TRUE(runtime->SelectTab(false));
    ASSERT_TRUE(runtime->SaveAsGroupStandard());
    EXPECT_EQ(PythonFields(profiles_ / "group-outdoor-time-flows.environment.json"),
              "corvane.scene-environment 6 None outdoor-time-flows None\n");
}

TEST_F(SceneEnvironmentRuntimeTest, AnUnusableOwnFileStopsTheChainAndIsNeverOverwritten) {
    const std::string broken = "{ \"schema\": \"corvane.scene-environment\", ";
    Write(profiles_ / kDayName, broken);
    // A usable group standard lies next in the chain. If the lookup went on past the broken file,
    // ambient 0.9 would show up.
    Write(profiles_ / "group-indoor.environment.json", GroupText(Profile(0.9f), SceneEnvironmentGroup::Indoor, false));
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000, 0), std::nullopt);

    // Loading the same file directly yields the same diagnostics, so the test does not have to
    // spell out the parser's wording.
    const SceneEnvironmentFile file = LoadSceneEnvironmentFile(profiles_ / kDayName, kScene, false, std::nullopt);
    const std::string message = std::string(kDayName) + ": " + DescribeSceneEnvironmentErrors(file.document.diagnostics);
    SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    EXPECT_EQ(snapshot.error, message);
    // The file counts as existing although it cannot be used; that is what lets Save refuse to
    // replace it.
    EXPECT_TRUE(snapshot.sceneFileExists);
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::Base);
    EXPECT_TRUE(snapshot.profile == SceneEnvironmentProfile{});  // the group standard was not read
    const std::size_t afterSelection = published_.size();

    EXPECT_FALSE(runtime->Reload());
    EXPECT_EQ(runtime->Snapshot().error, message);
    EXPECT_FALSE(runtime->Save());
    // The refused save replaces the parse message with its own, and neither failure publishes a
    // record.
    EXPECT_EQ(runtime->Snapshot().error, kSceneFileUnloadableMessage);
    EXPECT_EQ(published_.size(), afterSelection);
    EXPECT_EQ(Read(profiles_ / kDayName), broken);

    // An edit is still refused a save; reselecting reads the file again and keeps it as it is.
    ASSERT_TRUE(runtime->Preview(Profile(0.4f), std::nullopt));
    EXPECT_FALSE(runtime->Save());
    // Visiting another scene drops the draft, so coming back has to read the broken file again.
    runtime->ObserveScene(0x53, Time(1, 0x8000, 0), std::nullopt);
    runtime->ObserveScene(kScene, Time(1, 0x8000, 0), std::nullopt);
    EXPECT_EQ(runtime->Snapshot().error, message);
    EXPECT_EQ(Read(profiles_ / kDayName), broken);

    // Once the file is fixed, Reload picks it up and Save writes again.
    Write(profiles_ / kDayName, SceneText(Profile(0.3f), false));
    // Reload clears the refusal: it depends on the last load, not on a mark that sticks to the
    // scene.
    ASSERT_TRUE(runtime->Reload());
    EXPECT_TRUE(runtime->Snapshot().profile == Profile(0.3f));
    EXPECT_TRUE(runtime->Save());
}

TEST_F(SceneEnvironmentRuntimeTest, TheGroupLearntLaterReloadsOnlyUneditedDrafts) {
    const SceneEnvironmentGroup group = SceneEnvironmentGroup::OutdoorTimeFlows;
    Write(profiles_ / "group-outdoor-time-flows.environment.json", GroupText(Profile(0.9f), group, false));
    Write(profiles_ / "group-outdoor-time-flows.night.environment.json", GroupText(Profile(1.5f), group, true));
    const auto runtime = Make();
    // The group is not known yet, so the standards on disk cannot apply and the day starts from
    // the base.
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    EXPECT_EQ(runtime->Snapshot().daySource, SceneEnvironmentSource::Base);
    ASSERT_TRUE(runtime->Preview(Profile(0.6f), std::nullopt));
    const std::uint64_t revision = runtime->Snapshot().revision;
    const std::uint64_t lighting = LastRevision();

    // Raw group value 1 maps to OutdoorTimeFlows. The group arrives in the same scene, so this is
    // no new selection and must not throw away the day draft.
    runtime->ObserveScene(kScene, Time(1, 0x8000, 1), std::nullopt);
    const SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    EXPECT_EQ(snapshot.group, std::optional<SceneEnvironmentGroup>(group));
    EXPECT_TRUE(snapshot.profile == Profile(0.6f));  // the edited day draft is kept
    EXPECT_TRUE(snapshot.dayDirty);
    // The source still says Base because the kept draft was derived from it; the untouched night
    // side is the one that loads from the standard.
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::Base);
    EXPECT_TRUE(snapshot.hasNightProfile);
    EXPECT_EQ(snapshot.nightSource, SceneEnvironmentSource::GroupStandard);
    EXPECT_EQ(snapshot.nightPath, profiles_ / "group-outdoor-time-flows.night.environment.json");
    // Both counters move: the draft revision, so that edits based on the older state are
    // recognised as stale, and the lighting revision.
    EXPECT_GT(snapshot.revision, revision);
    EXPECT_GT(LastRevision(), lighting);

    // Removing a night that comes from the group standard deletes nothing.
    ASSERT_TRUE(runtime->SelectTab(true));
    // Removal acts on the scene's own night file. There is none, so the call succeeds, the
    // standard applies again and the tab goes back to the day.
    EXPECT_TRUE(runtime->RemoveNightProfile());
    EXPECT_TRUE(fs::exists(profiles_ / "group-outdoor-time-flows.night.environment.json"));
    EXPECT_EQ(runtime->Snapshot().nightSource, SceneEnvironmentSource::GroupStandard);
    EXPECT_EQ(runtime->Snapshot().tab, 0);
}

TEST_F(SceneEnvironmentRuntimeTest, GroupStandardsSavedUsedAndOutrankedByTheScenesOwnFile) {
    const SceneEnvironmentGroup group = SceneEnvironmentGroup::Indoor;
    const fs::path standard = profiles_ / "group-indoor.environment.json";
    // Raw group value 0 in the observation below selects this indoor standard.
    Write(standard, GroupText(Profile(0.9f), group, false));
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000, 0), std::nullopt);
    EXPECT_EQ(runtime->Snapshot().daySource, SceneEnvironmentSource::GroupStandard);
    EXPECT_TRUE(runtime->Snapshot().profile == Profile(0.9f));

    // Saving writes the scene's own file; a later standard no longer reaches this scene's day.
    ASSERT_TRUE(runtime->Save());
    EXPECT_EQ(runtime->Snapshot().daySource, SceneEnvironmentSource::SceneOwn);
    // After the next two calls the standard holds 0.3 while the scene's own file still holds 0.9.
    // The different numbers show which of them a later load used.
    ASSERT_TRUE(runtime->Preview(Profile(0.3f), std::nullopt));
    ASSERT_TRUE(runtime->SaveAsGroupStandard());
    EXPECT_TRUE(runtime->Snapshot().dirty);  // the scene file keeps precedence: the draft stays as edited
    ASSERT_TRUE(runtime->Reload());
    // Reloading drops the unsaved 0.3 and reads 0.9 from the scene's own file, which outranks the
    // changed standard.
    EXPECT_TRUE(runtime->Snapshot().profile == Profile(0.9f));
    EXPECT_EQ(runtime->Snapshot().daySource, SceneEnvironmentSource::SceneOwn);

    // Using the standard deletes the scene's own file and takes the new standard.
    const std::uint64_t revision = runtime->Snapshot().revision;
    // Unlike Reload, this gives up the scene's own file, so the next source in the chain is the
    // standard with 0.3.
    ASSERT_TRUE(runtime->UseGroupStandard());
    EXPECT_FALSE(fs::exists(profiles_ / kDayName));
    EXPECT_EQ(runtime->Snapshot().daySource, SceneEnvironmentSource::GroupStandard);
    EXPECT_TRUE(runtime->Snapshot().profile == Profile(0.3f));
    EXPECT_GT(runtime->Snapshot().revision, revision);

    // Without a group neither is offered.
    runtime->ObserveScene(0x53, Time(1, 0x8000), std::nullopt);
    EXPECT_FALSE(runtime->SaveAsGroupStandard());
    EXPECT_FALSE(runtime->UseGroupStandard());
}

TEST_F(SceneEnvironmentRuntimeTest, CopyDayToNightLeavesTheNightUnsavedOnTheNightTab) {
    Write(profiles_ / kNightName, SceneText(Profile(1.8f), true));
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    ASSERT_TRUE(runtime->Preview(Profile(0.6f), std::nullopt));
    // Copies the current day draft, including the unsaved 0.6, and not the day as it is on disk.
    ASSERT_TRUE(runtime->CopyDayToNight());
    const SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    EXPECT_EQ(snapshot.tab, 1);
    EXPECT_TRUE(snapshot.profile == Profile(0.6f));
    EXPECT_TRUE(snapshot.nightDirty);
    // The copy lives in the draft until it is saved; the night file still holds 1.8.
    EXPECT_EQ(Read(profiles_ / kNightName), SceneText(Profile(1.8f), true));
    // Removing the night deletes its file and returns to the day with the day result.
    ASSERT_TRUE(runtime->RemoveNightProfile());
    EXPECT_FALSE(fs::exists(profiles_ / kNightName));
    EXPECT_FALSE(runtime->Snapshot().hasNightProfile);
    EXPECT_EQ(runtime->Snapshot().nightSource, SceneEnvironmentSource::DayResult);
    // With the night removed there is no target left, so the copy is refused rather than creating
    // a night by the back door.
    EXPECT_FALSE(runtime->CopyDayToNight());
}

TEST_F(SceneEnvironmentRuntimeTest, CreateNightRefusesBesideAnUnusableNightFile) {
    Write(profiles_ / kNightName, "not json");
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    EXPECT_FALSE(snapshot.hasNightProfile);
    // rfind with start 0 can match at the beginning alone, so this is a prefix test that leaves
    // the parser's wording open.
    EXPECT_EQ(snapshot.nightError.rfind(std::string(kNightName) + ": ", 0), 0u);
    // An unreadable night leaves hasNightProfile false, so that flag alone would let creation
    // overwrite the file. The refusal has to look at the file itself.
    EXPECT_FALSE(runtime->CreateNightProfile());
    EXPECT_EQ(runtime->Snapshot().nightError, kNightFileExistsMessage);
    EXPECT_EQ(Read(profiles_ / kNightName), "not json");

    // With the file gone it succeeds, copies the day and selects the night tab.
    fs::remove(profiles_ / kNightName);
    ASSERT_TRUE(runtime->CreateNightProfile());
    snapshot = runtime->Snapshot();
    EXPECT_EQ(snapshot.tab, 1);
    EXPECT_EQ(snapshot.nightSource, SceneEnvironmentSource::SceneOwn);
    EXPECT_TRUE(snapshot.nightError.empty());
    EXPECT_TRUE(fs::exists(profiles_ / kNightName));
    // Fixed lighting refuses it.
    fs::remove(profiles_ / kNightName);
    // Mode 0 has no night to switch to. The refusal must also come before the write, which the
    // missing file confirms.
    runtime->ObserveScene(0x60, Time(0, 0x8000), std::nullopt);
    EXPECT_FALSE(runtime->CreateNightProfile());
    EXPECT_FALSE(fs::exists(profiles_ / "scene-0060.night.environment.json"));
}

TEST_F(SceneEnvironmentRuntimeTest, AFailedWriteReportsTheWriteMessageAndKeepsTheOldFile) {
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    // The first save creates the folder and a valid file, which the failing save below must leave
    // as it is.
    ASSERT_TRUE(runtime->Save());
    const std::string old = Read(profiles_ / kDayName);
    ASSERT_TRUE(runtime->Preview(Profile(0.8f), std::nullopt));

    // A read-only folder stops everyone but the superuser; a file size limit stops the superuser too.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Undoes the permissions, the size limit and the signal handling. These affect the whole
    // process or the temporary folder, so leaving them in place would disturb later tests and the
    // clean-up.
    const auto restore = [&] {
        fs::permissions(profiles_, fs::perms::owner_all);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, SIG_DFL);
    };
    fs::permissions(profiles_, fs::perms::owner_read | fs::perms::owner_exec);
    // The superuser is not bound by permission bits, hence the 16-byte limit. Exceeding it raises
    // SIGXFSZ, which ends the process by default; when it is ignored, the write fails with an
    // error instead.
    if (::geteuid() == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Starts from the previous limits so that just the soft limit drops. With the hard limit
        // untouched, the soft one can be raised again afterwards.
        rlimit small = previous;
        small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The result is stored and the limits are restored before any check runs, so a failing check
    // cannot leave the process restricted.
    const bool saved = runtime->Save();
    restore();
    EXPECT_FALSE(saved);
    const SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    EXPECT_EQ(snapshot.error.rfind("could not write ", 0), 0u) << snapshot.error;
    EXPECT_NE(snapshot.error.find(": File too large"), std::string::npos) << snapshot.error;
    // The draft stays marked as unsaved after a failed write, so the edit is not lost and can be
    // saved again.
    EXPECT_TRUE(snapshot.dirty);
    EXPECT_EQ(Read(profiles_ / kDayName), old);
}

TEST_F(SceneEnvironmentRuntimeTest, ANameThatIsNotUtf8IsRefusedByTheWritersWithoutAFile) {
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000, 0), std::nullopt);
    SceneEnvironmentProfile profile = Profile(0.5f);
    PlacedLight light;
    light.id = 1;
    // The byte 0xFF occurs nowhere in valid UTF-8, so the name cannot be put into a JSON document.
    light.name = "Lamp \xff";
    profile.placedLights.push_back(light);
    // The preview accepts the name, because lighting does not depend on it; the refusal comes when
    // text has to be written.
    ASSERT_TRUE(runtime->Preview(profile, std::nullopt));
    EXPECT_FALSE(runtime->Save());
    EXPECT_FALSE(runtime->Snapshot().error.empty());
    EXPECT_FALSE(runtime->SaveAsGroupStandard());
    EXPECT_FALSE(runtime->Snapshot().error.empty());
    EXPECT_FALSE(fs::exists(profiles_ / kDayName));
    EXPECT_FALSE(fs::exists(profiles_ / "group-indoor.environment.json"));
    // is_empty throws for a missing path, so this also relies on the profile folder having been
    // created by now.
    EXPECT_TRUE(fs::is_empty(profiles_));  // no temporary left either
}

TEST_F(SceneEnvironmentRuntimeTest, ClockJumpsAndSteadyProgress) {
    // Clock distance is measured around the 16-bit wrap in both directions, and up to 1456 ticks
    // count as steady. From 65000 to 500 is 1036 ticks and steady; from 65000 to 2000 is 2536 and
    // a jump.
    struct Case {
        std::uint16_t from, to;
        bool jump;
    } cases[] = {{0x8000, 0x8000 + 1456, false}, {0x8000, 0x8000 + 1457, true}, {0x8000, 0x8000 - 1456, false},
                 {0x8000, 0x8000 - 1457, true},  {65000, 500, false},           {65000, 2000, true},
                 {2000, 600, false},             {500, 65000, false}};
    for (const Case c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // The list belongs to the fixture and outlives each runtime of the loop, so it is emptied
        // before every case.
        published_.clear();
        const auto runtime = Make();
        runtime->ObserveScene(kScene, Time(1, c.from), std::nullopt);
        const std::uint64_t before = LastRevision();
        runtime->ObserveScene(kScene, Time(1, c.to), std::nullopt);
        // A jump raises the revision by one and publishes once more. Steady progress without a
        // night profile changes nothing in the record, so nothing is sent.
        EXPECT_EQ(LastRevision(), before + (c.jump ? 1 : 0));
        EXPECT_EQ(published_.size(), c.jump ? 2u : 1u);
    }
}

TEST_F(SceneEnvironmentRuntimeTest, DawnRepublishesEveryFrameTheBlendChanges) {
    Write(profiles_ / kDayName, SceneText(Profile(0.2f), false));
    Write(profiles_ / kNightName, SceneText(Profile(1.8f), true));
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    runtime->ObserveScene(kScene, Time(1, 0x8001), std::nullopt);
    EXPECT_EQ(published_.size(), 1u);  // full day: the blend does not move
    const std::uint64_t revision = LastRevision();
    // Going from 0x8001 to 12000 is far more than 1456 ticks, so the first frame is a jump; the
    // other nine advance one tick each. Ten records join the first one, which makes eleven.
    for (std::uint16_t clock = 12000; clock < 12010; ++clock) {
        runtime->ObserveScene(kScene, Time(1, clock), std::nullopt);
    }
    // The first dawn frame is a jump; each further one changes the blend without a revision.
    EXPECT_EQ(published_.size(), 11u);
    EXPECT_EQ(LastRevision(), revision + 1);
    // At 12009 the weight is (16384 - 12009) / 5460, about 0.80; one tick earlier it was slightly
    // higher, which is why the ambient falls between the last two records.
    EXPECT_FLOAT_EQ(runtime->Snapshot().appliedNightWeight, NightWeight(12009));
    EXPECT_LT(published_[10].ambientIntensity, published_[9].ambientIntensity);  // the night recedes

    // Previews force either end; fixed lighting returns to the day and to Auto.
    runtime->SetPreviewMode(SceneEnvironmentPreview::Night);
    EXPECT_EQ(runtime->Snapshot().appliedNightWeight, 1.0f);
    ASSERT_TRUE(runtime->SelectTab(true));
    // The clock stays the same and the mode alone changes, so the return to the day is caused by
    // fixed lighting and not by the time.
    runtime->ObserveScene(kScene, Time(0, 12009), std::nullopt);
    const SceneEnvironmentSnapshot fixed = runtime->Snapshot();
    EXPECT_EQ(fixed.tab, 0);
    EXPECT_EQ(fixed.preview, SceneEnvironmentPreview::Auto);
    EXPECT_EQ(fixed.appliedNightWeight, 0.0f);
    EXPECT_FALSE(runtime->SelectTab(true));
}

// A time mode other than 0 and 1 still blends, but its clock weight is 0: at night it shows the day profile's
// lighting exactly, while a forced weight still reaches it.
TEST_F(SceneEnvironmentRuntimeTest, ATimeModeBeyondOneBlendsAtTheDayEndWhateverTheClock) {
    const SceneEnvironmentProfile day = Profile(0.2f);
    Write(profiles_ / kDayName, SceneText(day, false));
    Write(profiles_ / kNightName, SceneText(Profile(1.8f), true));
    const auto runtime = Make();
    for (const std::uint8_t mode : {2, 7}) {
        SCOPED_TRACE(static_cast<int>(mode));
        published_.clear();
        // Each round starts without a forced weight; otherwise the 1.0 set at the end of mode 2
        // would still apply in mode 7.
        ASSERT_TRUE(runtime->SetForcedNightWeight(std::nullopt));
        runtime->ObserveScene(kScene, Time(mode, 0), std::nullopt);  // clock 0 is full night in mode 1
        ASSERT_FALSE(published_.empty());
        EXPECT_EQ(runtime->Snapshot().appliedNightWeight, 0.0f);
        // The whole record is compared, not just the ambient value, so a blend that slightly
        // rounds the day's values would fail.
        PicaEnvironmentLighting expected = ResolveSceneEnvironment(day, kScene, false);
        expected.revision = published_.back().revision;
        EXPECT_TRUE(published_.back() == expected) << "the day profile's record, value for value";
        EXPECT_EQ(published_.back().ambientIntensity, 0.2f);

        ASSERT_TRUE(runtime->SetForcedNightWeight(1.0f));
        EXPECT_TRUE(runtime->Snapshot().forcedWeightActive);
        EXPECT_EQ(published_.back().ambientIntensity, 1.8f);
        runtime->ObserveScene(0x60, Time(0, 0), std::nullopt);  // leave, so the next round starts afresh
    }
}

TEST_F(SceneEnvironmentRuntimeTest, TheFixedTimeGroupIsFixedLightingWhateverTheMode) {
    Write(profiles_ / kNightName, SceneText(Profile(1.8f), true));
    const auto runtime = Make();
    // Clock 0 is full night, so the zero weights below can come from nothing but the fixed-time
    // group.
    runtime->ObserveScene(kScene, Time(1, 0), std::nullopt);
    ASSERT_TRUE(runtime->SelectTab(true));
    runtime->SetPreviewMode(SceneEnvironmentPreview::Night);
    // Group value 3 overrides the observed mode 1: the snapshot reports mode 0, and the night tab
    // and the night preview selected above are reset.
    runtime->ObserveScene(kScene, Time(1, 0, 3), std::nullopt);
    const SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    EXPECT_EQ(snapshot.timeMode, 0);
    EXPECT_EQ(snapshot.clockNightWeight, 0.0f);
    EXPECT_EQ(snapshot.appliedNightWeight, 0.0f);
    EXPECT_EQ(snapshot.tab, 0);
    EXPECT_EQ(snapshot.preview, SceneEnvironmentPreview::Auto);
}

TEST_F(SceneEnvironmentRuntimeTest, SceneAndRoomChangesDiscardUnsavedEditsTimeAloneKeepsThem) {
    const auto runtime = Make();
    SceneEnvironmentTime time = Time(1, 0x8000);
    time.roomKey = 11;
    runtime->ObserveScene(kScene, time, std::nullopt);
    // An ASSERT inside a lambda leaves the lambda alone, so the test goes on after a failed edit.
    const auto edit = [&] { ASSERT_TRUE(runtime->Preview(Profile(0.9f), std::nullopt)); };

    edit();
    // 0x8000 to 0x9000 is 4096 ticks, which counts as a clock jump. Even a jump keeps the draft;
    // it affects the lighting revision.
    time.clock = 0x9000;
    runtime->ObserveScene(kScene, time, std::nullopt);
    EXPECT_TRUE(runtime->Snapshot().dirty);
    time.roomKey = 0;  // an unknown room keeps the last one
    runtime->ObserveScene(kScene, time, std::nullopt);
    EXPECT_TRUE(runtime->Snapshot().dirty);

    // A known room that differs from the last known one, here 12 after 11, ends the visit and
    // discards the draft.
    time.roomKey = 12;
    runtime->ObserveScene(kScene, time, std::nullopt);
    EXPECT_FALSE(runtime->Snapshot().dirty);
    edit();
    // The same scene and room with a new instance value is a fresh load of the scene, so the edits
    // go as well.
    time.sceneInstance = 0x08200000;
    runtime->ObserveScene(kScene, time, std::nullopt);
    EXPECT_FALSE(runtime->Snapshot().dirty);
    edit();
    runtime->ObserveScene(0x53, time, std::nullopt);
    runtime->ObserveScene(kScene, time, std::nullopt);
    EXPECT_FALSE(runtime->Snapshot().dirty);
    // No file was ever saved, so what remains after the drop is the base profile.
    EXPECT_TRUE(runtime->Snapshot().profile == BaseSceneEnvironmentProfile());
}

// A state load: the first scene observed after it is the loaded game's; the same scene (in the loaded
// state's own instance and room) keeps its unsaved edits, republished afresh, and another scene drops
// them and says so until the next edit.
TEST_F(SceneEnvironmentRuntimeTest, AStateLoadKeepsTheUnsavedEditsOfTheSameSceneAndSaysWhenAnotherDropsThem) {
    // Each row gives the scene seen after the load, whether the draft survives and the exact
    // message. The message prints the scene the edits belonged to, 0x52 as 82, not the one that
    // was loaded.
    struct Case {
        const char* name;
        std::optional<std::uint16_t> loaded;  // the scene the guest shows after the load
        bool kept;
        const char* said;
    };
    const Case cases[] = {
        {"same scene", kScene, true, ""},
        {"another scene", 0x53, false, "The state loaded is in another scene: the unsaved edits of scene 82 were dropped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        published_.clear();
        const auto runtime = Make();
        SceneEnvironmentTime time = Time(1, 0x8000);
        time.roomKey = 11;
        runtime->ObserveScene(kScene, time, std::nullopt);
        SceneEnvironmentProfile edited = Profile(0.9f);
        edited.preserveSceneBrightness = true;
        edited.keyLightElevationOffset = 40.0f;
        ASSERT_TRUE(runtime->Preview(edited, std::nullopt));
        const std::uint64_t before = LastRevision();

        // Publishes at once, before a scene is observed, and with a new revision, so the renderer
        // does not carry lighting over from before the load.
        runtime->ObserveStateLoad();
        EXPECT_NE(LastRevision(), before) << "the loaded frames were not lit afresh";
        SceneEnvironmentTime loaded = time;
        // A new instance and a new room would each discard the draft in ordinary play. After a
        // state load the scene id alone decides, and that is what the first case checks.
        loaded.sceneInstance = 0x08300000;
        loaded.roomKey = 12;
        runtime->ObserveScene(c.loaded, loaded, std::nullopt);
        const SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
        EXPECT_EQ(snapshot.sceneId, c.loaded);
        EXPECT_EQ(snapshot.dirty, c.kept);
        // Compares against the full edited profile, including the brightness flag and the
        // elevation offset, so a draft kept in part does not pass.
        EXPECT_EQ(snapshot.profile == edited, c.kept);
        EXPECT_EQ(snapshot.droppedEdits, c.said);
        // Dropped edits are said until the next edit.
        ASSERT_TRUE(runtime->Preview(Profile(0.7f), std::nullopt));
        EXPECT_EQ(runtime->Snapshot().droppedEdits, "");
    }
}

TEST_F(SceneEnvironmentRuntimeTest, StaleAndInvalidEditsAreRefusedWithTheirMessages) {
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    const std::uint64_t revision = runtime->Snapshot().revision;
    // Reloading raises the draft revision, so the number taken above is now out of date and an
    // edit that carries it is stale.
    ASSERT_TRUE(runtime->Reload());
    const std::size_t count = published_.size();
    EXPECT_FALSE(runtime->Preview(Profile(0.9f), revision));
    SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    EXPECT_EQ(snapshot.error, kStaleEditMessage);
    EXPECT_TRUE(snapshot.profile == BaseSceneEnvironmentProfile());
    // A refused edit must leave the draft and the published lighting alone; the message is its one
    // effect.
    EXPECT_EQ(published_.size(), count);

    SceneEnvironmentProfile invalid = Profile(0.9f);
    invalid.ambientIntensity = 7.0f;
    // Passes the current revision, so the refusal can come from validation alone, where ambient
    // 7.0 is out of range.
    EXPECT_FALSE(runtime->Preview(invalid, snapshot.revision));
    EXPECT_EQ(runtime->Snapshot().error, DescribeSceneEnvironmentErrors(ValidateSceneEnvironment(invalid)));

    ASSERT_TRUE(runtime->Preview(Profile(0.9f), snapshot.revision));
    // An accepted edit clears the message that an earlier refusal left behind.
    EXPECT_TRUE(runtime->Snapshot().error.empty());
    EXPECT_TRUE(runtime->Snapshot().dirty);
}

TEST_F(SceneEnvironmentRuntimeTest, AnEditOnlyADisabledEnvironmentIgnoresKeepsTheRevision) {
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    profile.enabled = false;
    ASSERT_TRUE(runtime->Preview(profile, std::nullopt));
    // This is the revision of the published lighting, not the draft revision that Snapshot
    // reports.
    const std::uint64_t revision = LastRevision();

    // A disabled environment does not use the ambient value, so changing it must not make the
    // renderer treat the lighting as new.
    profile.ambientIntensity = 1.25f;
    profile.rimLight.intensity = 3.0f;  // the rim light is off
    ASSERT_TRUE(runtime->Preview(profile, std::nullopt));
    EXPECT_EQ(LastRevision(), revision);

    profile.pointLights[1].intensity = 2.0f;  // still used with the environment off
    ASSERT_TRUE(runtime->Preview(profile, std::nullopt));
    // Point light groups still apply when the environment is off, so this edit does move the
    // revision; switching the environment on moves it once more.
    EXPECT_EQ(LastRevision(), revision + 1);
    profile.enabled = true;
    ASSERT_TRUE(runtime->Preview(profile, std::nullopt));
    EXPECT_EQ(LastRevision(), revision + 2);
}

TEST_F(SceneEnvironmentRuntimeTest, ForcedWeightsFromTheProcessEnvironment) {
    Write(profiles_ / kNightName, SceneText(Profile(1.8f), true));
    // The exact line printed for rejected text. An unset variable prints nothing, while an empty
    // one counts as invalid.
    const std::string line = "CORVANE_ENVIRONMENT_SELECT invalid CORVANE_ENVIRONMENT_NIGHT_WEIGHT (expected 0..1)\n";
    // The whole text has to be a finite number from 0 to 1: 0.5x fails for its tail and nan for
    // not being a number. The text -0 is accepted and becomes plain 0.
    struct Case {
        const char* text;  // null: unset
        bool forced;
        float weight;
    } cases[] = {{"0.25", true, 0.25f}, {"-0", true, 0.0f}, {"1", true, 1.0f},  {"1.5", false, 0.0f},
                 {"abc", false, 0.0f},  {"0.5x", false, 0.0f}, {"", false, 0.0f}, {"nan", false, 0.0f},
                 {"inf", false, 0.0f},  {nullptr, false, 0.0f}};
    for (const Case c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "unset");
        if (c.text != nullptr) {
            ::setenv(kNightWeightVariable, c.text, 1);
        } else {
            ::unsetenv(kNightWeightVariable);
        }
        ::testing::internal::CaptureStderr();
        // The variable is read during construction: the capture surrounds this call alone, and the
        // variable is unset again before a scene is observed.
        const auto runtime = Make();
        const std::string printed = ::testing::internal::GetCapturedStderr();
        ::unsetenv(kNightWeightVariable);
        EXPECT_EQ(printed, c.forced || c.text == nullptr ? "" : line);

        runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
        SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
        EXPECT_EQ(snapshot.forcedWeightActive, c.forced);
        // The clock is at full day, so rejected text leaves a weight of 0 and anything else must
        // come from the variable.
        EXPECT_EQ(snapshot.appliedNightWeight, c.weight);
        // A plain comparison cannot see the sign, because -0.0 equals 0.0.
        EXPECT_FALSE(std::signbit(snapshot.appliedNightWeight));  // the panel prints it
        // Not in the Day preview.
        runtime->SetPreviewMode(SceneEnvironmentPreview::Day);
        EXPECT_FALSE(runtime->Snapshot().forcedWeightActive);
        // Ending the preview returns to the automatic weight, where the forced value applies
        // again; the day preview suspends it without clearing it.
        runtime->EndPreview();
        EXPECT_EQ(runtime->Snapshot().forcedWeightActive, c.forced);
    }
}

TEST_F(SceneEnvironmentRuntimeTest, SetForcedNightWeightRefusesOutOfRangeValues) {
    Write(profiles_ / kNightName, SceneText(Profile(1.8f), true));
    const auto runtime = Make();
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    // NaN fails every ordered comparison, so a check written as below 0 or above 1 would let it
    // through; the range has to be tested the other way round.
    for (const float bad : {-0.01f, 1.01f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(runtime->SetForcedNightWeight(bad));
    }
    EXPECT_FALSE(runtime->Snapshot().forcedWeightActive);
    const std::size_t count = published_.size();
    EXPECT_TRUE(runtime->SetForcedNightWeight(0.5f));
    EXPECT_EQ(runtime->Snapshot().appliedNightWeight, 0.5f);
    EXPECT_EQ(published_.size(), count + 1);
    // Setting the same weight again succeeds but publishes nothing, since the blend is unchanged.
    EXPECT_TRUE(runtime->SetForcedNightWeight(0.5f));
    EXPECT_EQ(published_.size(), count + 1);
    EXPECT_TRUE(runtime->SetForcedNightWeight(std::nullopt));
    EXPECT_FALSE(runtime->Snapshot().forcedWeightActive);
    EXPECT_TRUE(runtime->SetForcedNightWeight(-0.0f));
    EXPECT_EQ(runtime->Snapshot().appliedNightWeight, 0.0f);
    // A negative zero is in range and accepted, but stored without its sign, as with the text from
    // the process environment.
    EXPECT_FALSE(std::signbit(runtime->Snapshot().appliedNightWeight));
}

TEST_F(SceneEnvironmentRuntimeTest, GizmosClearOnceHalfASecondAfterTheLastEdit) {
    // The line store is one instance for the whole process. The first check expects it to be
    // empty, so lines left behind by another test would break this one.
    Fast::Tavro::WorldDebugLineRuntime& lines = Fast::Tavro::WorldDebugLineRuntime::Instance();
    const auto runtime = Make();
    const std::array<float, 3> eye{0.0f, 100.0f, 400.0f};
    runtime->ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
    SceneEnvironmentProfile profile = Profile(0.5f);
    PlacedLight light;
    light.id = 3;
    profile.placedLights.push_back(light);
    now_ += std::chrono::seconds(10);
    // Marks light 3 as being edited before the draft has such a light. That alone must not publish
    // anything, but it starts the half second that the steps below measure.
    runtime->EditLightGizmo(3, true);
    runtime->PublishLightGizmo(eye, false);
    EXPECT_EQ(lines.Latest(), nullptr);  // no placed lights yet
    ASSERT_TRUE(runtime->Preview(profile, std::nullopt));
    runtime->PublishLightGizmo(std::nullopt, false);
    EXPECT_EQ(lines.Latest(), nullptr);  // no eye

    runtime->PublishLightGizmo(eye, false);
    ASSERT_NE(lines.Latest(), nullptr);
    // One light of the default type yields 198 lines, and the checkbox below has to produce the
    // same number.
    EXPECT_EQ(lines.Latest()->lines.size(), 3u + 3 * 64 + 3);
    // One nanosecond short of half a second the lines are still shown. The next nanosecond reaches
    // exactly 500 ms, which already counts as expired.
    now_ += std::chrono::nanoseconds(499'999'999);
    runtime->PublishLightGizmo(eye, false);
    ASSERT_NE(lines.Latest(), nullptr);
    now_ += std::chrono::nanoseconds(1);
    runtime->PublishLightGizmo(eye, true);  // kept visible past the timeout
    ASSERT_NE(lines.Latest(), nullptr);
    // The time is the same as in the call before; without the request to stay visible the expired
    // lines are cleared now.
    runtime->PublishLightGizmo(eye, false);
    EXPECT_EQ(lines.Latest(), nullptr);

    // Cleared only once: lines someone else publishes afterwards stay.
    Fast::Tavro::WorldDebugLineSet other;
    other.lines.push_back({});
    // Stands for another user of the shared store. Clearing on every idle frame would wipe these
    // lines, so the runtime has to remember that it has already cleared its own.
    lines.Publish(other);
    runtime->PublishLightGizmo(eye, false);
    EXPECT_NE(lines.Latest(), nullptr);

    // The checkbox turns them off at once.
    runtime->EditLightGizmo(3, false);
    // No light is being edited at this point and the half second is long over, so the lines appear
    // because of the checkbox alone.
    runtime->ShowLightGizmos(true);
    runtime->PublishLightGizmo(eye, false);
    ASSERT_NE(lines.Latest(), nullptr);
    EXPECT_EQ(lines.Latest()->lines.size(), 3u + 3 * 64 + 3);
    runtime->ShowLightGizmos(false);
    runtime->PublishLightGizmo(eye, false);
    EXPECT_EQ(lines.Latest(), nullptr);
}

#ifndef NDEBUG
TEST_F(SceneEnvironmentRuntimeTest, ReenteringFromThePublishCallableAsserts) {
    // The threadsafe style runs the test binary again for the child instead of continuing from a
    // plain fork, which suits a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The callable calls Snapshot while ObserveScene is still publishing. It needs the pointer
    // because it is created before the runtime exists. The check rests on an assertion, so the
    // test is built only when NDEBUG is not defined.
    EXPECT_DEATH(
        {
            Runtime* self = nullptr;
            Runtime runtime(profiles_, [&self](const PicaEnvironmentLighting&) { (void)self->Snapshot(); }, {});
            self = &runtime;
            runtime.ObserveScene(kScene, Time(1, 0x8000), std::nullopt);
        },
        "re-entered");
}
#endif

}  // namespace
}  // namespace TavroNativeGame

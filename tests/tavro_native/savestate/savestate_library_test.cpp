#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

#include "tavro_native/savestate/savestate_library.h"
#include "tavro_test/temp_dir.h"

namespace {

using TavroNativeGame::SavestateLibrary;
using TavroNativeGame::SavestateRequest;
using TavroNativeGame::SavestateRequestKind;
using Clock = std::chrono::system_clock;

std::chrono::time_point<Clock, std::chrono::microseconds> LocalTime(int year, int month, int day, int hour, int minute,
                                                                    int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::time_point_cast<std::chrono::microseconds>(Clock::from_time_t(std::mktime(&local)));
}

TEST(SavestateLibrary, NewStateNamesCarryTheTimeTheSettingsMarkAndACounterOnCollision) {
    tavro_test::TempDir dir;
    SavestateLibrary library(dir.Path() / "savestates.json", dir.Path() / "states", {});
    const auto time = LocalTime(2026, 3, 1, 18, 4, 9);
    EXPECT_EQ(library.Directory(), dir.Path() / "states");
    EXPECT_EQ(library.NewStatePath(false, time), dir.Path() / "states" / "state-2026-03-01_18-04-09.tavrosav");

    std::filesystem::create_directories(dir.Path() / "states");
    std::ofstream(dir.Path() / "states" / "state-2026-03-01_18-04-09+settings.tavrosav") << "x";
    std::filesystem::create_directories(dir.Path() / "states" / "state-2026-03-01_18-04-09+settings-2.tavrosav");
    EXPECT_EQ(library.NewStatePath(true, time),
              dir.Path() / "states" / "state-2026-03-01_18-04-09+settings-3.tavrosav");
    // Nothing about the preferences reaches the disk in this build.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "savestates.json"));
}

TEST(SavestateLibrary, AQuickStateFixesTheFileTheFolderAndTheLastState) {
    const std::filesystem::path quick = "/tmp/somewhere/quick.tavrosav";
    SavestateLibrary library("savestates.json", "states", quick);
    EXPECT_EQ(library.Directory(), quick.parent_path());
    EXPECT_EQ(library.NewStatePath(true, LocalTime(2026, 1, 1, 0, 0, 0)), quick);
    EXPECT_EQ(library.LastState(), quick);
    library.SetLastState("/elsewhere/other.tavrosav");
    EXPECT_EQ(library.LastState(), quick);

    SavestateLibrary plain("savestates.json", "states", {});
    EXPECT_FALSE(plain.LastState().has_value());
    plain.SetLastState("a.tavrosav");
    EXPECT_EQ(plain.LastState(), std::filesystem::path("a.tavrosav"));
}

TEST(SavestateLibrary, TheMailboxKeepsOnlyTheLatestRequest) {
    SavestateLibrary library("savestates.json", "states", {});
    EXPECT_FALSE(library.TakeRequest().has_value());
    library.Request({SavestateRequestKind::Save, false, "first"});
    library.Request({SavestateRequestKind::Load, true, "second"});
    const auto taken = library.TakeRequest();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->kind, SavestateRequestKind::Load);
    EXPECT_TRUE(taken->withSettings);
    EXPECT_EQ(taken->path, "second");
    EXPECT_FALSE(library.TakeRequest().has_value());

    EXPECT_FALSE(library.LastOutcome().has_value());
    library.Report(false, "Save state not found: x");
    ASSERT_TRUE(library.LastOutcome().has_value());
    EXPECT_FALSE(library.LastOutcome()->succeeded);
    EXPECT_EQ(library.LastOutcome()->message, "Save state not found: x");
    EXPECT_EQ(TavroNativeGame::DefaultSavestateDirectory("/app"), std::filesystem::path("/app/savestates"));
}

}  // namespace

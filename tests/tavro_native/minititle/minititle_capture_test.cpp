// A run continued from a process-and-services capture taken while the save file is open (the
// title sleeps between its two save writes) ends where the uninterrupted run ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "elf_title/elf_title_session.h"
#include "minititle_fixture.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;

// What the uninterrupted and the resumed run are compared on after they stop: the results record,
// the save file's bytes, a fingerprint of the process and the host's captured state. Finish fills
// one for each session in the same way, so any difference comes from the runs and not from how
// they were read.
struct FinalState {
    bool exited = false;
    std::vector<std::uint32_t> results;
    std::vector<std::uint8_t> save;
    std::uint64_t process_fingerprint = 0;
    nlohmann::json host;
};

// The exit flag is stored, not asserted, so the caller decides when a run that did not finish ends
// the test. The save is read after the run, and ReadFile throws if the file is not there.
FinalState Finish(tavro_test::ElfTitleSession& session, const std::filesystem::path& save_root) {
    FinalState state;
    state.exited = session.RunToExit(30);
    const std::uint32_t results = minititle::Symbol("minititle_results");
    // The record is an array of 32-bit words, so word i lies at results + 4 * i. The last one read
    // is kDone, word 17, at offset 68.
    for (std::uint32_t i = 0; i < minititle::kResultWords; ++i) state.results.push_back(session.Read32(results + 4 * i));
    state.save = minititle::ReadFile(save_root / minititle::kSaveFileName);
    state.process_fingerprint = session.Process().StateFingerprint();
    state.host = session.Host().CaptureState();
    return state;
}

TEST(MiniTitleCapture, RunFromAMidwayCaptureEndsInTheSameState) {
    tavro_test::BindElfTitleModule(minititle::Module());
    tavro_test::TempDir save_root, snapshot;
    tavro_test::ElfTitleSession first(minititle::Manifest(), save_root.Path());
    first.Input().buttons = 0x9;
    ASSERT_EQ(first.RunUntilWait().status, kRunWaiting) << first.LastRun().error;
    const std::uint32_t results = minititle::Symbol("minititle_results");
    // Pins the capture to the moment the save is open; at another stage the comparison would not
    // cover the second write.
    ASSERT_EQ(first.Read32(results + 4 * minititle::kStage), minititle::kStageSaveOpened);

    // Both documents, the refresh clock and the copy of the save files have to be taken before
    // Finish, which runs this same session on.
    const nlohmann::json process_document = first.Process().CaptureState();
    const nlohmann::json host_document = first.Host().CaptureState();
    const std::uint64_t target = first.RefreshTargetTick(), remainder = first.RefreshRemainder();
    std::filesystem::copy(save_root.Path(), snapshot.Path(), std::filesystem::copy_options::recursive);

    const FinalState uninterrupted = Finish(first, save_root.Path());
    ASSERT_TRUE(uninterrupted.exited) << first.LastRun().error;
    ASSERT_EQ(uninterrupted.results[minititle::kStage], minititle::kStageDone);

    // The save files go back to what they held at the capture, under the same root.
    std::filesystem::remove_all(save_root.Path());
    std::filesystem::copy(snapshot.Path(), save_root.Path(), std::filesystem::copy_options::recursive);
    tavro_test::ElfTitleSession second(minititle::Manifest(), save_root.Path());
    second.Input().buttons = 0x9;
    std::string error;
    ASSERT_TRUE(second.Process().RestoreState(process_document, &error)) << error;
    // The process is restored first, because the host's restore is handed that process.
    ASSERT_TRUE(second.Host().RestoreState(host_document, second.Process(), &error)) << error;
    second.SetRefreshClock(target, remainder);
    const FinalState resumed = Finish(second, save_root.Path());

    // The second save write, the thread hand-over and the HID read happen after the capture.
    EXPECT_EQ(resumed.save, uninterrupted.save);
    // Words 1 to 15: the stage, the VBlank count and the done marker are left out, so this
    // comparison still tells something when the resumed run stops late.
    const std::vector<std::uint32_t> through_hid(uninterrupted.results.begin() + minititle::kFailure,
                                                 uninterrupted.results.begin() + minititle::kVBlankInterrupts);
    EXPECT_EQ(std::vector<std::uint32_t>(resumed.results.begin() + minititle::kFailure,
                                         resumed.results.begin() + minititle::kVBlankInterrupts),
              through_hid);
    // Asserted only here, so a run that did not exit has already reported its save and early
    // results.
    ASSERT_TRUE(resumed.exited) << second.LastRun().error;
    EXPECT_EQ(resumed.results, uninterrupted.results);
    EXPECT_EQ(resumed.process_fingerprint, uninterrupted.process_fingerprint);
    EXPECT_EQ(resumed.host, uninterrupted.host);
}

}  // namespace

// The README's command with the effective shader inventory on: every fragment text the picture's
// draws use (plain and render-interface form) is one the built-in tables hold, so the run compiles no
// native fragment program of its own and the picture is still what the oracle expects.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

// At the fixed step of 0.0333334 seconds passed below, 30 frames cover about one second of run
// time.
constexpr int kBuiltInFrames = 30;
constexpr int kBuiltInFirstFrames = 10;

// Gives the command's exit code, or -1 when the shell was ended by a signal or could not be
// started, so a caller that expects 0 fails in those cases too.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The number after "CORVANE_NATIVE_FRAGMENT_ARTIFACTS hits=", or -1.
long long FragmentArtifactHits(const std::string& text) {
    // The tag takes in "hits=", so the number starts right after it and atoll stops at the first
    // non-digit: "hits=12 x" gives 12. Only the first such line is read.
    const std::string tag = "CORVANE_NATIVE_FRAGMENT_ARTIFACTS hits=";
    const std::size_t at = text.find(tag);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + tag.size());
}

class PictureBuiltInFragmentsRun : public vorn_test::AppDirectoryTest {};

TEST_F(PictureBuiltInFragmentsRun, EveryFragmentTextTheRunUsesIsBuiltIn) {
    const fs::path inventory = Dir() / "shaders.json";
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    // The pictures get a folder of their own, because the oracle is later handed that whole
    // folder; the inventory and the error text stay beside it.
    const std::string line = command + " --frames " + std::to_string(kBuiltInFrames) +
                             " --fixed-delta-seconds 0.0333334 --screenshot " +
                             picture_run::ShellQuoted((Dir() / "sequence" / "run.bmp").string()) +
                             " --screenshot-sequence" + picture_run::MaxSeconds(120);
    const vorn_test::ProgramRun run = picture_run::RunShellLine(
        TAVRO_BUILD_DIR, line, Dir(),
        {"TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY=" + inventory.string(),
         std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kBuiltInFirstFrames)});
    const fs::path errors = Dir() / "sequence.errors";
    // Written before any check, since the oracle reads the run's standard error from this file.
    vorn_test::WriteFile(errors, run.errors);
    picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());

    // Without a positive count, the search below for compile lines would also pass on a run that
    // never reported using the tables.
    EXPECT_GT(FragmentArtifactHits(run.errors), 0) << run.errors;
    // Only names that begin with native_pica_ count here; a fragment program compiled under
    // another name does not fail the test.
    EXPECT_EQ(run.errors.find("CORVANE_RUNTIME_SHADER_COMPILE stage=fragment name=native_pica_"), std::string::npos)
        << run.errors;
    const std::string lists = std::string(TAVRO_FRAGMENT_PACK_LISTS);
    EXPECT_EQ(Shell(std::string(TAVRO_PYTHON3) + " " + TAVRO_BUILT_IN_FRAGMENTS_CHECK + " " +
                    picture_run::ShellQuoted(inventory.string()) + " " + lists + "/native.list " + lists +
                    "/temporal.list " + lists + "/toon.list"),
              0);
    const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--sequence", (Dir() / "sequence").string(),
         "--errors", errors.string()},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;
}

}  // namespace

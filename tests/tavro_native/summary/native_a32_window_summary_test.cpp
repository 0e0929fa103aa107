#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace {

using TavroA32Window::NativeA32WindowSummaryInputs;
using TavroA32Window::WriteNativeA32WindowRuntimeSummary;

TEST(RunSummary, ARequestedSummaryFailsTheRunAndNoneIsWrittenOtherwise) {
    TavroNativeGameLaunch launch;
    NativeA32WindowSummaryInputs inputs;
    inputs.launch = &launch;
    EXPECT_NO_THROW(WriteNativeA32WindowRuntimeSummary(inputs));
    EXPECT_NO_THROW(WriteNativeA32WindowRuntimeSummary(NativeA32WindowSummaryInputs{}));

    launch.args.output = "summary.json";
    try {
        WriteNativeA32WindowRuntimeSummary(inputs);
        FAIL() << "a requested run summary was silently skipped";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "run summary is not available in this build");
    }
    EXPECT_FALSE(std::filesystem::exists("summary.json"));
}

}  // namespace

/*
 * Drives the builder of the compiled-functions section with hand-filled options, flags and
 * counters, then reads keys back from the JSON. The last test produces real counts instead: it
 * makes profiled external calls, gathers them into a counters value and hands that to the builder,
 * covering the path from call to report. The profiling switch and its counts live outside the
 * objects a test holds, so that test clears them before and after use.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/summary/native_summary_compiled_functions.h"

namespace {

using nlohmann::json;
using TavroA32Window::BuildSummaryCompiledFunctions;
using TavroA32Window::SummaryCompiledCodeCounters;
using TavroA32Window::SummaryCompiledCodeFlags;

TEST(SummaryCompiledFunctions, EveryTypedKeyReadsItsOwnCounterAndTheSectionHas221Keys) {
    SummaryCompiledCodeCounters counters;
    std::uint64_t words[sizeof(counters.typedGameplay) / sizeof(std::uint64_t)];
    // Each 64-bit slot gets a value that encodes its position, and the bytes are copied over the
    // whole struct. The stat at index 5 must therefore come out as 1005, which ties the order of
    // the name list to the order of the fields; a field added or moved without its name breaks the
    // match.
    for (std::size_t i = 0; i < std::size(words); ++i) words[i] = 1000 + i;
    std::memcpy(&counters.typedGameplay, words, sizeof(words));
    // This count is separate from the copied slots; 131 lies below 1000, so it cannot be confused
    // with one of them.
    counters.typedGameplayEntryPoints = 131;
    const json section = BuildSummaryCompiledFunctions(TavroNativeGameLaunch{}, {}, counters);
    EXPECT_EQ(section.size(), 221u);

    const auto names = TavroNativeGame::TavroTypedGameplayStatNames();
    ASSERT_EQ(names.size(), 182u);
    std::size_t reported = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string key = "typed_gameplay_" + std::string(names[i]);
        // Names with this prefix must stay out of the section. Three of the 182 have it, which
        // leaves the 179 counted below.
        if (std::string(names[i]).starts_with("game_state_")) {
            EXPECT_FALSE(section.contains(key)) << key;
            continue;
        }
        ++reported;
        ASSERT_TRUE(section.contains(key)) << key;
        EXPECT_EQ(section.at(key), 1000 + i) << key;
    }
    EXPECT_EQ(reported, 179u);
    EXPECT_EQ(section.at("typed_gameplay_entry_points"), 131);
    for (const auto& [key, value] : section.items()) EXPECT_FALSE(value.is_null()) << key;
}

TEST(SummaryCompiledFunctions, TheOptionFlagsReportTheOptions) {
    struct Case {
        const char* name;
        bool disableCompiled;
        bool disableWhole;
        bool enabled, wholeRequested, manual;
    };
    // Disabling compiled functions turns off all three reported values, while disabling whole AOT
    // clears only the request.
    const Case cases[] = {
        {"defaults", false, false, true, true, true},
        {"--disable-compiled-functions", true, false, false, false, false},
        {"--disable-whole-aot", false, true, true, false, true},
    };
    const SummaryCompiledCodeFlags flags{true, true, true, true};
    for (const Case& c : cases) {
        TavroNativeGameLaunch options;
        options.disableCompiledFunctions = c.disableCompiled;
        options.disableWholeAot = c.disableWhole;
        options.wholeAotBlockBudget = 5000;
        SummaryCompiledCodeCounters counters;
        // Marked as available so that the false mass_aot_enabled below can come only from the
        // options; the massOn case then flips the option and expects true.
        counters.massAotAvailable = true;
        const json section = BuildSummaryCompiledFunctions(options, flags, counters);
        EXPECT_EQ(section.at("enabled"), c.enabled) << c.name;
        EXPECT_EQ(section.at("whole_aot_requested"), c.wholeRequested) << c.name;
        EXPECT_EQ(section.at("manual_compiled_functions_enabled"), c.manual) << c.name;
        // The session's own flags show whatever the options say.
        EXPECT_EQ(section.at("whole_aot_available"), true) << c.name;
        EXPECT_EQ(section.at("whole_aot_enabled"), true) << c.name;
        EXPECT_EQ(section.at("whole_aot_block_budget"), 5000) << c.name;
        // Mass compiled blocks are off by default in the options.
        EXPECT_EQ(section.at("mass_aot_enabled"), false) << c.name;
    }
    TavroNativeGameLaunch massOn;
    massOn.massAotDisabled = false;
    SummaryCompiledCodeCounters counters;
    counters.massAotAvailable = true;
    EXPECT_EQ(BuildSummaryCompiledFunctions(massOn, flags, counters).at("mass_aot_enabled"), true);
    EXPECT_EQ(BuildSummaryCompiledFunctions(TavroNativeGameLaunch{}, flags, SummaryCompiledCodeCounters{})
                  .at("whole_aot_block_budget"),
              1000000);
}

TEST(SummaryCompiledFunctions, ExternalTargetsKeepTheirOrderAndTimedNanosecondsBecomeSeconds) {
    SummaryCompiledCodeCounters counters;
    // The higher address comes first, so a builder that sorted the targets by address would fail
    // here.
    counters.externalTargets = {{0x00100010, 9, 3, 1, 1000000}, {0x00100004, 5, 0, 0, 0}};
    const json targets =
        BuildSummaryCompiledFunctions(TavroNativeGameLaunch{}, {}, counters).at("whole_aot_external_targets");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].at("entry"), 0x00100010);
    EXPECT_EQ(targets[0].at("manual_compiled_calls"), 3);
    // The 1,000,000 ns of the first target are 0.001 s, and the reported estimate is 64 times
    // that.
    EXPECT_DOUBLE_EQ(targets[0].at("estimated_seconds").get<double>(), 0.064);
    // The type is checked apart from the value because get<double>() would also accept an integer
    // 0.
    EXPECT_TRUE(targets[1].at("estimated_seconds").is_number_float());
    EXPECT_EQ(targets[1].at("estimated_seconds").get<double>(), 0.0);
    EXPECT_TRUE(BuildSummaryCompiledFunctions(TavroNativeGameLaunch{}, {}, {}).at("whole_aot_external_targets").empty());
}

TEST(SummaryCompiledFunctions, OneHundredProfiledTargetsGiveTheSixtyFourMostCalledThenLowerAddresses) {
    // Counts left by earlier tests in the same process would change the ranking, so they are
    // cleared before the first call.
    TavroNativeGame::SetTavroCompiledFunctionProfilingEnabled(true);
    TavroNativeGame::ResetTavroCompiledFunctionStats();
    TavroNativeGame::NativeA32Memory memory;
    tavro::recomp::a32::GuestState state{};
    // Target i is called i % 10 + 1 times, so every call count is shared by ten targets.
    constexpr std::uint32_t kFirst = 0x00400000;
    for (std::uint32_t i = 0; i < 100; ++i) {
        for (std::uint32_t call = 0; call <= i % 10; ++call) {
            TavroNativeGame::TavroWholeAotFrame frame{&state};
            TavroNativeGame::ExecuteWholeAotExternalCall(kFirst + 4 * i, frame, memory);
        }
    }
    const json targets = BuildSummaryCompiledFunctions(TavroNativeGameLaunch{}, {},
                                                       TavroA32Window::GatherSummaryCompiledCodeCounters(
                                                           TavroNativeGameLaunch{}, {}))
                             .at("whole_aot_external_targets");
    // The JSON already holds its own values, so the counts can be dropped and profiling switched
    // off before the checks.
    TavroNativeGame::ResetTavroCompiledFunctionStats();
    TavroNativeGame::SetTavroCompiledFunctionProfilingEnabled(false);

    // Calls 10 down to 5 fill 60 places, lower addresses first; the first four of the 4-call group follow.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> expected;
    for (std::uint32_t calls = 10; calls >= 5; --calls) {
        // Index i gets i % 10 + 1 calls, so the 10-call group is i = 9, 19, up to 99, and its
        // first entry is 0x00400000 + 36 = 0x00400024.
        for (std::uint32_t i = calls - 1; i < 100; i += 10) expected.emplace_back(kFirst + 4 * i, calls);
    }
    // These are i = 3, 13, 23 and 33. The other six targets with 4 calls, and the thirty with
    // fewer, fall outside the 64 places.
    for (std::uint32_t i = 3; i < 40; i += 10) expected.emplace_back(kFirst + 4 * i, 4);
    // Must stop the test on a mismatch, since the loop below indexes the array without a bounds
    // check.
    ASSERT_EQ(targets.size(), 64u);
    for (std::size_t place = 0; place < expected.size(); ++place) {
        EXPECT_EQ(targets[place].at("entry"), expected[place].first) << place;
        EXPECT_EQ(targets[place].at("calls"), expected[place].second) << place;
    }
}

}  // namespace

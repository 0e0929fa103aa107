#include "fast/tavro/diagnostics/slow_step_trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tavro_test/child_process.h"

namespace Fast::Renderer3ds {
namespace {

// A clock that hands out scripted readings and counts how often it was read.
struct ScriptedClock {
    static inline std::vector<std::int64_t> readings;
    static inline std::size_t reads = 0;
    static std::int64_t Now() { return reads < readings.size() ? readings[reads++] : readings.back(); }
};

std::string Contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

TEST(SlowStepThreshold, ReadsTheVariableAsAtofDoes) {
    const struct {
        const char* value;
        double threshold;
    } cases[] = {
        {nullptr, -1.0}, {"", -1.0}, {"-1", -1.0}, {"-0.5", -0.5}, {"0", 0.0},   {"abc", 0.0},
        {"5", 5.0},      {"2.5", 2.5}, {"2.5ms", 2.5}, {" 7", 7.0},  {"1e1", 10.0}, {"ms5", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseSlowStepThreshold(c.value), c.threshold) << (c.value != nullptr ? c.value : "(unset)");
    }
}

TEST(SlowStepTrace, ReportsOnlyStepsAboveTheThresholdAndNotTheTimeSpentPrinting) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const SlowStepTraceContext context{5.0, &ScriptedClock::Now, out};
    ScriptedClock::reads = 0;
    ScriptedClock::readings = {
        0,           // construction
        5'000'000,   // "exact": exactly the threshold, not above it
        5'000'000,   //   after the mark
        12'260'000,  // "total": 7.26 ms
        20'000'000,  //   after its print, which took 7.74 ms
        24'000'000,  // "after_print": 4 ms since the print ended (11.74 ms since the step before)
        24'000'000,
    };
    SlowStepTrace trace("pica_draw", context);
    trace.Mark("exact");
    trace.Mark("total");
    trace.Mark("after_print");
    EXPECT_EQ(ScriptedClock::reads, 7u);  // one at construction, two per mark
    EXPECT_EQ(Contents(out), "CORVANE_SLOW_STEP scope=pica_draw step=total ms=7.3\n");
    std::fclose(out);
}

TEST(SlowStepTrace, OffItReadsNoClockAndPrintsNothing) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ScriptedClock::reads = 0;
    ScriptedClock::readings = {0, 100'000'000};
    const SlowStepTraceContext context{-1.0, &ScriptedClock::Now, out};
    SlowStepTrace trace("present", context);
    trace.Mark("gui_end_draw");
    trace.Mark("render_end_frame");
    EXPECT_EQ(ScriptedClock::reads, 0u);
    EXPECT_EQ(Contents(out), "");
    std::fclose(out);
}

// Traces on the process context in a child, with the variable set to `value` (unset when empty)
// before the first trace and to `later` afterwards; returns what the child printed to standard error.
// Each trace marks "quick" after 1 ms, then "total" after `sleepMs`.
std::string ChildTraces(const std::optional<std::string>& value, const std::optional<std::string>& later,
                        int sleepMs) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&]() -> std::string {
        std::FILE* capture = std::tmpfile();
        if (capture == nullptr || dup2(fileno(capture), STDERR_FILENO) < 0) return "no capture";
        const auto set = [](const std::optional<std::string>& text) {
            if (text) {
                setenv("CORVANE_SLOW_STEP_MS", text->c_str(), 1);
            } else {
                unsetenv("CORVANE_SLOW_STEP_MS");
            }
        };
        const auto traced = [&] {
            SlowStepTrace trace("pica_draw");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            trace.Mark("quick");
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
            trace.Mark("total");
        };
        set(value);
        traced();
        set(later);
        traced();
        return Contents(stderr);
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.output;
    return outcome.output;
}

// text matches ^CORVANE_SLOW_STEP scope=pica_draw step=<step> ms=[0-9]+\.[0-9]$
bool IsStepLine(const std::string& text, const std::string& step) {
    const std::string head = "CORVANE_SLOW_STEP scope=pica_draw step=" + step + " ms=";
    if (text.rfind(head, 0) != 0) return false;
    const std::string ms = text.substr(head.size());
    const std::size_t dot = ms.find('.');
    const auto digits = [](const std::string& part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
    };
    return dot != std::string::npos && digits(ms.substr(0, dot)) && ms.size() == dot + 2 && digits(ms.substr(dot + 1));
}

std::vector<std::string> TraceLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "unterminated line in: " << text;
    return lines;
}

TEST(SlowStepTrace, TheVariableIsReadOnceAtTheFirstTraceOfTheProcess) {
    // Off: unset, empty or negative, whatever the variable says later.
    for (const std::optional<std::string>& off : {std::optional<std::string>{}, std::optional<std::string>{""},
                                                  std::optional<std::string>{"-1"}}) {
        EXPECT_EQ(ChildTraces(off, "0", 2), "") << (off ? *off : "(unset)");
    }
    // 0 and text that is not a number report every mark, also after the variable is removed.
    for (const std::string on : {"0", "abc"}) {
        const std::vector<std::string> lines = TraceLines(ChildTraces(on, std::nullopt, 2));
        ASSERT_EQ(lines.size(), 4u) << on;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(IsStepLine(lines[i], i % 2 == 0 ? "quick" : "total")) << lines[i];
        }
    }
    // 50 with a 60 ms step: the quick mark (a 1 ms sleep) stays quiet, the slow one prints its line. The
    // threshold is far above the quick step so a busy machine's late wake-up cannot cross it.
    const std::vector<std::string> lines = TraceLines(ChildTraces("50", "-1", 60));
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& text : lines) {
        EXPECT_TRUE(IsStepLine(text, "total")) << text;
        EXPECT_GE(std::stod(text.substr(text.find("ms=") + 3)), 60.0) << text;
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds

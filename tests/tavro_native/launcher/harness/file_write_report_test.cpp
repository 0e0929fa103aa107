#include "tavro_native/launcher/harness/file_write_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fast/tavro/settings/host_notice.h"
#include "vorn_test_support.h"

namespace TavroNativeGame {
namespace {

// A file's trouble said on standard error and in the log, as the first record a full disk's log loses:
// the log then goes to standard error, and the line comes there once for each time it is said.
TEST(FileWriteReport, TheFirstLineALogOnAFullDiskLosesComesOnceOnStandardError) {
    const std::string kept = "The save-state preferences /data/savestates.json could not be read and were kept as "
                             "/data/savestates.json.unreadable; save states go to /data/states";
    const std::string failed = "could not write savestate preferences /data/savestates.json: No space left on device";
    struct Case {
        const char* caller;
        std::function<void()> say;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"SayFileNotice", [&] { SayFileNotice(kept); }, kept},
        {"SayFileWrite", [&] { SayFileWrite({true, failed}); }, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        const std::string printed = vorn_test::StandardErrorOfSayingTwiceIntoAFullLog(c.say);
        EXPECT_EQ(vorn_test::CountOf(printed, c.line), 2u) << printed;
    }
    // A notice outlives the test: later window tests would see it.
    Fast::Tavro::PostHostNotice("", false, Fast::Tavro::HostNoticeClock::now() - std::chrono::hours(1));
}

}  // namespace
}  // namespace TavroNativeGame

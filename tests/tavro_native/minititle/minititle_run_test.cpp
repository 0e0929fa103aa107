// The mini-title through the whole guest side: the manifest mounted, the converted module bound,
// the guest run and the services advanced once per refresh.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "elf_title/elf_title_session.h"
#include "minititle_fixture.h"
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;

class MiniTitleRun : public ::testing::Test {
protected:
    void SetUp() override { tavro_test::BindElfTitleModule(minititle::Module()); }

    std::uint32_t Result(tavro_test::ElfTitleSession& session, minititle::Result word) {
        return session.Read32(minititle::Symbol("minititle_results") + 4 * word);
    }

    tavro_test::TempDir save_root_;
};

TEST_F(MiniTitleRun, ModuleOffersTheProgramsFunctionEntries) {
    const auto entries = TavroWholeAotEntryPoints();
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    for (const char* function : {"_start", "minititle_main", "minititle_checksum", "minititle_worker_entry"}) {
        EXPECT_TRUE(std::binary_search(entries.begin(), entries.end(), minititle::Symbol(function))) << function;
    }
}

// Until the APT, GSP, HID and FS session services are routed, the run gets through the service
// manager and stops at the first request to a service that is not served yet.
TEST_F(MiniTitleRun, GetsItsServiceSessionsThenStopsAtTheFirstUnservedRequest) {
    tavro_test::ElfTitleSession session(minititle::Manifest(), save_root_.Path());
    ::testing::internal::CaptureStderr();
    const NativeA32ProcessRunResult& run = session.RunUntilWait();
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(run.status, kRunFaulted);
    EXPECT_EQ(Result(session, minititle::kStage), minititle::kStageServices);
    EXPECT_NE(errors.find("CORVANE_HOST_REQUEST_UNSERVED svc=0x32"), std::string::npos) << errors;
    std::vector<std::string> names;
    for (const NativeA32CtrSvcEvent& event : session.Host().SvcEvents()) names.push_back(event.name);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "ConnectToPort:srv:");
    for (const char* service : {"fs:USER", "APT:U", "hid:USER", "gsp::Gpu"}) {
        const std::string wanted = std::string(":GetServiceHandle:") + service;
        EXPECT_NE(std::find_if(names.begin(), names.end(),
                               [&](const std::string& n) { return n.find(wanted) != std::string::npos; }),
                  names.end())
            << service;
    }
    EXPECT_NE(names.back().find("gsp::Gpu"), std::string::npos) << names.back();
}

}  // namespace

#include "fast/dlss_module.h"

#include <gtest/gtest.h>

#include "fast/dlss_module_folder.h"
#include "platform/executable_path.h"
#include "tavro_test/child_process.h"

namespace {

TEST(DlssModule, IsLookedForBesideTheExecutable) {
    const std::optional<std::filesystem::path> folder = Fast::Tavro::DlssModuleFolder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, tavro_platform::ExecutablePath()->parent_path());
    // No module was built beside this test program.
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        return std::string(Fast::Tavro::DlssModule() == nullptr ? "null: " : "bound: ") +
               Fast::Tavro::DlssModuleUnavailableReason();
    });
    EXPECT_EQ(outcome.output, "null: the DLSS module (corvane_dlss.so) is not installed");
}

}  // namespace

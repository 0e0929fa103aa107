/*
 * Checks where the DLSS module is looked for, what is reported when it is absent, and how its
 * description becomes the text shown when it is ready. The lookup runs in a child process, so
 * whatever it loads or remembers stays out of this one.
 */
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

TEST(DlssModule, TheReadyDetailCarriesTheModulesOwnDescription) {
    struct Case {
        const char* description;
        bool bound;
        const char* detail;
    };
    const Case cases[] = {
        {"DLSS 3.7.10 for Vulkan", true, "Official NVIDIA NGX DLSS 3.7.10 for Vulkan (DLSS SR / DLAA)"},
        {nullptr, true, "Official NVIDIA NGX unknown (DLSS SR / DLAA)"},
        {"", true, "Official NVIDIA NGX unknown (DLSS SR / DLAA)"},
        {nullptr, false, "Official NVIDIA NGX unknown (DLSS SR / DLAA)"},
    };
    for (const Case& c : cases) {
        // Value initialisation leaves the remaining members zero or null, so the description is
        // what varies between the cases.
        Fast::Tavro::DlssModuleInterface module{};
        module.interfaceVersion = 1;
        module.descriptionText = c.description;
        // An unbound case passes a null module, which must read the same as a module with a null
        // or empty description.
        EXPECT_EQ(Fast::Tavro::DlssReadyDetail(c.bound ? &module : nullptr), c.detail)
            << (c.description != nullptr ? c.description : "(null)");
    }
}

}  // namespace

#include "fast/tavro/effects/ao/immerse_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fast/tavro/settings/window/mxao_settings_description.h"
#include "immerse_module_test_folder.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace Fast::Tavro {
namespace {

// Binds the module from `folder` in a fresh child process (the binding happens once per process) and
// describes the outcome: "<reason>|<version or null>|<still loaded>|<status text>".
std::string BindIn(std::optional<std::filesystem::path> folder) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([folder] {
        immerse_test::module_folder = folder;
        // The reason is asked for before the table, so it must be right without an earlier
        // ImmerseModule() call. Both are then asked again to show that the outcome is settled.
        const std::string first_reason = ImmerseModuleUnavailableReason();
        const ImmerseModuleTable* table = ImmerseModule();
        if (ImmerseModule() != table || ImmerseModuleUnavailableReason() != first_reason) {
            return std::string("the outcome changed between calls");
        }
        std::string loaded = "unloaded";
        if (folder) {
            // RTLD_NOLOAD returns a handle only if the library is already in the process, so the
            // check cannot load it itself. A handle it does return adds a reference, which dlclose
            // gives back.
            void* library = dlopen((*folder / "corvane_immerse.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (library != nullptr) {
                loaded = "loaded";
                dlclose(library);
            }
        }
        std::string text = first_reason + "|" + (table ? std::to_string(table->version) : "null") + "|" + loaded;
        if (table != nullptr) {
            ImmerseHostTable host;
            text += "|" + std::string(table->status_text(table->create(&host, nullptr, 0))) + "|" +
                    static_cast<const char*>(table->settings_description);
        }
        return text;
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.output;
    return outcome.output;
}

TEST(ImmerseModule, BindsOnlyAVersionOneModuleAndKeepsIt) {
    // The line begins with a bar because a successful binding has an empty reason.
    EXPECT_EQ(BindIn(std::filesystem::path(IMMERSE_DOUBLE_V1_DIR)), "|1|loaded|immerse double|double settings");
}

TEST(ImmerseModule, TheDescriptionPointerReachesTheSettingsPage) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        immerse_test::module_folder = std::filesystem::path(IMMERSE_DOUBLE_DESCRIBED_DIR);
        const ImmerseModuleTable* table = ImmerseModule();
        if (table == nullptr || table->settings_description == nullptr) return std::string("no description");
        const auto* description = static_cast<const MxaoSettingsDescription*>(table->settings_description);
        // One text from the start, one from inside an array and one from the end show that the
        // whole structure arrives with the expected layout. Index 2 is the third quality.
        return std::string(description->quality.label) + "|" + description->quality.choices[2] + "|" +
               description->creditsSecond;
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.output;
    EXPECT_EQ(outcome.output, "Double quality|Double high|Double second paragraph");
}

TEST(ImmerseModule, RefusedModulesAreUnloadedWithTheInterfaceReason) {
    // A table reporting version 2, an export returning null and a library with no export all give
    // the same reason, and none may stay loaded.
    for (const char* folder : {IMMERSE_DOUBLE_V2_DIR, IMMERSE_DOUBLE_NULL_DIR, IMMERSE_DOUBLE_NO_EXPORT_DIR}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(BindIn(std::filesystem::path(folder)),
                  "the iMMERSE module does not implement this interface version|null|unloaded");
    }
}

TEST(ImmerseModule, MissingOrBrokenFilesAndUnknownFoldersGiveTheirReasons) {
    tavro_test::TempDir empty;
    EXPECT_EQ(BindIn(empty.Path()), "the iMMERSE module (corvane_immerse.so) is not installed|null|unloaded");

    tavro_test::TempDir folder_named_like_it;
    // A directory with the right name counts as not installed, rather than as a file that fails to
    // load.
    std::filesystem::create_directory(folder_named_like_it.Path() / "corvane_immerse.so");
    EXPECT_EQ(BindIn(folder_named_like_it.Path()),
              "the iMMERSE module (corvane_immerse.so) is not installed|null|unloaded");

    tavro_test::TempDir broken;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // child tries to load it.
    std::ofstream(broken.Path() / "corvane_immerse.so") << "not a shared library";
    EXPECT_EQ(BindIn(broken.Path()), "the iMMERSE module could not be loaded|null|unloaded");

    // With no folder there is no path to probe, so "unloaded" is just the starting value.
    EXPECT_EQ(BindIn(std::nullopt), "the runtime directory is unknown|null|unloaded");
}

}  // namespace
}  // namespace Fast::Tavro

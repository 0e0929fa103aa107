#include "fast/dlss_module.h"

#include <gtest/gtest.h>

#include <thread>

#include "bound_module_seams.h"
#include "fast_test_support.h"
#include "platform/shared_library.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;
namespace fs = std::filesystem;

// The outcome of binding with the module folder set to folder, in a fresh process.
std::string BindIn(const std::optional<fs::path>& folder) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&folder] {
        bound_modules::gDlssFolder = folder;
        const DlssModuleInterface* module = DlssModule();
        return std::string(module != nullptr ? "bound" : "null") + ": " + DlssModuleUnavailableReason();
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.output;
    return outcome.output;
}

fs::path FixtureFolder(const char* mode) { return fs::path(DLSS_FIXTURE_DIR) / mode; }

TEST(DlssModule, ReportsWhyNoModuleCanBeBound) {
    tavro_test::TempDir empty;
    tavro_test::TempDir withFolder;
    fs::create_directory(withFolder.Path() / "corvane_dlss.so");
    tavro_test::TempDir withText;
    fast_test::WriteBytes(withText.Path() / "corvane_dlss.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});

    const std::vector<std::pair<std::optional<fs::path>, std::string>> cases{
        {std::nullopt, "null: the runtime directory is unknown"},
        {empty.Path(), "null: the DLSS module (corvane_dlss.so) is not installed"},
        {withFolder.Path(), "null: the DLSS module (corvane_dlss.so) is not installed"},
        {withText.Path(), "null: the DLSS module could not be loaded"},
        {FixtureFolder("no_export"), "null: the DLSS module does not implement this interface version"},
        {FixtureFolder("null_record"), "null: the DLSS module does not implement this interface version"},
        {FixtureFolder("version2"), "null: the DLSS module does not implement this interface version"},
        {FixtureFolder("version1"), "bound: "},
    };
    for (const auto& [folder, expected] : cases) {
        EXPECT_EQ(BindIn(folder), expected) << (folder ? folder->string() : "no folder");
    }
}

TEST(DlssModule, BindsVersionOneOnceForAllCallers) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        bound_modules::gDlssFolder = FixtureFolder("version1");
        std::vector<const DlssModuleInterface*> seen(4, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = DlssModule(); });
        for (std::thread& thread : threads) thread.join();
        const DlssModuleInterface* module = DlssModule();
        std::string result;
        for (const DlssModuleInterface* other : seen) result += other == module ? "same " : "other ";
        // The same, still loaded library hands out its call counter.
        tavro_platform::SharedLibrary* library =
            tavro_platform::LoadSharedLibrary(FixtureFolder("version1") / "corvane_dlss.so", nullptr);
        const auto* calls = static_cast<const int*>(
            tavro_platform::FindSharedLibrarySymbol(library, "corvane_dlss_fixture_entry_calls"));
        result += "calls=" + std::to_string(calls != nullptr ? *calls : -1);
        result += " version=" + std::to_string(module->interfaceVersion) + " text=" + module->versionText;
        result += " reason='" + DlssModuleUnavailableReason() + "'";
        return result;
    });
    EXPECT_EQ(outcome.output, "same same same same calls=1 version=1 text=fixture reason=''");
}

TEST(DlssModule, ARefusedModuleIsAskedOnceAndStaysRefused) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        bound_modules::gDlssFolder = FixtureFolder("version2");
        const DlssModuleInterface* first = DlssModule();
        const DlssModuleInterface* second = DlssModule();
        tavro_platform::SharedLibrary* library =
            tavro_platform::LoadSharedLibrary(FixtureFolder("version2") / "corvane_dlss.so", nullptr);
        const auto* calls = static_cast<const int*>(
            tavro_platform::FindSharedLibrarySymbol(library, "corvane_dlss_fixture_entry_calls"));
        return std::to_string(first == nullptr && second == nullptr) + " calls=" + std::to_string(*calls);
    });
    EXPECT_EQ(outcome.output, "1 calls=1");
}

}  // namespace

/*
 * Drives the context's resource manager setup and checks which archives end up mounted, in which
 * order, and what happens when the main one is missing. An empty list falls back to the
 * configuration, so those tests initialise the configuration first. Mounts are compared as
 * absolute paths built from the working directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "resource_test_support.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/resource/archive/Archive.h"
#include "vorn/resource/archive/ArchiveManager.h"

namespace {

using vorn_resource_test::ResourceTest;

// Returns paths in mount order, which the tests compare exactly: main archive first, then patches.
std::vector<std::string> MountedPaths(Vorn::ResourceManager& manager) {
    std::vector<std::string> paths;
    const auto archives = manager.GetArchiveManager()->GetArchives();
    for (const auto& archive : *archives) paths.push_back(archive->GetPath());
    return paths;
}

// Archives are mounted by their absolute paths.
std::string Here(const std::string& relative) { return (std::filesystem::current_path() / relative).string(); }

TEST_F(ResourceTest, EmptyListMountsTheConfiguredArchives) {
    Vorn::Context* context = Vorn::Context::GetRawInstance();
    ASSERT_TRUE(context->InitConfiguration());
    std::filesystem::create_directories(Dir() / "mods");
    ASSERT_TRUE(context->InitResourceManager({}, {}, 1, false));
    EXPECT_EQ(MountedPaths(*context->GetResourceManager()), (std::vector<std::string>{Here("."), Here("./mods")}));
    // The working directory itself is the mount here, so the resource path keeps its "res/"
    // prefix; with "res" mounted, as in the next test, the same file is "plain.json".
    EXPECT_NE(context->GetResourceManager()->LoadResource(std::string("res/plain.json")), nullptr);
}

TEST_F(ResourceTest, ConfiguredArchivePathsAreRead) {
    Vorn::Context* context = Vorn::Context::GetRawInstance();
    ASSERT_TRUE(context->InitConfiguration());
    context->GetConfig()->SetString("Game.Main Archive", "res");
    context->GetConfig()->SetString("Game.Patches Archive", "res/target");
    ASSERT_TRUE(context->InitResourceManager());
    EXPECT_EQ(MountedPaths(*context->GetResourceManager()), (std::vector<std::string>{Here("res"), Here("res/target")}));
    EXPECT_NE(context->GetResourceManager()->LoadResource(std::string("plain.json")), nullptr);
}

TEST_F(ResourceTest, MissingMainArchiveReportsOnceThenTheManagerStays) {
    // Must be set before the failing call: the title and text of the message are then read from
    // standard error.
    ASSERT_EQ(setenv("CORVANE_NO_MESSAGE_BOX", "1", 1), 0);
    Vorn::Context* context = Vorn::Context::GetRawInstance();
    vorn_test::LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(context->InitResourceManager({(Dir() / "absent").string()}, {}, 1, false));
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_NE(stderrText.find("VKA file not found: Main VKA file not found. Please generate one"), std::string::npos);
    EXPECT_EQ(log.Count("error Main VKA file not found!"), 1u);
    ASSERT_NE(context->GetResourceManager(), nullptr);
    EXPECT_FALSE(context->GetResourceManager()->IsLoaded());

    // The manager left by the failed call makes this one succeed, and the missing archive is not
    // reported a second time.
    EXPECT_TRUE(context->InitResourceManager({Res().string()}, {}, 1, false));
    EXPECT_EQ(log.Count("Main VKA file not found!"), 1u);
}

}  // namespace

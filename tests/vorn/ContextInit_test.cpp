/*
 * Runs the full initialisation chain of Vorn::Context, once to completion and twice with an
 * argument that stops it, and checks which services exist afterwards. The context is a single
 * instance for the whole process and survives a failed chain, so it must be destroyed before
 * another chain can start. The error messages are read from the log file, which is done only after
 * teardown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestWindow.h"
#include "vorn/Context.h"
#include "vorn/audio/AudioSettings.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/debug/CrashHandler.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn_test_support.h"

namespace {

using Vorn::Context;

class ContextInitTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the lines below already use its directory.
        vorn_test::AppDirectoryTest::SetUp();
        // A plain folder with a version file serves as the archive that the resource manager
        // loads.
        std::filesystem::create_directories(Dir() / "game");
        vorn_test::WriteFile(Dir() / "game" / "version", "1");
    }

    // CreateInstance with a folder archive, the test window, the given deck and the run's audio values.
    Context* Create(const std::string& name, std::shared_ptr<Vorn::Window> window,
                    std::shared_ptr<Vorn::ControlDeck> deck) {
        return Context::CreateInstance(name, "short", "settings.json", {(Dir() / "game").string()}, {}, 1,
                                       Vorn::AudioSettings{44100, 1024, 2480, 0}, std::move(window), std::move(deck));
    }

    // Destroying the context first ends the logging thread, which writes its queued records before
    // it stops. Reading the file earlier could miss the last messages. It also clears the way for
    // the next Create.
    std::string LogAfterTeardown() {
        Context::DestroyInstance();
        return vorn_test::ReadFile(Dir() / "logs" / "short.log");
    }
};

// A window reads the configuration and console variables when it is made, so the chain runs through
// Init (the chain CreateInstance runs) on an instance that already has those two.
TEST_F(ContextInitTest, InitSetsUpEveryServiceAndCreateInstanceThenReturnsTheFirstInstance) {
    Context* context = Context::CreateUninitializedInstance("First", "short", "settings.json");
    // The order matters, and && keeps it: the console variables are set up only once the
    // configuration exists.
    ASSERT_TRUE(context->InitConfiguration() && context->InitConsoleVariables());
    auto window = std::make_shared<vorn_test::TestWindow>();
    ASSERT_TRUE(context->Init({(Dir() / "game").string()}, {}, 1, Vorn::AudioSettings{44100, 1024, 2480, 0}, window,
                              std::make_shared<Quarrow::Legacy::ControlDeck>()));
    EXPECT_NE(context->GetLogger(), nullptr);
    EXPECT_NE(context->GetConfig(), nullptr);
    EXPECT_NE(context->GetConsoleVariables(), nullptr);
    EXPECT_TRUE(context->GetResourceManager() && context->GetResourceManager()->IsLoaded());
    EXPECT_NE(context->GetControlDeck(), nullptr);
    EXPECT_NE(context->GetCrashHandler(), nullptr);
    EXPECT_NE(context->GetConsole(), nullptr);
    EXPECT_EQ(context->GetWindow(), window);
    // The chain initialises the window it was given exactly once. The same count is checked again
    // after the second Create.
    EXPECT_EQ(window->initCalls, 1);
    EXPECT_NE(context->GetAudio(), nullptr);
    EXPECT_NE(context->GetEventSystem(), nullptr);
    EXPECT_NE(context->GetFileDropMgr(), nullptr);

    vorn_test::LogCapture log;
    // Null window and deck would normally fail the chain. They do no harm here because the
    // existing instance is returned before they are used.
    EXPECT_EQ(Create("Second", nullptr, nullptr), context);
    EXPECT_EQ(log.Count("debug Trying to create a context when it already exists. Returning existing."), 1u);
    EXPECT_EQ(context->GetName(), "First");
    EXPECT_EQ(context->GetWindow(), window);
    EXPECT_EQ(window->initCalls, 1);
}

TEST_F(ContextInitTest, AnEmptyDeckOrWindowStopsTheChainWithItsMessageAndLeavesTheFieldEmpty) {
    EXPECT_EQ(Create("Title", nullptr, nullptr), nullptr);
    // CreateInstance reports the failure with null but leaves the partly built instance in place,
    // so it is still reachable here.
    Context* context = Context::GetRawInstance();
    ASSERT_NE(context, nullptr);  // the services set up so far stay
    EXPECT_NE(context->GetResourceManager(), nullptr);
    // The chain stops at the deck, so the resource manager from before it exists, while the crash
    // handler and the window that come later do not.
    EXPECT_EQ(context->GetControlDeck(), nullptr);
    EXPECT_EQ(context->GetCrashHandler(), nullptr);
    EXPECT_EQ(context->GetWindow(), nullptr);
    std::string log = LogAfterTeardown();
    EXPECT_NE(log.find("[error] Failed to initialize control deck\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[error] Failed to initialize\n"), std::string::npos) << log;

    // A real deck lets the chain run on to the window. The console is therefore present, and
    // audio, which follows the window, is not.
    EXPECT_EQ(Create("Title", nullptr, std::make_shared<Quarrow::Legacy::ControlDeck>()), nullptr);
    context = Context::GetRawInstance();
    ASSERT_NE(context, nullptr);
    EXPECT_NE(context->GetConsole(), nullptr);
    EXPECT_EQ(context->GetWindow(), nullptr);
    EXPECT_EQ(context->GetAudio(), nullptr);
    log = LogAfterTeardown();
    EXPECT_NE(log.find("[error] Failed to initialize window\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[error] Failed to initialize\n"), std::string::npos) << log;
}

TEST_F(ContextInitTest, TheCrashHandlerIsInstalledOnce) {
    Context* context = Context::CreateUninitializedInstance("Title", "short", "settings.json");
    ASSERT_TRUE(context->InitCrashHandler());
    const std::shared_ptr<Vorn::CrashHandler> first = context->GetCrashHandler();
    ASSERT_NE(first, nullptr);
    // A repeated call reports success but keeps the first handler, which the pointer comparison
    // confirms.
    EXPECT_TRUE(context->InitCrashHandler());
    EXPECT_EQ(context->GetCrashHandler(), first);
}

}  // namespace

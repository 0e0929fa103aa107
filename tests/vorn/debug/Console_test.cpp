/*
 * Checks how the console splits a line, finds and runs a handler, logs the outcome, describes
 * arguments and keeps its command list. The fixture takes the console from a fresh context. Its
 * recorder command stores the tokens it receives in the fixture and answers with the code and text
 * held there, so a test sets those, calls Run, and compares the result with the recorded tokens
 * and the captured log.
 */
#include "vorn/debug/Console.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorn/Context.h"
#include "vorn_test_support.h"

namespace {

using Vorn::ArgumentType;
using Vorn::CommandArgument;
using Vorn::CommandEntry;

class ConsoleTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConsole());
        console_ = context->GetConsole();
        // A second initialisation must succeed and keep the same console, or pointers already
        // handed out would refer to a different one.
        ASSERT_TRUE(context->InitConsole());
        EXPECT_EQ(context->GetConsole(), console_);
    }
    // A command that records what it was given and answers with the code and output set here.
    void AddRecorder(const std::string& name) {
        // The handler reads reply_ and code_ when it runs, so a test may change them after
        // registering the command.
        console_->AddCommand(name, {[this](std::shared_ptr<Vorn::Console> console, std::vector<std::string> tokens,
                                           std::string* output) {
                                        received_ = tokens;
                                        sawConsole_ = console == console_;
                                        if (output != nullptr) *output += reply_;
                                        return code_;
                                    },
                                    "records", {}});
    }

    std::shared_ptr<Vorn::Console> console_;
    std::vector<std::string> received_;
    bool sawConsole_ = false;
    std::string reply_;
    int32_t code_ = 0;
};

TEST_F(ConsoleTest, UsageListsEachPlaceholderWithOneSpaceAfterIt) {
    // The last field marks an argument as optional, which selects square brackets over angle ones;
    // the argument type does not show in the usage text.
    const auto required = [](const char* info) { return CommandArgument{info, ArgumentType::Text, false}; };
    const auto optional = [](const char* info) { return CommandArgument{info, ArgumentType::Number, true}; };
    // The "%s" case shows that a name is not used as a format string, and "x y" that spaces inside
    // a name are kept.
    const std::vector<std::pair<std::vector<CommandArgument>, std::string>> cases = {
        {{}, ""},
        {{required("a")}, "<a> "},
        {{required("a"), optional("b")}, "<a> [b] "},
        {{required("varName"), required("varValue")}, "<varName> <varValue> "},
        {{optional("%s"), required("x y")}, "[%s] <x y> "},
    };
    for (const auto& [arguments, usage] : cases) {
        EXPECT_EQ(console_->BuildUsage(CommandEntry{nullptr, "", arguments}), usage);
    }
    console_->AddCommand("set", {nullptr, "", {required("varName"), required("varValue")}});
    EXPECT_EQ(console_->BuildUsage("set"), "<varName> <varValue> ");
    // Caught by hand because the message is checked as well as the exception type.
    try {
        console_->BuildUsage("absent");
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Command not found: absent");
    }
}

TEST_F(ConsoleTest, RunSplitsAtEverySpaceAndLogsTheOutcome) {
    AddRecorder("help");
    struct Case {
        std::string line;
        std::vector<std::string> tokens;
    };
    // Each space ends a token, so the two spaces in "help  a" leave an empty token between "help"
    // and "a". Quotes do not group words, and tabs and backslashes are ordinary characters.
    const std::vector<Case> cases = {
        {"help", {"help"}},
        {"help ", {"help", ""}},
        {"help  a", {"help", "", "a"}},
        {"help \"a b\"\t\\", {"help", "\"a", "b\"\t\\"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        // Cleared so that the tokens of the previous case cannot pass for this one's.
        received_.clear();
        std::string output;
        EXPECT_EQ(console_->Run(test.line, &output), 0);
        EXPECT_EQ(received_, test.tokens);
        EXPECT_TRUE(sawConsole_);
    }

    vorn_test::LogCapture log;
    code_ = 7;
    reply_ = "went wrong";
    std::string output;
    EXPECT_EQ(console_->Run("help x", &output), 7);
    EXPECT_EQ(output, "went wrong");
    EXPECT_EQ(log.Count("Command \"help x\" returned 7 with output: went wrong"), 1u);
    EXPECT_EQ(console_->Run("help y", nullptr), 7);
    EXPECT_EQ(log.Count("Command \"help y\" returned 7"), 1u);
    // Without an output string the log record must stop after the code, even though reply_ is
    // still set.
    EXPECT_EQ(log.Count("Command \"help y\" returned 7 with output"), 0u);
}

TEST_F(ConsoleTest, UnknownFirstTokensReturnZeroWithoutRunningAnything) {
    AddRecorder("help");
    // A recorder run by mistake would return 5, which tells it apart from the expected 0.
    code_ = 5;
    vorn_test::LogCapture log;
    // The leading space in " help" makes its first token empty, and "HELP" fails because names are
    // case-sensitive.
    for (const std::string line : {" help", "HELP", "", "nothing at all"}) {
        SCOPED_TRACE(line);
        received_.clear();
        std::string output;
        EXPECT_EQ(console_->Run(line, &output), 0);
        EXPECT_TRUE(received_.empty());
        EXPECT_TRUE(output.empty());
    }
    EXPECT_EQ(log.Count("Command handler not found: "), 4u);
    EXPECT_EQ(log.Count("Command handler not found: HELP"), 1u);
    // A name with a space can be registered and found, never run.
    AddRecorder("two words");
    EXPECT_TRUE(console_->HasCommand("two words"));
    // Run looks up only the first token, "two", which is not registered.
    EXPECT_EQ(console_->Run("two words", nullptr), 0);
    EXPECT_TRUE(received_.empty());
}

TEST_F(ConsoleTest, FirstRegistrationStaysAndNamesAreInByteOrder) {
    vorn_test::LogCapture log;
    // Registered in reverse of the expected order, so a list kept in insertion order would fail
    // below.
    for (const char* name : {"unbind", "set", "help", "get", "clear", "bind-toggle", "bind"}) {
        console_->AddCommand(name, {nullptr, std::string("first ") + name, {}});
    }
    console_->AddCommand("set", {nullptr, "second", {}});
    EXPECT_EQ(log.Count("Attempting to add command set that already exists"), 1u);
    EXPECT_EQ(console_->GetCommand("set").Description, "first set");
    std::vector<std::string> names;
    for (const auto& [name, entry] : console_->GetCommands()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"bind", "bind-toggle", "clear", "get", "help", "set", "unbind"}));
    EXPECT_THROW(console_->GetCommand("Set"), std::out_of_range);
}

TEST_F(ConsoleTest, HandlerExceptionsPassThroughUnlogged) {
    const auto boom = [](std::shared_ptr<Vorn::Console>, std::vector<std::string>, std::string*) -> int32_t {
        throw std::runtime_error("boom");
    };
    console_->AddCommand("boom", {boom, "", {}});
    // A null handler makes an empty std::function, and calling that throws std::bad_function_call.
    console_->AddCommand("empty", {nullptr, "", {}});
    vorn_test::LogCapture log;
    EXPECT_THROW(console_->Run("boom", nullptr), std::runtime_error);
    EXPECT_THROW(console_->Run("empty", nullptr), std::bad_function_call);
    // An exception leaves Run before the outcome is logged, so neither command has a "returned"
    // record.
    EXPECT_EQ(log.Count("returned"), 0u);
}

}  // namespace

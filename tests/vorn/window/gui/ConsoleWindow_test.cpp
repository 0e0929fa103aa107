/*
 * Checks the console panel from two sides: lines sent straight to it, and keys, text and clicks
 * fed into ImGui frames drawn without a back end. The fixture builds a context, a window and its
 * Gui, then takes the panel out of that Gui, so a test and the built-in commands meet the same
 * object. Results are read back as logged lines, console variables, the command field, suggestions
 * and ImGui's own window state. Tests that draw must call InitHeadless first, since the frame
 * helpers need ImGui's display size, key map and font atlas. Log lines, bindings and variables
 * carry over between steps of one test, so the order of the steps matters.
 */
#include "vorn/window/gui/ConsoleWindow.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestWindow.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/debug/Console.h"
#include "vorn/window/gui/Gui.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn_test_support.h"

namespace {

using Vorn::ConsoleWindow;

class ConsoleWindowTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        // The base class goes first, then the context's parts from configuration up to the window.
        // A fatal assertion here makes GoogleTest skip the test body, so the tests use console_
        // without checking it again.
        AppDirectoryTest::SetUp();
        context_ = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
        ASSERT_TRUE(context_->InitConsole());
        window_ = std::make_shared<vorn_test::TestWindow>();
        ASSERT_TRUE(context_->InitWindow(window_));
        // The cast gives null both when no panel has this name and when the panel is of another
        // type, so the assertion below covers both.
        console_ = std::dynamic_pointer_cast<ConsoleWindow>(window_->GetGui()->GetGuiWindow("Console"));
        ASSERT_NE(console_, nullptr);
    }
    void TearDown() override {
        // The fixture's own references to the panel and the window are dropped before the base
        // class tears down.
        console_.reset();
        window_.reset();
        AppDirectoryTest::TearDown();
    }
    // Headless frames: no back end, so the test maps ImGui's own keys to SDL scancodes as the
    // SDL back end does.
    void InitHeadless() {
        // Init runs before GetIO, which needs a current ImGui context.
        window_->GetGui()->Init();
        ImGuiIO& io = ImGui::GetIO();
        // NewFrame asserts on ImGui's default display size of -1 by -1 and wants a positive time
        // step, which a platform back end would otherwise supply.
        io.DisplaySize = ImVec2(1024, 768);
        io.DeltaTime = 1.0f / 60.0f;
        // Tap and the tests index KeysDown by scancode, so the map has to use the same numbers.
        io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
        io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
        io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
        io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
        io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
        io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels builds the font atlas, without which NewFrame asserts. The pixels
        // themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    // Runs one whole Gui frame. Input set beforehand is what this frame sees.
    void Frame() {
        window_->GetGui()->StartDraw();
        ImGui::Begin("Main Game");
        ImGui::End();
        window_->GetGui()->EndDraw();
    }
    // Uses one frame with the key down and one with it up. Without the second, another Tap of the
    // same key would look like a held key instead of a new press.
    void Tap(SDL_Scancode scancode) {
        ImGui::GetIO().KeysDown[scancode] = true;
        Frame();
        ImGui::GetIO().KeysDown[scancode] = false;
        Frame();
    }
    void Type(const std::string& text) {
        // Going through unsigned char keeps a byte of 128 or more from being sign-extended into a
        // huge character code.
        for (const char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
        Frame();
    }
    // Move, press and release get a frame each: ImGui settles which window is under the mouse at
    // the start of a frame, from the windows it already knows, so the hover has to be in place
    // before the press.
    void ClickAt(ImVec2 pos) {
        Vorn::ImGuiCompat::AddMousePosEvent(pos.x, pos.y);
        Frame();
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
        Frame();
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
        Frame();
    }
    // Shows the panel and gives its command field the keyboard.
    void FocusCommandField() {
        console_->Show();
        // The panel has to be drawn once before FindWindowByName can find it and its position and
        // size can be used.
        Frame();
        ImGuiWindow* panel = ImGui::FindWindowByName("Console");
        const ImGuiStyle& style = ImGui::GetStyle();
        // Aims at the middle of the panel's last row. With the panel at y 0, a height of 400,
        // padding of 8 and a frame height of 19, that is 400 - 8 - 9.5 = 382.5.
        ClickAt(ImVec2(panel->Pos.x + style.WindowPadding.x + 20.0f,
                       panel->Pos.y + panel->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() * 0.5f));
        // The id is hashed with the panel's own id as seed, so this holds only while the field is
        // submitted directly in the panel and not in a child window or under a pushed id.
        ASSERT_EQ(ImGui::GetActiveID(), panel->GetID("##CMDInput"));
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> texts;
        for (const auto& line : console_->GetLines("Console")) texts.push_back(line.Text);
        return texts;
    }
    // The lines written by one dispatched line.
    std::vector<std::string> Run(const std::string& line) {
        // Clearing first means the result holds nothing from earlier lines. Bindings and variables
        // are not reset.
        console_->ClearLogs();
        console_->Dispatch(line);
        return Lines();
    }
    Vorn::ConsoleVariable& Variables() { return *context_->GetConsoleVariables(); }

    Vorn::Context* context_ = nullptr;
    std::shared_ptr<vorn_test::TestWindow> window_;
    std::shared_ptr<ConsoleWindow> console_;
};

using Lines_ = std::vector<std::string>;

TEST_F(ConsoleWindowTest, DispatchEchoesRunsAndReportsTheOutcome) {
    // Returns a code other than 0 and 1 to show that the code is passed on, and writes a percent
    // sign to show that output is not taken as a format. The required x appears as <x> in the
    // usage and the optional y as [y].
    context_->GetConsole()->AddCommand(
        "fail", {[](std::shared_ptr<Vorn::Console>, std::vector<std::string>, std::string* output) -> int32_t {
                     *output += "went wrong %s";
                     return 3;
                 },
                 "", {{"x", Vorn::ArgumentType::Text, false}, {"y", Vorn::ArgumentType::Text, true}}});
    context_->GetConsole()->AddCommand(
        "quiet", {[](std::shared_ptr<Vorn::Console>, std::vector<std::string>, std::string*) { return 0; }, "", {}});
    // The echo repeats the line unchanged, so " quiet" gives two spaces after the sign, and its
    // leading space keeps the command from being found. Both clear lines wipe their own echo, but
    // only the one with a trailing space is followed by the success message.
    const std::vector<std::pair<std::string, Lines_>> cases = {
        {"nothing", {"> nothing", "[VRN] Command not found"}},
        {" quiet", {">  quiet", "[VRN] Command not found"}},
        {"fail 1", {"> fail 1", "[VRN] Command Failed with code 3", "went wrong %s", "[VRN] Usage: fail <x> [y] "}},
        {"quiet %s%n%d", {"> quiet %s%n%d", "[VRN] Command Success!"}},
        {"get missing", {"> get missing", "[VRN] Could not find variable missing"}},
        {"clear", {}},
        {"clear ", {"[VRN] Command Success!"}},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(Run(line), expected) << line;
    }
    // Levels: the echo and successes at info, failures at error.
    Run("fail");
    const auto& lines = console_->GetLines("Console");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].Priority, spdlog::level::info);
    EXPECT_EQ(lines[1].Priority, spdlog::level::err);
    EXPECT_EQ(lines[3].Priority, spdlog::level::err);
}

TEST_F(ConsoleWindowTest, AppendFormatsAndKeepsChannelsApart) {
    // Append formats in the printf manner, so "%d%%" with 50 gives "50%". The std::string passed
    // below is stored as it stands, with its %s intact.
    console_->Append("Logs", spdlog::level::warn, "%d%%", 50);
    console_->SendInfoMessage(std::string("100%s"));
    console_->SendErrorMessage("%s", "bad");
    ASSERT_EQ(console_->GetLines("Logs").size(), 1u);
    EXPECT_EQ(console_->GetLines("Logs")[0].Text, "50%");
    EXPECT_EQ(Lines(), (Lines_{"100%s", "bad"}));
    // With a name only that channel is emptied, so the line in "Logs" must survive. The call
    // without a name further down empties that one too.
    console_->ClearLogs("Console");
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(console_->GetLines("Logs").size(), 1u);
    console_->ClearLogs();
    EXPECT_TRUE(console_->GetLines("Logs").empty());
}

TEST_F(ConsoleWindowTest, BuiltinCommandsKeepTheirDeliberateQuirks) {
    struct Case {
        std::string line;
        Lines_ expected;
    };
    // Builds the four lines of a failed built-in: echo, code 1, the command's own output and its
    // usage.
    const auto failed = [](const std::string& line, const std::string& output, const std::string& usage) {
        return Lines_{"> " + line, "[VRN] Command Failed with code 1", output, "[VRN] Usage: " + usage};
    };
    const auto success = [](const std::string& line) { return Lines_{"> " + line, "[VRN] Command Success!"}; };
    Variables().SetInteger("i", 5);
    Variables().SetFloat("f", 1.5f);
    Variables().SetString("s", "text %s");
    Variables().SetColor24("c24", {1, 2, 3});
    // The cases run in order and build on each other. "bind F1" replaces what "bind f1" stored,
    // because key names ignore case, so "unbind f1" reports "get i " and the next unbind finds
    // nothing. Bound words are joined with a space after each, empty ones included, hence the
    // trailing space and the double one in "help  me ". An unknown key name is accepted without a
    // word. One key can hold a command and a toggle at once, and a single unbind removes both.
    const std::vector<Case> cases = {
        {"set tint #FF000080", success("set tint #FF000080")},
        {"get tint", {"> get tint", "[VRN] Variable tint is 800000FF"}},
        {"get i", {"> get i", "[VRN] Variable i is 5"}},
        {"get f", {"> get f", "[VRN] Variable f is 1.500000"}},
        {"get s", {"> get s", "[VRN] Variable s is text %s"}},
        {"get c24", failed("get c24", "[VRN] Loaded CVar with unsupported type: 4", "get <varName> ")},
        {"get", failed("get", "Not enough arguments.", "get <varName> ")},
        {"set x", failed("set x", "Not enough arguments.", "set <varName> <varValue> ")},
        {"bind f1", failed("bind f1", "Not enough arguments", "bind <key> <cmd> ")},
        {"unbind", failed("unbind", "Not enough arguments", "unbind <key> ")},
        {"bind-toggle f1", failed("bind-toggle f1", "Missing arguments", "bind-toggle <key> <cmd> ")},
        {"bind f1 help  me", {"> bind f1 help  me", "Binding 'f1 to help  me "}},
        {"bind F1 get i", {"> bind F1 get i", "Binding 'F1 to get i "}},
        {"bind nokey help", success("bind nokey help")},
        {"unbind nokey", success("unbind nokey")},
        {"unbind f1", {"> unbind f1", "Unbound 'f1 from get i "}},
        {"unbind F1", {"> unbind F1", "Nothing bound to 'F1"}},
        {"bind modctrl help", {"> bind modctrl help", "Binding 'modctrl to help "}},
        {"bind-toggle ModCtrl .Flag extra", {"> bind-toggle ModCtrl .Flag extra", "Binding toggle 'ModCtrl' to .Flag",
                                             "[VRN] Command Success!"}},
        {"unbind MODCTRL", {"> unbind MODCTRL", "Unbound 'MODCTRL from help \nUnbound toggle 'MODCTRL from .Flag"}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Run(test.line), test.expected) << test.line;
    }
    // The text #FF000080 is read as red 255, green 0, blue 0, alpha 128. The get above prints the
    // bytes the other way round, alpha first, as 800000FF.
    EXPECT_EQ(Variables().GetColor("tint", {}), (Color_RGBA8{255, 0, 0, 128}));
}

TEST_F(ConsoleWindowTest, SetReadsValuesAsTheStandardConversionsDo) {
    using Type = Vorn::ConsoleVariableType;
    struct Case {
        const char* line;
        Type type;
        std::string value;
    };
    // The type follows from the text. "-5" stays a string, as it does not start with a digit.
    // "1e5" has no dot, so it is read as an integer that stops at the e and gives 1. "1.5.2" has a
    // dot and is read as a float up to the second one. A colour is one 32-bit number with red in
    // the top byte, so the six digits of #FF0000 mean 00FF0000: red 0, green 255, blue 0, alpha 0.
    const std::vector<Case> cases = {
        {"set v -5", Type::String, "-5"},      {"set v 12abc", Type::Integer, "12"}, {"set v 1e5", Type::Integer, "1"},
        {"set v 1.5.2", Type::Float, "1.5"},   {"set v ", Type::String, ""},       {"set v .25", Type::Float, "0.25"},
        {"set v #FF0000", Type::Color, "0 255 0 0"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        EXPECT_EQ(Run(test.line).back(), "[VRN] Command Success!");
        const auto variable = Variables().Get("v");
        ASSERT_NE(variable, nullptr);
        // The type has to match before the switch reads the field that belongs to it, so this
        // assertion is fatal.
        ASSERT_EQ(variable->Type, test.type);
        switch (test.type) {
            case Type::Integer: EXPECT_EQ(std::to_string(variable->Integer), test.value); break;
            // Exact comparison works here because the expected text goes through a float
            // conversion too, and 1.5 and 0.25 have exact float values.
            case Type::Float: EXPECT_EQ(variable->Float, std::stof(test.value)); break;
            case Type::String: EXPECT_EQ(variable->String, test.value); break;
            default: {
                const Color_RGBA8 c = variable->Color;
                EXPECT_EQ(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " +
                              std::to_string(c.a),
                          test.value);
            }
        }
    }
    // Values the conversions reject fail in the console and leave the variable as it was.
    for (const std::string& value :
         std::vector<std::string>{".", "#", "#zz", "99999999999", "#1FFFFFFFF", "1" + std::string(60, '0') + ".5"}) {
        // The values fail for different reasons: ".", "#" and "#zz" have no digits to read,
        // 99999999999 is beyond a 32-bit integer, #1FFFFFFFF needs 33 bits, and a 1 with 60 zeros
        // is beyond the largest float, about 3.4e38.
        SCOPED_TRACE(value);
        // Setting 7 again for each value means that a partly stored result could not go unnoticed.
        Variables().SetInteger("v", 7);
        const Lines_ lines = Run("set v " + value);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1], "[VRN] Command Failed with code 1");
        EXPECT_EQ(lines[2], "The value " + value + " cannot be stored in v");
        EXPECT_EQ(Variables().GetInteger("v", 0), 7);
    }
}

TEST_F(ConsoleWindowTest, HelpListsEveryCommandWithItsArguments) {
    const std::string arguments2 = "\n   - Arguments:\n     - Info=key Type=Text\n     - Info=cmd Type=Text";
    // The whole listing is a single log entry with line breaks in it, so back() returns all of it.
    // The commands come in alphabetical order, and the surplus word "extra" is ignored.
    EXPECT_EQ(Run("help extra").back(),
              "Commands:"
              "\n - bind: Binds key to commands" + arguments2 +
              "\n - bind-toggle: Bind key as a bool toggle" + arguments2 +
              "\n - clear: Clear the console history"
              "\n - get: Gets a console variable\n   - Arguments:\n     - Info=varName Type=Text"
              "\n - help: Shows all the commands"
              "\n - set: Sets a console variable.\n   - Arguments:\n     - Info=varName Type=Text"
              "\n     - Info=varValue Type=Text"
              "\n - unbind: Unbinds a key\n   - Arguments:\n     - Info=key Type=Text");
    // Called directly with no place for its output, the command returns 1.
    EXPECT_EQ(ConsoleWindow::HelpCommand(context_->GetConsole(), {"help"}, nullptr), 1);
}

TEST_F(ConsoleWindowTest, WindowCommandsNeedAConsoleWindow) {
    // The fixture still holds the panel, but the commands look it up in the Gui and no longer find
    // it there.
    window_->GetGui()->RemoveGuiWindow("Console");
    const auto console = context_->GetConsole();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"clear", "A console window is necessary for Clear"},
        {"bind f1 help", "A console window is necessary for Bind"},
        {"unbind f1", "A console window is necessary for Unbind"},
        {"bind-toggle f1 x", "A console window is necessary for BindToggle"},
    };
    for (const auto& [line, message] : cases) {
        std::string output;
        // Goes through the console itself and not through Dispatch, so that the message arrives in
        // a string without the panel's echo and usage lines.
        EXPECT_EQ(console->Run(line, &output), 1);
        EXPECT_EQ(output, message);
        // The failure code must be the same when the caller passes no output string.
        EXPECT_EQ(console->Run(line, nullptr), 1);
    }
}

TEST_F(ConsoleWindowTest, HistoryWalksBackAndForthInTheCommandField) {
    InitHeadless();
    console_->Dispatch("a");
    console_->Dispatch("b");
    FocusCommandField();
    std::vector<std::string> seen;
    // Up goes from the newest line to older ones and stops at the oldest: b, a, a. Down goes back
    // to b, then to an empty field, and stays there.
    for (const SDL_Scancode key : {SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,
                                   SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN}) {
        Tap(key);
        seen.push_back(console_->GetCommandInput());
    }
    EXPECT_EQ(seen, (Lines_{"b", "a", "a", "b", "", ""}));
}

TEST_F(ConsoleWindowTest, TabInAnEmptyFieldSuggestsEveryCommand) {
    InitHeadless();
    FocusCommandField();
    Tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(console_->GetSuggestions(),
              (Lines_{"bind", "bind-toggle", "clear", "get", "help", "set", "unbind"}));
    const ImGuiWindow* suggestions = ImGui::FindWindowByName("##WndAutocomplete");
    ASSERT_NE(suggestions, nullptr);
    // Active means the window was submitted in the latest frame. Tap draws a second frame after
    // the key is released, so the list has to outlast the key press itself.
    EXPECT_TRUE(suggestions->Active);
    // Sized for three rows the first time it shows.
    EXPECT_EQ(suggestions->SizeFull.y, 60.0f);
    EXPECT_EQ(suggestions->SizeFull.x, 350.0f);
}

TEST_F(ConsoleWindowTest, EditsShowTheUsageHintAndASuggestionFillsItsPlaceholders) {
    InitHeadless();
    FocusCommandField();
    // Two characters bring no hint yet. With the third, the hint shows bind, although bind-toggle
    // and unbind contain "bin" as well.
    Type("bi");
    EXPECT_EQ(console_->GetUsageHint(), "None");
    Type("n");
    EXPECT_EQ(console_->GetUsageHint(), "bind <key> <cmd> ");

    Tap(SDL_SCANCODE_TAB);
    // Suggestions match anywhere in the name, which is why unbind is listed. Opening them sets the
    // hint back to "None".
    EXPECT_EQ(console_->GetSuggestions(), (Lines_{"bind", "bind-toggle", "unbind"}));
    EXPECT_EQ(console_->GetUsageHint(), "None");
    const ImGuiWindow* suggestions = ImGui::FindWindowByName("##WndAutocomplete");
    ASSERT_NE(suggestions, nullptr);
    // Clicks half a text line below the top of the list, on its first row, which is bind. The
    // field then holds only the placeholders, without the command's name.
    ClickAt(ImVec2(suggestions->Pos.x + 3.0f + 40.0f, suggestions->Pos.y + 3.0f + ImGui::GetTextLineHeight() * 0.5f));
    EXPECT_EQ(console_->GetCommandInput(), "<key> <cmd> ");
    EXPECT_TRUE(console_->GetSuggestions().empty());
}

TEST_F(ConsoleWindowTest, TabWithTextNoCommandContainsOpensNothing) {
    InitHeadless();
    FocusCommandField();
    // Unlike an empty field, which matches every command, this text matches none, so the list
    // stays empty.
    Type("zq");
    Tap(SDL_SCANCODE_TAB);
    EXPECT_TRUE(console_->GetSuggestions().empty());
}

TEST_F(ConsoleWindowTest, EnterDispatchesTheFieldUnlessItStartsWithASpace) {
    InitHeadless();
    FocusCommandField();
    // Enter on a field that starts with a space logs nothing, not even an echo, but still empties
    // the field.
    Type("   ");
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(console_->GetCommandInput(), "");

    // The click is repeated so that the second half starts with an active field, whatever Enter
    // did to the focus.
    FocusCommandField();
    // The percent sign shows that neither the echo nor the command's answer is taken as a format.
    Type("get 100%d");
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Lines(), (Lines_{"> get 100%d", "[VRN] Could not find variable 100%d"}));
    EXPECT_EQ(console_->GetCommandInput(), "");
}

TEST_F(ConsoleWindowTest, BoundKeysFireEveryRepeatWhileHiddenOrTyping) {
    InitHeadless();
    console_->Dispatch("bind f2 get i");
    console_->Dispatch("bind-toggle f3 .Flag");
    ASSERT_FALSE(console_->IsVisible());
    console_->ClearLogs();

    // A field of another panel has the keyboard.
    ImGui::GetIO().DeltaTime = 0.02f;
    // The key stays down for 30 frames of 0.02 s, or 0.6 s. ImGui's defaults start repeating after
    // about a quarter of a second and then every 0.05 s, so several presses are counted.
    ImGui::GetIO().KeysDown[SDL_SCANCODE_F2] = true;
    int fired = 0;
    int pressed = 0;
    for (int frame = 0; frame < 30; ++frame) {
        window_->GetGui()->StartDraw();
        ImGui::Begin("Typing");
        static char text[16] = "";
        // The focus request takes effect in the following frame, so the field is checked for being
        // active only from frame 1 on.
        if (frame == 0) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##typing", text, sizeof(text));
        if (frame > 0) {
            EXPECT_TRUE(ImGui::IsItemActive());
        }
        ImGui::End();
        // Asks ImGui in the same frame in which the bindings are checked, so the count gives the
        // exact number of times the command has to run, whatever the repeat timing is.
        pressed += Vorn::ImGuiCompat::IsKeyPressed(Vorn::ImGuiCompat::NamedKey::F2, true) ? 1 : 0;
        window_->GetGui()->EndDraw();
    }
    // Counts echoes only. The space at the end comes from the way bind joins its words.
    for (const std::string& line : Lines()) fired += line == "> get i " ? 1 : 0;
    EXPECT_GT(pressed, 2);
    EXPECT_EQ(fired, pressed);
    ImGui::GetIO().KeysDown[SDL_SCANCODE_F2] = false;

    // Binding a toggle does not create the variable. The first press does, with 1, and the second
    // sets it to 0. The fallback of -1 would give away a variable that is still absent.
    EXPECT_EQ(Variables().Get(".Flag"), nullptr);
    Tap(SDL_SCANCODE_F3);
    EXPECT_EQ(Variables().GetInteger(".Flag", -1), 1);
    Tap(SDL_SCANCODE_F3);
    EXPECT_EQ(Variables().GetInteger(".Flag", -1), 0);
    EXPECT_EQ(Lines().back(), "[VRN] Command Success!");
}

TEST_F(ConsoleWindowTest, BindingsChangedByTheirOwnLinesAreSafe) {
    InitHeadless();
    console_->Dispatch("bind f4 unbind f4");
    console_->Dispatch("bind f5 help");
    console_->ClearLogs();
    ImGui::GetIO().KeysDown[SDL_SCANCODE_F4] = true;
    ImGui::GetIO().KeysDown[SDL_SCANCODE_F5] = true;
    // The first line removes its own binding while the pressed keys are being handled. The f5
    // binding must still run in this frame, and exactly once.
    Frame();
    const Lines_ lines = Lines();
    EXPECT_EQ(lines.front(), "> unbind f4 ");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "> help "), 1);

    // Two toggles of one variable in one frame: each sees what the one before it left.
    console_->Dispatch("bind-toggle f6 .Twice");
    console_->Dispatch("bind-toggle f7 .Twice");
    // f5 is still bound to help, so its key is released to keep help's lines out of the comparison
    // below.
    ImGui::GetIO().KeysDown[SDL_SCANCODE_F4] = false;
    ImGui::GetIO().KeysDown[SDL_SCANCODE_F5] = false;
    ImGui::GetIO().KeysDown[SDL_SCANCODE_F6] = true;
    ImGui::GetIO().KeysDown[SDL_SCANCODE_F7] = true;
    console_->ClearLogs();
    Frame();
    // The value is read when each toggle runs: the first finds no value and writes 1, the second
    // finds that 1 and writes 0. Reading both beforehand would give 1 twice.
    EXPECT_EQ(Lines(), (Lines_{"> set .Twice 1", "[VRN] Command Success!", "> set .Twice 0", "[VRN] Command Success!"}));
}

TEST_F(ConsoleWindowTest, GuiHostAddsOneConsoleAndCtrlRReachesIt) {
    int consoles = 0;
    for (const char* name : {"Console", "Stats", "SDLAddRemoveDeviceEventHandler"}) {
        EXPECT_NE(window_->GetGui()->GetGuiWindow(name), nullptr) << name;
    }
    consoles += window_->GetGui()->GetGuiWindow("Console") == console_ ? 1 : 0;
    EXPECT_EQ(consoles, 1);
    InitHeadless();
    // No command named reset is registered here, so the "not found" answer is enough to show that
    // the shortcut reached the console.
    ImGui::GetIO().KeysDown[SDL_SCANCODE_RCTRL] = true;
    Tap(SDL_SCANCODE_R);
    ImGui::GetIO().KeysDown[SDL_SCANCODE_RCTRL] = false;
    EXPECT_EQ(Lines(), (Lines_{"> reset", "[VRN] Command not found"}));
    // R without Ctrl must add nothing, so the two lines from before are still the only ones.
    Tap(SDL_SCANCODE_R);
    EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(ConsoleWindowTest, FilteredLinesKeepTheirIndexAndTheListStaysAtItsEnd) {
    InitHeadless();
    // The filter typed below leaves 55 of the 300 lines: Odd 21 to Odd 29 (5 lines) and Odd 201 to
    // Odd 299 (50 lines).
    for (int i = 0; i < 300; ++i) console_->SendInfoMessage((i % 2 == 0 ? "even " : "Odd ") + std::to_string(i));
    console_->Show();
    Frame();
    ImGuiWindow* panel = ImGui::FindWindowByName("Console");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float firstRowY =
        panel->Pos.y + panel->TitleBarHeight() + style.WindowPadding.y + ImGui::GetFrameHeight() * 0.5f;
    // Clicks near the right end of the panel's first row, where the filter field is.
    ClickAt(ImVec2(panel->Pos.x + panel->Size.x - style.WindowPadding.x - 20.0f, firstRowY));
    // A substring filter: the odd lines that contain "Odd 2", up to line 299.
    Type("Odd 2");
    // ImGui derives the scroll range from content measured in an earlier frame, so the shorter
    // list needs further frames before its scroll position settles.
    Frame();
    Frame();

    // Pinned to the end: the last row in view is the last matching line, 299.
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* child : panel->DC.ChildWindows) {
        // ImGui puts the parent's name and an id into a child window's name, so only a part of it
        // can be compared.
        if (std::string(child->Name).find("ScrollingRegion") != std::string::npos) list = child;
    }
    ASSERT_NE(list, nullptr);
    // Without overflow both scroll values would be 0 and the next check would pass without proving
    // anything.
    EXPECT_GT(list->ScrollMax.y, 0.0f);
    EXPECT_EQ(list->Scroll.y, list->ScrollMax.y);
    // Half a text line plus the cell padding up from the lower edge is the middle of the last
    // visible row.
    const float lastRowY = list->InnerRect.Max.y - ImGui::GetTextLineHeight() * 0.5f - style.CellPadding.y;
    ClickAt(ImVec2(list->InnerRect.Min.x + 20.0f, lastRowY));

    // The panel's context menu (opened on the panel itself, not its list) copies the selected line.
    Vorn::ImGuiCompat::AddMousePosEvent(panel->Pos.x + panel->Size.x * 0.5f, panel->Pos.y + panel->Size.y - 2.0f);
    Vorn::ImGuiCompat::AddMouseButtonEvent(1, true);
    Frame();
    Vorn::ImGuiCompat::AddMouseButtonEvent(1, false);
    Frame();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Exactly one popup must be open. Its window is taken from the popup stack, which saves
    // relying on the name ImGui generates for it.
    ASSERT_EQ(g.OpenPopupStack.Size, 1);
    const ImGuiWindow* menu = g.OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    ClickAt(ImVec2(menu->Pos.x + style.WindowPadding.x + 10.0f,
                   menu->Pos.y + style.WindowPadding.y + ImGui::GetTextLineHeight() * 0.5f));
    // The clicked row is number 54 of the filtered rows, counted from 0. A selection kept by that
    // number would copy "even 54"; keeping the index in the full list gives "Odd 299".
    EXPECT_STREQ(ImGui::GetClipboardText(), "Odd 299");
}

// The least a panel needs to exist: it can take the name "Console" through the inherited
// constructor but is not a ConsoleWindow, so a cast to that type fails.
class OwnConsolePanel : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override {}
};

TEST_F(ConsoleWindowTest, AGivenPanelNamedConsoleIsKeptAndIsNoConsoleWindow) {
    auto own = std::make_shared<OwnConsolePanel>("", "Console");
    // A separate Gui that is handed the panel at construction must keep it under its name and
    // still add the other two default panels.
    Vorn::Gui gui({own});
    EXPECT_EQ(gui.GetGuiWindow("Console"), own);
    EXPECT_NE(gui.GetGuiWindow("Stats"), nullptr);
    EXPECT_NE(gui.GetGuiWindow("SDLAddRemoveDeviceEventHandler"), nullptr);

    // The commands that act on the panel see that it is not a console.
    window_->GetGui()->RemoveGuiWindow("Console");
    window_->GetGui()->AddGuiWindow(own);
    std::string output;
    // A panel of the right name but the wrong type gives the same failure as no panel at all.
    EXPECT_EQ(context_->GetConsole()->Run("clear", &output), 1);
    EXPECT_EQ(output, "A console window is necessary for Clear");
}

}  // namespace

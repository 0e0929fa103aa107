/*
 * Draws a console with Dear ImGui: a log per channel, a filter, a command field with history and
 * completion, and key bindings. Typed and key-bound lines go through one dispatcher, which echoes
 * the line, records it in the history, runs it through the console registry and logs the outcome.
 * The selection is kept as indices into the channel on display, so clearing lines resets it too.
 * InitElement has to run first to register the built-in commands; after that UpdateElement handles
 * the bound keys, and DrawElement draws and handles typed input.
 */
#include "vorn/window/gui/ConsoleWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/debug/Console.h"
#include "vorn/utils/StringHelper.h"
#include "vorn/window/gui/Tooltip.h"

namespace Vorn {

namespace {

using ImGuiCompat::IsKeyDown;
using ImGuiCompat::IsKeyPressed;
using ImGuiCompat::NamedKey;

constexpr spdlog::level::level_enum kLevelChoices[] = {
    spdlog::level::off,  spdlog::level::critical, spdlog::level::err,   spdlog::level::warn,
    spdlog::level::info, spdlog::level::debug,    spdlog::level::trace,
};

// Text colour by level, trace to off.
const ImVec4 kLevelColours[] = {
    ImVec4(0.8f, 0.8f, 0.8f, 1.0f),     ImVec4(0.9f, 0.9f, 0.9f, 1.0f),  ImVec4(1.0f, 1.0f, 1.0f, 1.0f),
    ImVec4(1.0f, 0.875f, 0.125f, 1.0f), ImVec4(0.65f, 0.18f, 0.25f, 1.0f), ImVec4(0.95f, 0.11f, 0.25f, 1.0f),
    ImVec4(0.0f, 0.0f, 0.0f, 0.0f),
};

const char* LevelName(spdlog::level::level_enum level) { return spdlog::level::to_string_view(level).data(); }

}  // namespace

ConsoleWindow::~ConsoleWindow() { SPDLOG_TRACE("destruct console window"); }

void ConsoleWindow::InitElement() {
    // The fields pass these buffers to ImGui as C strings, so they start out filled with
    // terminators.
    mInputBuffer.fill('\0');
    mFilterBuffer.fill('\0');
    if (const auto console = Context::GetRawInstance()->GetConsole()) {
        RegisterBuiltinCommands(*console);
    } else {
        SPDLOG_ERROR("Console window without a command registry: no commands registered");
    }
}

void ConsoleWindow::UpdateElement() {
    // Gathered first: a dispatched line may change the bindings being walked.
    std::vector<std::string> lines;
    for (const auto& [key, line] : mBindings) {
        if (IsKeyPressed(key, true)) {
            lines.push_back(line);
        }
    }
    std::vector<std::string> toggled;
    for (const auto& [key, variable] : mBindingToggle) {
        if (IsKeyPressed(key, true)) {
            toggled.push_back(variable);
        }
    }
    for (const std::string& line : lines) {
        Dispatch(line);
    }
    // Each toggle reads its variable as the lines before it left it.
    const auto variables = Context::GetRawInstance()->GetConsoleVariables();
    for (const std::string& variable : toggled) {
        // A variable at 0 is set to 1 and one at any other value to 0. Going through Dispatch
        // echoes the toggle and adds it to the history like a typed command.
        Dispatch("set " + variable + " " + (variables->GetInteger(variable.c_str(), 0) == 0 ? "1" : "0"));
    }
}

// Runs one command line and logs the whole exchange. The line enters the history before it is
// checked, so a mistyped command can be recalled and corrected.
void ConsoleWindow::Dispatch(const std::string& line) {
    mCmdHint = "None";
    // -1 means no history entry is being browsed, so the next Up starts from the line just added.
    mHistoryIndex = -1;
    mHistory.push_back(line);
    Store("Console", spdlog::level::info, "> " + line);

    const std::vector<std::string> tokens = StringHelper::Split(line, " ");
    const auto console = Context::GetRawInstance()->GetConsole();
    if (!console || !console->HasCommand(tokens[0])) {
        Store("Console", spdlog::level::err, "[VRN] Command not found");
        return;
    }
    // A copy: the command may change the registry it came from.
    const CommandEntry entry = console->GetCommand(tokens[0]);
    std::string output;
    const int32_t code = console->Run(line, &output);
    if (code != 0) {
        Store("Console", spdlog::level::err, StringHelper::Sprintf("[VRN] Command Failed with code %d", code));
        if (!output.empty()) {
            Store("Console", spdlog::level::err, output);
        }
        Store("Console", spdlog::level::err, "[VRN] Usage: " + tokens[0] + " " + console->BuildUsage(entry));
        return;
    }
    // Output is logged as it is; a command that wrote none gets a success line. "clear" is left
    // out, because with "Console" on display that line would land in the log it had just emptied.
    if (!output.empty()) {
        Store("Console", spdlog::level::info, output);
    } else if (line != "clear") {
        Store("Console", spdlog::level::info, "[VRN] Command Success!");
    }
}

void ConsoleWindow::Store(const std::string& channel, spdlog::level::level_enum priority, std::string text) {
    mLog[channel].push_back(ConsoleLine{std::move(text), priority});
}

void ConsoleWindow::Append(const std::string& channel, spdlog::level::level_enum priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Append(channel, priority, format, args);
    va_end(args);
}

// Formats in two passes, the first of which writes nothing and returns the length. vsnprintf uses
// up the list it is given, so measuring works on a copy and args stays fresh for the second pass.
// On a formatting error the requested channel gets nothing and "Console" gets an error line.
void ConsoleWindow::Append(const std::string& channel, spdlog::level::level_enum priority, const char* format,
                           va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        SPDLOG_ERROR("Error during formatting.");
        Store("Console", spdlog::level::err, "There has been an error during formatting!");
        return;
    }
    // One extra byte makes room for the terminator and is cut off again: "abc" measures 3, is
    // written into 4 bytes and is resized to 3.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    Store(channel, priority, std::move(text));
}

void ConsoleWindow::SendInfoMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Append("Console", spdlog::level::info, format, args);
    va_end(args);
}

void ConsoleWindow::SendErrorMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Append("Console", spdlog::level::err, format, args);
    va_end(args);
}

// Text passed as a string is stored without formatting, so a '%' in it stays as it is.
void ConsoleWindow::SendInfoMessage(const std::string& text) { Store("Console", spdlog::level::info, text); }
void ConsoleWindow::SendErrorMessage(const std::string& text) { Store("Console", spdlog::level::err, text); }

void ConsoleWindow::ClearLogs(std::string channel) {
    mLog[channel].clear();
    // The selection holds indices into the lines on display, and they would point at nothing or at
    // later lines once these are gone.
    mSelectedEntries.clear();
    mSelectedId = -1;
}

void ConsoleWindow::ClearLogs() {
    for (auto& [channel, lines] : mLog) {
        lines.clear();
    }
    mSelectedEntries.clear();
    mSelectedId = -1;
}

std::string ConsoleWindow::GetCurrentChannel() { return mCurrentChannel; }

const std::vector<ConsoleWindow::ConsoleLine>& ConsoleWindow::GetLines(const std::string& channel) {
    // find leaves the map unchanged for an unknown channel, and the static empty list gives the
    // returned reference something that outlives the call.
    static const std::vector<ConsoleLine> kNone;
    const auto found = mLog.find(channel);
    return found == mLog.end() ? kNone : found->second;
}

std::string ConsoleWindow::GetCommandInput() { return mInputBuffer.data(); }
std::string ConsoleWindow::GetUsageHint() { return mCmdHint; }
std::vector<std::string> ConsoleWindow::GetSuggestions() {
    return mOpenAutocomplete ? mAutoComplete : std::vector<std::string>{};
}

void ConsoleWindow::ClearBindings() {
    mBindings.clear();
    mBindingToggle.clear();
}

void ConsoleWindow::DrawElement() {
    const ImVec2 pos = ImGui::GetWindowPos();
    const float height = ImGui::GetWindowSize().y;
    bool reclaimFocus = false;

    if (mOpenAutocomplete) {
        DrawSuggestions(pos.x, pos.y, height, reclaimFocus);
    }

    if (ImGui::BeginPopupContextWindow("Context Menu", ImGuiPopupFlags_MouseButtonRight)) {
        if (ImGui::MenuItem("Copy Text")) {
            const std::vector<ConsoleLine>& lines = mLog[mCurrentChannel];
            // The selected index is not reset when the channel changes, so it may lie past the end
            // of the list now shown.
            if (mSelectedId >= 0 && mSelectedId < static_cast<int32_t>(lines.size())) {
                ImGui::SetClipboardText(lines[mSelectedId].Text.c_str());
            }
            mSelectedId = -1;
        }
        ImGui::EndPopup();
    }

    if (ImGui::Button("Clear")) {
        ClearLogs(mCurrentChannel);
    }
    DrawChannelAndLevelSelectors();

    ImGui::SameLine();
    ImGui::PushItemWidth(-1);
    if (ImGui::InputTextWithHint("##input", "Filter", mFilterBuffer.data(), mFilterBuffer.size())) {
        mFilter = mFilterBuffer.data();
    }
    ImGui::PopItemWidth();

    DrawLines();
    if (mCurrentChannel == "Console") {
        DrawCommandRow(pos.x, pos.y, height, reclaimFocus);
    }
}

void ConsoleWindow::DrawSuggestions(float x, float y, float height, bool& reclaimFocus) {
    // The initial height has room for at most three rows of 20 pixels: five matches give 60 and
    // the rest is reached by scrolling.
    const auto rows = static_cast<float>(std::min<std::size_t>(mAutoComplete.size(), 3));
    ImGui::SetNextWindowSize(ImVec2(350.0f, rows * 20.0f), ImGuiCond_Once);
    ImGui::SetNextWindowPos(ImVec2(x + 8.0f, y + height - 1.0f), ImGuiCond_None, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3.0f, 3.0f));
    ImGui::Begin("##WndAutocomplete", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
    ImGui::BeginChild("AC_Child", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
    if (ImGui::BeginTable("AC_History", 1)) {
        const auto console = Context::GetRawInstance()->GetConsole();
        std::string chosen;
        for (const std::string& name : mAutoComplete) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            const std::string label = name + " - " + console->GetCommand(name).Description;
            if (ImGui::Selectable(label.c_str())) {
                chosen = name;
            }
        }
        if (!chosen.empty()) {
            std::string usage = console->BuildUsage(chosen);
            if (usage.empty()) {
                usage = chosen;
            }
            mInputBuffer.fill('\0');
            // string::copy adds no terminator. The fill before it and the limit of one byte less
            // than the buffer leave a zero at the end, and a longer usage text is cut there.
            usage.copy(mInputBuffer.data(), kInputBufferSize - 1);
            mOpenAutocomplete = false;
            reclaimFocus = true;
        }
        ImGui::EndTable();
    }
    if (IsKeyPressed(NamedKey::Escape, false)) {
        mOpenAutocomplete = false;
    }
    ImGui::EndChild();
    ImGui::End();
    ImGui::PopStyleVar();
}

void ConsoleWindow::DrawChannelAndLevelSelectors() {
    if (Context::GetRawInstance()->GetConsoleVariables()->GetInteger("gSinkEnabled", 0) != 0) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(150.0f);
        if (ImGui::BeginCombo("##channel", mCurrentChannel.c_str())) {
            for (const std::string& channel : mLogChannels) {
                const bool isSelected = channel == mCurrentChannel;
                if (ImGui::Selectable(channel.c_str(), isSelected)) {
                    mCurrentChannel = channel;
                }
                if (isSelected) {
                    ImGui::SetItemDefaultFocus();
                }
            }
            ImGui::EndCombo();
        }
    } else {
        // With gSinkEnabled at 0 there is no channel choice, so a channel picked earlier is
        // dropped for "Console".
        mCurrentChannel = "Console";
    }

    ImGui::SameLine();
    ImGui::SetNextItemWidth(150.0f);
    if (mCurrentChannel == "Console") {
        // trace is the lowest level, so "Console" shows lines of all levels. The filter keeps this
        // value when another channel is chosen next.
        mLevelFilter = spdlog::level::trace;
        return;
    }
    if (ImGui::BeginCombo("##level", LevelName(mLevelFilter))) {
        for (const spdlog::level::level_enum level : kLevelChoices) {
            const bool isSelected = level == mLevelFilter;
            if (ImGui::Selectable(LevelName(level), isSelected)) {
                if (isSelected) {
                    ImGui::SetItemDefaultFocus();
                }
                mLevelFilter = level;
            }
        }
        ImGui::EndCombo();
    }
}

void ConsoleWindow::DrawLines() {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::BeginChild("ScrollingRegion", ImVec2(0.0f, -(style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing())),
                      false, ImGuiWindowFlags_HorizontalScrollbar);
    if (ImGui::BeginTable("History", 1)) {
        // Drawn from the stored list itself: nothing below changes it.
        const std::vector<ConsoleLine>& lines = mLog[mCurrentChannel];
        const auto count = static_cast<int32_t>(lines.size());
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) {
            if (IsKeyPressed(NamedKey::DownArrow, true) && mSelectedId < count - 1) {
                ++mSelectedId;
            }
            if (IsKeyPressed(NamedKey::UpArrow, true) && mSelectedId > 0) {
                --mSelectedId;
            }
        }
        mVisibleLines.clear();
        for (int32_t i = 0; i < count; ++i) {
            const ConsoleLine& line = lines[i];
            // Levels rise from trace to off, so choosing warn keeps err and critical and hides
            // info.
            if ((mFilter.empty() || line.Text.find(mFilter) != std::string::npos) && line.Priority >= mLevelFilter) {
                mVisibleLines.push_back(i);
            }
        }
        // Only the rows in view are submitted; the selected one always is, for its default focus.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(mVisibleLines.size()));
        const auto selected = std::lower_bound(mVisibleLines.begin(), mVisibleLines.end(), mSelectedId);
        if (selected != mVisibleLines.end() && *selected == mSelectedId) {
            const auto row = static_cast<int>(selected - mVisibleLines.begin());
            clipper.ForceDisplayRangeByIndices(row, row + 1);
        }
        std::string label;
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                DrawLine(lines[mVisibleLines[row]], mVisibleLines[row], label);
            }
        }
        ImGui::EndTable();
    }
    // The view follows new lines only while it is already at the bottom, so someone reading
    // further up is not pulled down.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) {
        ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
}

void ConsoleWindow::DrawLine(const ConsoleLine& line, int32_t index, std::string& label) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // "##" and the index keep equal texts distinct items.
    label.assign(line.Text).append("##").append(std::to_string(index));
    const bool isSelected =
        index == mSelectedId ||
        std::find(mSelectedEntries.begin(), mSelectedEntries.end(), index) != mSelectedEntries.end();
    // The table is indexed by the level's number, so its order has to match spdlog's levels from
    // trace, 0, to off, 6.
    ImGui::PushStyleColor(ImGuiCol_Text, kLevelColours[line.Priority]);
    if (ImGui::Selectable(label.c_str(), isSelected)) {
        // A plain click selects this line alone and Ctrl adds it to the list. Clicking a line that
        // is already selected clears the whole selection, with or without Ctrl.
        if (isSelected || !IsKeyDown(NamedKey::LeftCtrl)) {
            mSelectedEntries.clear();
        } else {
            mSelectedEntries.push_back(index);
        }
        mSelectedId = isSelected ? -1 : index;
    }
    ImGui::PopStyleColor();
    if (isSelected) {
        ImGui::SetItemDefaultFocus();
    }
}

void ConsoleWindow::DrawCommandRow(float x, float y, float height, bool& reclaimFocus) {
    ImGui::PushItemWidth(-53);
    const float fieldY = ImGui::GetCursorPosY();
    constexpr ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue |
                                          ImGuiInputTextFlags_CallbackCompletion |
                                          ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackEdit;
    if (ImGui::InputTextWithHint("##CMDInput", ">", mInputBuffer.data(), mInputBuffer.size(), flags, CallbackStub,
                                 this)) {
        SubmitCommandInput();
        reclaimFocus = true;
    }
    // The hint is shown only while the command field has the focus; IsItemFocused refers to the
    // item drawn last, so this must directly follow the field.
    if (mCmdHint != "None" && ImGui::IsItemFocused()) {
        ImGui::SetNextWindowPos(ImVec2(x, y + height - 2.0f * (height - fieldY)), ImGuiCond_None, ImVec2(0.0f, 0.0f));
        ImGui::SameLine();
        WrappedTooltip(mCmdHint.c_str());
    }

    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 50.0f);
    // reclaimFocus is already true when Enter submitted a line or a suggestion filled the field in
    // this frame, and the button is then ignored.
    if (ImGui::Button("Submit") && !reclaimFocus) {
        SubmitCommandInput();
        ImGui::SetItemDefaultFocus();
    } else {
        ImGui::SetItemDefaultFocus();
        if (reclaimFocus) {
            ImGui::SetKeyboardFocusHere(-1);
        }
    }
    ImGui::PopItemWidth();
}

void ConsoleWindow::SubmitCommandInput() {
    // An empty line or one that begins with a space is discarded without being run. The field is
    // cleared in either case.
    if (mInputBuffer[0] != '\0' && mInputBuffer[0] != ' ') {
        Dispatch(mInputBuffer.data());
    }
    mInputBuffer.fill('\0');
}

// ImGui takes a plain function pointer, so this static function gets the window back from the user
// data, which DrawCommandRow sets to this.
int ConsoleWindow::CallbackStub(ImGuiInputTextCallbackData* data) {
    return static_cast<ConsoleWindow*>(data->UserData)->InputCallback(data);
}

int ConsoleWindow::InputCallback(ImGuiInputTextCallbackData* data) {
    const auto console = Context::GetRawInstance()->GetConsole();
    // ImGui keeps its own length and cursor while the field is active, so text is changed through
    // its functions and not by writing to mInputBuffer.
    const auto replaceText = [data](const std::string& text) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, text.c_str());
    };
    const std::string text(data->Buf, static_cast<std::size_t>(data->BufTextLen));

    if (!console) {
        return 0;
    }
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCompletion) {
        mAutoComplete.clear();
        // The text may occur anywhere in a name: "bind" offers bind, bind-toggle and unbind, and
        // an empty field offers all commands.
        for (const auto& [name, entry] : console->GetCommands()) {
            if (name.find(text) != std::string::npos) {
                mAutoComplete.push_back(name);
            }
        }
        mOpenAutocomplete = !mAutoComplete.empty();
        mCmdHint = "None";
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory) {
        if (mHistory.empty()) {
            return 0;
        }
        const auto last = static_cast<int32_t>(mHistory.size()) - 1;
        // With three entries, repeated Up gives 2, 1, 0 and then stays at 0. Down from 0 gives 1,
        // 2 and then -1, which empties the field.
        if (data->EventKey == ImGuiKey_UpArrow) {
            mHistoryIndex = mHistoryIndex < 0 ? last : std::max(mHistoryIndex - 1, 0);
        } else if (data->EventKey == ImGuiKey_DownArrow) {
            mHistoryIndex = mHistoryIndex < 0 || mHistoryIndex == last ? -1 : mHistoryIndex + 1;
        }
        replaceText(mHistoryIndex < 0 ? std::string() : mHistory[mHistoryIndex]);
        mCmdHint = "None";
    } else {
        mOpenAutocomplete = false;
        mCmdHint = "None";
        // Hints start at three characters. The first word is looked for inside each name and the
        // first match in registry order wins, so "get gX" is searched as "get".
        if (text.size() >= 3) {
            const std::string first = StringHelper::Split(text, " ")[0];
            for (const auto& [name, entry] : console->GetCommands()) {
                if (name.find(first) != std::string::npos) {
                    mCmdHint = name + " " + console->BuildUsage(entry);
                    break;
                }
            }
        }
    }
    return 0;
}

}  // namespace Vorn

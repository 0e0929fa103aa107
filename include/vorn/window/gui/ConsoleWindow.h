#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/window/gui/GuiWindow.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace spdlog::level {
enum level_enum : int;
}

struct ImGuiInputTextCallbackData;

namespace Vorn {

class Console;

// The "Console" panel: text lines per channel coloured by level, a command field with history,
// suggestions and a usage hint, and key bindings that fire every frame, shown or not.
class ConsoleWindow : public GuiWindow {
public:
    struct ConsoleLine {
        std::string Text;
        spdlog::level::level_enum Priority;
    };

    using GuiWindow::GuiWindow;
    ~ConsoleWindow() override;

    // Echoes the line, records it in the history, runs it and shows its outcome.
    void Dispatch(const std::string& line);
    void Append(const std::string& channel, spdlog::level::level_enum priority, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void Append(const std::string& channel, spdlog::level::level_enum priority, const char* format, va_list args)
        __attribute__((format(printf, 4, 0)));
    void SendInfoMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SendErrorMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Stored as they are, never read as a format.
    void SendInfoMessage(const std::string& text);
    void SendErrorMessage(const std::string& text);
    void ClearLogs(std::string channel);
    void ClearLogs();
    std::string GetCurrentChannel();
    // The stored lines of a channel; empty for a channel without any.
    const std::vector<ConsoleLine>& GetLines(const std::string& channel);
    std::string GetCommandInput();
    // "None" while there is no hint.
    std::string GetUsageHint();
    // The command names the last completion found, while the suggestion window is open.
    std::vector<std::string> GetSuggestions();
    void ClearBindings();
    static int CallbackStub(ImGuiInputTextCallbackData* data);

    // The built-in commands.
    static int32_t HelpCommand(std::shared_ptr<Console> console, const std::vector<std::string>& tokens,
                               std::string* output);
    static int32_t ClearCommand(std::shared_ptr<Console> console, const std::vector<std::string>& tokens,
                                std::string* output);
    static int32_t SetCommand(std::shared_ptr<Console> console, const std::vector<std::string>& tokens,
                              std::string* output);
    static int32_t GetCommand(std::shared_ptr<Console> console, const std::vector<std::string>& tokens,
                              std::string* output);
    static int32_t BindCommand(std::shared_ptr<Console> console, const std::vector<std::string>& tokens,
                               std::string* output);
    static int32_t UnbindCommand(std::shared_ptr<Console> console, const std::vector<std::string>& tokens,
                                 std::string* output);
    static int32_t BindToggleCommand(std::shared_ptr<Console> console, const std::vector<std::string>& tokens,
                                     std::string* output);
    // 3 for a "#" colour, else 0 integer, 1 decimal or 2 text, as "set" reads the value.
    static int32_t CheckVarType(const std::string& value);

protected:
    void InitElement() override;
    void UpdateElement() override;
    void DrawElement() override;

private:
    static constexpr std::size_t kInputBufferSize = 255;

    void Store(const std::string& channel, spdlog::level::level_enum priority, std::string text);
    void RegisterBuiltinCommands(Console& console);
    void DrawSuggestions(float x, float y, float height, bool& reclaimFocus);
    void DrawChannelAndLevelSelectors();
    void DrawLines();
    // One row of the line list; the label text is reused from row to row.
    void DrawLine(const ConsoleLine& line, int32_t index, std::string& label);
    void DrawCommandRow(float x, float y, float height, bool& reclaimFocus);
    // Dispatches the command field unless its first character is the end or a space; empties it.
    void SubmitCommandInput();
    int InputCallback(ImGuiInputTextCallbackData* data);

    int32_t mSelectedId = -1;
    int32_t mHistoryIndex = -1;
    std::vector<int32_t> mSelectedEntries;
    std::string mFilter;
    std::string mCurrentChannel = "Console";
    bool mOpenAutocomplete = false;
    std::array<char, kInputBufferSize> mInputBuffer{};
    std::array<char, kInputBufferSize> mFilterBuffer{};
    std::string mCmdHint = "None";
    spdlog::level::level_enum mLevelFilter{};
    std::map<ImGuiCompat::NamedKey, std::string> mBindings;
    std::map<ImGuiCompat::NamedKey, std::string> mBindingToggle;
    std::vector<std::string> mHistory;
    std::vector<std::string> mAutoComplete;
    std::map<std::string, std::vector<ConsoleLine>> mLog;
    std::vector<std::string> mLogChannels = {"Console", "Logs"};
    // Indices of the lines that pass the filter and the level this frame.
    std::vector<int32_t> mVisibleLines;
};

}  // namespace Vorn

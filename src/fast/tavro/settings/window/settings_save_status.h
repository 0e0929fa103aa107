#pragma once

#include <functional>
#include <map>
#include <string>

namespace Vorn {
class Config;
}

namespace Fast::Tavro {

// The line a settings page shows while its change is in effect but not in the configuration file,
// with a button to save again; true when the button was pressed. Reported as "status/save failure" and
// "button/<retryLabel>".
bool DrawSaveFailureLine(const std::string& text, const char* retryLabel);

// The change of a page that saves to a file of its own and could not: the line names the file and the
// reason, and its Retry runs the save again. Lives as long as its page; main thread only.
class PageSaveFailure {
public:
    // Runs the save, which returns the reason it failed (naming the file) or nothing when it saved. The
    // line says `lead` and the reason until a save, a retry of this one included, works.
    bool Save(std::string lead, std::function<std::string()> attempt);
    // For a save the page made itself: the whole line, and what Retry does (it fails or clears again).
    void Fail(std::string line, std::function<void()> retry);
    void Clear();
    bool Failed() const { return static_cast<bool>(retry_); }
    // The line, its Retry and a separator; nothing while the last save worked.
    void Draw();

private:
    std::string line_;
    std::function<void()> retry_;
};

// The changes of the settings pages that did not reach the configuration file, each said on the page
// where it was made. Whether the file holds them is the file's own last save: once any save of it
// works (a Retry on another page included) it holds every change made before, and no page says more.
class SettingsSaveStatus {
public:
    // Saves the configuration after a change to `what` on `page`; false when it could not be saved.
    bool Save(int page, Vorn::Config& config, const std::string& what);
    // The page's failure line while the file's last save failed; its Retry saves again.
    void Draw(int page, Vorn::Config* config);

private:
    // Every page's change is in the file.
    void Saved(const std::string& file);

    struct Unsaved {
        std::string file;
        std::string what;
    };
    std::map<int, Unsaved> unsaved_;
};

}  // namespace Fast::Tavro

#pragma once

#include <map>
#include <string>

namespace Vorn {
class Config;
}

namespace Fast::Tavro {

// The line a settings page shows while its change is in effect but not in the configuration file,
// with a button to save again; true when the button was pressed. Reported as "status/save failure".
bool DrawSaveFailureLine(const std::string& text, const char* retryLabel);

// The changes of the settings pages that did not reach the configuration file, one per page, until a
// save from that page works: the player is told on the page where the change was made.
class SettingsSaveStatus {
public:
    // Saves the configuration after a change to `what` on `page`; false when it could not be saved.
    bool Save(int page, Vorn::Config& config, const std::string& what);
    // The page's failure line, if it has one; its Retry saves again.
    void Draw(int page, Vorn::Config* config);

private:
    struct Failure {
        std::string what;
        std::string reason;
    };
    std::map<int, Failure> failures_;
};

}  // namespace Fast::Tavro

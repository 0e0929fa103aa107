#pragma once

// The game-language document and the player's stored choice of language. The language of a run is
// fixed when the settings object is built; a new choice takes effect at the next start.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/launcher/harness/file_write_report.h"
#include "tavro_native/launcher/harness/game_language.h"

namespace TavroNativeGame {

inline constexpr const char* kGameLanguageFormat = "corvane_game_language_v1";

// {"available", "format", "selected"}: selected is the requested code when an available language has
// it, else the first language's code. Throws std::runtime_error for an empty list.
nlohmann::json GameLanguageDocument(const std::vector<GameLanguage>& languages, const std::string& requestedCode);

// Not thread-safe: set-up, the settings panel and the session use it from the main thread only.
class GameLanguageSettings {
public:
    // Reads the stored choice at settingsPath and writes the file back in normal form. A damaged,
    // foreign or unreadable file is left as it is and reported through LastError(). Throws
    // std::runtime_error only for an empty language list. Says nothing itself: it runs before the log
    // is up, so what its write left to say waits in StartWriteReport().
    GameLanguageSettings(std::filesystem::path settingsPath, std::vector<GameLanguage> languages);

    // True when an available language has the code and the settings file was written. A failed or
    // half-done write is said (SayFileWrite) besides LastError().
    bool Select(const std::string& code);

    // The system language id of the language in effect for this run; 1 (English) when none matches.
    std::uint8_t SystemId() const;

    const std::filesystem::path& SettingsPath() const { return settingsPath_; }
    const std::vector<GameLanguage>& Available() const { return available_; }
    const std::string& Selected() const { return selected_; }
    const std::string& ActiveCode() const { return activeCode_; }
    const std::string& LastError() const { return lastError_; }
    // The constructor's write of the file when it failed or its folder could not be synced, for the
    // session to say once the log is up; empty text otherwise.
    const FileWriteReport& StartWriteReport() const { return startWriteReport_; }
    // What the constructor found wrong with the file (damaged, foreign, a folder or a pipe in its
    // place), naming it, for the session to say once the log is up; empty otherwise.
    const std::string& StartNotice() const { return startNotice_; }

private:
    FileWriteReport Store(const std::string& code);

    std::filesystem::path settingsPath_;
    std::vector<GameLanguage> available_;
    std::string selected_;
    std::string activeCode_;
    std::string lastError_;
    FileWriteReport startWriteReport_;
    std::string startNotice_;
};

}  // namespace TavroNativeGame

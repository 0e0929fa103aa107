/*
 * Settles the language of a run and keeps the player's choice in a JSON file. The constructor
 * starts from the first available language, takes the stored code instead when the image carries
 * it, and fixes the result in activeCode_. If reading raised no error it then writes the file back
 * through Store, the same path Select uses later. Store moves selected_ but not activeCode_, so
 * SystemId gives one answer for the whole run.
 */
#include "tavro_native/launcher/harness/game_language_settings.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/settings_file_text.h"
#include "vorn/config/Config.h"

namespace TavroNativeGame {

namespace {

bool HasCode(const std::vector<GameLanguage>& languages, const std::string& code) {
    return std::any_of(languages.begin(), languages.end(),
                       [&](const GameLanguage& language) { return language.code == code; });
}

// The stored code in the file's text, or a std::exception describing why it gives none.
std::string ReadStoredCode(const std::string& text) {
    // Malformed JSON throws the library's own exception here, which the constructor catches as
    // std::exception.
    const nlohmann::json document = nlohmann::json::parse(text);
    if (!document.is_object()) throw std::runtime_error("Unsupported game language configuration");
    const auto format = document.find("format");
    // A missing format becomes an empty string and fails the comparison below; a format that is
    // not a string throws from get.
    const std::string formatName = format == document.end() ? std::string() : format->get<std::string>();
    if (formatName != kGameLanguageFormat) throw std::runtime_error("Unsupported game language configuration");
    return document.at("selected").get<std::string>();
}

}  // namespace

nlohmann::json GameLanguageDocument(const std::vector<GameLanguage>& languages, const std::string& requestedCode) {
    if (languages.empty()) throw std::runtime_error("Empty game language list");
    nlohmann::json available = nlohmann::json::array();
    for (const GameLanguage& language : languages) {
        available.push_back({{"code", language.code}, {"label", language.label}, {"system_id", language.systemId}});
    }
    // selected therefore names a listed language whatever was requested: with en and fr available,
    // a request for "de" yields "en".
    return {
        {"format", kGameLanguageFormat},
        {"available", std::move(available)},
        {"selected", HasCode(languages, requestedCode) ? requestedCode : languages.front().code},
    };
}

GameLanguageSettings::GameLanguageSettings(std::filesystem::path settingsPath, std::vector<GameLanguage> languages)
    : settingsPath_(std::move(settingsPath)), available_(std::move(languages)) {
    if (available_.empty()) throw std::runtime_error("Empty game language list");
    // Set before the file is read, so every path below that finds no usable code still leaves a
    // valid choice.
    selected_ = available_.front().code;

    using Kind = tavro_platform::SettingsFileText::Kind;
    const tavro_platform::SettingsFileText read = tavro_platform::ReadSettingsFileText(settingsPath_);
    const std::string file = settingsPath_.string();
    switch (read.kind) {
        // A missing file is no error: lastError_ stays empty and the Store at the end creates it.
        case Kind::Missing:
            break;
        case Kind::Folder:
        case Kind::SpecialFile:
            // Never opened: a pipe of that name would hold the start in open() for good.
            lastError_ = "Game language configuration " + file + " is " +
                         (read.kind == Kind::Folder ? "a folder" : "a special file") + ", not a file";
            break;
        case Kind::Unopenable:
        case Kind::Unreachable:
            lastError_ = "Cannot open game language configuration " + file + ": " +
                         std::generic_category().message(read.errorNumber);
            break;
        case Kind::Text:
            try {
                const std::string stored = ReadStoredCode(read.text);
                // A stored code the image lacks is no error either. With en and fr available and
                // "de" stored, selected_ stays "en" and the Store below writes that to the file.
                if (HasCode(available_, stored)) selected_ = stored;
            } catch (const std::exception& error) {
                lastError_ = "Game language configuration " + file + " could not be read: " + error.what();
            }
            break;
    }
    // Copied out now because lastError_ is overwritten by the next Store, while this notice has to
    // last until it is shown.
    if (!lastError_.empty()) {
        startNotice_ = lastError_ + ": the game starts in " + available_.front().label +
                       ", and the file is left as it is until a language is chosen";
    }
    activeCode_ = selected_;
    // Skipped after a read error, since writing would replace the very file the notice promises to
    // leave alone.
    if (lastError_.empty()) startWriteReport_ = Store(selected_);
}

bool GameLanguageSettings::Select(const std::string& code) {
    // An unknown code leaves the file, selected_ and lastError_ as they were.
    if (!HasCode(available_, code)) return false;
    const FileWriteReport report = Store(code);
    SayFileWrite(report);
    return !report.failed;
}

FileWriteReport GameLanguageSettings::Store(const std::string& code) {
    if (settingsPath_.has_parent_path()) {
        std::error_code error;
        // The error_code overload reports failure without throwing, and a folder that already
        // exists is no failure.
        std::filesystem::create_directories(settingsPath_.parent_path(), error);
        if (error) {
            lastError_ = "unable to create " + settingsPath_.parent_path().string() + ": " + error.message();
            return {true, lastError_};
        }
    }
    const std::string text = GameLanguageDocument(available_, code).dump(2);
    const Vorn::ConfigWriteResult written = Vorn::WriteConfigFileAtomically(settingsPath_, text);
    // Assigned on success too, so the message of an earlier failure does not linger.
    lastError_ = written.Error;
    if (!written.Ok) return {true, written.Error};
    // Reached only once the file is written; a failed write keeps the previous choice.
    selected_ = code;
    return {false, written.Warning};
}

// Looks up activeCode_, not selected_, so a choice made during the run does not change the result.
std::uint8_t GameLanguageSettings::SystemId() const {
    for (const GameLanguage& language : available_) {
        if (language.code == activeCode_) return language.systemId;
    }
    return 1;
}

}  // namespace TavroNativeGame

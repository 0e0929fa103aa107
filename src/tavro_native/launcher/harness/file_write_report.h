#pragma once

// What became of a write of one of the player's small files (the save-state preferences, the game
// language), said where a player and a bug report see it: standard error and the log, besides any
// page that shows it.

#include <string>

namespace TavroNativeGame {

struct FileWriteReport {
    // True when the file was not written; false when it was, but may not last (its folder was not synced).
    bool failed = false;
    // The writer's description, naming the file and the reason; empty when there is nothing to say.
    std::string text;
};

// On standard error and in the log: an error for a failed write, a warning for a half-done one.
// Nothing for an empty text.
void SayFileWrite(const FileWriteReport& report);

// A file found unusable and what was done with it (kept aside, left in place): on standard error and
// as an error notice in the window, which the log records.
void SayFileNotice(const std::string& text);

}  // namespace TavroNativeGame

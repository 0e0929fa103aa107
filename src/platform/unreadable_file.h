#pragma once

#include <filesystem>
#include <system_error>

namespace tavro_platform {

// Renames the file `path` names (through symbolic links: a link stays a link, the file it names is
// moved) to "<file>.unreadable", or "<file>.unreadable.<n>" with the first free n from 1, so that a
// file the program could not read is never replaced unseen. *kept is the name it got, or the one
// tried when it fails (false, the reason in *error; a loop of links gives ELOOP and `path`).
// The name KeepUnreadableFileAside would give the file now (for a loop of links, `path`).
std::filesystem::path UnreadableFileName(const std::filesystem::path& path);

bool KeepUnreadableFileAside(const std::filesystem::path& path, std::filesystem::path* kept,
                             std::error_code* error);

}  // namespace tavro_platform

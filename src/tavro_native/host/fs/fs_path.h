#pragma once

// Guest paths of the FS service: decoding a path inside an archive, describing any guest path for
// reports, and keeping every save-data path inside its save root on the host.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace TavroNativeGame {

class NativeA32Memory;

// FS low-path types.
inline constexpr std::uint32_t kFsPathEmpty = 1;
inline constexpr std::uint32_t kFsPathBinary = 2;
inline constexpr std::uint32_t kFsPathAscii = 3;
inline constexpr std::uint32_t kFsPathUtf16 = 4;
inline constexpr std::uint32_t kFsPathMaxSize = 4096;

// True when the text (backslashes read as slashes) holds ":/" whose colon is not the first character.
bool IsDevicePath(const std::filesystem::path& path);

// A guest path (ASCII or UTF-16) made relative and lexically normal; none when it cannot be read,
// is empty, names a drive or device, or climbs out with "..".
std::optional<std::filesystem::path> DecodeArchiveRelativePath(const NativeA32Memory& memory, std::uint32_t type,
                                                               std::uint32_t size, std::uint32_t address);

// Printable description of a guest path for event names and reports.
std::string DescribeLowPath(const NativeA32Memory& memory, std::uint32_t type, std::uint32_t size,
                            std::uint32_t address);

// root / relative when that entry, with every symbolic link on the way resolved, stays inside the
// root. A link that dangles or leads outside refuses the path.
std::optional<std::filesystem::path> ResolveSaveDataPath(const std::filesystem::path& root,
                                                         const std::filesystem::path& relative,
                                                         std::string* error);

}  // namespace TavroNativeGame

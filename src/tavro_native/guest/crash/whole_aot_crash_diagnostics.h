#pragma once

// Crash minidumps: once installed, the first fatal signal of the process writes one dump into the
// crash folder and then goes on to the handler that was installed before.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace TavroNativeGame {

bool InstallWholeAotCrashDiagnostics(const std::filesystem::path& directory, std::string* error);

// A dump of the running process at the moment of the call.
bool WriteWholeAotDiagnosticMinidump(const std::filesystem::path& path, std::string* error);

// "<directory>/tavro_crash_YYYYMMDD_hhmmss_<process id>_<thread id>.dmp" into out (UTC time); returns
// its length, or 0 when it does not fit. Allocates nothing.
std::size_t FormatCrashDumpFileName(char* out, std::size_t capacity, const char* directory, unsigned year,
                                    unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                                    std::uint32_t process_id, std::uint32_t thread_id);

}  // namespace TavroNativeGame

#include "vorn/config/Config.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/durable_replace.h"

namespace Vorn {
namespace {

std::atomic<uint64_t> temporarySerial{0};

ConfigWriteResult Failure(std::string error) { return ConfigWriteResult{false, std::move(error)}; }

}  // namespace

ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    if (path.empty()) return Failure("empty config path");

    // Created exclusively: a name already taken (another process saving the same file, a crash's
    // leftover) is never truncated; the next number is tried instead.
    std::filesystem::path temporary;
    std::FILE* file = nullptr;
    for (;;) {
        temporary = path;
        temporary += ".tmp." + std::to_string(temporarySerial.fetch_add(1));
        file = std::fopen(temporary.c_str(), "wbx");
        if (file != nullptr) break;
        if (errno != EEXIST) return Failure("unable to open temporary " + temporary.string());
    }

    bool written = contents.empty() || std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    written = std::fflush(file) == 0 && std::ferror(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    std::error_code ignored;
    if (!written) {
        std::filesystem::remove(temporary, ignored);
        return Failure("unable to write temporary " + temporary.string());
    }

    int error_number = 0;
    if (!tavro_platform::ReplaceFileDurably(temporary, path, &error_number)) {
        std::filesystem::remove(temporary, ignored);
        return Failure("unable to replace " + path.string() + " (errno " + std::to_string(error_number) + ")");
    }
    return ConfigWriteResult{true, {}};
}

}  // namespace Vorn

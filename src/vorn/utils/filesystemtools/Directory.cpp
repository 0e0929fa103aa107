/*
 * Lists the files below a directory, subdirectories included, and creates directories with their
 * parents; failures go to the caller's error text or to the log.
 */
#include "vorn/utils/filesystemtools/Directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

std::vector<std::string> Directory::ListFiles(const std::string& dir, std::string* error) {
    std::vector<std::string> files;
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    // A missing directory is no error: the list is empty and the error text stays untouched.
    if (!fs::exists(status) || status.type() == fs::file_type::unknown) return files;

    const auto fail = [&](const std::error_code& code) {
        if (error != nullptr) *error = code.message();
        files.clear();
        return files;
    };
    fs::recursive_directory_iterator it(dir, ec);
    if (ec) return fail(ec);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(ec);
        // Follows the link: a link to a directory is skipped like the directory.
        if (it->is_directory(ec)) continue;
        std::string path = it->path().string();
        std::replace(path.begin(), path.end(), '\\', '/');
        files.push_back(std::move(path));
    }
    // A failed increment turns the iterator into the end one, which leaves the loop, so the error
    // is caught here.
    if (ec) return fail(ec);
    return files;
}

void Directory::CreateDirectory(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) SPDLOG_ERROR("Failed to create directory {}: {}", path, ec.message());
}

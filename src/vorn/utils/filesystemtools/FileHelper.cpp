#include "vorn/utils/filesystemtools/FileHelper.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "vorn/utils/filesystemtools/Directory.h"

namespace fs = std::filesystem;

namespace Vorn {
namespace {

std::vector<char> Failed(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return {};
}

}  // namespace

std::vector<char> FileHelper::ReadAllBytes(const std::string& path, std::string* error) {
    // A directory opens as a stream too, with a meaningless length.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return Failed(error, "not a regular file");
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    if (!stream) return Failed(error, "cannot be opened");
    const std::streamoff length = stream.tellg();
    if (length < 0) return Failed(error, "its length cannot be read");
    stream.seekg(0);
    std::vector<char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::exception&) {
        return Failed(error, std::to_string(length) + " bytes do not fit in memory");
    }
    stream.read(bytes.data(), length);
    if (stream.gcount() != length) {
        return Failed(error, "read " + std::to_string(stream.gcount()) + " of " + std::to_string(length) + " bytes");
    }
    return bytes;
}

bool FileHelper::WriteAllBytes(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
    const fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) {
        const fs::file_status status = fs::status(parent, ec);
        if (!fs::exists(status) || status.type() == fs::file_type::unknown) Directory::CreateDirectory(parent.string());
    }
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) {
        if (error != nullptr) *error = "cannot be opened for writing";
        return false;
    }
    stream.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    stream.close();
    if (!stream) {
        if (error != nullptr) *error = "writing failed";
        return false;
    }
    return true;
}

}  // namespace Vorn

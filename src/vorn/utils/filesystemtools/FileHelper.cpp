/*
 * Reads and writes whole files, and can write a file below a directory without following links.
 * ReadAllBytes and WriteAllBytes work on plain paths. WriteBelowWithoutLinks walks its path one
 * part at a time, opening each part relative to the descriptor of the one before, so a link put in
 * place midway meets the no-follow flag. Descriptor closes what was opened on every way out.
 * Failures come back in the return value, with the reason in the error text when the caller passes
 * one.
 */
#include "vorn/utils/filesystemtools/FileHelper.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "vorn/utils/filesystemtools/Directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Vorn {
namespace {

std::vector<char> Failed(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return {};
}

}  // namespace

// An empty result can mean an empty file or a failure; only the error text tells them apart, and
// success leaves it untouched.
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
    // A file that shrank since its length was taken is refused, not returned half filled.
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
        // A failure here is only logged; opening the file below then fails and reports it.
        if (!fs::exists(status) || status.type() == fs::file_type::unknown) Directory::CreateDirectory(parent.string());
    }
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) {
        if (error != nullptr) *error = "cannot be opened for writing";
        return false;
    }
    stream.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so a full disk can still show in the check that follows.
    stream.close();
    if (!stream) {
        if (error != nullptr) *error = "writing failed";
        return false;
    }
    return true;
}

namespace {

// Closes the descriptor it holds when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Reset(-1); }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }
    // Gives up ownership, so the destructor no longer closes the descriptor.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool WriteFailed(std::string* error, bool* link, const std::string& what, int code) {
    // ELOOP is the code that stands for a link in the way.
    if (link != nullptr) *link = code == ELOOP;
    if (error != nullptr) *error = what + ": " + std::strerror(code);
    return false;
}

// O_NOFOLLOW covers only the last part of a path, so the name must be a single part.
int OpenDirectoryBelow(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

bool FileHelper::WriteBelowWithoutLinks(const std::string& directory, const std::string& relative,
                                        const std::vector<uint8_t>& data, bool* link, std::string* error) {
    if (link != nullptr) *link = false;
    std::vector<std::string> parts;
    // "a//b/./c" gives a, b and c, and a leading slash is dropped, so "/x" stays below the
    // directory. A ".." part is refused.
    for (std::size_t start = 0; start <= relative.size();) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        std::string part = relative.substr(start, end - start);
        if (part == "..") return WriteFailed(error, link, "path leaves the directory", EINVAL);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    // Testing for no parts first also keeps back() off an empty string.
    if (parts.empty() || relative.back() == '/') return WriteFailed(error, link, "path names no file", EINVAL);

    // The directory itself is the caller's choice and may be reached through a link.
    Descriptor current(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.Get() < 0 && errno == ENOENT) {
        Directory::CreateDirectory(directory);
        current.Reset(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (current.Get() < 0) return WriteFailed(error, link, "cannot open " + directory, errno);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        int next = OpenDirectoryBelow(current.Get(), parts[i]);
        if (next < 0 && errno == ENOENT) {
            // EEXIST means the directory appeared in the meantime; the open that follows decides
            // whether it can be used.
            if (::mkdirat(current.Get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
                return WriteFailed(error, link, "cannot create " + parts[i], errno);
            }
            next = OpenDirectoryBelow(current.Get(), parts[i]);
        }
        if (next < 0) {
            const int code = errno;
            // A link to a directory fails with "not a directory" on some systems.
            struct stat status {};
            const bool isLink = ::fstatat(current.Get(), parts[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISLNK(status.st_mode);
            return WriteFailed(error, link, "cannot open " + parts[i], isLink ? ELOOP : code);
        }
        // The parent may be closed only now, after the next part was opened relative to it.
        current.Reset(next);
    }
    // O_TRUNC empties an existing file at once, so a later failure leaves it partly written.
    Descriptor file(::openat(current.Get(), parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                             0666));
    if (file.Get() < 0) return WriteFailed(error, link, "cannot be opened for writing", errno);
    std::size_t written = 0;
    while (written < data.size()) {
        // A write may take fewer bytes than asked, so each round goes on from where the last one
        // stopped.
        const ssize_t count = ::write(file.Get(), data.data() + written, data.size() - written);
        if (count < 0 && errno == EINTR) continue;
        // A count of 0 is treated as an error too, or the loop might never end.
        if (count <= 0) return WriteFailed(error, link, "writing failed", count < 0 ? errno : EIO);
        written += static_cast<std::size_t>(count);
    }
    // Released first so that the destructor does not close the same number again; close may report
    // a write error held back until then.
    if (::close(file.Release()) != 0) return WriteFailed(error, link, "writing failed", errno);
    return true;
}

}  // namespace Vorn

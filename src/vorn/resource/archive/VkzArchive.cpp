/*
 * Reads and writes zip files through libzip. Open uses the main handle to list the entries into
 * the index, and WriteFile uses it to save changes. Loads borrow read-only handles from a pool
 * guarded by a mutex, so concurrent loads do not share one. A write closes the main handle to
 * commit, drops the pooled handles and opens the main handle again.
 */
#include "vorn/resource/archive/VkzArchive.h"

#include <algorithm>
#include <exception>

#include <spdlog/spdlog.h>
#include <zip.h>

#include "vorn/resource/File.h"

namespace Vorn {
namespace {

// Entries grow their buffer as bytes arrive; a forged size reserves no more than this up front.
constexpr zip_uint64_t kMaxReserveBytes = 64ull * 1024 * 1024;
constexpr zip_uint64_t kReadChunkBytes = 64 * 1024;

}  // namespace

VkzArchive::VkzArchive(const std::string& path) : Archive(path) {}

VkzArchive::~VkzArchive() {
    SPDLOG_TRACE("destruct vkzarchive: {}", GetPath());
    // Has to happen here, because the members of this class are gone by the time the base
    // destructor runs.
    Close();
}

bool VkzArchive::OpenMainHandle() {
    // ZIP_CREATE makes a missing file open as a new, empty archive instead of failing.
    mMainHandle = zip_open(GetPath().c_str(), ZIP_CREATE, nullptr);
    return mMainHandle != nullptr;
}

bool VkzArchive::Open() {
    // A second Open without Close replaces the handle instead of leaking it.
    if (mMainHandle != nullptr) zip_discard(mMainHandle);
    if (!OpenMainHandle()) {
        SPDLOG_ERROR("Failed to load zip file \"{}\"", GetPath());
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(mMainHandle, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(mMainHandle, static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr) continue;
        const std::string entry(name);
        // Directory entries end with a slash.
        if (entry.empty() || entry.back() == '/') continue;
        IndexFile(entry);
    }
    return true;
}

void VkzArchive::DiscardPool() {
    std::lock_guard lock(mPoolMutex);
    for (zip* handle : mHandlePool) zip_discard(handle);
    mHandlePool.clear();
}

bool VkzArchive::Close() {
    bool ok = true;
    // libzip frees the handle when zip_close succeeds and keeps it when it fails, so a failed
    // close needs a discard. The null set below lets a second Close skip the handle.
    if (mMainHandle != nullptr && zip_close(mMainHandle) != 0) {
        SPDLOG_ERROR("Failed to close zip file \"{}\"", GetPath());
        zip_discard(mMainHandle);
        ok = false;
    }
    mMainHandle = nullptr;

    std::lock_guard lock(mPoolMutex);
    for (zip* handle : mHandlePool) {
        if (zip_close(handle) != 0) {
            SPDLOG_ERROR("Failed to close pooled zip file \"{}\"", GetPath());
            zip_discard(handle);
            ok = false;
        }
    }
    mHandlePool.clear();
    return ok;
}

// The caller owns the handle until it passes it to ReleaseZipHandle. The pool has no limit and
// grows with the number of loads that overlap. Null means that the file could not be opened.
zip* VkzArchive::GetZipHandle() {
    std::lock_guard lock(mPoolMutex);
    if (mHandlePool.empty()) return zip_open(GetPath().c_str(), ZIP_RDONLY, nullptr);
    zip* handle = mHandlePool.back();
    mHandlePool.pop_back();
    return handle;
}

void VkzArchive::ReleaseZipHandle(zip* handle) {
    if (handle == nullptr) return;
    std::lock_guard lock(mPoolMutex);
    mHandlePool.push_back(handle);
}

std::size_t VkzArchive::GetPooledHandleCount() {
    std::lock_guard lock(mPoolMutex);
    return mHandlePool.size();
}

std::shared_ptr<File> VkzArchive::LoadFile(const std::string& path) {
    // Loading takes a handle of its own and so does not need Open; every return after the null
    // check gives it back first.
    zip* handle = GetZipHandle();
    if (handle == nullptr) {
        SPDLOG_TRACE("Failed to open file {} from zip archive {}. Archive not open.", path, GetPath());
        return nullptr;
    }
    const zip_int64_t index = zip_name_locate(handle, path.c_str(), 0);
    if (index < 0) {
        SPDLOG_TRACE("Failed to find file {} in zip archive  {}.", path, GetPath());
        ReleaseZipHandle(handle);
        return nullptr;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(handle, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        SPDLOG_TRACE("Failed to get entry information for file {} in zip archive  {}.", path, GetPath());
        ReleaseZipHandle(handle);
        return nullptr;
    }
    // An empty entry counts as not loadable here, whereas FolderArchive returns a file with an
    // empty buffer.
    if (stat.size == 0) {
        SPDLOG_TRACE("Failed to load file {}; filesize 0", path);
        ReleaseZipHandle(handle);
        return nullptr;
    }
    zip_file_t* entry = zip_fopen_index(handle, static_cast<zip_uint64_t>(index), 0);
    if (entry == nullptr) {
        SPDLOG_TRACE("Failed to open file {} in zip archive  {}.", path, GetPath());
        ReleaseZipHandle(handle);
        return nullptr;
    }

    // The declared size comes from the file and is not trusted: read until the entry ends, at
    // most one byte past the declared size, and accept only exactly the declared size.
    auto bytes = std::make_shared<std::vector<char>>();
    bool readFailed = false;
    try {
        bytes->reserve(std::min(stat.size, kMaxReserveBytes));
        for (zip_uint64_t total = 0; total <= stat.size;) {
            // For a declared 100000 bytes and full reads, the requests are 65536, 34465 and 1; the
            // last one returns 0 at the end of the entry. If it returned 1, total would be 100001
            // and the size check below would fail.
            const zip_uint64_t want = std::min(kReadChunkBytes, stat.size + 1 - total);
            bytes->resize(total + want);
            const zip_int64_t got = zip_fread(entry, bytes->data() + total, want);
            if (got < 0) {
                readFailed = true;
                SPDLOG_ERROR("Error reading file {} in zip archive  {}: {}", path, GetPath(), zip_file_strerror(entry));
                break;
            }
            total += static_cast<zip_uint64_t>(got);
            // Cuts the buffer back to what arrived, since zip_fread may deliver less than asked;
            // the size check relies on it.
            bytes->resize(total);
            if (got == 0) break;
        }
    } catch (const std::exception& e) {
        // Growing the buffer can throw; it is caught here so that the entry is still closed and
        // the handle returned.
        readFailed = true;
        SPDLOG_ERROR("Error reading file {} in zip archive  {}: {}", path, GetPath(), e.what());
    }
    if (!readFailed && bytes->size() != stat.size) {
        readFailed = true;
        SPDLOG_ERROR("Error reading file {} in zip archive  {}: {}{} bytes where {} were declared", path, GetPath(),
                     bytes->size() > stat.size ? "more than " : "", std::min<zip_uint64_t>(bytes->size(), stat.size),
                     stat.size);
    }
    // The entry belongs to the handle, so it is closed before another load can pick that handle
    // up.
    if (zip_fclose(entry) != 0) SPDLOG_TRACE("Error closing file {} in zip archive  {}.", path, GetPath());
    ReleaseZipHandle(handle);
    if (readFailed) return nullptr;

    auto file = std::make_shared<File>();
    file->Buffer = std::move(bytes);
    file->IsLoaded = true;
    return file;
}

bool VkzArchive::WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    if (mMainHandle == nullptr) {
        SPDLOG_ERROR("Cannot write to zip: Archive is not open.");
        return false;
    }
    // Reading skips empty names and directory entries and finds names only up to a nul byte.
    if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) {
        SPDLOG_ERROR("Failed to add file \"{}\" to ZIP", path);
        return false;
    }
    // The bytes stay the caller's; the source only lives until the close below.
    zip_source_t* source = zip_source_buffer(mMainHandle, data.data(), data.size(), 0);
    if (source == nullptr) {
        SPDLOG_ERROR("Failed to create zip source for file \"{}\"", path);
        return false;
    }
    // On success libzip takes over the source; on failure it is still ours to free. With the
    // overwrite flag an entry of the same name is replaced.
    if (zip_file_add(mMainHandle, path.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        SPDLOG_ERROR("Failed to add file \"{}\" to ZIP", path);
        zip_source_free(source);
        return false;
    }
    // The new entry is not on disk before this call. On failure the handle survives, so the error
    // text is read from it before the discard.
    if (zip_close(mMainHandle) != 0) {
        zip_error_t* error = zip_get_error(mMainHandle);
        SPDLOG_ERROR("Failed to save changes to zip archive: {} ({})", zip_error_strerror(error),
                     zip_error_code_zip(error));
        zip_discard(mMainHandle);
        // The file on disk is unchanged: reopen it so later reads and writes still work.
        if (!OpenMainHandle()) SPDLOG_ERROR("Failed to reopen zip file after writing.");
        return false;
    }
    mMainHandle = nullptr;
    // Pooled read handles still see the old file.
    DiscardPool();
    SPDLOG_INFO("Successfully wrote file: {}", path);
    // The new entry is already saved at this point; false means that the main handle is gone, and
    // writes are refused until Open succeeds.
    if (!OpenMainHandle()) {
        SPDLOG_ERROR("Failed to reopen zip file after writing.");
        return false;
    }
    IndexFile(path);
    return true;
}

}  // namespace Vorn

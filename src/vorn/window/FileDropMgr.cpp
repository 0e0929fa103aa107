/*
 * Holds the path of the latest dropped file and offers it to registered handlers in order of
 * registration until one returns true. Setting a path calls the handlers at once, and the path
 * stays available afterwards until it is cleared or replaced, whether or not it was handled.
 */
#include "vorn/window/FileDropMgr.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace Vorn {

void FileDropMgr::SetDroppedFile(const char* path) {
    if (path == nullptr) return;
    if (mFileDropped) SPDLOG_WARN("Overwriting dropped file: {} with {}", mDroppedFile, path);
    mDroppedFile = path;
    // Set before the handlers run, because CallHandlers returns at once without it.
    mFileDropped = true;
    CallHandlers();
}

void FileDropMgr::CallHandlers() {
    if (!mFileDropped) return;
    // A handler may register or unregister handlers while it runs: walk a copy of the list.
    const std::vector<DropHandler> handlers = mDropHandlers;
    for (const DropHandler handler : handlers) {
        if (handler(mDroppedFile.data())) return;
    }
    SPDLOG_WARN("Dropped file {} not handled by any registered.", mDroppedFile);
}

void FileDropMgr::ClearDroppedFile() {
    mDroppedFile.clear();
    mFileDropped = false;
}

bool FileDropMgr::FileDropped() const { return mFileDropped; }

const char* FileDropMgr::GetDroppedFile() const { return mFileDropped ? mDroppedFile.c_str() : nullptr; }

bool FileDropMgr::RegisterDropHandler(DropHandler handler) {
    // Refusing duplicates means one entry per handler, so a single erase unregisters it fully.
    if (std::find(mDropHandlers.begin(), mDropHandlers.end(), handler) != mDropHandlers.end()) return false;
    mDropHandlers.push_back(handler);
    return true;
}

bool FileDropMgr::UnregisterDropHandler(DropHandler handler) {
    const auto found = std::find(mDropHandlers.begin(), mDropHandlers.end(), handler);
    if (found == mDropHandlers.end()) return false;
    mDropHandlers.erase(found);
    return true;
}

}  // namespace Vorn

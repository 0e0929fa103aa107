#pragma once

#include <string>
#include <vector>

namespace Vorn {

// Offers a file dropped onto the application window to the registered handlers, in registration
// order, until one takes it; tells the user when none does. Main thread only.
class FileDropMgr {
public:
    // Receives the stored path (UTF-8, owned by the manager); true when it has taken the file.
    using DropHandler = bool (*)(char* path);

    FileDropMgr() = default;
    FileDropMgr(const FileDropMgr&) = delete;
    FileDropMgr& operator=(const FileDropMgr&) = delete;

    // Stores a copy of the path, replacing an earlier one, and offers it to the handlers.
    // A null path is ignored.
    void SetDroppedFile(const char* path);
    // Offers the held file again; nothing while none is held.
    void CallHandlers();
    void ClearDroppedFile();
    bool FileDropped() const;
    // Null while no file is held.
    const char* GetDroppedFile() const;
    // False when the handler is already registered.
    bool RegisterDropHandler(DropHandler handler);
    // False when the handler is not registered.
    bool UnregisterDropHandler(DropHandler handler);

private:
    std::vector<DropHandler> mDropHandlers;
    std::string mDroppedFile;
    bool mFileDropped = false;
};

}  // namespace Vorn

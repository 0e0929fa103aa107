#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/resource/archive/Archive.h"

struct zip;

namespace Vorn {

// A zip file. One main handle indexes the entries and takes writes; reads run on pooled read-only
// handles, one per concurrent reader, so any number of threads may load at once. Entry names are
// index keys only: nothing is ever extracted to disk.
class VkzArchive : public virtual Archive {
public:
    explicit VkzArchive(const std::string& path);
    ~VkzArchive() override;

    // A missing file opens as an empty archive.
    bool Open() override;
    bool Close() override;
    // Adds or replaces the entry and saves the zip file.
    bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) override;
    using Archive::LoadFile;
    // Null for a missing or empty entry, and for one whose bytes disagree with its declared size.
    std::shared_ptr<File> LoadFile(const std::string& path) override;

    // The last pooled read handle, or a newly opened one (null when the file cannot be opened).
    zip* GetZipHandle();
    void ReleaseZipHandle(zip* handle);
    std::size_t GetPooledHandleCount();

private:
    bool OpenMainHandle();
    void DiscardPool();

    zip* mMainHandle = nullptr;
    std::mutex mPoolMutex;
    std::vector<zip*> mHandlePool;
};

}  // namespace Vorn

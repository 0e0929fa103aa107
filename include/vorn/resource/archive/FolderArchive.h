#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/resource/archive/Archive.h"

namespace Vorn {

// A plain directory: every file below it is an entry, named by its path relative to it. Entry
// paths that leave the directory (absolute, drive-prefixed, "..", or through a link) are refused.
class FolderArchive : public virtual Archive {
public:
    explicit FolderArchive(const std::string& path);
    ~FolderArchive() override;

    // Indexes every file below the directory; false only when the directory cannot be listed.
    bool Open() override;
    bool Close() override;
    bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) override;
    using Archive::LoadFile;
    std::shared_ptr<File> LoadFile(const std::string& path) override;
    std::shared_ptr<File> LoadFileRaw(const std::string& path);
    std::shared_ptr<File> LoadFileRaw(uint64_t hash);

    // The directory in normal form, "/" separated, ending with "/".
    const std::string& GetBasePath() const;

private:
    // The full path of an entry, or empty when the entry would lie outside the directory.
    std::string ResolveEntry(const std::string& path) const;

    std::string mBasePath;
};

}  // namespace Vorn

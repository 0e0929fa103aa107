#pragma once

#include <filesystem>

namespace tavro_test {

// A fresh folder under the system temporary directory, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Folder of the committed test fixtures.
std::filesystem::path FixturesDir();

}  // namespace tavro_test

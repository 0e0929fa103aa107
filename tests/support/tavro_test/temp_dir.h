#pragma once

#include <filesystem>
#include <vector>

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

// What a save of `target` may leave beside it: "<name>.tmp" or a writer's own "<name>.tmp.<n>".
std::vector<std::filesystem::path> TemporariesBeside(const std::filesystem::path& target);

// Folder of the committed test fixtures.
std::filesystem::path FixturesDir();

}  // namespace tavro_test

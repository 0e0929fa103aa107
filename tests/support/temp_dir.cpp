/*
 * Creates and deletes temporary test folders, and finds by name the files a save left next to its
 * target.
 */
#include "tavro_test/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tavro_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro_test_XXXXXX").string();
    // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real
    // folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary test folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::filesystem::path> TemporariesBeside(const std::filesystem::path& target) {
    std::vector<std::filesystem::path> found;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string prefix = target.filename().string() + ".tmp";
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // For a target save.bin this takes save.bin.tmp and save.bin.tmp.7, but not save.bin.tmp2.
        if (name == prefix || name.starts_with(prefix + ".")) found.push_back(it->path());
    }
    return found;
}

std::filesystem::path FixturesDir() { return TAVRO_TEST_FIXTURES_DIR; }

}  // namespace tavro_test

#include "tavro_test/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tavro_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary test folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path FixturesDir() { return TAVRO_TEST_FIXTURES_DIR; }

}  // namespace tavro_test

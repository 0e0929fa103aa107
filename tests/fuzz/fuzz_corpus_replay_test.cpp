// Every saved input of every reader (the corpus and the crash inputs kept as regressions) runs
// through the reader as an ordinary test, so the ci build catches a reader that breaks on one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpusReplay, EverySavedInputRunsThroughItsReader) {
    for (const tavro_fuzz::FuzzTarget& target : tavro_fuzz::FuzzTargets()) {
        const fs::path folder = fs::path(TAVRO_FUZZ_CORPUS_DIR) / target.name;
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        std::size_t inputs = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            target.run(bytes.data(), bytes.size());
            ++inputs;
        }
        EXPECT_GT(inputs, 0u) << target.name << " has no saved inputs";
    }
}

}  // namespace

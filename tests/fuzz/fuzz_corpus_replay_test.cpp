// Every saved input of every reader (the corpus and the crash inputs kept as regressions) runs
// through the reader as an ordinary test, one test per target, so the ci build catches a reader
// that breaks on one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> TargetNames() {
    std::vector<std::string> names;
    for (const tavro_fuzz::FuzzTarget& target : tavro_fuzz::FuzzTargets()) names.push_back(target.name);
    return names;
}

class FuzzCorpusReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpusReplay, EverySavedInputRunsThroughItsReader) {
    const tavro_fuzz::FuzzTarget* target = nullptr;
    for (const tavro_fuzz::FuzzTarget& t : tavro_fuzz::FuzzTargets()) {
        if (t.name == GetParam()) target = &t;
    }
    ASSERT_NE(target, nullptr);
    const fs::path folder = fs::path(TAVRO_FUZZ_CORPUS_DIR) / target->name;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::size_t inputs = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        target->run(bytes.data(), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0u) << target->name << " has no saved inputs";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusReplay, ::testing::ValuesIn(TargetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A corpus folder without a target would never be replayed.
TEST(FuzzCorpusReplay, EveryCorpusFolderHasItsTarget) {
    const std::vector<std::string> names = TargetNames();
    const std::set<std::string> known(names.begin(), names.end());
    for (const fs::directory_entry& entry : fs::directory_iterator(TAVRO_FUZZ_CORPUS_DIR)) {
        if (entry.is_directory()) {
            EXPECT_TRUE(known.contains(entry.path().filename().string())) << entry.path();
        }
    }
}

// The binary decoder recurses once per level: a deep document must be refused, not overflow the stack.
TEST(FuzzCorpusReplay, DeeplyNestedMessagePackIsRefusedBeforeDecoding) {
    constexpr std::size_t kLevels = 1000000;
    std::vector<std::uint8_t> arrays(kLevels, 0x91);  // arrays of one element
    arrays.push_back(0xC0);
    std::vector<std::uint8_t> maps;
    for (std::size_t i = 0; i < kLevels / 3; ++i) maps.insert(maps.end(), {0x81, 0xA1, 'k'});
    maps.push_back(0x01);
    for (const std::vector<std::uint8_t>& bytes : {arrays, maps}) {
        EXPECT_TRUE(tavro_fuzz::DecodeMsgpack(bytes.data(), bytes.size()).is_discarded());
        for (const tavro_fuzz::FuzzTarget& target : tavro_fuzz::FuzzTargets()) {
            if (std::string(target.name).ends_with("_msgpack")) target.run(bytes.data(), bytes.size());
        }
    }
    // Within the bound the document decodes as before.
    std::vector<std::uint8_t> shallow(tavro_fuzz::kMaxDocumentDepth, 0x91);
    shallow.push_back(0x2A);
    nlohmann::json expected = 42;
    for (std::size_t i = 0; i < tavro_fuzz::kMaxDocumentDepth; ++i) expected = nlohmann::json::array({expected});
    EXPECT_EQ(tavro_fuzz::DecodeMsgpack(shallow.data(), shallow.size()), expected);
    EXPECT_EQ(tavro_fuzz::MsgpackDepth(shallow.data(), shallow.size(), 1000), tavro_fuzz::kMaxDocumentDepth);
    const std::uint8_t mixed[] = {0x92, 0xDC, 0x00, 0x01, 0x81, 0xC4, 0x02, 0x00, 0x00, 0x90, 0xCB, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(tavro_fuzz::MsgpackDepth(mixed, sizeof(mixed), 1000), 3u);
}

}  // namespace

// The built-in fragment packs are generated from a committed corpus; its entries of the picture title
// are what the recorder writes for the draws the title plans when it runs in process, so corpus and
// title stay in step. TAVRO_WRITE_SHADER_CORPUS=<corpus file> puts the recorded entries in place of the
// file's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "elf_title/elf_title_session.h"
#include "pica_shader_corpus_recorder.h"
#include "tavro_test/temp_dir.h"
#include "title_draw_run.h"

namespace {

constexpr const char* kOrigin = "fixture:picture";
// Eight refreshes: four guest frames of the 30 Hz title, the moving triangle at four places.
constexpr int kRefreshes = 8;
// Per guest frame: three flat triangles and the textured one.
constexpr std::uint64_t kDrawsPerFrame = 4;

class PictureShaderCorpus : public ::testing::Test {
protected:
    void SetUp() override { tavro_test::BindElfTitleModule(TAVRO_PICTURE_MODULE); }

    // The recorder over kRefreshes refreshes of the title.
    void Record(tavro_test::PicaShaderCorpusRecorder& recorder) {
        tavro_test::TitleDrawRun run(std::filesystem::path(TAVRO_PICTURE_DIR) / "process_manifest.json",
                                     save_root_.Path(), [&recorder](const auto& draw) {
                                         // No surface-lighting block: the title draws in clip space, without
                                         // the perspective projection the renderer builds one for.
                                         recorder.Observe(draw.packet, false);
                                     });
        for (int i = 0; i < kRefreshes; ++i) run.Refresh();
        ASSERT_GE(run.DrawsPlanned(), 3 * kDrawsPerFrame);
        EXPECT_EQ(run.DrawsPlanned() % kDrawsPerFrame, 0u);
    }

    tavro_test::TempDir save_root_;
};

TEST_F(PictureShaderCorpus, TheCorpusHoldsTheEntriesTheRecorderWritesForThePicturesDraws) {
    tavro_test::PicaShaderCorpusRecorder recorder("fixture.picture", kOrigin);
    ASSERT_NO_FATAL_FAILURE(Record(recorder));
    const auto& recorded = recorder.Corpus().entries;
    // The flat triangles differ only in what their texts never read; the textured one is its own.
    ASSERT_EQ(recorded.size(), 2u);
    for (const auto& entry : recorded) {
        // The title's model draw pass marks the triangles as the scene's opaque world.
        EXPECT_EQ(entry.composition_domain, 1) << entry.name;
        EXPECT_EQ(entry.composition_layer, 1) << entry.name;
    }

    const char* target = std::getenv("TAVRO_WRITE_SHADER_CORPUS");
    const bool write = target != nullptr && *target != '\0';
    const std::filesystem::path path = write ? target : TAVRO_SHADER_CORPUS;
    std::ifstream stream(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    Fast::Tavro::PicaShaderCorpus committed;
    std::string error;
    ASSERT_TRUE(Fast::Tavro::ParsePicaShaderCorpus(text, committed, &error)) << error;
    std::vector<Fast::Tavro::PicaShaderCorpusEntry> own;
    std::erase_if(committed.entries, [&](const Fast::Tavro::PicaShaderCorpusEntry& entry) {
        if (entry.origin != kOrigin) return false;
        own.push_back(entry);
        return true;
    });
    if (write) {
        committed.entries.insert(committed.entries.end(), recorded.begin(), recorded.end());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << Fast::Tavro::FormatPicaShaderCorpus(committed);
        GTEST_SKIP() << "wrote " << path;
    }
    EXPECT_EQ(own, recorded);
}

}  // namespace

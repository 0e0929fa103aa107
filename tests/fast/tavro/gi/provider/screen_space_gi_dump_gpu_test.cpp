/*
 * Checks the captures that the provider writes to disk when environment variables name a folder, a
 * first frame and a count. Start sets these variables before it prepares the provider; the tests
 * then execute frames by number around 300 and look at the files and at the captured stderr. A
 * capture reaches the disk three frames after it was taken, so each test runs to frame 303 or
 * beyond before it expects files. Every test has its own temporary folder, and the variables are
 * unset afterwards because they belong to the whole process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "provider_fixture.h"

namespace gi_provider_test {
namespace {

namespace fs = std::filesystem;

class DumpGpuTest : public ProviderGpuTest {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/ssgi_dump_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }

    void TearDown() override {
        for (const char* name : {"TAVRO_GRAPHICS_SSGI_DUMP", "TAVRO_GRAPHICS_SSGI_DUMP_FRAME",
                                 "TAVRO_GRAPHICS_SSGI_DUMP_COUNT", "TAVRO_GRAPHICS_SSGI_RECEIVERS"})
            unsetenv(name);
        // The overload with an error code does not throw, so a failed removal cannot stop the base
        // tear-down below.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        ProviderGpuTest::TearDown();
    }

    // A null count leaves the variable unset, which gives a single capture. What the preparation
    // prints is captured and dropped; gtest allows one stderr capture at a time, so a test starts
    // its own only after this returns.
    void Start(ScreenSpaceGiProvider& provider, const std::string& directory, const char* count) {
        setenv("TAVRO_GRAPHICS_SSGI_DUMP", directory.c_str(), 1);
        setenv("TAVRO_GRAPHICS_SSGI_DUMP_FRAME", "300", 1);
        if (count != nullptr) setenv("TAVRO_GRAPHICS_SSGI_DUMP_COUNT", count, 1);
        ::testing::internal::CaptureStderr();
        Ready(provider);
        ::testing::internal::GetCapturedStderr();
    }

    static std::vector<std::uint8_t> FileBytes(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        // Stream buffer iterators take the bytes unformatted, so none are skipped as white space.
        // A file that cannot be opened gives an empty vector.
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    fs::path root_;
};

// Pairs each buffer of the pass with the middle of its file name: "depth" is stored as
// ssgi_depth.bin.
constexpr struct {
    const char* name;
    DG::PassResourceId id;
} kParts[] = {{"depth", DG::PassResourceId::Depth},       {"class", DG::PassResourceId::Class},
              {"radiance", DG::PassResourceId::Radiance}, {"normal", DG::PassResourceId::Normal},
              {"motion", DG::PassResourceId::Motion},     {"shading", DG::PassResourceId::ShadingNormal}};

TEST_F(DumpGpuTest, CaptureIsWrittenThreeFramesLater) {
    ScreenSpaceGiProvider provider;
    Start(provider, (root_ / "dump").string(), nullptr);
    const Guides& guides = MakeGuides(16, 12);
    Output& output = MakeOutput(16, 12);
    // Frame 299 lies before the first dump frame and must not start a capture.
    ASSERT_TRUE(Execute(provider, Frame(299, 0, guides), output)) << provider.LastError();
    ASSERT_TRUE(Execute(provider, Frame(300, 0, guides), output)) << provider.LastError();
    std::vector<std::vector<std::uint8_t>> captured;
    const DG::DiffuseGiPass& pass = provider.Instances().front()->pass;
    // Read before frame 301 runs, so the files are later compared with what frame 300 left in the
    // buffers.
    for (const auto& part : kParts) captured.push_back(ReadBuffer(pass, part.id));

    ::testing::internal::CaptureStderr();
    for (std::uint64_t frame = 301; frame < 303; ++frame) ASSERT_TRUE(Execute(provider, Frame(frame, 0, guides), output));
    // Frame 300 is due at 300 + 3 = 303, so nothing may exist after 302.
    EXPECT_FALSE(fs::exists(root_ / "dump" / "ssgi_dump.json"));
    ASSERT_TRUE(Execute(provider, Frame(303, 0, guides), output));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const DG::PassExtent& extent = provider.Instances().front()->extent;
    EXPECT_NE(err.find("CORVANE_SCREEN_SPACE_GI dump frame=300 work=" + std::to_string(extent.bufferWidth) + "x" +
                       std::to_string(extent.bufferHeight) + " factor=2 written=1 dir=" + (root_ / "dump").string() +
                       "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(provider.Dump()->started, 1u);
    // The record is dropped once its files are written.
    EXPECT_TRUE(provider.Dump()->records.empty());

    for (std::size_t i = 0; i < std::size(kParts); ++i) {
        SCOPED_TRACE(kParts[i].name);
        const fs::path file = root_ / "dump" / (std::string("ssgi_") + kParts[i].name + ".bin");
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(fs::file_size(file), pass.Buffer(kParts[i].id).bytes);
        // Compared inside EXPECT_TRUE so that a mismatch does not print both byte vectors.
        EXPECT_TRUE(FileBytes(file) == captured[i]);
    }

    // Python parses the JSON and prints the keys in file order, then a few values. The program
    // sits in single quotes for the shell, so it may contain double quotes only.
    const std::string script =
        std::string(TAVRO_PYTHON3) +
        " -c 'import json,sys\nd=json.load(open(sys.argv[1]))\nprint(\" \".join(d))\n"
        "print(d[\"frame\"], d[\"guide\"][0], d[\"guide\"][1], d[\"work_factor\"], d[\"encoding\"], d[\"camera_cut\"])' " +
        (root_ / "dump" / "ssgi_dump.json").string();
    FILE* pipe = popen(script.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[1024];
    // Reads to the end of the pipe before pclose, so the child is never left blocked on a full
    // pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << out;
    // The last line reads frame 300, guide 16 x 12, work factor 2 for half resolution, encoding 1
    // and camera cut 1. The cut is stored as a number: a JSON true would print as True.
    EXPECT_EQ(out,
              "frame guide buffer work_factor work_phase encoding near far view_x view_y jitter_uv camera_cut "
              "current_to_previous_r current_to_previous_t\n300 16 12 2 1 1\n");

    // Capturing stopped after the count; nothing else is written.
    ASSERT_TRUE(Execute(provider, Frame(310, 0, guides), output));
    EXPECT_EQ(provider.Dump()->started, 1u);
}

TEST_F(DumpGpuTest, CountOfThreeWritesOneFolderPerFrame) {
    ScreenSpaceGiProvider provider;
    Start(provider, (root_ / "many").string(), "3");
    const Guides& guides = MakeGuides(16, 12);
    Output& output = MakeOutput(16, 12);
    ::testing::internal::CaptureStderr();
    // The third capture is taken in frame 302 and due at 305, so the loop, which ends with 306,
    // covers it.
    for (std::uint64_t frame = 300; frame < 307; ++frame) ASSERT_TRUE(Execute(provider, Frame(frame, 0, guides), output));
    ::testing::internal::GetCapturedStderr();
    for (const char* name : {"f300", "f301", "f302"}) EXPECT_TRUE(fs::exists(root_ / "many" / name / "ssgi_dump.json")) << name;
    EXPECT_FALSE(fs::exists(root_ / "many" / "f303"));
    // With a count above one, the files go into a folder per frame and none directly into the
    // root.
    EXPECT_FALSE(fs::exists(root_ / "many" / "ssgi_dump.json"));
}

TEST_F(DumpGpuTest, TwoTargetsOfOneFrameKeepBothCaptures) {
    ScreenSpaceGiProvider provider;
    Start(provider, (root_ / "pair").string(), "2");
    const Guides& guides = MakeGuides(16, 12);
    Output& a = MakeOutput(16, 12);
    Output& b = MakeOutput(16, 12);
    ::testing::internal::CaptureStderr();
    // Each target executes frames 300 to 303, so both captures of frame 300 come due. They use up
    // the count of 2, which leaves none for 301; the second one gets the suffix -2.
    for (std::uint64_t frame = 300; frame < 304; ++frame) {
        ASSERT_TRUE(Execute(provider, Frame(frame, 0, guides), a));
        ASSERT_TRUE(Execute(provider, Frame(frame, 1, guides), b));
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(root_ / "pair" / "f300" / "ssgi_dump.json"));
    EXPECT_TRUE(fs::exists(root_ / "pair" / "f300-2" / "ssgi_dump.json"));
    EXPECT_FALSE(fs::exists(root_ / "pair" / "f301"));
}

TEST_F(DumpGpuTest, FaceReceiversHaveNoShadingPart) {
    // Has to be set before Start prepares the provider; TearDown unsets it.
    setenv("TAVRO_GRAPHICS_SSGI_RECEIVERS", "face", 1);
    ScreenSpaceGiProvider provider;
    Start(provider, (root_ / "face").string(), nullptr);
    const Guides& guides = MakeGuides(16, 12);
    Output& output = MakeOutput(16, 12);
    ::testing::internal::CaptureStderr();
    for (std::uint64_t frame = 300; frame < 304; ++frame) ASSERT_TRUE(Execute(provider, Frame(frame, 0, guides), output));
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(root_ / "face" / "ssgi_depth.bin"));
    EXPECT_FALSE(fs::exists(root_ / "face" / "ssgi_shading.bin"));
}

TEST_F(DumpGpuTest, UncreatableFolderReportsAndTheFrameGoesOn) {
    // A regular file cannot be a parent folder, so creating the dump folder fails whatever rights
    // the test runs with.
    const fs::path blocker = root_ / "file";
    std::ofstream(blocker) << "x";
    ScreenSpaceGiProvider provider;
    Start(provider, (blocker / "sub").string(), nullptr);
    const Guides& guides = MakeGuides(16, 12);
    Output& output = MakeOutput(16, 12);
    ::testing::internal::CaptureStderr();
    bool executed = true;
    // The && stops at the first failed frame, so LastError still holds that frame's reason when it
    // is printed below.
    for (std::uint64_t frame = 300; frame < 304; ++frame) executed = executed && Execute(provider, Frame(frame, 0, guides), output);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(executed) << provider.LastError();
    EXPECT_NE(err.find("CORVANE_SCREEN_SPACE_GI dump frame=300 "), std::string::npos) << err;
    EXPECT_NE(err.find(" written=0 dir="), std::string::npos) << err;
    // A failed write drops its record too, so it is not tried again in later frames.
    EXPECT_TRUE(provider.Dump()->records.empty());
}

}  // namespace
}  // namespace gi_provider_test

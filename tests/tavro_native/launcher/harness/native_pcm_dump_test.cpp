/*
 * Checks the stereo WAV writer and the diagnostics that look for jumps in PCM audio. Dumps go to a
 * temporary folder and are read back both byte by byte and by outside programs, so an error shared
 * by writer and test would not go unnoticed. The failure tests look at what is left on disk as
 * well as at the message. The diagnostics tests feed small interleaved frames in order and compare
 * the JSON report with sums that can be done by hand; the order matters because a frame is joined
 * to the last well-formed one before it.
 */
#include "tavro_native/launcher/harness/native_pcm_dump.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string ReadDump(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration. A file that
    // cannot be opened yields an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a little-endian 32-bit value by starting at the highest byte: 24 00 00 00 in hex gives 36.
// The cast to unsigned char stops bytes of 0x80 and up from sign-extending. There is no bounds
// check, so callers assert the size first.
std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Standard output of a command, empty when it fails.
std::string CommandOutput(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // Output from a command that then failed is dropped, so a partial result cannot pass for a
    // complete one.
    return pclose(pipe) == 0 ? output : std::string();
}

// Turns the outcome into a string so that success and failure are compared the same way. Only
// std::runtime_error is caught; anything else ends the test as a failure.
std::string ErrorOf(const fs::path& path, std::uint32_t rate, const std::vector<std::int16_t>& samples) {
    try {
        WriteStereoPcm16Wave(path, rate, samples);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

TEST(WriteStereoPcm16Wave, OutsideReadersAgreeOnTheDump) {
    tavro_test::TempDir dir;
    std::vector<std::int16_t> samples;
    // 960 samples make 480 stereo pairs. The pattern starts at -32768 and -24849 and wraps through
    // the 16-bit range, so swapped channels or swapped bytes would change the values printed
    // below.
    for (int i = 0; i < 3 * 320; ++i) samples.push_back(static_cast<std::int16_t>((i * 7919) % 65536 - 32768));
    // The audio folder does not exist yet; the writer has to create it.
    const fs::path path = dir.Path() / "audio" / "run.wav";
    WriteStereoPcm16Wave(path, 32728, samples);

    const std::string python = CommandOutput(std::string(TAVRO_PYTHON3) + " -c \"import sys, wave, array\n"
                                   "w = wave.open(sys.argv[1], 'rb')\n"
                                   "frames = array.array('h', w.readframes(w.getnframes()))\n"
                                   "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(),"
                                   " frames[0], frames[1], frames[-1])\" '" + path.string() + "'");
    EXPECT_EQ(python, "2 2 32728 480 " + std::to_string(samples[0]) + " " + std::to_string(samples[1]) + " " +
                          std::to_string(samples.back()) + "\n");
    // The commands are chained with &&, so if one fails the whole output becomes empty.
    const std::string soxi = CommandOutput("soxi -c '" + path.string() + "' && soxi -b '" + path.string() + "' && soxi -r '" +
                                 path.string() + "' && soxi -s '" + path.string() + "' && soxi -e '" + path.string() + "'");
    EXPECT_EQ(soxi, "2\n16\n32728\n480\nSigned Integer PCM\n");

    const std::string bytes = ReadDump(path);
    // A 44-byte header plus 2 bytes per sample: 44 + 1920 = 1964. This also keeps the header read
    // below within bounds.
    ASSERT_EQ(bytes.size(), 44 + 2 * samples.size());
    // Bytes per second sit at offset 28: 2 channels of 2 bytes make 4 per pair, so 32728 * 4 =
    // 130912.
    EXPECT_EQ(U32At(bytes, 28), 32728u * 4);
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST(WriteStereoPcm16Wave, EmptyDumpIsAHeaderOnly) {
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "empty.wav";
    // The unnamed stream closes at the end of the statement, so the old text is on disk before the
    // writer runs.
    std::ofstream(path) << "an older dump, replaced whole";
    WriteStereoPcm16Wave(path, 32728, {});
    const std::string bytes = ReadDump(path);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    EXPECT_EQ(U32At(bytes, 4), 36u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(U32At(bytes, 40), 0u);
}

TEST(WriteStereoPcm16Wave, RefusalsCreateNothingAndFailuresLeaveNoPartialFile) {
    tavro_test::TempDir dir;
    const fs::path unborn = dir.Path() / "never" / "dump.wav";
    EXPECT_EQ(ErrorOf(unborn, 0, {1, 2}), "native PCM dump is too large or has no sample rate");
    // Its byte rate would wrap in the header.
    EXPECT_EQ(ErrorOf(unborn, 0x40000000, {1, 2}), "native PCM dump is too large or has no sample rate");
    // The arguments are refused before any folder is made.
    EXPECT_FALSE(fs::exists(dir.Path() / "never"));

    // The temporary beside the target cannot be created: nobody creates files there, not even root.
    const fs::path blocked = "/proc/self/blocked.wav";
    EXPECT_EQ(ErrorOf(blocked, 32728, {1, 2}),
              "could not write native PCM dump " + blocked.string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(blocked));
    // Another writer's temporary, or a killed run's, is passed over and kept.
    const fs::path beside = dir.Path() / "beside.wav";
    std::ofstream(dir.Path() / "beside.wav.tmp.0", std::ios::binary) << "left";
    // With both .tmp and .tmp.0 taken, one by a folder and one by a file, the writer has to move
    // on to another name.
    fs::create_directory(dir.Path() / "beside.wav.tmp");
    EXPECT_EQ(ErrorOf(beside, 32728, {1, 2}), "no error");
    EXPECT_TRUE(fs::is_regular_file(beside));
    EXPECT_EQ(ReadDump(dir.Path() / "beside.wav.tmp.0"), "left");

    // The finished dump cannot replace the target (a folder): nothing of it stays behind.
    const fs::path folder = dir.Path() / "folder.wav";
    fs::create_directory(folder);
    // The folder is given contents, so replacing it would lose something.
    fs::create_directory(folder / "inside");
    EXPECT_EQ(ErrorOf(folder, 32728, {1, 2}),
              "could not atomically replace native PCM dump " + folder.string() + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(tavro_test::TemporariesBeside(folder).empty());
}

// Builds an interleaved frame with a constant level per channel. Nothing changes inside it, so in
// the report any difference comes from the join between two frames.
std::vector<std::int16_t> Frame(std::int16_t left, std::int16_t right, std::size_t pairs = 160) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < pairs; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    return samples;
}

TEST(NativePcmContinuityDiagnostics, NothingObserved) {
    const json report = NativePcmContinuityDiagnostics().ToJson();
    EXPECT_EQ(report["dsp_frames"], 0u);
    // With nothing compared the means are 0.0, not the NaN that 0 / 0 would give.
    EXPECT_EQ(report["mean_absolute_delta"], 0.0);
    EXPECT_EQ(report["frame_boundary_mean_absolute_delta"], 0.0);
    EXPECT_EQ(report["frame_boundary_events"], json::array());
}

TEST(NativePcmContinuityDiagnostics, MalformedFramesAreCountedAndOtherwiseIgnored) {
    NativePcmContinuityDiagnostics diagnostics;
    diagnostics.ObserveFrame(0, Frame(100, -100, 2));
    std::vector<std::int16_t> odd = Frame(30000, -30000);
    // One extra sample leaves a left value without its right partner, which makes the frame
    // malformed. Its levels of 30000 would show up clearly in the deltas if it were used.
    odd.push_back(0);
    ASSERT_EQ(odd.size(), 321u);
    diagnostics.ObserveFrame(1, odd);
    diagnostics.ObserveFrame(2, Frame(110, -90, 2));

    const json report = diagnostics.ToJson();
    EXPECT_EQ(report["malformed_frames"], 1u);
    EXPECT_EQ(report["dsp_frames"], 2u);
    EXPECT_EQ(report["stereo_frames"], 4u);
    // The join compares with the frame before the malformed one.
    EXPECT_EQ(report["frame_boundary_comparisons"], 2u);
    EXPECT_EQ(report["frame_boundary_maximum_absolute_delta"], 10u);
    EXPECT_EQ(report["adjacent_comparisons"], 6u);
    // Samples are compared per channel. Each good frame of two pairs gives 2 comparisons and the
    // join gives 2 more, 6 in all. Only the join differs, by 10 in each channel, so the mean is 20
    // / 6.
    EXPECT_EQ(report["mean_absolute_delta"], 20.0 / 6.0);
}

TEST(NativePcmContinuityDiagnostics, JoinsAreComparedFromTheSecondFrameOn) {
    NativePcmContinuityDiagnostics diagnostics;
    // The left channel steps by 4096 and 28671, the right by 8192 and 24576. That puts two deltas
    // exactly on a limit, and the counts of 4, 3 and 2 below show that the limits are inclusive.
    // Both 32767 and -32768 count as full scale.
    diagnostics.ObserveFrame(0, std::vector<std::int16_t>{0, 0, 4096, -8192, 32767, -32768});
    json report = diagnostics.ToJson();
    EXPECT_EQ(report["frame_boundary_comparisons"], 0u);
    EXPECT_EQ(report["adjacent_comparisons"], 4u);
    EXPECT_EQ(report["full_scale_channel_samples"], 2u);
    EXPECT_EQ(report["maximum_absolute_delta"], 28671u);
    EXPECT_EQ(report["large_delta_4096"], 4u);
    EXPECT_EQ(report["large_delta_8192"], 3u);
    EXPECT_EQ(report["large_delta_16384"], 2u);

    // This pair repeats the last one, so the join is compared but its delta is 0 and no event is
    // recorded.
    diagnostics.ObserveFrame(1, Frame(32767, -32768, 1));
    report = diagnostics.ToJson();
    EXPECT_EQ(report["frame_boundary_comparisons"], 2u);
    EXPECT_EQ(report["frame_boundary_maximum_absolute_delta"], 0u);
    EXPECT_EQ(report["frame_boundary_events"], json::array());
    EXPECT_EQ(report["stereo_frames"], 4u);
}

TEST(NativePcmContinuityDiagnostics, LargeJoinsBecomeBoundedEvents) {
    NativePcmContinuityDiagnostics diagnostics;
    diagnostics.ObserveFrame(0, Frame(-20000, 5));
    diagnostics.ObserveFrame(1, Frame(20000, 5));
    json report = diagnostics.ToJson();
    EXPECT_EQ(report["frame_boundary_events"],
              json::parse(R"([{"dsp_frame":1,"channel":0,"previous":-20000,"current":20000,"absolute_delta":40000}])"));
    for (const char* key : {"large_delta_4096", "large_delta_8192", "large_delta_16384", "frame_boundary_large_delta_4096",
                            "frame_boundary_large_delta_8192", "frame_boundary_large_delta_16384"}) {
        EXPECT_EQ(report[key], 1u) << key;
    }
    // 40000 does not fit in 16 bits, so the difference has to be taken in a wider type.
    EXPECT_EQ(report["frame_boundary_maximum_absolute_delta"], 40000u);
    // The unchanged right channel counts in the mean too: (40000 + 0) / 2.
    EXPECT_EQ(report["frame_boundary_mean_absolute_delta"], 20000.0);

    // 64 more frames with alternating levels bring the large joins to 65, at frames 1 to 65.
    for (std::uint64_t index = 2; index < 66; ++index) {
        diagnostics.ObserveFrame(index, Frame(index % 2 == 0 ? -20000 : 20000, 5));
    }
    report = diagnostics.ToJson();
    EXPECT_EQ(report["frame_boundary_large_delta_8192"], 65u);
    EXPECT_EQ(report["frame_boundary_events"].size(), NativePcmContinuityDiagnostics::kMaximumBoundaryEvents);
    // The list keeps the earliest events: the last one held is for frame 64, and the join at frame
    // 65 is counted but not listed.
    EXPECT_EQ(report["frame_boundary_events"].back()["dsp_frame"], 64u);

    // After a savestate load the next frame has nothing to join with.
    diagnostics = {};
    diagnostics.ObserveFrame(66, Frame(-20000, 5));
    EXPECT_EQ(diagnostics.ToJson()["frame_boundary_comparisons"], 0u);
}

TEST(NativePcmContinuityDiagnostics, ReportParsesInPython) {
    NativePcmContinuityDiagnostics diagnostics;
    diagnostics.ObserveFrame(0, Frame(-20000, 3));
    diagnostics.ObserveFrame(1, Frame(20000, 3));
    tavro_test::TempDir dir;
    const fs::path path = dir.Path() / "continuity.json";
    // The unnamed stream is closed by the end of the statement, so Python reads a complete file.
    std::ofstream(path) << diagnostics.ToJson().dump();
    const std::string output = CommandOutput(std::string(TAVRO_PYTHON3) + " -c \"import json, sys\n"
                                   "r = json.load(open(sys.argv[1]))\n"
                                   "print(len(r), r['dsp_frames'], r['frame_boundary_events'][0]['absolute_delta'],"
                                   " type(r['mean_absolute_delta']).__name__)\" '" + path.string() + "'");
    // 17 is the number of top-level keys in the report, so adding or removing a field means
    // changing this line.
    EXPECT_EQ(output, "17 2 40000 float\n");
}

}  // namespace
}  // namespace TavroNativeGame

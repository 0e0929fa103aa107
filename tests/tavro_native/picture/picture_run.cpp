/*
 * Starts the program headless through a shell line and reads back what the run leaves: standard
 * error, session logs, sample documents, scanout probe lines and window pictures. A caller takes
 * the command from the README, appends options such as MaxSeconds and quoted paths, and gives it
 * to RunShellLine with a data home. The result goes to ExpectCleanExit with the same two folders,
 * since it checks both. The log, sample and probe readers work from files, so they come after the
 * run has written them. Nothing is kept here between calls; the folders passed in are what ties
 * them together.
 */
#include "picture_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "tavro_test/machine_wait.h"
#include "tavro_test/shared_spirv_store.h"

namespace picture_run {

namespace fs = std::filesystem;

std::vector<std::string> HeadlessEnvironment(const fs::path& dataHome) {
    // No sanitizer options: the checked build's program turns its own leak check off.
    return {"CORVANE_NO_MESSAGE_BOX=1",
            "SDL_AUDIODRIVER=dummy",
            std::string("VK_ICD_FILENAMES=") + TAVRO_LAVAPIPE_ICD,
            "TAVRO_VULKAN_VALIDATION=1",
            "XDG_DATA_HOME=" + dataHome.string()};
}

std::string ReadmeCommand(const fs::path& readme, const std::string& marker) {
    std::ifstream in(readme);
    std::string line;
    bool inside = false;
    std::vector<std::string> commands;
    while (std::getline(in, line)) {
        // Markers are compared with the whole line, so an indent or a trailing space keeps one
        // from being found.
        if (line == "<!-- " + marker + " begin -->") {
            inside = true;
        } else if (line == "<!-- " + marker + " end -->") {
            break;
        } else if (inside && !line.empty() && line.rfind("```", 0) != 0) {
            commands.push_back(line);
        }
    }
    // Two command lines between the markers give an empty string as well, so a caller never runs
    // just the first of several.
    return commands.size() == 1 ? commands.front() : std::string();
}

std::string ReadmeRunCommand(const fs::path& readme) { return ReadmeCommand(readme, "run-command"); }

std::string ReadmeSchedule(const fs::path& readme) {
    std::istringstream lines(vorn_test::ReadFile(readme));
    for (std::string line; std::getline(lines, line);) {
        // A textual prefix test, not JSON parsing: the spacing after the brace and the colon must
        // be exactly this.
        if (line.starts_with(R"({"schema": "tavro.graphics_settings_schedule.v1")")) return line;
    }
    return {};
}

std::string MaxSeconds(int baseSeconds) {
    return " --max-seconds " + std::to_string(tavro_test::MachineBoundSeconds(baseSeconds));
}

vorn_test::ProgramRun RunShellLine(const fs::path& folder, const std::string& line, const fs::path& dataHome,
                                   const std::vector<std::string>& extraEnvironment) {
    // What runs of an older build left in the folder; this run must add none of it.
    std::error_code ignored;
    // Errors are dropped here because a file that could not be removed still shows up in
    // ExpectCleanExit, which expects none of kRunFiles in the folder.
    for (const char* name : kRunFiles) fs::remove_all(folder / name, ignored);
    // Runs of the fixture's launch profile keep their renderer caches beside it, with the shared SPIR-V store.
    const fs::path profile = folder / "tests" / "fixtures" / "picture" / "picture.launch.json";
    if (fs::exists(profile)) tavro_test::ShareSpirvStore(profile.parent_path() / "renderer_cache");
    std::vector<std::string> environment = HeadlessEnvironment(dataHome);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    // env changes the folder before timeout and the shell start, so relative paths in the line
    // resolve against it. The shell is what lets a line hold several commands, background jobs and
    // redirections.
    return vorn_test::RunProgram({"/usr/bin/env", "--chdir=" + folder.string(), "timeout",
                                  std::to_string(tavro_test::MachineBoundSeconds(kRunSeconds)), "/bin/sh", "-c", line},
                                 environment, kRunSeconds + 30);
}

namespace {

// The shader cache statistics name their failure counters ("compile_failed=", "write_failed="); those
// lines are left out of the search for failures.
std::string WithoutRoutineStatistics(const std::string& errors) {
    std::string kept;
    std::size_t begin = 0;
    while (begin < errors.size()) {
        std::size_t end = errors.find('\n', begin);
        // The end lies one past the newline, so kept lines keep theirs; a last line without one
        // ends at the text's size. "ab\ncd" is read as [0, 3) and [3, 5).
        end = end == std::string::npos ? errors.size() : end + 1;
        const std::string_view line(errors.data() + begin, end - begin);
        // Every finished run reports its file-system requests; only a count of 0 is clean.
        const bool servedAll = line == "CORVANE_FS_REQUEST_SUMMARY unserved=0\n";
        // The summary is compared whole, so "unserved=1" stays in the text and trips the caller's
        // search for "unserved".
        if (!line.starts_with("CORVANE_PASS_SHADER_CACHE ") && !line.starts_with("CORVANE_SPIRV_CACHE ") && !servedAll) {
            kept += line;
        }
        begin = end;
    }
    return kept;
}

}  // namespace

void ExpectCleanExit(const vorn_test::ProgramRun& run, const fs::path& runFolder, const fs::path& dataHome) {
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    // 124 is `timeout` ending the run.
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The search runs on the filtered text, as a counter such as "compile_failed=0" would
    // otherwise match "failed"; the failure message still prints the full standard error.
    const std::string errors = WithoutRoutineStatistics(run.errors);
    for (const char* text : {"Validation", "VUID-", "CORVANE_HOST_REQUEST_UNSERVED", "unserved", "failed", "error:"}) {
        EXPECT_EQ(errors.find(text), std::string::npos) << text << " in:\n" << run.errors;
    }
    // The run kept its files in the per-user data folder, none in the folder it was started from.
    const fs::path data = RunDataFolder(dataHome);
    EXPECT_TRUE(fs::is_regular_file(data / "tavro_native_game.json"));
    EXPECT_TRUE(fs::is_directory(data / "logs"));
    EXPECT_FALSE(fs::exists(data / "tavro_native_game.json.launching"));
    for (const char* name : kRunFiles) EXPECT_FALSE(fs::exists(runFolder / name)) << name << " in " << runFolder;
}

fs::path RunDataFolder(const fs::path& dataHome) { return dataHome / "Velluna Sondrel"; }

std::string SessionLogLines(const fs::path& dataHome, const std::function<bool(const std::string&)>& wanted) {
    std::string found;
    std::error_code error;
    // With the error code a missing logs folder yields no entries instead of throwing, so an empty
    // result does not prove that logs were written; ExpectCleanExit checks the folder itself.
    for (const fs::directory_entry& entry : fs::directory_iterator(RunDataFolder(dataHome) / "logs", error)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (wanted(line)) found += line + "\n";
        }
    }
    return found;
}

std::string SessionLogValidationLines(const fs::path& dataHome) {
    return SessionLogLines(dataHome, [](const std::string& line) {
        return line.find("Validation") != std::string::npos || line.find("VUID-") != std::string::npos;
    });
}

namespace {

// The sample document of the sequence's picture of the host frame; null when the folder holds none.
nlohmann::json SampleOfPicture(const fs::path& folder, int hostFrame) {
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, missing)) {
        if (entry.path().extension() != ".json") continue;
        // Parsing without exceptions turns a malformed document into a discarded value, which is
        // no object, so the search moves on to the next file.
        nlohmann::json sample = nlohmann::json::parse(vorn_test::ReadFile(entry.path()), nullptr, false);
        if (sample.is_object() && sample.value("host_frame", -1) == hostFrame) return sample;
    }
    return nullptr;
}

}  // namespace

long GuestFrameOfPicture(const fs::path& folder, int hostFrame) {
    const nlohmann::json sample = SampleOfPicture(folder, hostFrame);
    // The default is a long because value() returns the type of its default. A sample without a
    // guest frame gives -1 too, the same as no sample.
    return sample.is_object() ? sample.value("guest_frame", -1L) : -1;
}

std::optional<bool> PictureIsInBetween(const fs::path& folder, int hostFrame) {
    const nlohmann::json sample = SampleOfPicture(folder, hostFrame);
    if (!sample.is_object()) return std::nullopt;
    // A sample without this key reads as null and gives false; nullopt is kept for a picture that
    // has no sample at all.
    const nlohmann::json temporal = sample.value("temporal_sample", nlohmann::json());
    return temporal.is_object() && temporal.value("synthetic", false);
}

namespace {

// A binary PPM of 8-bit samples as the probe writes it; false when the file does not read so.
bool ReadProbePicture(const fs::path& path, ScanoutProbeFrame& frame) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned maximum = 0;
    if (!(in >> magic >> frame.pictureWidth >> frame.pictureHeight >> maximum) || magic != "P6" || maximum != 255) {
        return false;
    }
    // One whitespace byte separates the header from the pixels; left unread, it would shift every
    // channel by one.
    in.get();
    frame.picture.resize(std::size_t{frame.pictureWidth} * frame.pictureHeight * 3);
    in.read(reinterpret_cast<char*>(frame.picture.data()), static_cast<std::streamsize>(frame.picture.size()));
    // A short file fails the byte count: 160 by 90 needs 43200 bytes, and the probe line must then
    // say 14400 samples.
    return in.gcount() == static_cast<std::streamsize>(frame.picture.size()) &&
           frame.pictureWidth * frame.pictureHeight == frame.samples;
}

}  // namespace

std::vector<ScanoutProbeFrame> ReadScanoutProbe(const fs::path& path, const fs::path& pictures) {
    std::ifstream in(path);
    std::string line;
    std::vector<ScanoutProbeFrame> frames;
    if (!std::getline(in, line)) {
        ADD_FAILURE() << "no scanout probe lines in " << path;
        return frames;
    }
    EXPECT_EQ(line, "frame,image,width,height,native_presented,samples,black,mean_rgb,hash");
    while (std::getline(in, line)) {
        ScanoutProbeFrame frame;
        unsigned image = 0, native = 0;
        double mean = 0.0;
        unsigned long long hash = 0;
        // All nine fields must convert. Image, native, mean and hash are parsed just to prove the
        // line's form.
        if (std::sscanf(line.c_str(), "%llu,%u,%u,%u,%u,%llu,%llu,%lf,%llu", &frame.frame, &image, &frame.width,
                        &frame.height, &native, &frame.samples, &frame.black, &mean, &hash) != 9) {
            ADD_FAILURE() << "unread scanout probe line: " << line;
            continue;
        }
        // The hash is kept as the text after the last comma, so it is compared exactly as written.
        frame.hash = line.substr(line.rfind(',') + 1);
        // A frame whose picture cannot be read fails the test but stays in the list, so frame
        // counts still match the file.
        if (!pictures.empty() && !ReadProbePicture(pictures / (std::to_string(frame.frame) + ".ppm"), frame)) {
            ADD_FAILURE() << "no picture of frame " << frame.frame << " in " << pictures;
        }
        frames.push_back(std::move(frame));
    }
    // The last lines come in slot order at shutdown.
    std::sort(frames.begin(), frames.end(),
              [](const ScanoutProbeFrame& a, const ScanoutProbeFrame& b) { return a.frame < b.frame; });
    return frames;
}

tavro_test::RgbPicture CaptureWindow(const std::string& window, const fs::path& file) {
    const vorn_test::ProgramRun read = vorn_test::RunProgram(
        {"/usr/bin/import", "-silent", "-window", window, "-depth", "8", "ppm:" + file.string()}, {}, 30);
    return read.exitCode == 0 ? tavro_test::ReadPpm(file) : tavro_test::RgbPicture{};
}

bool LitScene(const tavro_test::RgbPicture& picture) {
    // Integer percentages of the size: 400 by 240 gives columns 188 to 211 and rows 120 to 162,
    // 1032 pixels.
    const int left = picture.width * 47 / 100, right = picture.width * 53 / 100;
    const int top = picture.height * 50 / 100, bottom = picture.height * 68 / 100;
    int inside = 0, total = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint8_t* pixel = picture.At(x, y);
            // Counts a pixel with strong red, middling green and low blue; the comparison adds 0
            // or 1.
            inside += pixel[0] > 140 && pixel[1] > 50 && pixel[1] < 120 && pixel[2] < 90;
            ++total;
        }
    }
    // Nine pixels in ten must match, compared without division: of 1032, at least 929. An empty
    // picture has no pixels to test and is not lit.
    return total > 0 && 10 * inside >= 9 * total;
}

std::string ShellQuoted(const std::string& argument) {
    std::string quoted = "'";
    for (const char c : argument) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and a new one opened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Each search resumes after the whole match, so "aa" occurs twice in "aaaa", not three times.
    // The part needs at least one character for the search to advance.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace picture_run

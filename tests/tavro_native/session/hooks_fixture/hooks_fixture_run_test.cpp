// The program over the hook fixture title in the "topscreen" profile: set-up finds a stub block at
// every address the profile requires and the layout words it verifies, prints the layout line and runs
// the title to its exit; START pressed while the Items tab is open makes the pause transaction call
// the tab's closing routine from the input copy point; a title image with one word changed is refused
// before the guest runs (a layout word) or ends the run at the copy point (the scene pointer).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_test/shared_spirv_store.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunSeconds = 120;
constexpr std::uint32_t kInputCopyPoint = 0x41E988;
constexpr std::uint32_t kItemsCloseRoutine = 0x2EB628;
constexpr std::uint32_t kMenuRoutine = 0x2FD84C;
constexpr std::uint32_t kSceneWord = 0x5043E0;

class HooksFixtureRun : public vorn_test::AppDirectoryTest {
protected:
    // The fixture's manifest with absolute paths and a RomFS of one complete language.
    fs::path Manifest(const fs::path& codeBin = fs::path(TAVRO_HOOKS_DIR) / "code.bin", const std::string& sha256 = {}) {
        const fs::path fixture = TAVRO_HOOKS_DIR;
        nlohmann::json manifest = nlohmann::json::parse(std::ifstream(fixture / "process_manifest.json"));
        const fs::path romfs = TAVRO_HOOKS_LANGUAGE_ROMFS;
        nlohmann::json& source = manifest["source"];
        source["code_bin_path"] = codeBin.string();
        if (!sha256.empty()) source["code_bin_sha256"] = sha256;
        source["romfs_image_path"] = romfs.string();
        source["romfs_image_file_size"] = fs::file_size(romfs);
        source["romfs_service_offset"] = 0;
        source["romfs_service_size"] = fs::file_size(romfs);
        const fs::path path = Dir() / "hooks_manifest.json";
        vorn_test::WriteFile(path, manifest.dump(2));
        return path;
    }

    // A copy of the fixture's image with the word at a guest address changed, and its manifest.
    fs::path PatchedManifest(std::uint32_t address, std::uint32_t value) {
        const fs::path image = Dir() / "code.bin";
        fs::copy_file(fs::path(TAVRO_HOOKS_DIR) / "code.bin", image, fs::copy_options::overwrite_existing);
        const nlohmann::json manifest =
            nlohmann::json::parse(std::ifstream(fs::path(TAVRO_HOOKS_DIR) / "process_manifest.json"));
        std::uint64_t offset = 0;
        for (const nlohmann::json& segment : manifest["process"]["segments"]) {
            const std::uint32_t base = segment["address"];
            if (address >= base && address < base + segment["file_size"].get<std::uint32_t>()) {
                offset = segment["file_offset"].get<std::uint64_t>() + (address - base);
            }
        }
        EXPECT_NE(offset, 0u) << std::hex << address;
        {
            std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(offset));
            file.write(reinterpret_cast<const char*>(&value), 4);
        }
        const vorn_test::ProgramRun hash = vorn_test::RunProgram(
            {TAVRO_PYTHON3, "-c", "import hashlib,sys;print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())",
             image.string()},
            {}, 60);
        EXPECT_EQ(hash.exitCode, 0) << hash.errors;
        return Manifest(image, hash.output.substr(0, 64));
    }

    vorn_test::ProgramRun Run(const fs::path& manifest, const std::vector<std::string>& extra = {}) {
        fs::create_directories(Dir() / "resources");
        tavro_test::ShareSpirvStore(Dir() / "cache");
        const std::vector<std::string> environment = {
            "CORVANE_NO_MESSAGE_BOX=1", "SDL_AUDIODRIVER=dummy", std::string("VK_ICD_FILENAMES=") + TAVRO_LAVAPIPE_ICD,
            "TAVRO_VULKAN_VALIDATION=1", "XDG_DATA_HOME=" + Dir().string()};
        std::vector<std::string> arguments = {
            TAVRO_VELLUNA_SONDREL, "--title-plugin", TAVRO_HOOKS_MODULE, "--a32-process-manifest", manifest.string(),
            "--resource-root", (Dir() / "resources").string(), "--save-data", (Dir() / "save").string(),
            "--renderer-cache-directory", (Dir() / "cache").string(), "--ui-profile", "topscreen"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return vorn_test::RunProgram(arguments, environment, kRunSeconds);
    }

    static void ExpectCleanRun(const vorn_test::ProgramRun& run) {
        EXPECT_FALSE(run.timedOut);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_NE(run.output.find("TopScreen source-port layout: contracts=102 words=141 changed_words=139 "),
                  std::string::npos)
            << run.output;
        // Every finished run reports its file-system requests; only a count of 0 is clean.
        std::string errors = run.errors;
        const std::string served = "CORVANE_FS_REQUEST_SUMMARY unserved=0\n";
        for (std::size_t at = errors.find(served); at != std::string::npos; at = errors.find(served)) {
            if (at == 0 || errors[at - 1] == '\n') {
                errors.erase(at, served.size());
            } else {
                break;
            }
        }
        for (const char* text : {"Validation", "VUID-", "unserved"}) {
            EXPECT_EQ(errors.find(text), std::string::npos) << text << "\n" << run.errors;
        }
    }

    // The traced block entries at pc, in order.
    static std::uint32_t Symbol(const std::string& name) {
        const nlohmann::json symbols =
            nlohmann::json::parse(std::ifstream(fs::path(TAVRO_HOOKS_DIR) / "hooks_symbols.json"));
        return symbols["symbols"].at(name).get<std::uint32_t>();
    }

    std::vector<nlohmann::json> TracedEntries(const fs::path& trace, std::uint32_t pc) {
        std::vector<nlohmann::json> entries;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            const nlohmann::json record = nlohmann::json::parse(line);
            if (record.contains("pc") && record["pc"] == pc) entries.push_back(record);
        }
        return entries;
    }

    fs::path StartTimeline() {
        const fs::path path = Dir() / "start_timeline.json";
        vorn_test::WriteFile(path, R"({"schema": "tavro.native_game.input_timeline.v1",
  "segments": [{"start_frame": 30, "end_frame_exclusive": 33, "buttons": ["start"]}]})");
        return path;
    }
};

TEST_F(HooksFixtureRun, TheTopScreenSetUpPassesAndPrintsTheLayoutLine) { ExpectCleanRun(Run(Manifest())); }

TEST_F(HooksFixtureRun, StartWithTheItemsTabOpenCallsItsClosingRoutineFromTheInputCopyPoint) {
    const fs::path trace = Dir() / "trace.jsonl";
    ExpectCleanRun(Run(Manifest(), {"--input-timeline", StartTimeline().string(), "--trace-a32-blocks", trace.string()}));
    // The transaction's calls return to the copy point, where the callback takes the next step.
    const std::vector<nlohmann::json> closing = TracedEntries(trace, kItemsCloseRoutine);
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing[0]["r"][14], kInputCopyPoint);
    const std::vector<nlohmann::json> menu = TracedEntries(trace, kMenuRoutine);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0]["r"][14], kInputCopyPoint);
    EXPECT_EQ(menu[0]["r"][0], 1u);
    EXPECT_EQ(menu[0]["r"][1], 1u);
    // The routines' own log, which the title reports at its end: one call each.
    const std::vector<nlohmann::json> report = TracedEntries(trace, Symbol("hooks_title_report"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0]["r"][0], 1u);
    EXPECT_EQ(report[0]["r"][1], 1u);

    // Without START nothing closes, and every frame's entry of the copy point is traced; with it one
    // entry left compiled code before its record.
    const fs::path quiet = Dir() / "quiet.jsonl";
    ExpectCleanRun(Run(Manifest(), {"--trace-a32-blocks", quiet.string()}));
    EXPECT_TRUE(TracedEntries(quiet, kItemsCloseRoutine).empty());
    const std::vector<nlohmann::json> quietReport = TracedEntries(quiet, Symbol("hooks_title_report"));
    ASSERT_EQ(quietReport.size(), 1u);
    EXPECT_EQ(quietReport[0]["r"][0], 0u);
    EXPECT_EQ(quietReport[0]["r"][1], 0u);
    EXPECT_EQ(TracedEntries(quiet, kInputCopyPoint).size(), 120u);
    EXPECT_EQ(TracedEntries(trace, kInputCopyPoint).size(), 119u);
}

TEST_F(HooksFixtureRun, AChangedLayoutWordStopsTheRunWithItsAddress) {
    // The first layout word in the title's data.
    std::ifstream words(TAVRO_HOOKS_WORDS);
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    for (std::string line; std::getline(words, line);) {
        std::istringstream fields(line);
        fields >> std::hex >> address >> value;
        if (address >= 0x4C0000) break;
    }
    ASSERT_GE(address, 0x4C0000u);
    const vorn_test::ProgramRun run = Run(PatchedManifest(address, value ^ 1u));
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exitCode, 1);
    std::ostringstream expected;
    expected << "TopScreen source-port layout rejected the process image: TopScreen layout contract mismatch for ";
    EXPECT_NE(run.errors.find(expected.str()), std::string::npos) << run.errors;
    std::ostringstream at;
    at << " at 0x" << std::hex << address << ": expected 0x" << value << " but found 0x" << (value ^ 1u);
    EXPECT_NE(run.errors.find(at.str()), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find("TopScreen source-port layout: contracts="), std::string::npos);
}

TEST_F(HooksFixtureRun, ASongTextFailureAtTheCopyPointEndsTheRunWithItsMessage) {
    // A scene whose state byte reads but whose interface words lie past the title's data.
    const vorn_test::ProgramRun run = Run(PatchedManifest(kSceneWord, 0x5CFE00));
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("TopScreen song text preparation: cannot read native velluna owner state"),
              std::string::npos)
        << run.errors;
}

}  // namespace

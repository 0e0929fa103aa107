// The program over the hook fixture title in the "topscreen" profile: set-up finds a stub block at
// every address the profile requires and the layout words it verifies, prints the layout line and runs
// the title to its exit; a title image with one layout word changed is refused before the guest runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunSeconds = 120;

class HooksFixtureRun : public vorn_test::AppDirectoryTest {
protected:
    // The fixture's manifest with absolute paths and a RomFS of one complete language.
    fs::path Manifest(const fs::path& codeBin, const std::string& sha256) {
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

    vorn_test::ProgramRun Run(const fs::path& manifest) {
        fs::create_directories(Dir() / "resources");
        const std::vector<std::string> environment = {
            "CORVANE_NO_MESSAGE_BOX=1", "SDL_AUDIODRIVER=dummy", std::string("VK_ICD_FILENAMES=") + TAVRO_LAVAPIPE_ICD,
            "TAVRO_VULKAN_VALIDATION=1", "XDG_DATA_HOME=" + Dir().string()};
        return vorn_test::RunProgram(
            {TAVRO_VELLUNA_SONDREL, "--title-plugin", TAVRO_HOOKS_MODULE, "--a32-process-manifest", manifest.string(),
             "--resource-root", (Dir() / "resources").string(), "--save-data", (Dir() / "save").string(),
             "--renderer-cache-directory", (Dir() / "cache").string(), "--ui-profile", "topscreen"},
            environment, kRunSeconds);
    }
};

TEST_F(HooksFixtureRun, TheTopScreenSetUpPassesAndPrintsTheLayoutLine) {
    const vorn_test::ProgramRun run = Run(Manifest(fs::path(TAVRO_HOOKS_DIR) / "code.bin", ""));
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("TopScreen source-port layout: contracts=102 words=141 changed_words=139 "),
              std::string::npos)
        << run.output;
    for (const char* text : {"Validation", "VUID-", "unserved"}) {
        EXPECT_EQ(run.errors.find(text), std::string::npos) << text << "\n" << run.errors;
    }
}

TEST_F(HooksFixtureRun, AChangedLayoutWordStopsTheRunWithItsAddress) {
    // The first layout word in the title's data, changed in a copy of the image.
    std::ifstream words(TAVRO_HOOKS_WORDS);
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    for (std::string line; std::getline(words, line);) {
        std::istringstream fields(line);
        fields >> std::hex >> address >> value;
        if (address >= 0x4C0000) break;
    }
    ASSERT_GE(address, 0x4C0000u);
    const fs::path image = Dir() / "code.bin";
    fs::copy_file(fs::path(TAVRO_HOOKS_DIR) / "code.bin", image);
    const nlohmann::json manifest =
        nlohmann::json::parse(std::ifstream(fs::path(TAVRO_HOOKS_DIR) / "process_manifest.json"));
    std::uint64_t offset = 0;
    for (const nlohmann::json& segment : manifest["process"]["segments"]) {
        const std::uint32_t base = segment["address"];
        if (address >= base && address < base + segment["file_size"].get<std::uint32_t>()) {
            offset = segment["file_offset"].get<std::uint64_t>() + (address - base);
        }
    }
    ASSERT_NE(offset, 0u);
    {
        std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(offset));
        const std::uint32_t changed = value ^ 1u;
        file.write(reinterpret_cast<const char*>(&changed), 4);
    }
    const vorn_test::ProgramRun hash =
        vorn_test::RunProgram({TAVRO_PYTHON3, "-c",
                               "import hashlib,sys;print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())",
                               image.string()},
                              {}, 60);
    ASSERT_EQ(hash.exitCode, 0) << hash.errors;
    const std::string sha256 = hash.output.substr(0, 64);

    const vorn_test::ProgramRun run = Run(Manifest(image, sha256));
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

}  // namespace

// The shader stores across runs of the README's command: the first writes both inventories,
// tavro_aot_pack turns the shader inventory into a pack, the second resolves the draws' programs from
// that pack, and the third also takes the pipeline inventory as its manifest with prewarm on. Neither
// misses a source the first recorded; the third prewarms and still draws what the oracle expects. The
// later starts change no setting, so they write neither the configuration nor the language file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAotFrames = 90;
constexpr int kAotFirstFrames = 10;

class PictureAotRun : public vorn_test::AppDirectoryTest {
protected:
    // With `pictures` the run writes a screenshot sequence into Dir()/name; only the oracle's run needs one.
    vorn_test::ProgramRun Run(const std::string& name, const std::vector<std::string>& environment,
                              bool pictures = false) {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        const std::string screenshots =
            pictures ? " --screenshot " + picture_run::ShellQuoted((Dir() / name / "run.bmp").string()) +
                           " --screenshot-sequence"
                     : std::string();
        const std::string line = command + " --frames " + std::to_string(kAotFrames) + " --fixed-delta-seconds 0.0333334" +
                                 screenshots + picture_run::MaxSeconds(120);
        std::vector<std::string> extra = environment;
        extra.push_back(std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" +
                        std::to_string(kAotFirstFrames));
        vorn_test::ProgramRun run = picture_run::RunShellLine(TAVRO_BUILD_DIR, line, Dir(), extra);
        vorn_test::WriteFile(Dir() / (name + ".errors"), run.errors + run.output);
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        return run;
    }

    // The number after " key=" on the first line that starts with `tag`, or -1.
    static long long Value(const std::string& text, const std::string& tag, const std::string& key) {
        std::size_t line = text.rfind(tag + " ", 0) == 0 ? 0 : text.find("\n" + tag + " ");
        if (line == std::string::npos) return -1;
        const std::size_t end = text.find('\n', line + 1);
        const std::string row = text.substr(line, end == std::string::npos ? std::string::npos : end - line);
        const std::size_t at = row.find(" " + key + "=");
        if (at == std::string::npos) return -1;
        return std::atoll(row.c_str() + at + key.size() + 2);
    }

    // The source ids of the miss warnings.
    static std::vector<std::string> MissedSources(const std::string& text) {
        std::vector<std::string> ids;
        const std::string warning = "Native PICA AOT shader miss: ";
        for (std::size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) {
            const std::size_t source = text.find("source=", at);
            if (source != std::string::npos) ids.push_back(text.substr(source + 7, 18));
        }
        return ids;
    }

    // The text of the run logs in the per-user data folder, which are then removed.
    std::string TakeLogs() {
        std::string text;
        const fs::path logs = picture_run::RunDataFolder(Dir()) / "logs";
        if (!fs::is_directory(logs)) return text;
        for (const fs::directory_entry& entry : fs::directory_iterator(logs)) {
            std::ifstream stream(entry.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        }
        fs::remove_all(logs);
        return text;
    }

    // Every miss warning of the run's log names a source the first run did not record, and the log
    // holds as many as the resolution line counts.
    void ExpectNoRecordedMiss(const vorn_test::ProgramRun& run, const std::set<std::string>& recorded) {
        const std::vector<std::string> missed = MissedSources(TakeLogs());
        EXPECT_EQ(static_cast<long long>(missed.size()),
                  Value(run.errors, "TAVRO_PICA_AOT_SHADER_RESOLUTION", "unique_misses"));
        for (const std::string& id : missed) {
            EXPECT_EQ(recorded.count(id), 0u) << "the pack misses a recorded source: " << id;
        }
    }

    // What a rename onto the file or a write into it changes: its inode and its modification time.
    static std::string Identity(const fs::path& file) {
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0) return "missing";
        return std::to_string(status.st_ino) + "@" + std::to_string(status.st_mtim.tv_sec) + "." +
               std::to_string(status.st_mtim.tv_nsec);
    }

    // The identities of the settings files a start may write.
    std::vector<std::string> SettingsFiles() {
        const fs::path folder = picture_run::RunDataFolder(Dir());
        return {Identity(folder / "tavro_native_game.json"), Identity(folder / "game_language.json")};
    }

    static int Shell(const std::string& command) {
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(PictureAotRun, LaterRunsResolveFromThePackTheFirstRecordedAndPrewarmItsPipelines) {
    const fs::path shaders = Dir() / "shaders.json";
    const fs::path pipelines = Dir() / "pipelines.json";
    const vorn_test::ProgramRun first = Run("first", {"TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY=" + shaders.string(),
                                                      "TAVRO_PICA_PIPELINE_INVENTORY=" + pipelines.string()});
    TakeLogs();
    const std::vector<std::string> settingsFiles = SettingsFiles();
    EXPECT_EQ(std::count(settingsFiles.begin(), settingsFiles.end(), "missing"), 0);
    EXPECT_GT(Value(first.errors, "TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY", "modules"), 0) << first.errors;
    EXPECT_GT(Value(first.errors, "TAVRO_PICA_PIPELINE_INVENTORY", "pipelines"), 0) << first.errors;
    // Both documents are JSON another program reads; the shader sources' ids are kept for the misses.
    const fs::path ids = Dir() / "ids.txt";
    const std::string script =
        "import json,sys; s=json.load(open(sys.argv[1])); p=json.load(open(sys.argv[2])); "
        "assert s['shaders'] and p['pipelines']; "
        "open(sys.argv[3],'w').write('\\n'.join(e['source_id'] for e in s['shaders']))";
    ASSERT_EQ(Shell(std::string(TAVRO_PYTHON3) + " -c \"" + script + "\" " + picture_run::ShellQuoted(shaders.string()) +
                    " " + picture_run::ShellQuoted(pipelines.string()) + " " + picture_run::ShellQuoted(ids.string())),
              0);
    std::set<std::string> recorded;
    {
        std::ifstream stream(ids);
        for (std::string id; std::getline(stream, id);) recorded.insert(id);
    }
    ASSERT_FALSE(recorded.empty());

    const fs::path pack = Dir() / "shaders.tvps";
    ASSERT_EQ(Shell(picture_run::ShellQuoted(TAVRO_AOT_PACK_TOOL) + " " + picture_run::ShellQuoted(shaders.string()) +
                    " " + picture_run::ShellQuoted(pack.string())),
              0);

    // With the pack alone the draws' programs resolve from it; a miss may only name a source the first
    // run did not record (the scanout pass's programs are no draw's).
    const vorn_test::ProgramRun second = Run("second", {"TAVRO_PICA_AOT_SHADER_PACK=" + pack.string()});
    EXPECT_GT(Value(second.errors, "TAVRO_PICA_AOT_SHADER_RESOLUTION", "hits"), 0) << second.errors;
    ExpectNoRecordedMiss(second, recorded);
    EXPECT_EQ(SettingsFiles(), settingsFiles) << "a start that changed nothing wrote a settings file";

    // With the manifest and prewarm as well, the pipelines exist before the first draw: its programs then
    // come from the prewarm, which reads the pack without counting resolution hits.
    const vorn_test::ProgramRun third =
        Run("third", {"TAVRO_PICA_AOT_SHADER_PACK=" + pack.string(),
                      "TAVRO_PICA_PIPELINE_MANIFEST=" + pipelines.string(), "TAVRO_PICA_PIPELINE_PREWARM=1"},
            true);
    EXPECT_GE(Value(third.errors, "TAVRO_PICA_PIPELINE_PREWARM", "created"), 1) << third.errors;
    EXPECT_GE(Value(third.errors, "TAVRO_PICA_AOT_SHADER_RESOLUTION", "entries"), 1) << third.errors;
    ExpectNoRecordedMiss(third, recorded);

    const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--sequence", (Dir() / "third").string(),
         "--errors", (Dir() / "third.errors").string()},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;
}

}  // namespace

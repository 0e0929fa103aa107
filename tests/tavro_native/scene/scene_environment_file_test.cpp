/*
 * Runs LoadSceneEnvironmentFile on real files in a temporary folder: absent, unreadable,
 * malformed, oversized, deeply nested and valid ones. SetUp makes the folder empty, Write returns
 * a path to hand to the loader, and Only reduces the diagnostics to one string for comparison. The
 * cases also fix when the file's text is kept: it survives a failed parse or decode, but is empty
 * for a locked or oversized file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_file.h"
#include "tavro_native/scene/scene_environment_reader.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using Diagnostics = std::vector<SceneEnvironmentDiagnostic>;

class SceneEnvironmentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the name, so leftovers are removed before the folder is made.
        folder_ = fs::temp_directory_path() / ("scene_environment_file_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code error;
        // A file without permissions gets them back before the cleanup. The error code overload
        // matters, as most tests have no locked.json and the throwing form would fail there.
        fs::permissions(folder_ / "locked.json", fs::perms::owner_all, error);
        fs::remove_all(folder_, error);
    }
    // Binary mode makes the size on disk equal to the string's, which the size limit test needs.
    // An existing file is replaced, so a loop may reuse one name.
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static SceneEnvironmentFile Load(const fs::path& path) {
        return LoadSceneEnvironmentFile(path, 82, false, std::nullopt);
    }
    // Gives the bare message when there is exactly one diagnostic and it concerns the document as
    // a whole. Anything else becomes a description with the count, such as "/version: is required
    // (1)", which matches no expected message and explains the failure.
    static std::string Only(const SceneEnvironmentFile& file) {
        return file.document.diagnostics.size() == 1 && file.document.diagnostics[0].path.empty()
                   ? file.document.diagnostics[0].message
                   : DescribeSceneEnvironmentErrors(file.document.diagnostics) + " (" +
                         std::to_string(file.document.diagnostics.size()) + ")";
    }
    fs::path folder_;
};

TEST_F(SceneEnvironmentFileTest, MissingDirectoryAndUnreadable) {
    const auto missing = Load(folder_ / "none.json");
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(Only(missing), "does not exist");

    const auto directory = Load(folder_);
    EXPECT_TRUE(directory.exists);
    EXPECT_EQ(Only(directory), "cannot be read");

    // Root can read a file whatever its permission bits say, so the case would not hold there.
    if (::geteuid() != 0) {
        const fs::path locked = Write("locked.json", "{}");
        fs::permissions(locked, fs::perms::none);
        const auto file = Load(locked);
        EXPECT_TRUE(file.exists);
        EXPECT_EQ(Only(file), "cannot be read");
        EXPECT_TRUE(file.text.empty());
    }
}

TEST_F(SceneEnvironmentFileTest, InvalidJsonKeepsTheText) {
    // Empty input, a comment, a number too large for a double and a second value after the first
    // are all refused.
    for (const std::string& text : {std::string(), std::string("// note\n{}"), std::string("{\"a\": 1e999}"),
                                    std::string("{} {}")}) {
        const auto file = Load(Write("bad.json", text));
        EXPECT_TRUE(file.exists);
        EXPECT_EQ(file.text, text);
        ASSERT_EQ(file.document.diagnostics.size(), 1u) << text;
        // Only the prefix is fixed; what follows is the parser's own detail.
        EXPECT_EQ(file.document.diagnostics[0].message.rfind("is not valid JSON: ", 0), 0u)
            << file.document.diagnostics[0].message;
    }
    // This parses, so the complaint comes from decoding instead.
    const auto array = Load(Write("array.json", "[1, 2]"));
    EXPECT_EQ(array.text, "[1, 2]");
    EXPECT_EQ(array.document.diagnostics, (Diagnostics{{"", "must be a JSON object"}}));
}

TEST_F(SceneEnvironmentFileTest, SizeLimitAndNesting) {
    const std::string doc = FormatSceneEnvironment(EncodeSceneEnvironment(SceneEnvironmentProfile{}, 82, false));
    // Trailing spaces are valid JSON, so size is the one thing that changes. The file is filled to
    // exactly 65536 bytes, which is still allowed; the subtraction is unsigned and relies on the
    // document being smaller than the limit.
    std::string padded = doc + std::string(kMaximumSceneEnvironmentFileBytes - doc.size(), ' ');
    auto file = Load(Write("full.json", padded));
    EXPECT_TRUE(file.document.profile.has_value()) << Only(file);
    EXPECT_EQ(file.text.size(), 65536u);

    // One byte more crosses the limit.
    padded += ' ';
    file = Load(Write("over.json", padded));
    EXPECT_EQ(Only(file), "exceeds 64 KiB");
    EXPECT_TRUE(file.text.empty());

    // 60 KiB of brackets is refused from the parse, well before any recursion.
    const std::string brackets = std::string(30 * 1024, '[') + std::string(30 * 1024, ']');
    // At 61440 bytes this stays below the size limit, so that check cannot be what refuses it.
    file = Load(Write("deep.json", brackets));
    EXPECT_EQ(Only(file).rfind("is not valid JSON: ", 0), 0u);

    // Sixteen levels are still fine.
    nlohmann::json parsed;
    std::string message;
    EXPECT_TRUE(ParseSceneEnvironmentText(std::string(16, '[') + std::string(16, ']'), &parsed, &message));
    EXPECT_FALSE(ParseSceneEnvironmentText(std::string(17, '[') + std::string(17, ']'), &parsed, &message));
    EXPECT_FALSE(message.empty());
}

TEST_F(SceneEnvironmentFileTest, ValidFileGivesItsDocument) {
    const std::string text = FormatSceneEnvironment(EncodeSceneEnvironment(SceneEnvironmentProfile{}, 82, true));
    // Load asks for a day profile, so the night file goes to the loader directly.
    const auto file = LoadSceneEnvironmentFile(Write("night.json", text), 82, true, std::nullopt);
    EXPECT_TRUE(file.exists);
    EXPECT_EQ(file.text, text);
    ASSERT_TRUE(file.document.profile.has_value());
    EXPECT_EQ(*file.document.profile, SceneEnvironmentProfile{});
    EXPECT_TRUE(file.document.night);
    EXPECT_EQ(file.document.sceneId, 82);
}

}  // namespace
}  // namespace TavroNativeGame

// The README and the architecture document name only paths that exist (in the source tree or in the
// build folder the README's commands run from), and the architecture document's table of libraries
// follows cmake/layers.txt row for row; the README names the launch profile a bare command line runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tavro_native/launcher/first_run/sondrel_first_run_paths.h"
#include "tavro_native/launcher/harness/tavro_native_game_launch_profile.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = TAVRO_SOURCE_DIR;
const fs::path kBuild = TAVRO_BUILD_DIR;

// Inline code spans and the words of fenced blocks: where the documents name files and commands.
std::vector<std::string> CodeWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream lines(text);
    std::string line;
    bool fenced = false;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        if (fenced) {
            std::istringstream split(line);
            for (std::string word; split >> word;) words.push_back(word);
            continue;
        }
        for (std::size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open + 1)) {
            const std::size_t close = line.find('`', open + 1);
            if (close == std::string::npos) break;
            words.push_back(line.substr(open + 1, close - open - 1));
            open = close;
        }
    }
    return words;
}

// A word the documents give as a path of this tree, and where it must exist; empty when the word is
// no such path (an absolute or per-user path, a placeholder, a name without a folder of the tree).
std::vector<fs::path> PlacesOf(std::string word) {
    while (!word.empty() && std::string("\"'(").find(word.front()) != std::string::npos) word.erase(0, 1);
    while (!word.empty() && std::string("\"',.;:)").find(word.back()) != std::string::npos) word.pop_back();
    if (word.empty() || word.find_first_of("<>*${}~ ") != std::string::npos || word.find("...") != std::string::npos) {
        return {};
    }
    // The commands run from the build folder, which sits two folders below the source root.
    if (word.rfind("../../", 0) == 0) return {kBuild / word};
    const fs::path path(word);
    const std::string first = path.begin()->string();
    if (first == "build") {
        // build/<preset>/...: every preset's folder has the same layout.
        fs::path rest;
        auto part = path.begin();
        if (++part == path.end() || ++part == path.end()) return {};
        for (; part != path.end(); ++part) rest /= *part;
        return {kBuild / rest};
    }
    static const std::set<std::string> kTreeFolders = {"src", "include", "tests", "tools", "scripts", "cmake", "bench",
                                                        "docs"};
    static const std::set<std::string> kTreeFiles = {"README.md", "CMakeLists.txt", "CMakePresets.json"};
    if (kTreeFolders.contains(first) && path.has_parent_path()) return {kSource / path, kBuild / path};
    if (kTreeFiles.contains(word)) return {kSource / path};
    return {};
}

TEST(DocumentedPaths, EveryPathBothDocumentsNameExists) {
    for (const fs::path& document : {fs::path(TAVRO_README), fs::path(TAVRO_ARCHITECTURE_DOC)}) {
        const std::string text = vorn_test::ReadFile(document);
        ASSERT_FALSE(text.empty()) << document;
        std::size_t checked = 0;
        for (const std::string& word : CodeWords(text)) {
            const std::vector<fs::path> places = PlacesOf(word);
            if (places.empty()) continue;
            ++checked;
            bool found = false;
            for (const fs::path& place : places) found = found || fs::exists(place);
            EXPECT_TRUE(found) << document.filename() << " names " << word << ", which does not exist";
        }
        EXPECT_GT(checked, 10u) << document;
    }
}

// The README's commands run from the build folder unless it says otherwise; the repository's own
// programs (scripts/, tools/) are not there, so a section that names one says it runs from the root.
TEST(DocumentedPaths, TheReadmeGivesTheRepositorysProgramsFromTheRepositoryRoot) {
    const std::string text = vorn_test::ReadFile(TAVRO_README);
    std::size_t programs = 0;
    for (std::size_t begin = text.find("\n## "); begin != std::string::npos;) {
        const std::size_t end = text.find("\n## ", begin + 1);
        const std::string section = text.substr(begin + 1, end == std::string::npos ? end : end - begin - 1);
        begin = end;
        std::string flat = section;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        const bool fromRoot = flat.find("from the repository root") != std::string::npos ||
                              flat.find("From the repository root") != std::string::npos;
        for (const std::string& word : CodeWords(section)) {
            if (!word.starts_with("scripts/") && !word.starts_with("tools/")) continue;
            ++programs;
            EXPECT_TRUE(fromRoot) << section.substr(0, section.find('\n')) << " names " << word
                                  << " without saying it runs from the repository root";
        }
    }
    EXPECT_GE(programs, 3u);
}

// A bare command line runs the player's profile in the data folder and reads none beside the program:
// the README's paragraph on it names the one and not the other.
TEST(DocumentedPaths, TheReadmeNamesTheProfileABareCommandLineRuns) {
    const std::string text = vorn_test::ReadFile(TAVRO_README);
    const std::size_t at = text.find("Without arguments");
    ASSERT_NE(at, std::string::npos);
    const std::string paragraph = text.substr(at, text.find("\n\n", at) - at);
    const std::string player = SondrelFrontend::DefaultPlayerLaunchProfile().filename().string();
    const std::string beside = TavroNativeGame::DefaultNativeGameLaunchProfilePath("VellunaSondrel").filename().string();
    EXPECT_NE(paragraph.find("`" + player + "`"), std::string::npos) << paragraph;
    EXPECT_EQ(paragraph.find(beside), std::string::npos) << paragraph;
}

// "<row> <folder> <target>" for every library row of cmake/layers.txt.
std::set<std::string> LayerRows() {
    std::set<std::string> rows;
    std::istringstream lines(vorn_test::ReadFile(TAVRO_LAYERS));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream split(line);
        std::string row, folder, target;
        if (!(split >> row >> folder >> target) || row.front() < '0' || row.front() > '9') continue;
        rows.insert(row + " " + folder + " " + target);
    }
    return rows;
}

// "<row> <folder> <library>" for every row "| <row> | `<folder>` | `<library>` | ..." of the document.
std::set<std::string> DocumentedRows(const std::string& text) {
    std::set<std::string> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("| ", 0) != 0 || line.size() < 3 || line[2] < '0' || line[2] > '9') continue;
        std::vector<std::string> cells;
        std::size_t begin = 1;
        for (std::size_t bar = line.find('|', begin); bar != std::string::npos; bar = line.find('|', begin)) {
            std::string cell = line.substr(begin, bar - begin);
            while (!cell.empty() && (cell.front() == ' ' || cell.front() == '`')) cell.erase(0, 1);
            while (!cell.empty() && (cell.back() == ' ' || cell.back() == '`')) cell.pop_back();
            cells.push_back(cell);
            begin = bar + 1;
        }
        if (cells.size() >= 3) rows.insert(cells[0] + " " + cells[1] + " " + cells[2]);
    }
    return rows;
}

TEST(DocumentedPaths, LibraryTableFollowsTheLayeringFile) {
    const std::set<std::string> layers = LayerRows();
    ASSERT_GT(layers.size(), 40u);
    const std::set<std::string> documented = DocumentedRows(vorn_test::ReadFile(TAVRO_ARCHITECTURE_DOC));
    for (const std::string& row : layers) EXPECT_TRUE(documented.contains(row)) << "missing row: " << row;
    for (const std::string& row : documented) {
        EXPECT_TRUE(layers.contains(row)) << "row not in cmake/layers.txt: " << row;
    }
}

}  // namespace

/*
 * Checks MergePatch against two sources: the results listed in RFC 7396 and those of a Python
 * reference script. Oracle writes the target and patch pairs to a temporary file, runs the script
 * on it and parses one result from each line of output. A second test covers what the RFC does not
 * have, the limit on nesting levels.
 */
#include "fast/tavro/settings/graphics_settings_document_merge_patch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace Fast::Tavro::SettingsDocument {
namespace {

using nlohmann::json;

// The three members are JSON texts, parsed where they are used. MergePatch changes its target in
// place, so each use needs a freshly parsed one.
struct Vector {
    const char* Target;
    const char* Patch;
    const char* Result;
};

// The examples of RFC 7396, Appendix A.
const std::vector<Vector> kAppendixA{
    {R"({"a":"b"})", R"({"a":"c"})", R"({"a":"c"})"},
    {R"({"a":"b"})", R"({"b":"c"})", R"({"a":"b","b":"c"})"},
    {R"({"a":"b"})", R"({"a":null})", R"({})"},
    {R"({"a":"b","b":"c"})", R"({"a":null})", R"({"b":"c"})"},
    {R"({"a":["b"]})", R"({"a":"c"})", R"({"a":"c"})"},
    {R"({"a":"c"})", R"({"a":["b"]})", R"({"a":["b"]})"},
    {R"({"a":{"b":"c"}})", R"({"a":{"b":"d","c":null}})", R"({"a":{"b":"d"}})"},
    {R"({"a":[{"b":"c"}]})", R"({"a":[1]})", R"({"a":[1]})"},
    {R"(["a","b"])", R"(["c","d"])", R"(["c","d"])"},
    {R"({"a":"b"})", R"(["c"])", R"(["c"])"},
    {R"({"a":"foo"})", R"(null)", R"(null)"},
    {R"({"a":"foo"})", R"("bar")", R"("bar")"},
    {R"({"e":null})", R"({"a":1})", R"({"a":1,"e":null})"},
    {R"([1,2])", R"({"a":"b","c":null})", R"({"a":"b"})"},
    {R"({})", R"({"a":{"bb":{"ccc":null}}})", R"({"a":{"bb":{}}})"},
};

std::vector<json> Oracle(const std::vector<Vector>& vectors) {
    // The process id in the name keeps test processes that run at the same time from writing to
    // one file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("merge_patch_" + std::to_string(::getpid()) + ".jsonl");
    {
        // The inner block closes the stream, which flushes it before the script reads the file.
        // dump() without an indent puts no line break in its text, so each pair takes exactly one
        // line.
        std::ofstream out(file);
        for (const Vector& v : vectors) out << json::array({json::parse(v.Target), json::parse(v.Patch)}).dump() << "\n";
    }
    // Error output is merged into the results, so a script that fails leaves lines that do not fit
    // the expected ones.
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SETTINGS_TEST_DIR) + "/merge_patch_reference.py " +
                                file.string() + " 2>&1";
    // The pointer calls pclose on return, which also waits for the script to end.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, read);
    // Only now has the output been read to its end; removing the file earlier could take it away
    // before the script has opened it.
    std::filesystem::remove(file);
    std::vector<json> results;
    std::istringstream lines(text);
    // With exceptions turned off, a line that is not JSON becomes a discarded value. It still
    // counts as a result, so the test fails on the comparison instead of on a parse error.
    for (std::string line; std::getline(lines, line);) results.push_back(json::parse(line, nullptr, false));
    return results;
}

TEST(GrassMaskMergePatch, AppendixAMatchesTheReference) {
    const std::vector<json> expected = Oracle(kAppendixA);
    // An ASSERT, because the loop reads expected[i] and must not run past a shorter result.
    ASSERT_EQ(expected.size(), kAppendixA.size());
    for (std::size_t i = 0; i < kAppendixA.size(); ++i) {
        SCOPED_TRACE(kAppendixA[i].Patch);
        json target = json::parse(kAppendixA[i].Target);
        MergePatch(target, json::parse(kAppendixA[i].Patch), kMaskMergeLevels);
        EXPECT_EQ(target, expected[i]);
        EXPECT_EQ(target, json::parse(kAppendixA[i].Result)) << "the result the RFC lists";
    }
}

TEST(GrassMaskMergePatch, ObjectsBelowTheLevelLimitAreDropped) {
    json patch = 1;
    for (int i = 0; i < 9; ++i) patch = json{{"n", patch}};  // members on levels 1 to 9
    json target = {{"kept", true}};
    MergePatch(target, patch, kMaskMergeLevels);
    json expected = json::object();  // the object whose members would be on level 9 is dropped
    // Seven wraps around an empty object: the member on level 7 stays but is empty, because the
    // value of the one on level 8 is the dropped object. This corresponds to a limit of 8 levels.
    for (int i = 0; i < 7; ++i) expected = json{{"n", expected}};
    expected["kept"] = true;
    EXPECT_EQ(target, expected);

    json shallow = {{"kept", true}};
    // Members a on level 1 and b and c on level 2 just fit a limit of 2. The null for b removes a
    // member that the target never had, so b must not appear in the result.
    MergePatch(shallow, json{{"a", {{"b", nullptr}, {"c", 2}}}}, 2);
    EXPECT_EQ(shallow, (json{{"kept", true}, {"a", {{"c", 2}}}})) << "within the limit: merged as usual";
}

}  // namespace
}  // namespace Fast::Tavro::SettingsDocument

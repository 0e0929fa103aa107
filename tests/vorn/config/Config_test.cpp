#include "vorn/config/Config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn_test_support.h"

namespace {

using json = nlohmann::json;
using vorn_test::ReadFile;
using vorn_test::WriteFile;

class ConfigTest : public vorn_test::AppDirectoryTest {
protected:
    std::filesystem::path File() const { return Dir() / "settings.json"; }
    std::unique_ptr<Vorn::Config> Open(const std::string& document) {
        WriteFile(File(), document);
        return std::make_unique<Vorn::Config>(File().string());
    }
};

TEST_F(ConfigTest, FormatNestedKeyGivesEverySegmentItsSlash) {
    EXPECT_EQ(Vorn::Config::FormatNestedKey("Window.Width"), "/Window/Width");
    EXPECT_EQ(Vorn::Config::FormatNestedKey("Key"), "/Key");
    EXPECT_EQ(Vorn::Config::FormatNestedKey("CVars..VsyncEnabled"), "/CVars//VsyncEnabled");
    EXPECT_EQ(Vorn::Config::FormatNestedKey(""), "/");
}

// Reads, block writes and block removals on a loaded document. For SetBlock and EraseBlock,
// "expected" is the file afterwards; for reads it is the result as JSON.
TEST_F(ConfigTest, ReadsAndBlockEditsOfALoadedDocument) {
    enum Op { GetInt, GetUInt, GetFloat, GetString, GetBool, Contains, Nested, SetBlock, SetBlockFails, EraseBlock };
    const struct {
        const char* document;
        Op op;
        const char* key;
        const char* argument;  // the default, or the block to set
        const char* expected;
    } cases[] = {
        {R"({"Window":{"Width":1280}})", GetInt, "Window.Width", "7", "1280"},
        {R"({"Window":{"Width":1280}})", GetInt, "Window.Height", "7", "7"},
        {R"({"Window":{"Width":1280}})", Contains, "Window.Height", "", "true"},  // the walk stops at "Window"
        {R"({"Window":{"Width":1280}})", Contains, "Missing", "", "false"},
        {R"({"Window":{"Width":1280}})", Nested, "Window.Height", "", R"({"Width":1280})"},
        {R"({"Window":{"Width":1280}})", Nested, "Other.Width", "", R"({"Window":{"Width":1280}})"},
        {R"({"A":{"B":-5}})", GetUInt, "A.B", "9", "9"},
        {R"({"A":{"B":-5}})", GetInt, "A.B", "9", "-5"},
        {R"({"A":{"B":4000000000}})", GetUInt, "A.B", "9", "4000000000"},
        {R"({"A":{"B":2.5}})", GetInt, "A.B", "1", "1"},
        {R"({"A":{"B":2.5}})", GetFloat, "A.B", "1", "2.5"},
        {R"({"A":{"B":3}})", GetFloat, "A.B", "1.5", "1.5"},
        {R"({"A":{"B":1e300}})", GetFloat, "A.B", "1.5", "1.5"},  // beyond the float range
        {R"({"A":{"B":-1e300}})", GetFloat, "A.B", "1.5", "1.5"},
        {R"({"A":{"B":-0.25}})", GetFloat, "A.B", "1.5", "-0.25"},
        {R"({"A":{"B":""}})", GetString, "A.B", "d", R"("d")"},
        {R"({"A":{"B":"x"}})", GetString, "A.B", "d", R"("x")"},
        {R"({"A":{"B":true}})", GetBool, "A.B", "false", "true"},
        {R"({"A":{"B":true}})", GetInt, "A.B", "4", "4"},
        {R"({"Top":5})", GetInt, "Top", "0", "5"},
        {R"({"A":{"*":{"B":1}}})", GetInt, "A.*.B", "0", "1"},
        {R"({"A":{"B":1}})", Nested, "A.*.B", "", "null"},  // "*" must exist
        {R"({"A":[1,{"C":2}]})", Nested, "A", "", R"([1,{"C":2}])"},
        {R"({"Graphics":5})", SetBlock, "Graphics", R"({"Mode":1})", R"({"Graphics":{"Mode":1}})"},
        {R"({"Graphics":5})", SetBlock, "Graphics.Window.Mode", "2", R"({"Graphics":{"Window":{"Mode":2}}})"},
        {R"({})", SetBlock, "A.B.", "1", R"({"A":{"B":1}})"},
        {R"({"A":1})", SetBlock, "A.B", "{}", R"({"A":{"B":null}})"},  // an empty block flattens to null
        {R"({"Graphics":5})", SetBlockFails, ".Graphics", "1", R"({"Graphics":5})"},
        {R"({"Graphics":5})", SetBlockFails, "A..B", "1", R"({"Graphics":5})"},
        {R"({"Graphics":5})", SetBlockFails, "", "1", R"({"Graphics":5})"},
        {R"({"Window":{"W":1},"Game":{"X":1}})", EraseBlock, "Window", "", R"({"Game":{"X":1}})"},
        {R"({"Window":{"W":1,"H":2}})", EraseBlock, "Window.W", "", R"({"Window":{"H":2}})"},
        {R"({"Window":{"W":1}})", EraseBlock, "Missing.W", "", R"({"Window":{"W":1}})"},
        {R"({"Window":{"W":1}})", EraseBlock, "Window.Missing", "", R"({"Window":{"W":1}})"},
        {R"({"Window":{"W":1}})", EraseBlock, "Window", "", R"({})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " key " + c.key);
        auto config = Open(c.document);
        const std::string argument = c.argument;
        json result;
        switch (c.op) {
            case GetInt: result = config->GetInt(c.key, std::stoi(argument)); break;
            case GetUInt: result = config->GetUInt(c.key, static_cast<uint32_t>(std::stoul(argument))); break;
            case GetFloat: result = config->GetFloat(c.key, std::stof(argument)); break;
            case GetString: result = config->GetString(c.key, argument); break;
            case GetBool: result = config->GetBool(c.key, argument == "true"); break;
            case Contains: result = config->Contains(c.key); break;
            case Nested: result = config->Nested(c.key); break;
            case SetBlock:
            case SetBlockFails:
                EXPECT_EQ(config->SetBlock(c.key, json::parse(argument)), c.op == SetBlock);
                result = json::parse(ReadFile(File()));
                break;
            case EraseBlock:
                config->EraseBlock(c.key);
                result = json::parse(ReadFile(File()));
                break;
        }
        EXPECT_EQ(result, json::parse(c.expected));
    }
}

TEST_F(ConfigTest, TypedWritesKeepTheirTypeAndEraseOnlyRemovesLeaves) {
    Vorn::Config config((Dir() / "typed.json").string());
    config.SetFloat("A.F", 0.1f);
    config.SetInt("A.I", -3);
    config.SetUInt("A.U", 3);
    config.SetBool("A.B", true);
    config.SetString("A.S", "text");
    EXPECT_EQ(config.GetFloat("A.F", 0.0f), 0.1f);
    EXPECT_EQ(config.GetInt("A.F", 7), 7);
    EXPECT_EQ(config.GetFloat("A.I", 2.0f), 2.0f);
    EXPECT_EQ(config.GetUInt("A.I", 9), 9u);
    EXPECT_EQ(config.GetInt("A.U", 0), 3);
    EXPECT_EQ(config.GetUInt("A.U", 0), 3u);
    EXPECT_TRUE(config.GetBool("A.B", false));
    EXPECT_EQ(config.GetString("A.S", ""), "text");

    config.Erase("A");  // a block is no leaf
    EXPECT_TRUE(config.Contains("A.S"));
    config.Copy("A.S", "C.S");
    config.Copy("A.None", "C.None");
    config.Erase("A.S");
    EXPECT_EQ(config.GetString("A.S", "gone"), "gone");
    EXPECT_EQ(config.GetString("C.S", ""), "text");
    EXPECT_EQ(config.GetNestedJson()["C"], json::parse(R"({"S":"text"})"));
    EXPECT_FALSE(std::filesystem::exists(Dir() / "typed.json"));  // setters never write
}

TEST_F(ConfigTest, SavedFileAsPythonReadsIt) {
    Vorn::Config config(File().string());
    config.SetString("b", "\xC3\x9Cnic\xC3\xB8" "de \xE2\x9C\x93");
    config.SetInt("a", 1);
    config.SetInt("B", 2);
    config.SetInt("_", 3);
    config.SetFloat("Window.Scale", 0.1f);
    config.SetInt("CVars..VsyncEnabled", 0);
    ASSERT_TRUE(config.Save());

    const std::string script = R"(
import json, sys
raw = open(sys.argv[1], 'rb').read()
text = raw.decode('utf-8')
pairs = []
doc = json.loads(text, object_pairs_hook=lambda p: (pairs.append([k for k, _ in p]), dict(p))[1])
problems = []
if '\\u' in text or '\u00dcnic\u00f8de \u2713' not in text: problems.append('text not written as UTF-8')
if '"Scale": 0.10000000149011612' not in text: problems.append('float not widened')
if '\n    "B": 2,' not in text or '\n        "Scale"' not in text: problems.append('not indented by 4')
for keys in pairs:
    if keys != sorted(keys, key=lambda k: k.encode('utf-8')): problems.append('order %r' % keys)
if doc['CVars'][''] != {'VsyncEnabled': 0}: problems.append('cvars %r' % doc['CVars'])
print('ok' if not problems else '; '.join(problems))
)";
    EXPECT_EQ(vorn_test::RunPython(script, {File().string()}), "ok\n");

    Vorn::Config reloaded(File().string());
    EXPECT_EQ(reloaded.GetFloat("Window.Scale", 0.0f), 0.1f);
    EXPECT_EQ(reloaded.GetInt("CVars..VsyncEnabled", 1), 0);
}

// The line of an unreadable file names the name the first save keeps it as: beside files an earlier
// start kept, the next free one.
TEST_F(ConfigTest, TheUnreadableLineNamesTheNameTheFileIsKeptAs) {
    const std::string broken = "{\"Window\": ";
    const std::string base = File().string() + ".unreadable";
    const struct {
        const char* name;
        std::vector<std::string> earlier;
        std::string kept;
    } cases[] = {
        {"none kept before", {}, base},
        {"one kept before", {base}, base + ".1"},
        {"two kept before", {base, base + ".1"}, base + ".2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* suffix : {"", ".1", ".2"}) std::filesystem::remove(base + suffix);
        for (const std::string& earlier : c.earlier) WriteFile(earlier, "an older one");
        auto config = Open(broken);
        const std::string notice = config->ReadNotice();
        EXPECT_TRUE(notice.ends_with("the first save keeps the file as " + c.kept)) << notice;
        ASSERT_TRUE(config->Save());
        EXPECT_EQ(ReadFile(c.kept), broken);
    }
}

TEST_F(ConfigTest, InvalidJsonIsLoggedAndReadAsEmptyThenKeptAsideByTheFirstSave) {
    const std::string broken = "{\"Window\": {\"Width\": 12,,}";
    const std::string kept = File().string() + ".unreadable";
    WriteFile(kept, "an older one");
    vorn_test::LogCapture log;
    auto config = Open(broken);
    EXPECT_EQ(log.Count("error Failed to parse config file " + File().string() + ": "), 1u) << log.Text();
    EXPECT_EQ(config->GetInt("Window.Width", 5), 5);
    EXPECT_EQ(config->GetNestedJson(), json::object());
    EXPECT_EQ(ReadFile(File()), broken);  // reading alone changes nothing
    config->SetInt("Window.Width", 640);
    ASSERT_TRUE(config->Save());
    EXPECT_EQ(json::parse(ReadFile(File())), json::parse(R"({"Window":{"Width":640}})"));
    // The next free name; the file kept earlier is left alone.
    EXPECT_EQ(ReadFile(kept + ".1"), broken);
    EXPECT_EQ(ReadFile(kept), "an older one");
    EXPECT_EQ(log.Count("warning The unreadable config file " + File().string() + " was kept as " + kept + ".1"), 1u)
        << log.Text();
    // Kept once: later saves replace the new file.
    config->SetInt("Window.Width", 320);
    ASSERT_TRUE(config->Save());
    EXPECT_FALSE(std::filesystem::exists(kept + ".2"));
    EXPECT_EQ(json::parse(ReadFile(File())).at("Window").at("Width"), 320);
}

TEST_F(ConfigTest, ThePathNoneNeverTouchesTheDisk) {
    WriteFile(Dir() / "None", "{\"A\": 1}");
    Vorn::Config config("None");
    EXPECT_EQ(config.GetInt("A", 0), 0);
    config.SetInt("B", 2);
    EXPECT_TRUE(config.Save());
    EXPECT_TRUE(config.SetBlock("C", 3));
    EXPECT_EQ(ReadFile(Dir() / "None"), "{\"A\": 1}");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), std::filesystem::directory_iterator()), 1);
}

// Text that is not UTF-8 (a path of another encoding) would be saved altered and name something else
// after a restart, so it is refused with a message and the stored value stays.
TEST_F(ConfigTest, TextThatIsNotUtf8IsRefusedWithAMessageAndTheOldValueStays) {
    Vorn::Config config(File().string());
    config.SetString("Paths.Dump", "/data/ok");
    const char* refused[] = {"a\xFF" "b", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"};
    for (const char* text : refused) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        vorn_test::LogCapture log;
        config.SetString("Paths.Dump", text);
        EXPECT_EQ(config.GetString("Paths.Dump", ""), "/data/ok");
        EXPECT_EQ(log.Count("Config value of Paths.Dump is not valid UTF-8 and was not stored"), 1u) << log.Text();
    }
    const char* kept[] = {"caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF", "plain"};
    for (const char* text : kept) {
        config.SetString("Paths.Dump", text);
        EXPECT_EQ(config.GetString("Paths.Dump", ""), text);
    }
    {
        vorn_test::LogCapture log;
        EXPECT_FALSE(config.SetBlock("Paths.Block", json{{"inner", json::array({"ok", "\xFF"})}}));
        EXPECT_EQ(log.Count("Config block Paths.Block holds text that is not valid UTF-8 and was not stored"), 1u);
    }
    ASSERT_TRUE(config.Save());
    const json saved = json::parse(ReadFile(File()));
    EXPECT_EQ(saved["Paths"]["Dump"], "plain");
    EXPECT_FALSE(saved["Paths"].contains("Block"));
}

// The start writes the run's window values over the stored ones: whatever the file held there, of any
// type, is replaced in the file, as it is in memory, and the values beside it stay.
TEST_F(ConfigTest, AValueSetOverOneOfAnyTypeReplacesItInTheFile) {
    const std::vector<std::string> stored = {
        R"({"nested": 1})",      R"({"deeper": {"a": 1, "b": [1, 2]}})", R"([1, 2, 3])", R"([{"a": 1}, {"b": 2}])",
        R"({})",                 R"([])",                                R"("tall")",    R"(720.5)",
        R"(true)",               R"(null)",                              R"(99999999999999)", R"(-720)",
    };
    for (const std::string& value : stored) {
        SCOPED_TRACE(value);
        for (const bool readFirst : {false, true}) {
            const auto config =
                Open(R"({"Window": {"Width": 1280, "Height": )" + value + R"(, "Fullscreen": {"Enabled": false}}})");
            // A read first keeps the tree the setters mend in place.
            if (readFirst) {
                EXPECT_EQ(config->GetInt("Window.Width", 0), 1280);
            }
            config->SetInt("Window.Height", 720);
            EXPECT_EQ(config->GetNestedJson()["Window"]["Height"], 720);
            ASSERT_TRUE(config->Save());
            EXPECT_EQ(json::parse(ReadFile(File())),
                      json::parse(R"({"Window": {"Width": 1280, "Height": 720, "Fullscreen": {"Enabled": false}}})"));
            EXPECT_EQ(Vorn::Config(File().string()).GetInt("Window.Height", 0), 720);
        }
    }
    // The block itself no object: the values set make it one.
    for (const std::string& window : {std::string("5"), std::string(R"("wide")"), std::string("null")}) {
        SCOPED_TRACE(window);
        const auto config = Open(R"({"Window": )" + window + R"(, "Audio": {"Volume": 1}})");
        config->SetInt("Window.Width", 1280);
        config->SetBool("Window.Fullscreen.Enabled", false);
        ASSERT_TRUE(config->Save());
        EXPECT_EQ(json::parse(ReadFile(File())),
                  json::parse(R"({"Window": {"Width": 1280, "Fullscreen": {"Enabled": false}}, "Audio": {"Volume": 1}})"));
    }
}

TEST_F(ConfigTest, SaveNeverThrowsOnDisagreeingLeaves) {
    Vorn::Config config(File().string());
    config.SetInt("A", 1);
    config.SetInt("A.B", 2);  // "A" is now both a number and a block
    config.SetInt("L.0", 5);
    config.SetInt("L.x", 6);  // an array index next to a member name
    ASSERT_TRUE(config.Save());
    const json saved = json::parse(ReadFile(File()));
    EXPECT_EQ(saved["A"], json::parse(R"({"B":2})"));
    EXPECT_EQ(config.GetInt("A.B", 0), 2);
    EXPECT_EQ(config.GetInt("L.x", 0), 6);
}

// A save, reload and save gives the user's document back: a member named like a number stays a
// member, and no number in the file sizes an allocation.
TEST_F(ConfigTest, NumberedMembersStayMembersAndArraysStayArraysThroughSaves) {
    const char* documents[] = {
        R"({"Window":{"0":"a","5":"b"}})",
        R"({"A":{"0":0,"99999999":0}})",
        R"({"A":[1,{"C":[2,[3,4]]}],"B":{"0":[5],"1":{"0":6}}})",
        R"({"a/b":{"~0":[1,2],"0":{"x":[true]}}})",
        R"({"L":[10,11,12,13,14,15,16,17,18,19,20,21]})",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        auto config = Open(document);
        ASSERT_TRUE(config->Save());
        EXPECT_EQ(json::parse(ReadFile(File())), json::parse(document));
        Vorn::Config reloaded(File().string());
        ASSERT_TRUE(reloaded.Save());
        EXPECT_EQ(json::parse(ReadFile(File())), json::parse(document));
        EXPECT_EQ(reloaded.GetNestedJson(), json::parse(document));
    }

    auto config = Open(R"({"W":{"0":"a"},"L":[1,2]})");
    EXPECT_EQ(config->GetString("W.0", ""), "a");
    config->SetInt("L.2", 3);   // appends to the array
    config->SetInt("L.x", 4);   // a name: the array becomes an object keeping its elements
    config->SetInt("N.0", 5);   // a new numbered member is a member
    EXPECT_EQ(config->GetNestedJson(), json::parse(R"({"W":{"0":"a"},"L":{"0":1,"1":2,"2":3,"x":4},"N":{"0":5}})"));
}

// `levels` objects inside one another, the innermost holding a number.
std::string NestedObjects(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{\"a\":";
    text += "1";
    return text + std::string(static_cast<std::size_t>(levels), '}');
}

// A document the reader cannot use runs on the defaults, is named with why in the read notice (which
// the start says), stays as it is until the first save, which keeps it aside before writing.
TEST_F(ConfigTest, ADocumentThatCannotBeUsedIsNamedWithWhyAndKeptAsideByTheFirstSave) {
    const struct {
        const char* name;
        std::string document;
        std::string why;
    } cases[] = {
        {"a number too big", R"({"Window": {"Width": 1e999}})",
         "[json.exception.out_of_range.406] number overflow parsing '1e999'"},
        {"an array", R"([{"Window": {"Width": 640}}])", "a JSON array, not an object"},
        {"a text", R"("Window")", "a JSON string, not an object"},
        {"nested 300 deep", NestedObjects(300), "nested deeper than 256 levels"},
        {"deep brackets", std::string(200000, '[') + std::string(200000, ']'), "nested deeper than 256 levels"},
        {"a syntax error", "{\"A\": 1,",
         "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while parsing object key - "
         "unexpected end of input; expected string literal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(File().string() + ".unreadable");
        vorn_test::LogCapture log;
        auto config = Open(c.document);
        EXPECT_EQ(log.Count("error Failed to parse config file " + File().string() + ": " + c.why), 1u) << log.Text();
        EXPECT_EQ(config->ReadNotice(), "The configuration " + File().string() + " could not be read (" + c.why +
                                            "): running on the default settings; the first save keeps the file as " +
                                            File().string() + ".unreadable");
        EXPECT_EQ(config->GetInt("Window.Width", 5), 5);
        EXPECT_EQ(config->GetNestedJson(), json::object());
        EXPECT_EQ(ReadFile(File()), c.document);
        config->SetInt("Window.Width", 320);
        ASSERT_TRUE(config->Save());
        EXPECT_EQ(ReadFile(File().string() + ".unreadable"), c.document);
        EXPECT_EQ(json::parse(ReadFile(File())), json::parse(R"({"Window":{"Width":320}})"));
    }
    // Up to the limit, and brackets inside a text, are read; a readable file clears the notice.
    const std::string atLimit = NestedObjects(256);
    auto config = Open(atLimit);
    EXPECT_EQ(config->ReadNotice(), "");
    EXPECT_EQ(config->GetNestedJson(), json::parse(atLimit));
    auto text = Open(R"({"A": "[[[[\"{{{{", "B": [1]})");
    EXPECT_EQ(text->ReadNotice(), "");
    EXPECT_EQ(text->GetString("A", ""), "[[[[\"{{{{");
}

TEST_F(ConfigTest, AFailedSaveIsLoggedAndKeepsTheChangesInMemory) {
    vorn_test::LogCapture log;
    const std::string path = (Dir() / "missing" / "settings.json").string();
    Vorn::Config config(path);
    config.SetInt("A", 1);
    EXPECT_FALSE(config.Save());
    const std::string reason = "could not write configuration file " + path + ": No such file or directory";
    // Said once: the description already says what failed.
    EXPECT_EQ(log.Count("error " + reason), 1u) << log.Text();
    EXPECT_EQ(log.Count("save config file"), 0u) << log.Text();
    // What a settings page shows: the file, named once, and the reason.
    EXPECT_EQ(config.LastSaveError(), reason);
    std::filesystem::create_directory(Dir() / "missing");
    EXPECT_TRUE(config.Save());
    EXPECT_EQ(config.LastSaveError(), "");
    EXPECT_EQ(json::parse(ReadFile(path)), json::parse(R"({"A":1})"));
}

// A folder in the file's place is left there: the reader names it for the start to say (the context
// does, once) and runs on the defaults; each save fails with the file named. Once a file is there again,
// a reload names nothing.
TEST_F(ConfigTest, AFolderInPlaceOfTheFileIsNamedAndNeverReplaced) {
    std::filesystem::create_directory(File());
    testing::internal::CaptureStderr();
    Vorn::Config config(File().string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(config.ReadNotice(), "The configuration " + File().string() +
                                        " is a folder, not a file: running on the default settings, and no setting "
                                        "can be saved until it is moved away");
    config.SetInt("A", 1);
    EXPECT_FALSE(config.Save());
    EXPECT_EQ(config.LastSaveError(), "could not atomically replace configuration file " + File().string() +
                                          ": Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(File()));
    std::filesystem::remove(File());
    WriteFile(File(), "{}");
    config.Reload();
    EXPECT_EQ(config.ReadNotice(), "");
}

TEST_F(ConfigTest, ABlockWhoseSaveFailsLeavesMemoryAsItWas) {
    vorn_test::LogCapture log;
    const std::string path = (Dir() / "missing" / "settings.json").string();
    Vorn::Config config(path);
    config.SetInt("Graphics.Mode", 1);
    EXPECT_FALSE(config.SetBlock("Graphics", json::parse(R"({"Window":{"Mode":2}})")));
    EXPECT_EQ(config.GetNestedJson(), json::parse(R"({"Graphics":{"Mode":1}})"));
    // The next save writes what memory held before the refused block.
    std::filesystem::create_directory(Dir() / "missing");
    EXPECT_TRUE(config.Save());
    EXPECT_EQ(json::parse(ReadFile(path)), json::parse(R"({"Graphics":{"Mode":1}})"));
    EXPECT_TRUE(config.SetBlock("Graphics", json::parse(R"({"Window":{"Mode":2}})")));
    EXPECT_EQ(json::parse(ReadFile(path)), json::parse(R"({"Graphics":{"Window":{"Mode":2}}})"));
}

class RecordingUpdater : public Vorn::ConfigVersionUpdater {
public:
    RecordingUpdater(uint32_t version, std::vector<uint32_t>* calls) : ConfigVersionUpdater(version), calls_(calls) {}
    void Update(Vorn::Config* config) override {
        calls_->push_back(GetVersion());
        config->SetUInt("Seen." + std::to_string(GetVersion()), config->GetUInt("ConfigVersion", 0));
    }

private:
    std::vector<uint32_t>* calls_;
};

TEST_F(ConfigTest, VersionUpdatersRunInOrderUpFromTheStoredVersion) {
    std::vector<uint32_t> calls;
    auto config = Open(R"({"ConfigVersion": 1})");
    EXPECT_TRUE(config->RegisterVersionUpdater(std::make_shared<RecordingUpdater>(3, &calls)));
    EXPECT_TRUE(config->RegisterVersionUpdater(std::make_shared<RecordingUpdater>(1, &calls)));
    EXPECT_TRUE(config->RegisterVersionUpdater(std::make_shared<RecordingUpdater>(2, &calls)));
    EXPECT_FALSE(config->RegisterVersionUpdater(std::make_shared<RecordingUpdater>(2, &calls)));
    EXPECT_TRUE(config->RunVersionUpdates());
    EXPECT_EQ(calls, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(json::parse(ReadFile(File())), json::parse(R"({"ConfigVersion":3,"Seen":{"2":1,"3":2}})"));
}

TEST_F(ConfigTest, AConfigurationThatIsALinkIsSavedIntoTheFileItNames) {
    // A dotfiles setup: the data folder's file links to one kept elsewhere, through a relative link.
    const std::filesystem::path kept = Dir() / "dotfiles" / "game.json";
    std::filesystem::create_directories(kept.parent_path());
    WriteFile(kept, R"({"A": 1})");
    const std::filesystem::path link = Dir() / "tavro_native_game.json";
    std::filesystem::create_symlink(std::filesystem::path("dotfiles") / "game.json", link);
    Vorn::Config config(link.string());
    config.SetInt("B", 2);
    ASSERT_TRUE(config.Save());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(json::parse(ReadFile(kept)), json::parse(R"({"A": 1, "B": 2})"));
    // The temporary was made beside the linked file and is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kept.parent_path()), std::filesystem::directory_iterator()),
              1);
}

// A dotfiles link to a file this program cannot parse: the file it names is kept aside and written
// anew, and the link stays a link.
TEST_F(ConfigTest, ALinkToAnUnreadableFileStaysALinkAndItsFileIsKeptAside) {
    const std::filesystem::path file = Dir() / "dotfiles" / "game.json";
    std::filesystem::create_directories(file.parent_path());
    WriteFile(file, "{\"A\": 1,");
    const std::filesystem::path link = Dir() / "tavro_native_game.json";
    std::filesystem::create_symlink(std::filesystem::path("dotfiles") / "game.json", link);
    vorn_test::LogCapture log;
    Vorn::Config config(link.string());
    config.SetInt("B", 2);
    ASSERT_TRUE(config.Save()) << config.LastSaveError();
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), std::filesystem::path("dotfiles") / "game.json");
    EXPECT_EQ(json::parse(ReadFile(file)), json::parse(R"({"B": 2})"));
    EXPECT_EQ(ReadFile(file.string() + ".unreadable"), "{\"A\": 1,");
    EXPECT_EQ(log.Count("warning The unreadable config file " + link.string() + " was kept as " + file.string() +
                        ".unreadable"),
              1u)
        << log.Text();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), std::filesystem::directory_iterator()), 2);
}

// A loop of links names no file: a save fails naming the path and the reason, and every link stays.
TEST_F(ConfigTest, ALoopOfLinksIsAnErrorThatReplacesNothing) {
    const std::filesystem::path link = Dir() / "tavro_native_game.json";
    std::filesystem::create_symlink("other.json", link);
    std::filesystem::create_symlink("tavro_native_game.json", Dir() / "other.json");
    vorn_test::LogCapture log;
    Vorn::Config config(link.string());
    config.SetInt("B", 2);
    EXPECT_FALSE(config.Save());
    const std::string error = "could not atomically replace configuration file " + link.string() + ": " +
                              std::strerror(ELOOP);
    EXPECT_EQ(config.LastSaveError(), error);
    EXPECT_EQ(log.Count("error " + error), 1u) << log.Text();
    EXPECT_EQ(log.Count("save config file"), 0u) << log.Text();
    EXPECT_EQ(std::filesystem::read_symlink(link), "other.json");
    EXPECT_EQ(std::filesystem::read_symlink(Dir() / "other.json"), "tavro_native_game.json");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), std::filesystem::directory_iterator()), 2);
}

}  // namespace

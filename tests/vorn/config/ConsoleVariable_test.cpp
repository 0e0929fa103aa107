/*
 * Checks the console variable store through real files: a test may plant a settings or legacy
 * file, starts a context that loads it, changes variables through the store, then looks at the
 * getters, the JSON on disk or the captured log. The context is one shared instance, so a restart
 * has to destroy it before creating the next. Values set in the store reach the file only through
 * a save, and much of what is checked here is which values survive a save, a reload or a restart.
 */
#include "vorn/config/ConsoleVariable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn_test_support.h"

namespace {

using json = nlohmann::json;
using vorn_test::ReadFile;
using vorn_test::WriteFile;

// Files go into Dir(), where the relative configPath also ends up, so anything the store should
// load must be written there before Start is called.
class ConsoleVariableTest : public vorn_test::AppDirectoryTest {
protected:
    // A context with its configuration on configPath and the store loaded from it.
    std::shared_ptr<Vorn::ConsoleVariable> Start(const std::string& configPath = "settings.json") {
        // The configuration has to be opened before the console variables, which load from it.
        // EXPECT is used because the fatal ASSERT macros need a function returning void, so a
        // failed step is reported but does not stop the helper.
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", configPath);
        EXPECT_TRUE(context->InitConfiguration());
        EXPECT_TRUE(context->InitConsoleVariables());
        return context->GetConsoleVariables();
    }
    // Goes back to the default path, whatever path the first Start was given. The caller's old
    // pointer keeps the previous store alive until the result is assigned over it.
    std::shared_ptr<Vorn::ConsoleVariable> Restart() {
        Vorn::Context::DestroyInstance();
        return Start();
    }
    // A file without a CVars key yields null, on which contains() is false, so a check for an
    // absent key also passes when the whole section is missing.
    json SavedVariables() { return json::parse(ReadFile(Dir() / "settings.json"))["CVars"]; }
};

TEST_F(ConsoleVariableTest, EveryTypeSurvivesSaveAndRestart) {
    auto variables = Start();
    variables->SetInteger(".VsyncEnabled", 0);
    variables->SetFloat("gScale", 1.25f);
    // The two escaped bytes are one UTF-8 character; the JSON library refuses to write text that
    // is not valid UTF-8.
    variables->SetString("gName", "Zo\xC3\xAB");
    variables->SetColor("gTint", {255, 0, 0, 128});
    variables->SetColor24("gRgb", {1, 2, 3});
    variables->SetInteger("gOpenWindows.Console", 1);
    ASSERT_TRUE(variables->Save());

    const json saved = SavedVariables();
    // The name is split at its dot into block and key. Here nothing stands before the dot, so the
    // block's key is the empty string.
    EXPECT_EQ(saved[""], json::parse(R"({"VsyncEnabled":0})"));
    EXPECT_EQ(saved["gTint"], json::parse(R"({"R":255,"G":0,"B":0,"A":128,"Type":"RGBA"})"));
    EXPECT_EQ(saved["gRgb"], json::parse(R"({"R":1,"G":2,"B":3,"Type":"RGB"})"));
    EXPECT_EQ(saved["gOpenWindows"], json::parse(R"({"Console":1})"));

    variables = Restart();
    EXPECT_EQ(variables->GetInteger(".VsyncEnabled", 1), 0);
    // 1.25 has an exact binary form, so plain equality holds after the trip through JSON text.
    EXPECT_EQ(variables->GetFloat("gScale", 0.0f), 1.25f);
    EXPECT_STREQ(variables->GetString("gName", ""), "Zo\xC3\xAB");
    EXPECT_EQ(variables->GetColor("gTint", {}), (Color_RGBA8{255, 0, 0, 128}));
    // The two colour types can be read as each other: RGBA loses its alpha here, and RGB read as
    // RGBA below gains an alpha of 255.
    EXPECT_EQ(variables->GetColor24("gTint", {}), (Color_RGB8{255, 0, 0}));
    EXPECT_EQ(variables->GetColor24("gRgb", {}), (Color_RGB8{1, 2, 3}));
    EXPECT_EQ(variables->GetColor("gRgb", {}), (Color_RGBA8{1, 2, 3, 255}));
    EXPECT_EQ(variables->GetInteger("gOpenWindows.Console", 0), 1);
}

TEST_F(ConsoleVariableTest, SettersDecideTheTypeAndRegistrationOnlyFillsGaps) {
    WriteFile(Dir() / "settings.json", R"({"CVars":{"gOn":true,"gOff":false,"gLoaded":2.5}})");
    auto variables = Start();
    // JSON booleans load as the integers 1 and 0. The default of 5 differs from both, so a
    // fallback would show.
    EXPECT_EQ(variables->GetInteger("gOn", 5), 1);
    EXPECT_EQ(variables->GetInteger("gOff", 5), 0);

    variables->RegisterInteger("gLoaded", 7);  // loaded as a Float: kept
    EXPECT_EQ(variables->GetFloat("gLoaded", 0.0f), 2.5f);
    // Getters do not convert between number types: the stored 2.5 is not cut to 2, the caller's
    // default comes back instead.
    EXPECT_EQ(variables->GetInteger("gLoaded", -1), -1);
    variables->RegisterString("gFresh", "default");
    EXPECT_STREQ(variables->GetString("gFresh", ""), "default");

    variables->SetString("gMixed", "text");
    // The setter changes the existing object rather than putting a new one in its place, so code
    // may hold on to this pointer across type changes.
    const std::shared_ptr<Vorn::CVar> handle = variables->Get("gMixed");
    variables->SetInteger("gMixed", 4);
    EXPECT_STREQ(variables->GetString("gMixed", "fallback"), "fallback");
    EXPECT_EQ(handle->Type, Vorn::ConsoleVariableType::Integer);  // a kept handle sees the change
    EXPECT_EQ(variables->GetColor("gMixed", {9, 9, 9, 9}), (Color_RGBA8{9, 9, 9, 9}));

    variables->SetString("gSource", "one");
    // Copies the value, not a link: gCopy keeps "one" after the source becomes "two".
    variables->CopyVariable("gSource", "gCopy");
    variables->SetString("gSource", "two");
    EXPECT_STREQ(variables->GetString("gCopy", ""), "one");
    variables->CopyVariable("gSource", "gSource");
    EXPECT_STREQ(variables->GetString("gSource", ""), "two");
    // The argument is the pointer the getter just returned for the same variable, so the setter
    // must cope with text that may belong to the value it is replacing.
    variables->SetString("gSource", variables->GetString("gSource", ""));
    EXPECT_STREQ(variables->GetString("gSource", ""), "two");
    // An absent source leaves the target as it was and is not created by the attempt.
    variables->CopyVariable("gAbsent", "gCopy");
    EXPECT_STREQ(variables->GetString("gCopy", ""), "one");
    EXPECT_EQ(variables->Get("gAbsent"), nullptr);
}

TEST_F(ConsoleVariableTest, ClearingRemovesSavedKeys) {
    auto variables = Start();
    variables->SetColor("gTint", {1, 2, 3, 4});
    variables->SetInteger("gOpenWindows.Console", 1);
    variables->SetInteger("gOpenWindows.Stats", 1);
    variables->SetInteger("gKeep", 3);
    ASSERT_TRUE(variables->Save());

    variables->ClearVariable("gTint");
    EXPECT_EQ(variables->Get("gTint"), nullptr);
    // Saving the configuration directly, without the store's own Save, shows that ClearVariable
    // has already taken the key out of the configuration.
    ASSERT_TRUE(Vorn::Context::GetRawInstance()->GetConfig()->Save());
    EXPECT_FALSE(SavedVariables().contains("gTint"));

    // Set after the last Save, so it exists only in the store and is dropped by the reload inside
    // ClearBlock.
    variables->SetInteger("gUnsaved", 1);
    variables->ClearBlock("gOpenWindows");  // saves the file, then reloads the store from it
    EXPECT_FALSE(SavedVariables().contains("gOpenWindows"));
    EXPECT_EQ(variables->GetInteger("gOpenWindows.Console", 0), 0);
    EXPECT_EQ(variables->GetInteger("gKeep", 0), 3);
    EXPECT_EQ(variables->Get("gUnsaved"), nullptr);
}

// Holds nest: two HoldSaves need two ReleaseSaves, and the first release leaves the file
// unwritten. A Save during a hold returns true although nothing is on disk yet, so its result does
// not prove the file was written.
TEST_F(ConsoleVariableTest, HeldSavesWriteTheFileOnceAtTheLastRelease) {
    auto variables = Start();
    variables->HoldSaves();
    variables->HoldSaves();
    variables->SetInteger("gFirst", 1);
    EXPECT_TRUE(variables->Save());
    variables->SetColor24("gRgb", {1, 2, 3});
    variables->SetInteger("gGone", 4);
    EXPECT_TRUE(variables->Save());
    // Cleared after a held Save had covered it; the file written at the last release must not
    // bring it back.
    variables->ClearVariable("gGone");
    EXPECT_TRUE(variables->ReleaseSaves());
    EXPECT_FALSE(std::filesystem::exists(Dir() / "settings.json"));
    EXPECT_TRUE(variables->ReleaseSaves());
    const json saved = SavedVariables();
    EXPECT_EQ(saved["gFirst"], 1);
    EXPECT_EQ(saved["gRgb"], json::parse(R"({"R":1,"G":2,"B":3,"Type":"RGB"})"));
    EXPECT_FALSE(saved.contains("gGone"));

    // Without a save due, a release writes nothing; an unmatched release is harmless.
    std::filesystem::remove(Dir() / "settings.json");
    variables->HoldSaves();
    variables->SetInteger("gLater", 2);
    EXPECT_TRUE(variables->ReleaseSaves());
    EXPECT_TRUE(variables->ReleaseSaves());
    EXPECT_FALSE(std::filesystem::exists(Dir() / "settings.json"));

    // A reload while held first writes what was saved, so nothing saved is lost.
    variables->HoldSaves();
    variables->SetInteger("gKept", 5);
    variables->Save();
    variables->SetInteger("gUnsaved", 6);
    variables->Load();
    EXPECT_EQ(variables->GetInteger("gKept", 0), 5);
    // gLater was set under the earlier hold and never saved then. The later Save covers the whole
    // store, not just gKept, so it survives the reload too.
    EXPECT_EQ(variables->GetInteger("gLater", 0), 2);
    variables->ReleaseSaves();
}

TEST_F(ConsoleVariableTest, AVariableThatChangesBetweenColourAndNumberKeepsItsNewType) {
    auto variables = Start();
    variables->SetColor("gSwap", {1, 2, 3, 4});
    variables->SetInteger("gBack", 0);
    // This first save puts the old shapes into the configuration: an object for gSwap, a plain
    // number for gBack. The second save must replace each with the other shape, or the restart
    // would load the old type.
    ASSERT_TRUE(variables->Save());
    variables->SetInteger("gSwap", 9);
    variables->SetColor24("gBack", {5, 6, 7});
    ASSERT_TRUE(variables->Save());
    variables = Restart();
    EXPECT_EQ(variables->GetInteger("gSwap", 0), 9);
    EXPECT_EQ(variables->GetColor24("gBack", {}), (Color_RGB8{5, 6, 7}));
}

TEST_F(ConsoleVariableTest, LegacyFileImportsOverTheConfigurationAndIsThenDeleted) {
    WriteFile(Dir() / "settings.json", R"({"CVars":{"gShared":1,"gKeep":2}})");
    WriteFile(Dir() / "cvars.cfg",
              "gShared = 7\r\n"
              "gFloat = 3.5\r\n"
              "gText = \"abc\"\r\n"
              "gColor = #FF000080\r\n"
              "\r\n"
              "gNeg = -4\r\n");
    auto variables = Start();
    EXPECT_EQ(variables->GetInteger("gShared", 0), 7);
    EXPECT_EQ(variables->GetInteger("gKeep", 0), 2);
    EXPECT_EQ(variables->GetFloat("gFloat", 0.0f), 3.5f);
    EXPECT_STREQ(variables->GetString("gText", ""), "abc\r");  // the line's "\r" stays after the quote
    // The digits run in the order R, G, B, A: FF is 255 and 80 is 128. Unlike the quoted text
    // above, colours and numbers are unaffected by the trailing "\r".
    EXPECT_EQ(variables->GetColor("gColor", {}), (Color_RGBA8{255, 0, 0, 128}));
    EXPECT_EQ(variables->GetInteger("gNeg", 0), -4);
    EXPECT_FALSE(std::filesystem::exists(Dir() / "cvars.cfg"));
    EXPECT_EQ(SavedVariables()["gShared"], 7);

    // The legacy file is gone by now, so these values can only come from the configuration saved
    // during the import.
    variables = Restart();
    EXPECT_EQ(variables->GetInteger("gShared", 0), 7);
    EXPECT_EQ(variables->GetColor("gColor", {}), (Color_RGBA8{255, 0, 0, 128}));
}

TEST_F(ConsoleVariableTest, MalformedLegacyLinesAreLoggedAndSkipped) {
    // Capturing must begin before Start, because the import logs its warnings while the store
    // loads.
    vorn_test::LogCapture log;
    WriteFile(Dir() / "cvars.cfg",
              "gBadHex = #XYZ\n"
              "gLongHex = #123456789\n"
              "no equals sign\n"
              "gWord = abc\n"
              "gEmpty = \n"
              "gShortHex = #1F\n"
              "gOk = 1\n");
    auto variables = Start();
    EXPECT_EQ(variables->GetInteger("gOk", 0), 1);
    // Short hex is read as one number, not padded on the right: 1F fills only the lowest byte,
    // which is alpha, giving 0, 0, 0, 31.
    EXPECT_EQ(variables->GetColor("gShortHex", {}), (Color_RGBA8{0, 0, 0, 0x1F}));
    for (const char* name : {"gBadHex", "gLongHex", "gWord", "gEmpty"}) EXPECT_EQ(variables->Get(name), nullptr) << name;
    // Four rejected names plus the line without an equals sign make five. Bad lines do not keep
    // the file from being deleted.
    EXPECT_EQ(log.Count("warning cvars.cfg: "), 5u) << log.Text();
    EXPECT_FALSE(std::filesystem::exists(Dir() / "cvars.cfg"));
}

// The console variables read the configuration again after the context opened it, and again on a
// reload: a folder in the file's place is said once, on standard error and in the log.
TEST_F(ConsoleVariableTest, AFolderInPlaceOfTheConfigurationIsSaidOnce) {
    vorn_test::LogCapture log;
    std::filesystem::create_directory(Dir() / "settings.json");
    testing::internal::CaptureStderr();
    auto variables = Start();
    variables->Load();
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string message = "The configuration " + Vorn::Context::GetRawInstance()->GetConfig()->GetPath() +
                                " is a folder, not a file: running on the default settings, and no setting can be "
                                "saved until it is moved away";
    // Compares the whole captured output, so a repeat or any other text on standard error fails
    // the test.
    EXPECT_EQ(errors, message + "\n");
    EXPECT_EQ(log.Count("error " + message), 1u) << log.Text();
    Vorn::Context::DestroyInstance();  // its save fails too, into the capture
}

TEST_F(ConsoleVariableTest, LegacyFileStaysWhenItsValuesCannotBeSaved) {
    vorn_test::LogCapture log;
    WriteFile(Dir() / "cvars.cfg", "gOk = 1\n");
    // The folder "missing" does not exist, so saving fails while starting still succeeds. The
    // imported values work in memory, and the legacy file stays as their only copy on disk.
    auto variables = Start("missing/settings.json");
    EXPECT_EQ(log.Count("warning cvars.cfg kept: its values could not be saved"), 1u) << log.Text();
    EXPECT_EQ(variables->GetInteger("gOk", 0), 1);
    EXPECT_TRUE(std::filesystem::exists(Dir() / "cvars.cfg"));
    Vorn::Context::DestroyInstance();  // its save fails too, into the capture
}

TEST_F(ConsoleVariableTest, MalformedColourBlocksAreLoggedAndSkipped) {
    vorn_test::LogCapture log;
    WriteFile(Dir() / "settings.json", R"({"CVars":{
        "gMissing": {"Type": "RGBA", "R": 1, "G": 2, "B": 3},
        "gRange": {"Type": "RGB", "R": 300, "G": 0, "B": 0},
        "gNegative": {"Type": "RGB", "R": -1, "G": 0, "B": 0},
        "gText": {"Type": "RGB", "R": "x", "G": 0, "B": 0},
        "gTypeNumber": {"Type": 5, "R": 1},
        "gOther": {"Type": "Other", "X": 1},
        "gNull": null,
        "gArray": [1],
        "gGood": {"Type": "RGB", "R": 4, "G": 5, "B": 6}}})");
    auto variables = Start();
    for (const char* name : {"gMissing", "gRange", "gNegative", "gText", "gTypeNumber", "gNull", "gArray"}) {
        EXPECT_EQ(variables->Get(name), nullptr) << name;
    }
    // A Type string that is neither RGB nor RGBA makes the object an ordinary block, whose members
    // load under dotted names, Type included.
    EXPECT_STREQ(variables->GetString("gOther.Type", ""), "Other");
    EXPECT_EQ(variables->GetInteger("gOther.X", 0), 1);
    EXPECT_EQ(variables->GetColor24("gGood", {}), (Color_RGB8{4, 5, 6}));
    // Seven names are absent above but five warnings are expected, so not every skipped value gets
    // a message with this prefix.
    EXPECT_EQ(log.Count("warning Console variable "), 5u) << log.Text();
}

}  // namespace

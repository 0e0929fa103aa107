/*
 * Tests the settings object without a GUI: loading, changing and storing values, and checking the
 * manifest's texture alias list. Stored values come from the framework's configuration and guest
 * addresses from the manifest, so a test starts the framework before it calls Initialize with a
 * manifest path. The Settings objects are local to the tests, but the framework context is shared
 * by the process and has to be destroyed before another round can load a different file. Results
 * are checked in the object's fields and, where something is written, in settings.json.
 */
#include "tavro_native/launcher/harness/frontend_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/Context.h"
#include "vorn_test_support.h"

namespace SondrelFrontend {
namespace {

using nlohmann::json;

// A complete descriptor; the damaged cases edit copies of it.
const json kDescriptor = {{"context_pointer", 0x00101000}, {"save_context", 0x00102000},
                          {"functions", {{"ManualJump_Set", 0x00100040}}}};

// The values differ from the defaults, so a key that was not read would show up. Several sit at
// the top of their range: a camera distance of 7 or a HUD size of 4 is refused.
json Block(std::uint32_t manualJump = 1) {
    return {{"schema", 1},         {"targeting", 1},       {"first_person_camera", 1}, {"motion_control", 1},
            {"hud_size", 3},       {"camera_distance", 6}, {"camera_inversion", 3},    {"movement_speed", 2},
            {"roll_speed", 2},     {"roll_recovery", 2},   {"manual_jump", manualJump}};
}

class FrontendSettingsTest : public vorn_test::AppDirectoryTest {
protected:
    // The framework's configuration file holds the document (none when null).
    void StartFramework(const json& configuration = nullptr, const std::string& path = "settings.json") {
        // The file has to exist before InitConfiguration, which reads it. A null document writes
        // nothing, so the framework then starts with whatever is already in the directory.
        if (!configuration.is_null()) vorn_test::WriteFile(Dir() / path, configuration.dump());
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", path);
        ASSERT_TRUE(context->InitConfiguration());
    }

    // Uses one fixed file name, so a second call replaces the first manifest and returns the same
    // path.
    std::filesystem::path Manifest(const json& document) {
        const std::filesystem::path path = Dir() / "manifest.json";
        vorn_test::WriteFile(path, document.dump());
        return path;
    }
    std::filesystem::path Manifest() { return Manifest({{"format", "x"}, {"halvoric_frontend", kDescriptor}}); }

    // Reads the file on disk instead of the object, and only under the default path. A missing
    // "Halvoric" block makes at() throw, which fails the test.
    json Stored() { return json::parse(vorn_test::ReadFile(Dir() / "settings.json")).at("Halvoric"); }
};

TEST_F(FrontendSettingsTest, AStoredBlockIsReadAtStart) {
    StartFramework({{"Halvoric", Block()}});
    Settings settings;
    settings.Initialize(Manifest());
    EXPECT_TRUE(settings.initialized);
    EXPECT_TRUE(settings.stored);
    EXPECT_EQ(settings.error, "");
    // The array follows the order of the keys in Block: HUD size is index 3, camera distance 4 and
    // roll recovery 8. The manual jump is kept outside it.
    EXPECT_EQ(settings.values, (std::array<std::uint32_t, kValueCount>{1, 1, 1, 3, 6, 3, 2, 2, 2}));
    EXPECT_EQ(settings.manualJump, 1u);
    EXPECT_TRUE(settings.HasManualJump());
}

TEST_F(FrontendSettingsTest, WithoutABlockTheDefaultsHoldUntilTheGuestIsAsked) {
    // The file exists but holds another section only, which must count as having no stored block,
    // not as a damaged one.
    StartFramework({{"Window", {{"Width", 640}}}});
    Settings settings;
    settings.Initialize(Manifest());
    EXPECT_TRUE(settings.initialized);
    EXPECT_FALSE(settings.stored);
    EXPECT_EQ(settings.values, kDefaultValues);
    EXPECT_EQ(settings.manualJump, 0u);
}

TEST_F(FrontendSettingsTest, ManualJumpOutOfRangeLoadsAsOff) {
    // 3 is the first number past the choices 0 to 2. Unlike the other keys, a number that is no
    // valid choice here falls back to off and leaves the settings enabled; a text value does
    // disable them.
    for (const json& stored : {json(5), json(3), json(-1), json(1.5)}) {
        SCOPED_TRACE(stored.dump());
        // Drops the context of the previous round, which still holds the earlier configuration.
        Vorn::Context::DestroyInstance();
        json block = Block();
        block["manual_jump"] = stored;
        StartFramework({{"Halvoric", block}});
        Settings settings;
        settings.Initialize(Manifest());
        EXPECT_TRUE(settings.initialized);
        EXPECT_EQ(settings.error, "");
        EXPECT_EQ(settings.manualJump, 0u);
    }
}

TEST_F(FrontendSettingsTest, DamagedStartLeavesTheSettingsDisabledWithTheReason) {
    // Starts from a valid block and applies one edit, so a failure can be traced to that edit
    // alone.
    auto withBlock = [](const std::function<void(json&)>& edit) {
        json block = Block();
        edit(block);
        return json{{"Halvoric", block}};
    };
    auto withDescriptor = [](const std::function<void(json&)>& edit) {
        json descriptor = kDescriptor;
        edit(descriptor);
        return json{{"halvoric_frontend", descriptor}};
    };
    const json goodManifest = {{"halvoric_frontend", kDescriptor}};
    struct Case {
        const char* name;
        json configuration;
        json manifest;
        std::string error;  // empty: any text naming the manifest and what it lacks
        const char* lacks = "";
    };
    // The cases cover the stored block first and the manifest second. 0x100000000 is one more than
    // 32 bits can hold, and an address given as text is refused even though it spells a valid
    // number. When both addresses are absent, one message names both.
    const std::vector<Case> cases{
        {"schema 2", withBlock([](json& b) { b["schema"] = 2; }), goodManifest, "Unsupported Halvoric settings version"},
        {"no schema", withBlock([](json& b) { b.erase("schema"); }), goodManifest, "Unsupported Halvoric settings version"},
        {"not an object", {{"Halvoric", 1}}, goodManifest, "Unsupported Halvoric settings version"},
        {"missing key", withBlock([](json& b) { b.erase("roll_speed"); }), goodManifest, "Invalid Halvoric settings"},
        {"text value", withBlock([](json& b) { b["targeting"] = "1"; }), goodManifest, "Invalid Halvoric settings"},
        {"negative value", withBlock([](json& b) { b["hud_size"] = -1; }), goodManifest, "Invalid Halvoric settings"},
        {"value over its range", withBlock([](json& b) { b["camera_distance"] = 7; }), goodManifest,
         "Invalid Halvoric settings"},
        {"text manual jump", withBlock([](json& b) { b["manual_jump"] = "X"; }), goodManifest,
         "Invalid Halvoric settings"},
        {"no frontend", nullptr, {{"format", "x"}}, "", "no \"halvoric_frontend\" description"},
        {"text context pointer", nullptr, withDescriptor([](json& d) { d["context_pointer"] = "0x101000"; }), "",
         "no guest address for \"context_pointer\" in"},
        {"no save context", nullptr, withDescriptor([](json& d) { d.erase("save_context"); }), "",
         "no guest address for \"save_context\" in"},
        {"save context over 32 bits", nullptr, withDescriptor([](json& d) { d["save_context"] = 0x100000000ull; }),
         "", "no guest address for \"save_context\" in"},
        {"neither address", nullptr, json{{"halvoric_frontend", json::object()}}, "",
         "no guest address for \"context_pointer\" and \"save_context\" in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vorn::Context::DestroyInstance();
        // Cases with a null configuration write no file and would otherwise load the block left by
        // the round before.
        std::filesystem::remove(Dir() / "settings.json");
        StartFramework(c.configuration);
        Settings settings;
        settings.Initialize(Manifest(c.manifest));
        EXPECT_FALSE(settings.initialized);
        EXPECT_FALSE(settings.stored);
        EXPECT_FALSE(settings.HasManualJump());
        EXPECT_FALSE(settings.error.empty());
        if (!c.error.empty()) {
            EXPECT_EQ(settings.error, c.error);
        } else {
            EXPECT_NE(settings.error.find(c.lacks), std::string::npos) << settings.error;
            // Calling Manifest again writes the same content to the same place; it is used here
            // for the path, which the message quotes.
            EXPECT_NE(settings.error.find("\"" + Manifest(c.manifest).string() + "\""), std::string::npos)
                << settings.error;
        }
        // Loading is all or nothing: with a camera distance of 7, targeting stays at 0 although
        // the block holds a valid 1 for it.
        EXPECT_EQ(settings.values, kDefaultValues);
    }
}

TEST_F(FrontendSettingsTest, AnUnreadableManifestIsReported) {
    StartFramework();
    Settings settings;
    settings.Initialize(Dir() / "absent.json");
    EXPECT_FALSE(settings.initialized);
    EXPECT_EQ(settings.error, "Cannot open process image manifest " + (Dir() / "absent.json").string());
    vorn_test::WriteFile(Dir() / "broken.json", "{\"halvoric_frontend\": ");
    // Uses the same object again, so the new reason must replace the one from the absent file.
    settings.Initialize(Dir() / "broken.json");
    EXPECT_FALSE(settings.initialized);
    // The rest of the text comes from the JSON library, so only its fixed part is looked for.
    EXPECT_NE(settings.error.find("parse error"), std::string::npos) << settings.error;
}

TEST_F(FrontendSettingsTest, SetStoresTheWholeBlock) {
    StartFramework();
    Settings settings;
    settings.Initialize(Manifest());
    settings.SetManualJump(2);
    EXPECT_FALSE(settings.stored);  // the manual jump alone does not count as stored
    // Changes one value, yet the file must receive the complete block, including the manual jump
    // chosen before and the defaults of the keys not touched.
    settings.Set(4, 5);
    EXPECT_TRUE(settings.stored);
    EXPECT_EQ(settings.values[4], 5u);
    // Comparing whole objects ignores the order of keys but fails on a surplus or missing one.
    EXPECT_EQ(Stored(), json::parse(R"({"schema": 1, "targeting": 0, "first_person_camera": 0, "motion_control": 0,
        "hud_size": 2, "camera_distance": 5, "camera_inversion": 0, "movement_speed": 0, "roll_speed": 0,
        "roll_recovery": 0, "manual_jump": 2})"));
}

TEST_F(FrontendSettingsTest, ValuesOutOfRangeChangeNothingAndWriteNothing) {
    StartFramework();
    Settings settings;
    settings.Initialize(Manifest());
    // Each call is one past its range: HUD size ends at 3, targeting at 1 and the manual jump at
    // 2. Such a value is ignored silently, so error stays empty.
    settings.Set(3, 4);
    settings.Set(0, 2);
    settings.SetManualJump(3);
    EXPECT_EQ(settings.values, kDefaultValues);
    EXPECT_EQ(settings.manualJump, 0u);
    EXPECT_EQ(settings.error, "");
    EXPECT_FALSE(settings.stored);
    EXPECT_FALSE(std::filesystem::exists(Dir() / "settings.json"));
    // A wrong index is treated differently from a wrong value. There are nine values, so 9 is the
    // first index that throws.
    EXPECT_THROW(settings.Set(9, 0), std::out_of_range);

    // Values adopted from the guest beyond their range are never stored, not even with a manual jump.
    settings.values[4] = 9;
    // Both new choices are valid in themselves. They are refused because a write stores the whole
    // block, which would put the 9 in the file.
    settings.SetManualJump(1);
    settings.Set(5, 1);
    EXPECT_EQ(settings.manualJump, 0u);
    EXPECT_EQ(settings.values[5], 0u);
    EXPECT_FALSE(std::filesystem::exists(Dir() / "settings.json"));
}

TEST_F(FrontendSettingsTest, AFailedWriteKeepsThePreviousSelection) {
    std::filesystem::create_directory(Dir() / "config");
    StartFramework(nullptr, "config/settings.json");
    Settings settings;
    settings.Initialize(Manifest());
    // This write succeeds and makes 1 the selection that the failing writes below have to
    // preserve.
    settings.Set(5, 1);
    ASSERT_EQ(settings.error, "");
    std::filesystem::remove_all(Dir() / "config");  // the next write cannot create its temporary file

    settings.Set(5, 2);
    EXPECT_EQ(settings.values[5], 1u);
    EXPECT_EQ(settings.error, "Could not save settings. Your previous selection remains active.");
    settings.SetManualJump(1);
    EXPECT_EQ(settings.manualJump, 0u);
    EXPECT_EQ(settings.error, "Could not save settings. Your previous selection remains active.");

    std::filesystem::create_directory(Dir() / "config");
    // With the directory back, a successful change also clears the earlier error.
    settings.Set(5, 3);
    EXPECT_EQ(settings.values[5], 3u);
    EXPECT_EQ(settings.error, "");
}

TEST_F(FrontendSettingsTest, TextureAliasesAreCheckedBeforeTheyAreHandedOn) {
    // Counts the native hashes down from the largest unsigned 64-bit number, so the valid lists
    // also show that hashes above the signed range are accepted.
    auto aliases = [](std::size_t count) {
        json list = json::array();
        for (std::size_t i = 0; i < count; ++i) {
            list.push_back({{"native", 0xFFFFFFFFFFFFFFFFull - i}, {"original", i}, {"modern", i % 2 == 0}});
        }
        return list;
    };
    struct Case {
        const char* name;
        json manifest;
        bool valid;
    };
    // A manifest without the list is valid, as is an empty list. 256 entries is the largest
    // accepted count and 257 the first one refused.
    const std::vector<Case> cases{
        {"none", {{"format", "x"}}, true},
        {"empty", {{"texture_hash_aliases", json::array()}}, true},
        {"256", {{"texture_hash_aliases", aliases(256)}}, true},
        {"257", {{"texture_hash_aliases", aliases(257)}}, false},
        {"not a list", {{"texture_hash_aliases", {{"native", 1}}}}, false},
        {"entry not an object", {{"texture_hash_aliases", {1}}}, false},
        {"negative hash", {{"texture_hash_aliases", {{{"native", -1}, {"original", 2}, {"modern", true}}}}}, false},
        {"missing modern", {{"texture_hash_aliases", {{{"native", 1}, {"original", 2}}}}}, false},
        {"text hash", {{"texture_hash_aliases", {{{"native", "1"}, {"original", 2}, {"modern", false}}}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = Manifest(c.manifest);
        if (c.valid) {
            EXPECT_NO_THROW(LoadTextureAliases(path));
        } else {
            // Catches by hand, because the message is checked along with the type. ADD_FAILURE is
            // reached only if nothing was thrown.
            try {
                LoadTextureAliases(path);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Invalid texture compatibility manifest");
            }
        }
    }
    // A manifest that cannot be opened throws, unlike one that merely has no aliases.
    EXPECT_THROW(LoadTextureAliases(Dir() / "absent.json"), std::runtime_error);
}

}  // namespace
}  // namespace SondrelFrontend

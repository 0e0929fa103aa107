// The product information document around a given graphics block, and the default block itself.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_native/launcher/corvane_product_info.h"
#include "tavro_native/session/title_grass_rule_defaults.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"
#include "vorn_test_support.h"

namespace {

// A stand-in graphics block with unsorted keys, as the settings document would give one.
nlohmann::json GivenGraphics() {
    // The object type keeps its members ordered by key, so the order in this text is lost on
    // parsing.
    nlohmann::json graphics = nlohmann::json::parse(R"({"Output": {"Width": 1280, "Height": 720}, "Grass": {}})");
    graphics["Grass"] = TavroNativeGame::TavroTitleGrassRuleDocument()["Grass"];
    // The same relation between the two members is checked for the default block in the last test.
    graphics["GrassSavedPreset"] = graphics["Grass"];
    return graphics;
}

// The document as WriteCorvaneProductInfo writes it, in a child so that the module binding is its own.
std::string DocumentText(const char* module) {
    // The text returned by the lambda reaches this process as the child's output. A null module
    // skips the binding, so the document describes a run without a title.
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([module] {
        if (module != nullptr) TavroNativeGame::ConfigureTitlePlugin(module);
        // The key searches in the first test depend on this indent of 2 and on the final newline.
        return CorvaneProductInfoDocument(GivenGraphics()).dump(2) + "\n";
    });
    // ASSERT macros return without a value and cannot be used in a function that returns a string,
    // so a failed child is recorded here and its output is still handed back.
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.output;
    return outcome.output;
}

TEST(CorvaneProductInfoTest, TheDocumentDescribesTheBuildWithSortedKeys) {
    const std::string text = DocumentText(nullptr);
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document.at("format"), "corvane_product_info_v1");
    EXPECT_EQ(document.at("runtime"), "tavro_native_game");
    EXPECT_EQ(document.at("application_name"), "Velluna Sondrel");
    EXPECT_EQ(document.at("application_id"), "com.velluna.sondrel");
    EXPECT_EQ(document.at("whole_aot_plugin_abi"), 2);
    EXPECT_EQ(document.at("private_title_loaded"), false);
    EXPECT_EQ(document.at("default_ui_profile"), "topscreen");
    EXPECT_EQ(document.at("capabilities"), nlohmann::json::parse(R"({"developer_tools": false,
        "experimental_global_illumination": false, "f1": true, "nri": true, "topscreen": true})"));
    // Parsed values are compared, so key order plays no part here; the text searches further down
    // cover it.
    EXPECT_EQ(document.at("default_config"), nlohmann::json({{"Graphics", GivenGraphics()}}));
    const std::string commit = document.at("source_commit");
    // The length is checked first because an empty string would pass the search for characters
    // that are not lowercase hexadecimal digits.
    ASSERT_EQ(commit.size(), 40u);
    EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos) << commit;
    EXPECT_EQ(commit, kCorvaneSourceCommit);

    // Members at each level appear in ascending key order, indented by two spaces.
    const std::size_t application = text.find("\n  \"application_id\"");
    // The newline followed by exactly two spaces matches a member of the top level alone, since
    // nested members are indented by four or more.
    const std::size_t capabilities = text.find("\n  \"capabilities\"");
    const std::size_t ui = text.find("\n  \"default_ui_profile\"");
    const std::size_t whole = text.find("\n  \"whole_aot_plugin_abi\"");
    ASSERT_NE(application, std::string::npos);
    EXPECT_LT(application, capabilities);
    EXPECT_LT(capabilities, ui);
    EXPECT_LT(ui, whole);
    // The closing quote is part of the search, so "Grass" does not match inside
    // "GrassSavedPreset".
    EXPECT_LT(text.find("\"Grass\""), text.find("\"Output\""));
    EXPECT_EQ(text.back(), '\n');
}

TEST(CorvaneProductInfoTest, ABoundTitleModuleIsReportedAndTwoBuildsAreByteIdentical) {
    // Together with the placeholder below, this shows that the flag depends on whether the module
    // is usable, not just on whether a path was given.
    EXPECT_EQ(nlohmann::json::parse(DocumentText(TAVRO_MINITITLE_MODULE)).at("private_title_loaded"), true);
    // The placeholder has no valid whole-program descriptor.
    EXPECT_EQ(nlohmann::json::parse(DocumentText(TAVRO_TITLE_AOT_PLACEHOLDER)).at("private_title_loaded"), false);

    tavro_test::TempDir dir;
    // Each file comes from its own child process, so equal bytes mean that nothing in the document
    // changes from one process to the next, as a time or a memory address would.
    vorn_test::WriteFile(dir.Path() / "first.json", DocumentText(TAVRO_MINITITLE_MODULE));
    vorn_test::WriteFile(dir.Path() / "second.json", DocumentText(TAVRO_MINITITLE_MODULE));
    const vorn_test::ProgramRun cmp =
        vorn_test::RunProgram({"/usr/bin/cmp", (dir.Path() / "first.json").string(), (dir.Path() / "second.json").string()}, {}, 30);
    // cmp exits with 0 only for identical files; otherwise its output goes into the failure
    // message.
    EXPECT_EQ(cmp.exitCode, 0) << cmp.output << cmp.errors;
}

TEST(CorvaneProductInfoTest, TheDefaultBlockIsTheEnhancedPresetWithTheTitleGrassRules) {
    // at() throws when a key is missing, so a dropped or renamed member fails this test just as a
    // wrong value does.
    const nlohmann::json block = CorvaneDefaultGraphicsBlock();
    EXPECT_EQ(block.at("Preset"), "Enhanced");
    EXPECT_EQ(block.at("Effects").at("AO").at("Mode"), "MXAO");
    EXPECT_EQ(block.at("AA").at("Upscaler").at("Provider"), "DLSS");
    EXPECT_EQ(block.at("Output").at("Width"), 1280);
    EXPECT_EQ(block.at("Output").at("Height"), 720);
    const nlohmann::json titleGrass = TavroNativeGame::TavroTitleGrassRuleDefaults();
    // If the title had no sources, the size comparison below would pass with two empty lists.
    ASSERT_FALSE(titleGrass.at("Sources").empty());
    EXPECT_EQ(block.at("Grass").at("Sources").size(), titleGrass.at("Sources").size());
    EXPECT_EQ(block.at("Grass").at("Masks").size(), titleGrass.at("Masks").size());
    EXPECT_EQ(block.at("GrassSavedPreset"), block.at("Grass"));
}

}  // namespace

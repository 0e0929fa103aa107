/*
 * Runs the pack tool as a separate process over an inventory of three fixture shaders and checks
 * what it leaves on disk. The fixture's setup records the shaders and finishes the inventory file,
 * which must exist before the tool runs or a test parses it. The success test loads the pack,
 * looks each program up by its source text and passes the words to the SPIR-V validator. The
 * refusal test edits copies of the inventory JSON and expects exit status 1, a message that points
 * at the fault, and no output.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "fast/tavro/shaders/stores/pica_aot_shader_pack.h"
#include "fast/tavro/shaders/stores/pica_effective_shader_inventory.h"
#include "stores_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;
using nlohmann::json;

// Programs are recorded and later looked up by their full text, so both sides read the fixture
// through this function.
std::string AotFixture(const char* name) {
    return stores_test::ReadFile(std::filesystem::path(TAVRO_SHADERS_TEST_DIR) / "fixtures" / name);
}

class TavroAotPackToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        PicaEffectiveShaderInventory inventory;
        ASSERT_TRUE(inventory.Configure(inventoryPath_));
        // The 5 given with each shader is the descriptor schema version that the finished pack
        // must report.
        inventory.Observe(PicaAotShaderStage::Vertex, AotFixture("quad.vert"), 5, 1, 1, 1);
        inventory.Observe(PicaAotShaderStage::Fragment, AotFixture("tint.frag"), 5, 1, 1, 1);
        inventory.Observe(PicaAotShaderStage::NriFragment, AotFixture("sampled.frag"), 5, 1, 1, 1);
        std::string error;
        ASSERT_TRUE(inventory.Finish(&error)) << error;
    }

    // The tool's exit status; its standard error goes to `log`.
    int RunTool(const std::filesystem::path& inventory) {
        // The command goes through a shell, hence the quoting. Each run truncates the log, so it
        // holds the messages of the latest run only.
        return stores_test::Run(std::string(TAVRO_AOT_PACK_TOOL) + " " + stores_test::Quote(inventory) + " " +
                                stores_test::Quote(packPath_) + " 2> " + stores_test::Quote(dir_.Path() / "log") +
                                " > /dev/null");
    }

    // Must stay declared before the two paths, whose initialisers call dir_.Path(); members are
    // initialised in declaration order.
    tavro_test::TempDir dir_;
    std::filesystem::path inventoryPath_ = dir_.Path() / "inventory.json";
    // The `out` directory does not exist beforehand, so a good run has to create it and a refused
    // run must not.
    std::filesystem::path packPath_ = dir_.Path() / "out" / "pack.tvps";
};

TEST_F(TavroAotPackToolTest, PacksEveryRecordedProgramAsValidSpirv) {
    ASSERT_EQ(RunTool(inventoryPath_), 0) << stores_test::ReadFile(dir_.Path() / "log");
    PicaAotShaderPack pack;
    std::string error;
    ASSERT_TRUE(pack.Load(packPath_, &error)) << error;
    EXPECT_EQ(pack.EntryCount(), 3u);
    EXPECT_EQ(pack.DescriptorSchemaVersion(), 5u);

    struct Case {
        PicaAotShaderStage stage;
        const char* fixture;
    };
    for (const Case& c :
         {Case{PicaAotShaderStage::Vertex, "quad.vert"}, Case{PicaAotShaderStage::Fragment, "tint.frag"},
          Case{PicaAotShaderStage::NriFragment, "sampled.frag"}}) {
        SCOPED_TRACE(c.fixture);
        const auto words = pack.Find(c.stage, AotFixture(c.fixture));
        ASSERT_FALSE(words.empty());
        const std::filesystem::path module = dir_.Path() / (std::string(c.fixture) + ".spv");
        // The words are written as raw bytes, because the validator reads a binary module from a
        // file.
        stores_test::WriteFile(module, std::string(reinterpret_cast<const char*>(words.data()), words.size_bytes()));
        EXPECT_EQ(
            stores_test::Run(std::string(TAVRO_SPIRV_VAL) + " --target-env vulkan1.1 " + stores_test::Quote(module)),
            0);
    }
    // The stage is part of the lookup: this text was recorded as NriFragment, so asking for it as
    // Fragment finds nothing.
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Fragment, AotFixture("sampled.frag")).empty());
}

TEST_F(TavroAotPackToolTest, RefusesBadInventoriesAndWritesNoFile) {
    const json good = json::parse(stores_test::ReadFile(inventoryPath_));
    struct Case {
        const char* what;
        json document;
        const char* named;  // in the message
    };
    json wrongIdentity = good;
    wrongIdentity["shaders"][1]["source_size"] = 1;
    json wrongHash = good;
    wrongHash["shaders"][2]["secondary_hash"] = "0x0000000000000001";
    json unknownStage = good;
    unknownStage["shaders"][0]["stage"] = "Vertex";
    json noShaders = good;
    noShaders["shaders"] = json::array();
    json brokenSource = good;
    brokenSource["shaders"][1]["source"] = "#version 450\nvoid main() { nope }\n";
    brokenSource["shaders"][1]["source_id"] =
        FormatPicaAotShaderId(IdentifyPicaAotShaderSource("#version 450\nvoid main() { nope }\n").hash_a);
    // The number in the expected message is the shader's position in the JSON array, so damage to
    // element 2 must be reported as shader 2.
    for (const Case& c :
         {Case{"identity differs from the source", wrongIdentity, "shader 1 ("},
          Case{"secondary hash differs", wrongHash, "shader 2 ("}, Case{"unknown stage", unknownStage, "shader 0 ("},
          Case{"no shaders", noShaders, "no shaders"}, Case{"empty document", json::object(), "no shaders"},
          Case{"source that does not compile", brokenSource, "shader 1 ("}}) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = dir_.Path() / "bad.json";
        stores_test::WriteFile(path, c.document.dump());
        EXPECT_EQ(RunTool(path), 1);
        EXPECT_NE(stores_test::ReadFile(dir_.Path() / "log").find(c.named), std::string::npos)
            << stores_test::ReadFile(dir_.Path() / "log");
        EXPECT_FALSE(std::filesystem::exists(packPath_));
        EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "out"));
    }
}

}  // namespace

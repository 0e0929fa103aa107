/*
 * Runs the pack writer as a command on manifests made in a temporary folder and checks what it
 * leaves behind. Accepted manifests are checked by the bytes of the pack or by reading it back
 * with ReadSpirvPack, which ties the Python writer to the C++ reader and to the renderer's source
 * identity. Refused ones must give the expected message and leave no pack file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "fast/spirv/spirv_pack.h"
#include "fast_test_support.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"
#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Fast::Renderer::ReadSpirvPack;
using Fast::Renderer::SpirvPackEntry;
using nlohmann::json;

// A folder with a valid module and a few texts, in which manifests are written and packed.
class PackWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(TAVRO_SPVK_FIXTURE_DIR) / "triangle.spv", Path("module.spv"));
        fast_test::WriteBytes(Path("empty.glsl"), {});
        // The text has both line endings, a two-byte UTF-8 character and no newline at its end, so
        // a writer that translated or trimmed texts would change its bytes.
        const std::string text = "#version 450\r\n// caf\xc3\xa9\nvoid main() {}";
        fast_test::WriteBytes(Path("text.glsl"), {text.begin(), text.end()});
    }

    std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }

    std::vector<std::uint8_t> Words(std::vector<std::uint32_t> words) const {
        std::vector<std::uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    }

    // Each call replaces manifest.json but does not remove an old out.spvk, so a check that no
    // pack was written holds only while no earlier call in the same test has succeeded. The
    // options go unchanged to the end of the command line.
    fast_test::CommandResult Write(const json& manifest, const std::string& options = "") const {
        const std::string text = manifest.dump();
        fast_test::WriteBytes(Path("manifest.json"), {text.begin(), text.end()});
        return fast_test::RunCommand(std::string(TAVRO_PYTHON3) + " " + TAVRO_SPVK_WRITER + " " +
                                     Path("manifest.json") + " --pack " + Path("out.spvk") + " " + options);
    }

    tavro_test::TempDir dir_;
};

// A complete valid entry of kind 2. The refusal cases change one key of it, so that only this key
// can cause the message.
json PassShader(const char* source = "text.glsl") {
    return {{"kind", 2}, {"stage", "fragment"}, {"variant", 2}, {"source", source}, {"spirv", "module.spv"}};
}

TEST_F(PackWriterTest, AnEmptyManifestMakesTheSixteenBytePack) {
    const fast_test::CommandResult result = Write({{"entries", json::array()}});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::vector<std::uint8_t> pack = fast_test::ReadBytes(Path("out.spvk"));
    // The same sixteen bytes that the reader's test takes as an empty list without an error.
    EXPECT_EQ(pack, (std::vector<std::uint8_t>{'S', 'P', 'V', 'K', 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0}));
}

TEST_F(PackWriterTest, TextsAreKeptByteForByteAndTheEmptyTextHasItsFixedIdentity) {
    json withEmptyValue = PassShader();
    // The outer json::array is needed because a braced list of pairs that begin with strings would
    // become an object with the keys SHADOWS and TAPS, not a list of pairs.
    withEmptyValue["defines"] = json::array({json::array({"SHADOWS", ""}), json::array({"TAPS", "4"})});
    const json manifest = {
        {"entries",
         json::array({{{"kind", 1}, {"source", "empty.glsl"}, {"spirv", "module.spv"}},
                      {{"kind", 1}, {"source", "text.glsl"}, {"spirv", "module.spv"}, {"render_interface", true}},
                      withEmptyValue})}};
    const fast_test::CommandResult result = Write(manifest);
    ASSERT_EQ(result.status, 0) << result.output;

    const std::vector<std::uint8_t> file = fast_test::ReadBytes(Path("out.spvk"));
    // Copied into words for the 4-byte alignment the reader demands. The span still gets the
    // file's own size, since the reader compares it with the header.
    std::vector<std::uint32_t> aligned((file.size() + 3) / 4);
    std::memcpy(aligned.data(), file.data(), file.size());
    std::string error;
    const std::vector<SpirvPackEntry> entries =
        ReadSpirvPack({reinterpret_cast<const std::uint8_t*>(aligned.data()), file.size()}, &error);
    ASSERT_EQ(entries.size(), 3u) << error;

    // Written as literals so that a change made alike in the writer and in
    // IdentifyPicaShaderSource would still be noticed.
    EXPECT_EQ(entries[0].hashA, 0x14650FB0739D0383u);
    EXPECT_EQ(entries[0].hashB, 0x100000001B3u);
    EXPECT_EQ(entries[0].sourceLength, 0u);
    const auto empty = Fast::Renderer3ds::IdentifyPicaShaderSource({});
    EXPECT_EQ(empty, (Fast::Renderer3ds::PicaShaderSourceIdentity{0x14650FB0739D0383u, 0x100000001B3u, 0}));

    const std::vector<std::uint8_t> textBytes = fast_test::ReadBytes(Path("text.glsl"));
    const auto identity = Fast::Renderer3ds::IdentifyPicaShaderSource(textBytes);
    EXPECT_EQ(entries[1].hashA, identity.hash_a);
    EXPECT_EQ(entries[1].hashB, identity.hash_b);
    EXPECT_EQ(entries[1].sourceLength, textBytes.size());
    EXPECT_EQ(entries[1].flags, 1u);

    EXPECT_EQ(entries[2].source, std::string(textBytes.begin(), textBytes.end()));
    ASSERT_EQ(entries[2].defines.size(), 2u);
    EXPECT_EQ(entries[2].defines[0].first, "SHADOWS");
    // A define with an empty value must stay in the list and not be dropped.
    EXPECT_EQ(entries[2].defines[0].second, "");
    EXPECT_EQ(entries[2].defines[1].second, "4");
}

TEST_F(PackWriterTest, RefusesWhatNoLookupCouldUseAndWritesNothing) {
    fast_test::WriteBytes(Path("odd.spv"), {3, 2, 0x23, 7, 0, 0});
    // Exactly 4 words with the right magic number, so only the length is wrong.
    fast_test::WriteBytes(Path("header.spv"), Words({0x07230203, 0x00010000, 0, 8}));
    // Six words with the bytes of the magic number reversed, so the length cannot be the cause.
    fast_test::WriteBytes(Path("swapped.spv"), Words({0x03022307, 0x00010000, 0, 8, 0, 0x00020011}));

    json withKey = PassShader();
    withKey["stage"] = "geometry";
    json variantThree = PassShader();
    variantThree["variant"] = 3;
    json variantTrue = PassShader();
    // In Python True equals 1, so a plain comparison with 1 would let this value pass. The same
    // goes for kindTrue below.
    variantTrue["variant"] = true;
    json badName = PassShader();
    badName["defines"] = json::array({json::array({"1ST", "1"})});
    json notPair = PassShader();
    notPair["defines"] = json::array({json::array({"A", "1", "2"})});
    json extraKey = PassShader();
    // If unknown keys were ignored, this slip for "defines" would pack the shader without its
    // defines.
    extraKey["define"] = json::array();
    json renderInterfaceOnPass = PassShader();
    renderInterfaceOnPass["render_interface"] = true;
    json odd = PassShader();
    odd["spirv"] = "odd.spv";
    json header = PassShader();
    header["spirv"] = "header.spv";
    json swapped = PassShader();
    swapped["spirv"] = "swapped.spv";
    json missingText = PassShader("absent.glsl");
    json noModule = PassShader();
    noModule.erase("spirv");
    const json fragment = {{"kind", 1}, {"source", "text.glsl"}, {"spirv", "module.spv"}};
    json fragmentWithStage = fragment;
    fragmentWithStage["stage"] = "fragment";
    json kindTrue = fragment;
    kindTrue["kind"] = true;
    // Differs from PassShader only in its variant. In the duplicate case it stands between two
    // equal entries, and the message must name entry 2, which shows that the variant is part of
    // the key.
    json otherVariant = PassShader();
    otherVariant["variant"] = 1;

    struct Case {
        const char* what;
        std::vector<json> entries;
        const char* message;
    };
    const Case cases[] = {
        {"kind 3", {{{"kind", 3}}}, "entry 0: kind must be 1 or 2, not 3"},
        {"kind true", {kindTrue}, "entry 0: kind must be 1 or 2, not true"},
        {"unknown stage", {withKey}, "entry 0: \"stage\" must be one of vertex, fragment, compute, not \"geometry\""},
        {"variant 3", {variantThree}, "entry 0: \"variant\" must be 1 or 2, not 3"},
        {"variant true", {variantTrue}, "entry 0: \"variant\" must be 1 or 2, not true"},
        {"define name", {badName}, "entry 0: define name \"1ST\" is not an identifier"},
        {"define triple", {notPair}, "entry 0: \"defines\" must be a list of [name, value] pairs"},
        {"misspelt key", {extraKey}, "entry 0: unknown key \"define\" for kind 2"},
        {"flag on a pass shader", {renderInterfaceOnPass}, "entry 0: unknown key \"render_interface\" for kind 2"},
        {"stage on a fragment program", {fragmentWithStage}, "entry 0: unknown key \"stage\" for kind 1"},
        {"partial word", {odd}, "entry 0: SPIR-V odd.spv is not a whole number of words"},
        {"header only", {header}, "entry 0: SPIR-V header.spv is not a little-endian module of more than 4 words"},
        {"byte-swapped", {swapped}, "entry 0: SPIR-V swapped.spv is not a little-endian module of more than 4 words"},
        {"missing text", {missingText}, "entry 0: cannot read source absent.glsl"},
        {"no module", {noModule}, "entry 0: \"spirv\" is missing"},
        {"same pass key", {PassShader(), otherVariant, PassShader()}, "entry 2: has the same lookup key as entry 0"},
        {"same program key", {fragment, fragment}, "entry 1: has the same lookup key as entry 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fast_test::CommandResult result = Write({{"entries", c.entries}});
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(Path("out.spvk")));
    }

    const fast_test::CommandResult notJson = Write(json("entries"));
    EXPECT_NE(notJson.output.find("the manifest must be an object with only an \"entries\" list"), std::string::npos)
        << notJson.output;
    // The manifest is valid here, so only the function name can be refused: its last part starts
    // with a digit.
    const fast_test::CommandResult badFunction =
        Write({{"entries", json::array()}}, "--cpp " + Path("out.cpp") + " --function Fast::2nd");
    EXPECT_NE(badFunction.status, 0);
    EXPECT_NE(badFunction.output.find("--function Fast::2nd is not a qualified C++ name"), std::string::npos)
        << badFunction.output;
    // The name must be checked before anything is written, or the pack would already be there.
    EXPECT_FALSE(fs::exists(Path("out.spvk")));
    EXPECT_FALSE(fs::exists(Path("out.cpp")));
}

}  // namespace

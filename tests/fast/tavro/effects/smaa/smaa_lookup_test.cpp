/*
 * Checks the embedded SMAA lookup tables and the text of the three stage shaders without running
 * anything on a GPU. The decoded tables are written to files and compared with an independent
 * decoding by a script, then damaged variants of the same text must all be refused. The shader
 * tests pin the bindings, formats, group size and push block layout that code dispatching the
 * stages depends on.
 */
#include <cstddef>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast/tavro/effects/smaa/smaa_lookup_data.h"
#include "fast/tavro/effects/smaa/smaa_shaders.h"
#include "shaders/block_offsets.h"
#include "shaders/reference_script.h"
#include "shaders/shader_validation.h"
#include "tavro_test/temp_dir.h"

namespace Fast::Tavro {
namespace {

TEST(SmaaLookupData, DecodesToTablesEqualToPythonsDecodingAndSoundTables) {
    const SmaaLookupData data = DecodeSmaaLookupData();
    ASSERT_TRUE(data.Valid());
    // Both sizes are RGBA8 images: 160 * 560 * 4 bytes for the area table and 64 * 16 * 4 for the
    // search table.
    EXPECT_EQ(data.area.size(), 358400u);
    EXPECT_EQ(data.search.size(), 4096u);

    // The directory has to outlive the script call, which opens the files by path.
    tavro_test::TempDir dir;
    const auto text = dir.Path() / "lookup.txt";
    const auto area = dir.Path() / "area.bin";
    const auto search = dir.Path() / "search.bin";
    // Each stream is a temporary, destroyed at the end of its statement. That flushes and closes
    // the file before the script reads it. Binary mode keeps newline translation from altering the
    // bytes.
    std::ofstream(text, std::ios::binary) << EmbeddedSmaaLookupText();
    std::ofstream(area, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.area.data()), static_cast<std::streamsize>(data.area.size()));
    std::ofstream(search, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.search.data()), static_cast<std::streamsize>(data.search.size()));
    const nlohmann::json result = effects_test::RunReferenceScript(
        "smaa_reference.py", {{"tables", {{"text", text.string()}, {"area", area.string()}, {"search", search.string()}}}});
    ASSERT_TRUE(result.contains("faults"));
    // The script reports on the tables written here and on its own decoding of the text, so a
    // mistake in the C++ decoder shows as a difference. The fault list is printed if it is not
    // empty.
    EXPECT_EQ(result["area"], result["python_area"]);
    EXPECT_EQ(result["search"], result["python_search"]);
    EXPECT_EQ(result["faults"], nlohmann::json::array()) << result["faults"].dump(1);
}

TEST(SmaaLookupData, RefusesEveryMalformedText) {
    EXPECT_FALSE(SmaaLookupData{}.Valid());
    const std::string text(EmbeddedSmaaLookupText());
    // Whitespace of the four kinds is skipped.
    std::string spaced;
    // A character goes in after every seventh one. As 7 and 4 share no factor, i % 4 runs through
    // 0, 3, 2, 1, so all four kinds are used.
    for (std::size_t i = 0; i < text.size(); ++i) {
        spaced += text[i];
        if (i % 7 == 0) spaced += " \t\r\n"[i % 4];
    }
    EXPECT_TRUE(DecodeSmaaLookupText(spaced).Valid());

    std::string stray = text;
    stray.insert(stray.size() / 2, "*");
    std::string vertical_tab = text;
    // Many whitespace tests accept a vertical tab, but it is not one of the four kinds the decoder
    // skips.
    vertical_tab.insert(10, "\v");
    std::string non_ascii = text;
    // Where char is signed this value is negative, which matters to a decoder that looks
    // characters up in a table.
    non_ascii[20] = static_cast<char>(0xC3);
    // "=" ends the text: ending it early truncates the stream.
    std::string early_end = text;
    early_end.insert(early_end.size() / 2, "=");
    std::string flipped = text;
    // The replacement always differs from the old character and stays within the alphabet, so the
    // text still reads as valid characters and the fault must be found in the data they encode.
    flipped[40] = flipped[40] == 'A' ? 'B' : 'A';
    // A second stream appended after the first would inflate past the tables.
    const std::string truncated = text.substr(0, text.size() - 200);
    for (const auto& [name, bad] : std::map<std::string, std::string>{{"empty", ""},
                                                                       {"only whitespace", " \n\t\r"},
                                                                       {"only padding", "===="},
                                                                       {"stray character", stray},
                                                                       {"vertical tab", vertical_tab},
                                                                       {"non-ascii", non_ascii},
                                                                       {"ended early", early_end},
                                                                       {"corrupted", flipped},
                                                                       {"truncated", truncated},
                                                                       {"not zlib", "QUJDREVGR0hJSktMTU5PUA=="}}) {
        SCOPED_TRACE(name);
        const SmaaLookupData data = DecodeSmaaLookupText(bad);
        // A refusal must be complete: no partly filled table may be left for a caller to upload.
        EXPECT_FALSE(data.Valid());
        EXPECT_TRUE(data.area.empty());
        EXPECT_TRUE(data.search.empty());
    }
}

TEST(SmaaShaders, StagesCompileValidateAndShareThePushBlock) {
    // The value just past the three stages and the largest byte value both yield an empty string
    // instead of some stage's shader.
    EXPECT_EQ(BuildSmaa1xComputeShader(static_cast<Smaa1xStage>(3)), "");
    EXPECT_EQ(BuildSmaa1xComputeShader(static_cast<Smaa1xStage>(255)), "");
    // The whole map is compared with what the shader declares, so a moved, missing or extra member
    // of the push block fails. The C++ struct is sent as raw bytes and has to match exactly.
    const std::map<std::string, std::size_t> offsets{{"extent", offsetof(SmaaState, extent)},
                                                     {"inverse_extent", offsetof(SmaaState, inverse_extent)}};
    for (const Smaa1xStage stage :
         {Smaa1xStage::EdgeDetection, Smaa1xStage::BlendingWeights, Smaa1xStage::NeighborhoodBlending}) {
        SCOPED_TRACE(static_cast<int>(stage));
        const std::string text = BuildSmaa1xComputeShader(stage);
        EXPECT_EQ(effects_test::ShaderProblems(text), "");
        // GLSL allows discard only in fragment shaders, so none may remain in compute text.
        EXPECT_EQ(text.find("discard;"), std::string::npos);
        // Code that dispatches a stage divides the image size by this group size, so changing one
        // means changing the other.
        EXPECT_NE(text.find("local_size_x = 8, local_size_y = 8, local_size_z = 1"), std::string::npos);
        EXPECT_NE(text.find("binding = 4) uniform sampler smaa_linear_sampler"), std::string::npos);
        EXPECT_NE(text.find("binding = 5) uniform sampler smaa_point_sampler"), std::string::npos);
        EXPECT_EQ(effects_test::BlockOffsets(text, tavro_test::GlslStage::Compute, "SmaaState"), offsets);
    }
    // Each stage writes its image at binding 3, but the format differs: 8-bit channels hold edges
    // and weights, while the blended colour needs half floats. An image bound there must have the
    // matching format.
    EXPECT_NE(BuildSmaa1xComputeShader(Smaa1xStage::EdgeDetection).find("binding = 3, rgba8) uniform writeonly image2D smaa_edges"),
              std::string::npos);
    EXPECT_NE(BuildSmaa1xComputeShader(Smaa1xStage::BlendingWeights).find("binding = 3, rgba8) uniform writeonly image2D smaa_weights"),
              std::string::npos);
    EXPECT_NE(BuildSmaa1xComputeShader(Smaa1xStage::NeighborhoodBlending)
                  .find("binding = 3, rgba16f) uniform writeonly image2D smaa_output"),
              std::string::npos);
}

}  // namespace
}  // namespace Fast::Tavro

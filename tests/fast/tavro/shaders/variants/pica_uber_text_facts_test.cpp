// The text facts of the uber effect code are kept per program identity: a known program is not
// scanned again, and nothing but a matching identity is ever served from the table.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fast/tavro/shaders/variants/pica_uber_effect_block.h"
#include "fast/tavro/shaders/variants/pica_uber_text_facts.h"

namespace Fast::Tavro::UberEffect {
namespace {

using Renderer3ds::PicaShaderSourceIdentity;

PicaShaderSourceIdentity Identity(const std::string& text) {
    return Renderer3ds::IdentifyPicaShaderSource(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A program carrying the facts bit i of `facts` switches on (0 lighting, 1 unsigned texture 0,
// 2 depth), padded with `pad` so programs of equal facts still differ.
std::string Text(unsigned facts, std::size_t pad = 0) {
    std::string text = "#version 450\n";
    if ((facts & 1u) != 0) text += "// pica_lighting_lut_unsigned pica_shadow_factor\n";
    if ((facts & 2u) != 0) text += "layout(set=0,binding=1) uniform usampler2D pica_texture0;\n";
    text += "layout(location=0) out vec4 pica_color;\nvoid main() {\n";
    if ((facts & 4u) != 0) text += "    gl_FragDepth = pica_depth;\n";
    text += "    // " + std::string(pad, 'x') + "\n}\n";
    return text;
}

UberTextFacts Expected(unsigned facts) { return {(facts & 1u) != 0, (facts & 2u) != 0, (facts & 4u) != 0}; }

TEST(UberTextFacts, TheScanFindsEachFactByItsText) {
    for (unsigned facts = 0; facts < 8; ++facts) {
        const std::string text = Text(facts);
        EXPECT_EQ(ScanUberTextFacts(text), Expected(facts)) << facts;
        // Cold and warm asks agree with the scan.
        EXPECT_EQ(KnownUberTextFacts(text, Identity(text)), Expected(facts)) << facts;
        EXPECT_EQ(KnownUberTextFacts(text, Identity(text)), Expected(facts)) << facts;
    }
    const std::string half = "// pica_lighting_lut_unsigned\n" + Text(0);
    EXPECT_FALSE(ScanUberTextFacts(half).fragment_lighting) << "both lighting texts are needed";
}

TEST(UberTextFacts, AKnownProgramIsNotScannedAgain) {
    const std::string lit = Text(7);
    const PicaShaderSourceIdentity identity = Identity(lit);
    ASSERT_EQ(KnownUberTextFacts(lit, identity), Expected(7));
    // A text of the same length under the same identity: the table answers, the text is not read.
    std::string other = lit;
    for (char& c : other)
        if (c != '\n') c = ' ';
    EXPECT_EQ(KnownUberTextFacts(other, identity), Expected(7));
    // Its own identity names another program, which is scanned.
    EXPECT_EQ(KnownUberTextFacts(other, Identity(other)), Expected(0));
}

TEST(UberTextFacts, OnlyAnIdentityOfTheTextsLengthIsTrusted) {
    const std::string lit = Text(7);
    const PicaShaderSourceIdentity identity = Identity(lit);
    ASSERT_EQ(KnownUberTextFacts(lit, identity), Expected(7));
    const std::string longer = Text(0, 40);
    EXPECT_EQ(KnownUberTextFacts(longer, identity), Expected(0)) << "another length: scanned";
    EXPECT_EQ(KnownUberTextFacts(lit, PicaShaderSourceIdentity{}), Expected(7));
    EXPECT_EQ(KnownUberTextFacts(Text(0), PicaShaderSourceIdentity{}), Expected(0)) << "unset: scanned";
    PicaShaderSourceIdentity zero_hash = Identity(Text(0));
    zero_hash.hash_b = 0;
    EXPECT_EQ(KnownUberTextFacts(Text(0), zero_hash), Expected(0));
}

TEST(UberTextFacts, ManyProgramsEachKeepTheirOwnFacts) {
    // Far more programs than the table holds: a program whose slot was taken is scanned again, never
    // answered with another program's facts.
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 2000; ++i) texts.push_back(Text(static_cast<unsigned>(i % 8), i));
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            ASSERT_EQ(KnownUberTextFacts(texts[i], Identity(texts[i])), Expected(static_cast<unsigned>(i % 8)))
                << "program " << i << " round " << round;
        }
    }
}

TEST(UberTextFacts, TheSupportTestReadsTheFactsOfTheIdentifiedProgram) {
    const std::string text = Text(4);  // writes gl_FragDepth
    PicaUberEffectProgramRequest request;
    request.source = text;
    request.hooks.version = Renderer3ds::kPicaShaderHookLayoutVersion;
    request.hooks.source_size = text.size();
    request.hooks.main_offset = text.find("void main()");
    request.hooks.main_end_offset = text.size() - 2;
    request.hooks.output_contract = {1, 1, 0, 2, 0, 0};
    request.source_identity = Identity(text);
    PicaEffectDecisions depth;
    depth.interface_flags = 0x40000000u;
    EXPECT_TRUE(PicaUberEffectSupports(depth, request));
    EXPECT_TRUE(PicaUberEffectSupports(depth, request)) << "warm";
    const std::string flat = Text(0, text.size() - Text(0).size());
    ASSERT_EQ(flat.size(), text.size());
    request.source = flat;
    request.source_identity = Identity(flat);
    EXPECT_FALSE(PicaUberEffectSupports(depth, request)) << "another program of the same length";
}

}  // namespace
}  // namespace Fast::Tavro::UberEffect

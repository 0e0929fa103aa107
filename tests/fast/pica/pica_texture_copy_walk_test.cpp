/*
 * Checks the planning of a raw copy as a list of contiguous spans, the reading of destination
 * bytes back through such spans, and a bounds test on texture coordinates. A plan splits wherever
 * either side reaches the end of a line, and reports where input and output end. The reader goes
 * the other way, from a destination address to the source bytes that land there. Most cases sit
 * exactly on a limit or one step past it.
 */
#include "fast/pica/pica_texture_copy_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Fast::Renderer3ds::PicaDisplayTransferView;
using Fast::Renderer3ds::PicaRawCopySpan;
using Fast::Renderer3ds::PicaTextureCopyWalk;

// Line and gap lengths count units of 16 bytes and travel in the view's width and height fields.
// With all four left at zero the copy is contiguous on both sides.
PicaDisplayTransferView Copy(std::uint32_t input, std::uint32_t output, std::uint32_t bytes,
                             std::uint16_t inputLine = 0, std::uint16_t inputGap = 0, std::uint16_t outputLine = 0,
                             std::uint16_t outputGap = 0) {
    PicaDisplayTransferView view;
    view.input_physical_address = input;
    view.output_physical_address = output;
    view.texture_copy_bytes = bytes;
    view.input_width = inputLine;
    view.input_height = inputGap;
    view.output_width = outputLine;
    view.output_height = outputGap;
    return view;
}

// Flattens spans to tuples of source, destination and size, which compare as whole lists in one
// assertion.
std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> Spans(const PicaTextureCopyWalk& walk) {
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> spans;
    for (const PicaRawCopySpan& s : walk.spans) spans.emplace_back(s.source_address, s.destination_address, s.size);
    return spans;
}

TEST(PicaTextureCopyWalk, RefusesZeroSizesAndWrappingAddresses) {
    struct Case {
        const char* name;
        PicaDisplayTransferView view;
        const char* error;
    };
    // Fifteen bytes round down to zero 16-byte units. The address cases each end at 0x100000001:
    // 0xFFFFFFE1 + 32 for the plain ones, and 0xFFFFFFB1 + 80 for the strided one, whose 48 bytes
    // make three lines with two gaps.
    const Case cases[] = {
        {"fifteen bytes", Copy(0x1000, 0x2000, 15), "raw PICA copy has zero size or strided width"},
        {"zero input line with a gap", Copy(0x1000, 0x2000, 64, 0, 1), "raw PICA copy has zero size or strided width"},
        {"zero output line with a gap", Copy(0x1000, 0x2000, 64, 0, 0, 0, 1),
         "raw PICA copy has zero size or strided width"},
        {"input one past the end", Copy(0xFFFFFFF0u - 15, 0x2000, 32), "raw PICA copy wraps physical addresses"},
        {"output one past the end", Copy(0x1000, 0xFFFFFFE1u, 32), "raw PICA copy wraps physical addresses"},
        // Gaps count between lines only: 3 lines of 16 with gaps of 16 end 80 bytes on.
        {"strided input past the end", Copy(0xFFFFFFB0u + 1, 0x2000, 48, 1, 1), "raw PICA copy wraps physical addresses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaTextureCopyWalk walk;
        std::string error;
        EXPECT_FALSE(Fast::Renderer3ds::PlanPicaTextureCopyWalk(c.view, walk, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(walk.spans.empty());
    }

    // The accepted counterparts start one byte lower and end exactly at 2^32. The end is
    // exclusive, so it needs 64 bits although the last byte copied still has a 32-bit address.
    PicaTextureCopyWalk walk;
    std::string error;
    ASSERT_TRUE(Fast::Renderer3ds::PlanPicaTextureCopyWalk(Copy(0xFFFFFFE0u, 0x2000, 32), walk, &error)) << error;
    EXPECT_EQ(walk.input_end, std::uint64_t{1} << 32);
    ASSERT_TRUE(Fast::Renderer3ds::PlanPicaTextureCopyWalk(Copy(0xFFFFFFB0u, 0x2000, 48, 1, 1), walk, &error));
    EXPECT_EQ(walk.input_end, std::uint64_t{1} << 32);
}

TEST(PicaTextureCopyWalk, WalksLinesAndGapsOfBothSides) {
    PicaTextureCopyWalk walk;
    std::string error;
    // No gaps: one span of the 16-byte-aligned size.
    ASSERT_TRUE(Fast::Renderer3ds::PlanPicaTextureCopyWalk(Copy(0x1000, 0x8000, 100), walk, &error)) << error;
    // The size rounds down, from 100 to 96. The outer parentheses keep the commas in the braces
    // from being taken as separate macro arguments.
    EXPECT_EQ(Spans(walk), (decltype(Spans(walk)){{0x1000, 0x8000, 96}}));
    EXPECT_EQ(walk.size, 96u);

    // Input lines of 32 bytes with 16-byte gaps, output lines of 48 bytes with 32-byte gaps.
    ASSERT_TRUE(Fast::Renderer3ds::PlanPicaTextureCopyWalk(Copy(0x1000, 0x8000, 96, 2, 1, 3, 2), walk, &error));
    // Input lines start at 0x1000, 0x1030 and 0x1060, output lines at 0x8000 and 0x8050. The first
    // input line fills 32 of the 48 output bytes; the second is cut after 16, where the output
    // line ends, and its other 16 bytes go to 0x8050. The third input line then fits whole behind
    // them.
    EXPECT_EQ(Spans(walk), (decltype(Spans(walk)){{0x1000, 0x8000, 32},
                                                  {0x1030, 0x8020, 16},
                                                  {0x1040, 0x8050, 16},
                                                  {0x1060, 0x8060, 32}}));
    // The ends include the gaps crossed but none after the last line: two on the input side and
    // one on the output side, giving 0x1080 and 0x8080.
    EXPECT_EQ(walk.input_end, 0x1000u + 96 + 2 * 16);
    EXPECT_EQ(walk.output_end, 0x8000u + 96 + 1 * 32);
}

TEST(ReadPicaRawCopyBytes, ServesAcrossSpansAndFailsOutsideThemWhole) {
    // The surface starts at 0x1000; two spans land back to back at 0x8000 from separate source runs.
    std::vector<std::uint8_t> encoded(256);
    // Each byte's value equals its offset in the surface, so an expected value directly names the
    // source position.
    std::iota(encoded.begin(), encoded.end(), std::uint8_t{0});
    const std::vector<PicaRawCopySpan> spans{{0x1000, 0x8000, 16}, {0x1040, 0x8010, 16}};

    std::vector<std::uint8_t> bytes(8);
    // Address 0x800C is 12 bytes into the first span, which supplies offsets 12 to 15. The read
    // continues at 0x8010, which maps to 0x1040, hence offsets 64 to 67.
    ASSERT_TRUE(Fast::Renderer3ds::ReadPicaRawCopyBytes(spans, 0x1000, encoded, 0x800C, bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{12, 13, 14, 15, 64, 65, 66, 67}));

    // One byte past the second span: the read fails as a whole.
    std::vector<std::uint8_t> past(5);
    EXPECT_FALSE(Fast::Renderer3ds::ReadPicaRawCopyBytes(spans, 0x1000, encoded, 0x801C, past));
    std::vector<std::uint8_t> none(1);
    // 0x7FFF lies one byte before the first span's destination.
    EXPECT_FALSE(Fast::Renderer3ds::ReadPicaRawCopyBytes(spans, 0x1000, encoded, 0x7FFF, none));
    // A span reading before the surface, or past its encoded bytes, is refused rather than wrapped.
    const std::vector<PicaRawCopySpan> below{{0x0FF0, 0x8000, 16}};
    EXPECT_FALSE(Fast::Renderer3ds::ReadPicaRawCopyBytes(below, 0x1000, encoded, 0x8000, none));
    const std::vector<PicaRawCopySpan> beyond{{0x10F8, 0x8000, 16}};
    std::vector<std::uint8_t> tail(9);
    // The span starts at offset 248, leaving 8 encoded bytes. Nine would still fit the span's own
    // 16, so the refusal comes from the encoded size, and the read of eight below succeeds.
    EXPECT_FALSE(Fast::Renderer3ds::ReadPicaRawCopyBytes(beyond, 0x1000, encoded, 0x8000, tail));
    std::vector<std::uint8_t> fits(8);
    EXPECT_TRUE(Fast::Renderer3ds::ReadPicaRawCopyBytes(beyond, 0x1000, encoded, 0x8000, fits));
}

TEST(PicaTextureCoordinatesInsideOwnedRect, ToleratesAThousandthAndNoMore) {
    // Owned texels [32, 96) x [0, 64) of a 128 x 128 texture: u in [0.25, 0.75], v in [0, 0.5].
    const auto inside = [](float minU, float maxU, float minV, float maxV) {
        return Fast::Renderer3ds::PicaTextureCoordinatesInsideOwnedRect({minU, maxU, minV, maxV}, 32, 0, 96, 64, 128,
                                                                        128);
    };
    EXPECT_TRUE(inside(0.25f, 0.75f, 0.0f, 0.5f));
    EXPECT_TRUE(inside(0.2491f, 0.7509f, -0.0009f, 0.5009f));
    // Each of these four cases moves a single bound out by 0.0011, so the four sides are checked
    // separately.
    EXPECT_FALSE(inside(0.25f - 0.0011f, 0.75f, 0.0f, 0.5f));
    EXPECT_FALSE(inside(0.25f, 0.75f + 0.0011f, 0.0f, 0.5f));
    EXPECT_FALSE(inside(0.25f, 0.75f, -0.0011f, 0.5f));
    EXPECT_FALSE(inside(0.25f, 0.75f, 0.0f, 0.5011f));
    // A texture width of zero is refused, even with all coordinates at zero.
    EXPECT_FALSE(Fast::Renderer3ds::PicaTextureCoordinatesInsideOwnedRect({0, 0, 0, 0}, 0, 0, 1, 1, 0, 128));
}

}  // namespace

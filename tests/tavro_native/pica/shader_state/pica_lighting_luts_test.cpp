/*
 * Checks the rules that decide which lighting lookup tables matter and how their words are read.
 * Support is a fixed relation between environment and table number, and the usage query combines
 * it with the decoded lighting state: the enable bits, the environment and the active lights.
 * Usage cases therefore go through the register decoder first, while the table, cursor and entry
 * checks call their functions directly.
 */
#include "tavro_native/pica/shader_state/pica_lighting_luts.h"

#include <gtest/gtest.h>

#include "lighting_test_packets.h"

namespace {

using namespace lighting_test;
using namespace Fast::Tavro;

TEST(PicaLightingLutsTest, EnvironmentSupportTable) {
    // Row per table: the environments 0 to 8 that read it.
    struct Row {
        std::uint32_t table;
        const char* environments;  // character e is '1' when environment e reads the table
    };
    // Tables 8 and 15 share a pattern, as do 16 and 23, so both ends of each run of eight are
    // covered. Column 7 is '0' in each row, and tables 2, 7 and 24 are read by no environment.
    const Row rows[] = {
        {0, "101111101"}, {1, "001110101"}, {3, "010101101"}, {4, "000011001"}, {5, "000011001"},
        {6, "111011101"}, {8, "110011101"}, {15, "110011101"}, {16, "111111101"}, {23, "111111101"},
        {2, "000000000"}, {7, "000000000"}, {24, "000000000"},
    };
    for (const Row& row : rows) {
        for (std::uint32_t environment = 0; environment <= 8; ++environment) {
            EXPECT_EQ(IsPicaLightingLutSamplerSupported(environment, row.table), row.environments[environment] == '1')
                << "table " << row.table << " environment " << environment;
        }
        for (std::uint32_t environment = 9; environment < 16; ++environment) {
            EXPECT_FALSE(IsPicaLightingLutSamplerSupported(environment, row.table));
        }
    }
}

TEST(PicaLightingLutsTest, TableNumbersCursorAndEntries) {
    for (std::uint32_t table = 0; table < 32; ++table) {
        const bool valid = table == 0 || table == 1 || (table >= 3 && table <= 6) || (table >= 8 && table <= 23);
        EXPECT_EQ(IsPicaLightingLutTableValid(table), valid) << table;
    }
    // The low 13 bits are kept. That is enough for the largest position, table 23 entry 255, which
    // is 23 * 256 + 255 = 6143.
    EXPECT_EQ(DecodePicaLightingLutWriteCursor(0xFFFFE123u), 0x0123u);
    EXPECT_EQ(DecodePicaLightingLutWriteCursor(23u * 256u + 255u), 23u * 256u + 255u);

    EXPECT_EQ(DecodePicaLightingLutEntry(0x000FFFu), (std::pair{1.0f, 0.0f}));
    EXPECT_EQ(DecodePicaLightingLutEntry(0x7FF000u), (std::pair{0.0f, 1.0f}));
    // The upper 12 bits are sign and magnitude, not two's complement: 0xFFF is minus 2047 / 2047,
    // or -1, and 0x801 on the next line is -1 / 2047. The low 12 bits are unsigned over 4095.
    EXPECT_EQ(DecodePicaLightingLutEntry(0xFFF800u), (std::pair{2048.0f / 4095.0f, -1.0f}));
    EXPECT_EQ(DecodePicaLightingLutEntry(0x801001u), (std::pair{1.0f / 4095.0f, -1.0f / 2047.0f}));
    EXPECT_EQ(DecodePicaLightingLutEntry(0xFF000000u), (std::pair{0.0f, 0.0f}));  // bits above 23 ignored
}

TEST(PicaLightingLutsTest, UsageFollowsSamplersEnvironmentAndActiveLights) {
    struct Case {
        const char* name;
        std::uint32_t environment;
        std::uint32_t config1;
        std::uint32_t light_count_minus_one;
        bool uses;
    };
    // Clearing a bit of kNoTables switches a table on. The mask 0x7B0000 clears bits 16, 17 and 19
    // to 22 together. Distance attenuation counts as used even in environment 7, where the support
    // relation above has no table at all.
    const Case cases[] = {
        {"every table off", 0, kNoTables, 7, false},
        {"D0 on", 0, kNoTables & ~(1u << 16), 0, true},
        {"D0 on where the environment lacks it", 1, kNoTables & ~(1u << 16), 0, false},
        {"RB on in environment 4", 4, kNoTables & ~(1u << 22), 0, true},
        {"RB on in environment 3", 3, kNoTables & ~(1u << 22), 0, false},
        {"distance attenuation of light 0", 3, kNoTables & ~(1u << 24), 0, true},
        {"spot of light 0", 0, kNoTables & ~(1u << 8), 0, true},
        {"spot of light 0 in environment 2", 2, kNoTables & ~(1u << 8), 0, false},
        {"distance attenuation of an inactive light", 0, kNoTables & ~(1u << 25), 0, false},
        {"distance attenuation of the second active light", 0, kNoTables & ~(1u << 25), 1, true},
        {"every sampler on in environment 7", 7, kNoTables & ~0x7B0000u, 7, false},
        {"distance attenuation needs no environment", 7, kNoTables & ~(1u << 24), 0, true},
    };
    for (const Case& c : cases) {
        auto packet = LitPacket(Environment(c.environment), c.config1);
        packet->registers[kLightCount] = c.light_count_minus_one;
        // Slot n holds light n, so light 1 is inactive with a count register of 0 and active with
        // 1.
        packet->registers[kPermutation] = 0x76543210;
        EXPECT_EQ(PicaLightingUsesLuts(DecodePicaFragmentLighting(packet->registers)), c.uses) << c.name;
    }
    // A zero second word leaves all tables switched on, so only the cleared enable register can
    // make the answer false.
    auto unlit = LitPacket(0, 0);
    unlit->registers[kEnable] = 0;
    EXPECT_FALSE(PicaLightingUsesLuts(DecodePicaFragmentLighting(unlit->registers)));
}

}  // namespace

/*
 * Compares the CRC-64 functions with Python's crcmod and then pins how the three entry points
 * relate. The first test sends a list of lengths to a script, which builds the same bytes from the
 * same formula and prints one checksum per line, read back in the same order. The second test
 * needs no Python and checks the complement and chaining rules on fixed inputs.
 */
#include "vorn/utils/crc64.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "vorn_test_support.h"

namespace {

// Buffers both sides can make: byte i of buffer n is (i * 131 + n * 7 + (i >> 3)) & 0xFF.
std::vector<unsigned char> GeneratedBuffer(std::size_t n, std::size_t length) {
    std::vector<unsigned char> bytes(length);
    // For n = 3 and i = 8 this is 1048 + 21 + 1 = 1070, and 1070 & 0xFF = 46. Without the i >> 3
    // term the bytes would repeat every 256.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>((i * 131 + n * 7 + (i >> 3)) & 0xFF);
    return bytes;
}

constexpr std::size_t kLengths[] = {0, 1, 2, 7, 8, 9, 63, 64, 255, 256, 1000, 4099};

TEST(Crc64Test, MatchesCrcmodCrc64WeOnGeneratedBuffers) {
    const std::string script = R"(
import crcmod.predefined, sys
crc = crcmod.predefined.mkCrcFun('crc-64-we')
lengths = [int(x) for x in sys.argv[1].split(',')]
for n, length in enumerate(lengths):
    data = bytes(((i * 131 + n * 7 + (i >> 3)) & 0xFF) for i in range(length))
    print('%016x' % crc(data))
print('%016x' % crc(b'123456789'))
)";
    std::string lengths;
    for (const std::size_t length : kLengths) lengths += (lengths.empty() ? "" : ",") + std::to_string(length);
    // Starts as a failure, so a run that never sets it stops at the assert before any output is
    // parsed.
    int exitCode = -1;
    const std::string output = vorn_test::RunPython(script, {lengths}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output;

    std::istringstream lines(output);
    for (std::size_t n = 0; n < std::size(kLengths); ++n) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected)) << output;
        const auto bytes = GeneratedBuffer(n, kLengths[n]);
        // Sixteen zero-padded hex digits plus the terminator, matching the script's %016x.
        char actual[17];
        std::snprintf(actual, sizeof(actual), "%016llx",
                      static_cast<unsigned long long>(crc64(bytes.data(), static_cast<uint32_t>(bytes.size()))));
        EXPECT_EQ(actual, expected) << "length " << kLengths[n];
    }
    std::string check;
    ASSERT_TRUE(std::getline(lines, check));
    EXPECT_EQ(check, "62ec59e3f1a4f00a");
    EXPECT_EQ(crc64("123456789", 9), 0x62EC59E3F1A4F00Aull);
}

TEST(Crc64Test, PathKeyIsTheComplementAndChainingContinuesARegister) {
    EXPECT_EQ(CRC64_Table[1], 0x42F0E1EBA9EA3693ull);
    EXPECT_EQ(CRC64(""), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(crc64("", 0), 0u);
    EXPECT_EQ(CRC64("123456789"), ~0x62EC59E3F1A4F00Aull);
    const std::string path = "textures/skybox/day.png";
    EXPECT_EQ(CRC64(path.c_str()), ~crc64(path.data(), static_cast<uint32_t>(path.size())));

    const auto whole = GeneratedBuffer(3, 300);
    for (const uint32_t split : {1u, 17u, 299u}) {
        const uint64_t head = crc64(whole.data(), split);
        // crc64 returns the complement of its register, so ~head recovers the register after the
        // first part. update_crc64 continues from there and complements at the end; passing head
        // itself would give another checksum.
        EXPECT_EQ(update_crc64(whole.data() + split, 300 - split, ~head), crc64(whole.data(), 300)) << split;
    }
    EXPECT_EQ(update_crc64(nullptr, 0, 0x1234), ~0x1234ull);
}

}  // namespace

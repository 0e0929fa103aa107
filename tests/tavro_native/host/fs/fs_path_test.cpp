/*
 * Tests how guest paths become host paths. DecodeArchiveRelativePath reads a path from guest
 * memory and yields one relative to the archive, or nothing if it would leave it; DescribeLowPath
 * turns the same input into text for event names and has an answer for unreadable input too.
 * ResolveSaveDataPath is the second barrier: it looks at the host file system and refuses paths
 * whose symbolic links lead out of the save root.
 */
#include "tavro_native/host/fs/fs_path.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kBase = 0x10000000;

// Maps one writable guest region per test; Put and PutUtf16 place path text at its start.
class GuestPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(memory_.MapRegion({"data", kBase, 0x2000, true, false, {}}, &error)) << error;
    }
    // Writes exactly the given bytes. A terminator must be part of the text or come from what
    // already lies behind it.
    void Put(const std::string& text) {
        ASSERT_TRUE(memory_.WriteBytes(kBase, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    }
    // Stores each code unit low byte first and, like Put, adds no terminator.
    void PutUtf16(const std::u16string& text) {
        std::vector<std::uint8_t> bytes;
        for (char16_t c : text) {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        ASSERT_TRUE(memory_.WriteBytes(kBase, bytes));
    }
    NativeA32Memory memory_;
};

// A colon counts only when a slash or backslash follows it and at least one character precedes it,
// so neither a network share nor a leading colon qualifies.
TEST(FsPathRules, DevicePathNeedsColonSlashAfterTheFirstCharacter) {
    EXPECT_TRUE(IsDevicePath("C:\\games\\m.json"));
    EXPECT_TRUE(IsDevicePath("sdmc:/x"));
    EXPECT_FALSE(IsDevicePath("package/m.json"));
    EXPECT_FALSE(IsDevicePath("\\\\server\\share\\m.json"));
    EXPECT_FALSE(IsDevicePath(":/x"));
}

TEST_F(GuestPathTest, AsciiPathsDecodeRelativeToTheArchiveOrAreRefused) {
    struct Case {
        std::string text;
        const char* expected;  // null: refused
    };
    // Dots are resolved before the check: dir/../save00.bin stays inside, while a/../../x climbs
    // one level too far. Backslashes count as separators, and a colon is refused even without a
    // slash. A path that ends up empty, such as a lone slash or a leading zero byte, is refused
    // too.
    const std::vector<Case> cases = {
        {"/save00.bin", "save00.bin"},
        {"save00.bin", "save00.bin"},
        {"./save00.bin", "save00.bin"},
        {"dir/../save00.bin", "save00.bin"},
        {"//a/b", "a/b"},
        {"/etc/passwd", "etc/passwd"},
        {"a\\b", "a/b"},
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"..\\x", nullptr},
        {"C:x", nullptr},
        {"c:/x", nullptr},
        {"sdmc:/x", nullptr},
        {"/", nullptr},
        {std::string("\0abc", 4), nullptr},
    };
    for (const Case& c : cases) {
        Put(c.text + std::string(1, '\0'));
        // The size passed includes the terminator added above.
        const auto decoded = DecodeArchiveRelativePath(memory_, kFsPathAscii, static_cast<std::uint32_t>(c.text.size() + 1), kBase);
        if (c.expected == nullptr) {
            // The streamed part is evaluated only when the check fails, and then decoded holds a
            // value.
            EXPECT_FALSE(decoded) << c.text << " -> " << decoded->string();
        } else {
            ASSERT_TRUE(decoded) << c.text;
            EXPECT_EQ(decoded->generic_string(), c.expected) << c.text;
        }
    }
}

TEST_F(GuestPathTest, SizeAndTypeLimits) {
    Put("abcd");
    EXPECT_FALSE(DecodeArchiveRelativePath(memory_, kFsPathAscii, 0, kBase));
    // 4096 is the largest accepted size. It may exceed the text, which ends at its terminator.
    EXPECT_TRUE(DecodeArchiveRelativePath(memory_, kFsPathAscii, 4096, kBase));
    EXPECT_FALSE(DecodeArchiveRelativePath(memory_, kFsPathAscii, 4097, kBase));
    EXPECT_FALSE(DecodeArchiveRelativePath(memory_, kFsPathBinary, 4, kBase));
    // UTF-16 text needs an even number of bytes.
    EXPECT_FALSE(DecodeArchiveRelativePath(memory_, kFsPathUtf16, 3, kBase));
    EXPECT_FALSE(DecodeArchiveRelativePath(memory_, kFsPathAscii, 4, 0x20000000));
    PutUtf16(u"/s\u00e9.bin");
    // Seven code units take 14 bytes, and the size of 16 adds one more unit behind them. The
    // accented letter comes back as the two UTF-8 bytes C3 A9.
    const auto decoded = DecodeArchiveRelativePath(memory_, kFsPathUtf16, 16, kBase);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->generic_string(), "s\xc3\xa9.bin");
    PutUtf16(u"..\\x");
    EXPECT_FALSE(DecodeArchiveRelativePath(memory_, kFsPathUtf16, 8, kBase));
}

TEST_F(GuestPathTest, DescriptionsOfEveryPathKind) {
    Put("/save00.bin");
    EXPECT_EQ(DescribeLowPath(memory_, kFsPathAscii, 12, kBase), "char:/save00.bin");
    // An empty path has no data, so neither its size nor its address is looked at.
    EXPECT_EQ(DescribeLowPath(memory_, kFsPathEmpty, 5000, kBase), "empty");
    EXPECT_EQ(DescribeLowPath(memory_, kFsPathAscii, 5000, kBase), "oversize");
    EXPECT_EQ(DescribeLowPath(memory_, kFsPathAscii, 4, 0x30000000), "unmapped");
    // A size of zero reads nothing, so the unmapped address does not matter.
    EXPECT_EQ(DescribeLowPath(memory_, kFsPathBinary, 0, 0x30000000), "type2:");
    ASSERT_TRUE(memory_.Fill(kBase, 32, 0));
    EXPECT_EQ(DescribeLowPath(memory_, kFsPathBinary, 12, kBase), "type2:" + std::string(24, '0'));
    ASSERT_TRUE(memory_.Fill(kBase, 20, 0xAB));
    std::string sixteen;
    for (int i = 0; i < 16; ++i) {
        sixteen += "ab";
    }
    // Of the 20 bytes only the first 16 are shown, which gives 32 hex digits.
    EXPECT_EQ(DescribeLowPath(memory_, 9, 20, kBase), "type9:" + sixteen);
    PutUtf16(u"/a\u00e9\n");
    // The earlier fill left 0xAB behind the text, so a terminator is set by hand. The sixth unit
    // covered by the size is still 0xAB and must not show up.
    ASSERT_TRUE(memory_.Fill(kBase + 8, 2, 0));
    EXPECT_EQ(DescribeLowPath(memory_, kFsPathUtf16, 12, kBase), "wchar:/a??");
    // The literal is split because the b would otherwise be read as another hex digit of the
    // escape. Both control characters become question marks, and the c behind the zero byte is
    // dropped.
    Put(std::string("a\x01\x7f" "b\0c", 6));
    EXPECT_EQ(DescribeLowPath(memory_, kFsPathAscii, 6, kBase), "char:a??b");
}

// Links are judged by where they lead: those that stay under the root are accepted, those that
// leave it are refused.
TEST(SaveRootBoundary, LinksLeadingOutsideAreRefused) {
    tavro_test::TempDir temp;
    const fs::path root = temp.Path() / "save";
    const fs::path outside = temp.Path() / "outside";
    fs::create_directories(root / "dir");
    fs::create_directories(outside);
    std::ofstream(outside / "secret.bin") << "secret";
    std::ofstream(root / "inner.bin") << "inner";
    fs::create_symlink(outside, root / "out_dir");
    fs::create_symlink(outside / "secret.bin", root / "out_file");
    // The target does not exist, yet the link must be refused, because creating a file through it
    // would place that file outside the root.
    fs::create_symlink(outside / "missing.bin", root / "dangling");
    fs::create_symlink(root / "inner.bin", root / "in_file");
    fs::create_symlink(root / "dir", root / "in_dir");

    struct Case {
        const char* relative;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"inner.bin", true},        {"new.bin", true},          {"dir/new.bin", true},
        {"in_file", true},          {"in_dir/new.bin", true},   {"out_dir/secret.bin", false},
        {"out_dir/new.bin", false}, {"out_file", false},        {"dangling", false},
        {"missing/x.bin", true},    {".", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto resolved = ResolveSaveDataPath(root, c.relative, &error);
        EXPECT_EQ(resolved.has_value(), c.accepted) << c.relative << ": " << error;
        if (resolved) {
            // The result is the path as requested, not the target of a link on the way.
            EXPECT_EQ(*resolved, root / c.relative);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    // A root that does not exist is refused, and the error pointer may be null.
    EXPECT_FALSE(ResolveSaveDataPath(temp.Path() / "no_root", "x.bin", nullptr));
}

}  // namespace
}  // namespace TavroNativeGame

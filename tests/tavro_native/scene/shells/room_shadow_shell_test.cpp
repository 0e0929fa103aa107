/*
 * Covers the binary form of a shell and the disk cache built on it. Encoding is compared byte for
 * byte with fixtures made by a separate script, and decoding must give the same mesh back, but
 * only for the key and interior flag the caller asks for. Invalid shells encode to an empty vector
 * and bad files decode to null. The cache tests save or plant files in a temporary directory and
 * load them again, where the build grid and the file size are checked as well.
 */
#include "tavro_native/scene/shells/room_shadow_shell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tavro_test/temp_dir.h"

namespace Fast::Renderer3ds {
namespace {

// A missing file is recorded as a failure but doesn't stop the test; the caller then goes on with
// an empty vector.
std::vector<std::uint8_t> Fixture(const std::string& name) {
    std::ifstream file(std::string(TAVRO_ROOM_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Puts raw bytes at the path without going through SaveRoomShadowShell, so a test can plant
// exactly the file it wants. The parent folder has to be made first, as shells live in a subfolder
// of the cache directory.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Two triangles over four vertices that encode and load without complaint. The exterior variant
// needs zero masks, because the encoder refuses others, and the grid must be the build grid or the
// cache won't load the file.
RoomShadowShell SmallShell(bool interior) {
    RoomShadowShell shell;
    shell.key = 0x1122334455667788ull;
    shell.grid = kRoomShadowShellBuildGrid;
    shell.interior = interior;
    shell.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    shell.indices = {0, 1, 2, 0, 2, 3};
    shell.masks = {interior ? 0x8000000000000001ull : 0, 0};
    return shell;
}

TEST(RoomShadowShellFile, AgreesWithAnIndependentEncoderAndDecoder) {
    // Random shells encoded by tests/fixtures/room_shells/make_rssh_fixtures.py from the field table.
    struct Source {
        std::uint64_t key;
        std::uint32_t grid;
        bool interior;
        std::vector<std::array<float, 3>> vertices;
        std::vector<std::uint32_t> indices;
        std::vector<std::uint64_t> masks;
    };
    const std::vector<Source> sources = {
#include "../../../fixtures/room_shells/rssh_shells.inc"
    };
    for (std::size_t n = 0; n < sources.size(); ++n) {
        const Source& s = sources[n];
        RoomShadowShell shell;
        shell.key = s.key;
        shell.grid = s.grid;
        shell.interior = s.interior;
        shell.vertices = s.vertices;
        shell.indices = s.indices;
        shell.masks = s.masks;
        // The fixture number is the position in the included list, so the list and the files must
        // keep the same order.
        const std::vector<std::uint8_t> expected = Fixture("rssh_" + std::to_string(n) + ".bin");
        EXPECT_EQ(EncodeRoomShadowShell(shell), expected) << n;
        const auto decoded = DecodeRoomShadowShell(expected, s.key, s.interior);
        ASSERT_TRUE(decoded) << n;
        EXPECT_EQ(decoded->vertices, s.vertices);
        EXPECT_EQ(decoded->indices, s.indices);
        EXPECT_EQ(decoded->masks, s.masks);
        EXPECT_EQ(decoded->grid, s.grid);
        // The test sets no bounds on its shell, yet they must be valid after decoding.
        EXPECT_TRUE(decoded->bounds.valid);
        // The same bytes are refused when either the interior flag or the key differs from what
        // the caller expects.
        EXPECT_FALSE(DecodeRoomShadowShell(expected, s.key, !s.interior)) << n;
        EXPECT_FALSE(DecodeRoomShadowShell(expected, s.key + 1, s.interior)) << n;
    }
}

TEST(RoomShadowShellFile, AnyChangedByteMakesTheFileUndecodable) {
    const RoomShadowShell shell = SmallShell(true);
    const std::vector<std::uint8_t> bytes = EncodeRoomShadowShell(shell);
    // 48 bytes for header and trailer, 12 for each vertex (three floats) and 20 for each triangle
    // (three 32-bit indices and a 64-bit mask): 48 + 48 + 40 = 136.
    ASSERT_EQ(bytes.size(), 48u + 12 * 4 + 20 * 2);
    ASSERT_TRUE(DecodeRoomShadowShell(bytes, shell.key, true));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Flips the lowest and then the highest bit of each byte, which makes 272 damaged copies,
        // and none may decode.
        for (const std::uint8_t flip : {0x01, 0x80}) {
            std::vector<std::uint8_t> changed = bytes;
            changed[i] ^= flip;
            EXPECT_FALSE(DecodeRoomShadowShell(changed, shell.key, true)) << "byte " << i;
        }
    }
    // The length must match exactly: one byte more or one byte less is refused.
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(DecodeRoomShadowShell(longer, shell.key, true));
    EXPECT_FALSE(DecodeRoomShadowShell(std::span(bytes).first(bytes.size() - 1), shell.key, true));
}

TEST(RoomShadowShellFile, AnEmptyShellIsTheBareHeaderAndTrailer) {
    RoomShadowShell shell;
    shell.key = 7;
    const std::vector<std::uint8_t> bytes = EncodeRoomShadowShell(shell);
    ASSERT_EQ(bytes.size(), 48u);
    const auto decoded = DecodeRoomShadowShell(bytes, 7, false);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->vertices.empty());
    EXPECT_FALSE(decoded->bounds.valid);
}

TEST(RoomShadowShellFile, RefusesToEncodeInvalidShells) {
    // Starts from a shell that encodes, so the single change passed in is what causes a refusal.
    const auto broken = [](auto change) {
        RoomShadowShell shell = SmallShell(true);
        change(shell);
        return EncodeRoomShadowShell(shell).empty();
    };
    EXPECT_TRUE(broken([](RoomShadowShell& s) { s.grid = 7; }));
    EXPECT_TRUE(broken([](RoomShadowShell& s) { s.grid = 2049; }));
    // With four vertices the highest valid index is 3. The next case leaves five indices, which is
    // no whole number of triangles.
    EXPECT_TRUE(broken([](RoomShadowShell& s) { s.indices[5] = 4; }));
    EXPECT_TRUE(broken([](RoomShadowShell& s) { s.indices.pop_back(); }));
    EXPECT_TRUE(broken([](RoomShadowShell& s) { s.vertices[1][2] = 1.5e8f; }));
    EXPECT_TRUE(broken([](RoomShadowShell& s) { s.interior = false; }));  // nonzero mask on an exterior
    // The limit of 1e8 is inclusive and applies to the magnitude, so -1e8 still encodes while
    // 1.5e8 above does not.
    EXPECT_FALSE(broken([](RoomShadowShell& s) { s.vertices[1][2] = -1e8f; }));
}

TEST(RoomShadowShellCache, KeepsInteriorAndExteriorShellsOfOneKeySideBySide) {
    tavro_test::TempDir dir;
    const RoomShadowShell interior = SmallShell(true);
    const RoomShadowShell exterior = SmallShell(false);
    std::string error;
    ASSERT_TRUE(SaveRoomShadowShell(dir.Path(), interior, &error)) << error;
    // Same key as the shell just saved. The exterior file has its own name suffix, so neither save
    // overwrites the other.
    ASSERT_TRUE(SaveRoomShadowShell(dir.Path(), exterior, &error)) << error;
    EXPECT_EQ(RoomShadowShellPath(dir.Path(), interior.key, true).filename(), "1122334455667788.bin");
    EXPECT_EQ(RoomShadowShellPath(dir.Path(), interior.key, false),
              dir.Path() / "shadow-shells" / "1122334455667788-exterior.bin");
    const auto loadedInterior = LoadRoomShadowShell(dir.Path(), interior.key, true);
    const auto loadedExterior = LoadRoomShadowShell(dir.Path(), interior.key, false);
    ASSERT_TRUE(loadedInterior);
    ASSERT_TRUE(loadedExterior);
    EXPECT_EQ(loadedInterior->masks, interior.masks);
    EXPECT_EQ(loadedExterior->masks, exterior.masks);
    EXPECT_FALSE(LoadRoomShadowShell(dir.Path(), interior.key + 1, true));
    // An empty cache directory is simply a miss.
    EXPECT_FALSE(LoadRoomShadowShell({}, interior.key, true));
}

TEST(RoomShadowShellCache, LoadsOnlyShellsBuiltWithTheProgramsGrid) {
    tavro_test::TempDir dir;
    RoomShadowShell shell = SmallShell(true);
    shell.grid = 256;
    const std::vector<std::uint8_t> bytes = EncodeRoomShadowShell(shell);
    // Shows that the file itself is sound, so the refusal below comes from its grid and not from
    // damage.
    ASSERT_TRUE(DecodeRoomShadowShell(bytes, shell.key, true));
    WriteFile(RoomShadowShellPath(dir.Path(), shell.key, true), bytes);
    EXPECT_FALSE(LoadRoomShadowShell(dir.Path(), shell.key, true));
}

TEST(RoomShadowShellCache, NeverReadsAFileAboveTheLargestShell) {
    tavro_test::TempDir dir;
    const RoomShadowShell shell = SmallShell(true);
    const auto path = RoomShadowShellPath(dir.Path(), shell.key, true);
    // A valid file padded past the limit: refused on its size alone.
    std::vector<std::uint8_t> bytes = EncodeRoomShadowShell(shell);
    WriteFile(path, bytes);
    // Proves that the file loads before it is padded; otherwise the refusals below would mean
    // nothing.
    ASSERT_TRUE(LoadRoomShadowShell(dir.Path(), shell.key, true));
    std::filesystem::resize_file(path, kRoomShadowShellMaxFileBytes + 1);
    EXPECT_FALSE(LoadRoomShadowShell(dir.Path(), shell.key, true));
    std::filesystem::resize_file(path, kRoomShadowShellMaxFileBytes);
    EXPECT_FALSE(LoadRoomShadowShell(dir.Path(), shell.key, true));  // read, but not a valid file
}

TEST(RoomShadowShellCache, SavingReportsWhyItFailed) {
    std::string error;
    EXPECT_FALSE(SaveRoomShadowShell({}, SmallShell(true), &error));
    EXPECT_EQ(error, "cache directory is empty");
    tavro_test::TempDir dir;
    RoomShadowShell exterior = SmallShell(false);
    // A nonzero mask on an exterior shell makes the encoder return nothing. Saving must report
    // that and leave no file behind.
    exterior.masks[1] = 4;
    EXPECT_FALSE(SaveRoomShadowShell(dir.Path(), exterior, &error));
    EXPECT_EQ(error, "invalid shell mesh");
    EXPECT_FALSE(std::filesystem::exists(RoomShadowShellPath(dir.Path(), exterior.key, false)));
    // The error pointer is optional, and a failed save must cope with null.
    EXPECT_FALSE(SaveRoomShadowShell(dir.Path(), exterior, nullptr));
}

}  // namespace
}  // namespace Fast::Renderer3ds

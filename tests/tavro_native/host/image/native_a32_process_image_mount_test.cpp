/*
 * Checks how a process image is laid into guest memory: which bytes land where, with which rights,
 * and what registers the primary thread starts with. FixtureManifest loads the manifest and
 * CodeBytes the raw image; the mount takes that image either as a path or as bytes. Guest then
 * reads the memory back for comparison. A process accepts one full mount, since its regions are
 * frozen once its thread exists, so the failure cases turn to new processes as they go on.
 */
#include "tavro_native/host/image/native_a32_process_image_mount.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/image/native_a32_process_manifest.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;

// Stands in for the host services that a process must be given. The tests here mount but never run
// guest code, so its empty result is not used.
class NoServices : public NativeA32HostServices {
public:
    NativeA32HostResult HandleSvc(std::uint32_t, tavro::recomp::a32::GuestState&, NativeA32Memory&,
                                  NativeA32HostContext&) override {
        return {};
    }
};

fs::path CodeBin() { return tavro_test::FixturesDir() / "host" / "code.bin"; }

std::vector<std::uint8_t> CodeBytes() {
    std::ifstream in(CodeBin(), std::ios::binary);
    // A file that cannot be opened gives an empty vector; the size check in the first test catches
    // that.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

NativeA32ProcessImageManifest FixtureManifest() {
    std::ifstream in(tavro_test::FixturesDir() / "host" / "process_manifest.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    // The byte form reads no RomFS image and knows no manifest directory, so code_bin_path does
    // not lead to the fixture. The tests pass CodeBin() or the bytes themselves.
    auto manifest = LoadNativeA32ProcessImageManifest(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), &error);
    EXPECT_TRUE(manifest) << error;
    return manifest ? *manifest : NativeA32ProcessImageManifest{};
}

class MountTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> Guest(std::uint32_t address, std::size_t length) {
        std::vector<std::uint8_t> bytes(length);
        // EXPECT lets the function return its zero-filled buffer after a failed read, so a
        // comparison with zeros proves something only together with this check.
        EXPECT_TRUE(process_.Memory().ReadBytes(address, bytes));
        return bytes;
    }
    tavro::recomp::a32::Registry registry_{};
    NoServices services_;
    // Refers to the two members above and so has to be declared after them.
    NativeA32Process process_{registry_, services_};
};

TEST_F(MountTest, CodeImageSegmentsRegionsAndPrimaryThread) {
    const NativeA32ProcessImageManifest manifest = FixtureManifest();
    const std::vector<std::uint8_t> code = CodeBytes();
    ASSERT_EQ(code.size(), 8192u);
    std::string error;
    ASSERT_TRUE(MountNativeA32ProcessImage(process_, manifest, CodeBin(), &error)) << error;

    const NativeA32Memory& memory = process_.Memory();
    // The image holds 4096 bytes of text followed by 4096 of data. Text is mapped at twice its
    // file size, so its second page, 0x101000, reads as zero. Data starts at 0x104000 and maps
    // 12288 bytes, which leaves 8192 zero bytes from 0x105000.
    EXPECT_EQ(Guest(0x100000, 4096), std::vector<std::uint8_t>(code.begin(), code.begin() + 4096));
    EXPECT_EQ(Guest(0x101000, 4096), std::vector<std::uint8_t>(4096, 0));
    EXPECT_EQ(Guest(0x104000, 4096), std::vector<std::uint8_t>(code.begin() + 4096, code.end()));
    EXPECT_EQ(Guest(0x105000, 8192), std::vector<std::uint8_t>(8192, 0));
    EXPECT_EQ(Guest(0x108000, 4096), std::vector<std::uint8_t>(4096, 0));
    std::vector<std::uint8_t> config_page = manifest.system_regions[0].initial_image;
    // The initial image ends with its last value, so it is padded to the page that the guest sees.
    config_page.resize(4096, 0);
    EXPECT_EQ(Guest(0x20000000, 4096), config_page);
    EXPECT_TRUE(memory.IsExecutable(0x100000, 8192));
    EXPECT_FALSE(memory.IsWritable(0x100000, 4));
    EXPECT_TRUE(memory.IsWritable(0x104000, 12288));
    EXPECT_FALSE(memory.IsWritable(0x20000000, 4));
    EXPECT_TRUE(memory.IsWritable(0x20001000, 4096));
    // Two system regions, three segments, and the stack and TLS regions that come with the primary
    // thread.
    EXPECT_EQ(memory.RegionCount(), 2u + 3u + 2u);
    EXPECT_TRUE(memory.IsWritable(0x0FFF0000, 0x4000));
    EXPECT_TRUE(memory.IsWritable(0x1F000000, 0x1000));

    ASSERT_EQ(process_.ThreadCount(), 1u);
    const tavro::recomp::a32::GuestState& state = process_.PrimaryThreadState();
    EXPECT_EQ(state.r[0], 7u);
    // The stack pointer starts at the end of the region: 0x0FFF0000 + 0x4000.
    EXPECT_EQ(state.r[13], 0x0FFF4000u);
    EXPECT_EQ(state.r[15], 0x100000u);
    EXPECT_EQ(state.cpsr, 16u);
    EXPECT_EQ(state.fpscr, 0x03000000u);
    // The manifest's own thread_pointer is 0, which makes the thread start with the TLS base
    // instead.
    EXPECT_EQ(state.thread_pointer, 0x1F000000u);
    EXPECT_EQ(process_.ThreadPriority(0), 48u);

    // A second mount meets the frozen region set at the first region.
    EXPECT_FALSE(MountNativeA32ProcessImage(process_, manifest, CodeBin(), &error));
    // The error names config_page and not a segment, which shows that system regions are mapped
    // before segments.
    EXPECT_EQ(error, "cannot map config_page: guest regions cannot change after thread creation");
}

TEST_F(MountTest, FailuresNameTheirCause) {
    const std::vector<std::uint8_t> code = CodeBytes();
    std::string error;
    NativeA32ProcessImageManifest manifest = FixtureManifest();

    std::vector<std::uint8_t> longer = code;
    longer.push_back(0);
    EXPECT_FALSE(MountNativeA32ProcessImage(process_, manifest, longer, &error));
    EXPECT_EQ(error, "code.bin size does not match process manifest");
    EXPECT_FALSE(MountNativeA32ProcessImage(process_, manifest, std::span(code).first(8191), &error));
    EXPECT_EQ(error, "code.bin size does not match process manifest");
    // The size is compared before anything is mapped, so a wrong image leaves the process
    // untouched.
    EXPECT_EQ(process_.Memory().RegionCount(), 0u);

    tavro_test::TempDir temp;
    manifest.code_bin_path = temp.Path() / "missing" / "code.bin";
    // An empty path makes the mount fall back to the manifest's code_bin_path, which the error
    // then names.
    EXPECT_FALSE(MountNativeA32ProcessImage(process_, manifest, fs::path(), &error));
    EXPECT_EQ(error, "cannot open code.bin: " + manifest.code_bin_path.string());
    fs::copy_file(CodeBin(), temp.Path() / "short.bin");
    fs::resize_file(temp.Path() / "short.bin", 100);
    EXPECT_FALSE(MountNativeA32ProcessImage(process_, manifest, temp.Path() / "short.bin", &error));
    EXPECT_EQ(error, "code.bin size does not match process manifest");

    NativeA32ProcessImageManifest overlapping = FixtureManifest();
    // Puts the segment on top of the config page, so the clash shows up only when the mount gets
    // to it.
    overlapping.segments[2].address = 0x20000000;
    EXPECT_FALSE(MountNativeA32ProcessImage(process_, overlapping, code, &error));
    EXPECT_EQ(error.rfind("cannot map bss: ", 0), 0u) << error;

    // From here each case has its own process, so regions from an earlier mount cannot be what
    // makes it fail.
    NativeA32Process fresh(registry_, services_);
    NativeA32ProcessImageManifest outside = FixtureManifest();
    // 8000 + 4096 = 12096, past the 8192 bytes of the image. The manifest was changed after
    // loading, so the mount has to check this range itself.
    outside.segments[1].file_offset = 8000;
    EXPECT_FALSE(MountNativeA32ProcessImage(fresh, outside, code, &error));
    EXPECT_EQ(error, "cannot map data: segment bytes lie outside code.bin");

    NativeA32Process whole(registry_, services_);
    NativeA32ProcessImageManifest rest = FixtureManifest();
    // The largest 64-bit size does not count as out of range. Only success is checked here, not
    // which bytes arrive.
    rest.segments[1].file_size = 0xFFFFFFFFFFFFFFFFull;
    ASSERT_TRUE(MountNativeA32ProcessImage(whole, rest, code, &error)) << error;

    NativeA32Process threadless(registry_, services_);
    NativeA32ProcessImageManifest bad_entry = FixtureManifest();
    // An address in the data segment: mapped, but not executable.
    bad_entry.primary_thread.entrypoint = 0x104000;
    EXPECT_FALSE(MountNativeA32ProcessImage(threadless, bad_entry, code, &error));
    EXPECT_EQ(error, "cannot create primary thread: native A32 entrypoint is not executable");
}

}  // namespace
}  // namespace TavroNativeGame

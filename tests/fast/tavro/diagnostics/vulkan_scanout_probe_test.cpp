/*
 * Runs a probe that samples rendered images on a real Vulkan device and appends one CSV line for
 * each recorded frame. A test uploads a picture with predictable bytes, records it into a numbered
 * slot, submits the commands, and then lets Consume or Shutdown turn the pending slot into a line.
 * Expected lines are computed separately by a short Python script. The probe's output paths come
 * from environment variables that Initialize reads, so they must be set before that call. The
 * fixture ends each test by requiring that validation reported nothing.
 */
#include "fast/tavro/diagnostics/vulkan_scanout_probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_test/temp_dir.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast {
namespace {

// With a step of 8 this size gives samples at x 0, 8, 16 and y 0, 8, six in all. The script in
// ExpectedLine has its own copy of 20 and 9, so both places must change together.
constexpr std::uint32_t kWidth = 20;
constexpr std::uint32_t kHeight = 9;
constexpr const char* kHeader = "frame,image,width,height,native_presented,samples,black,mean_rgb,hash";

// A missing file gives no lines, which the size checks in the tests then report.
std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// An empty field after a trailing comma is dropped: "a,b," gives two fields. The size checks on
// the result therefore also require a value in the last column.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
    return fields;
}

// The line the probe should write for the 20 x 9 picture (red x, green y, blue x ^ y), computed
// independently; `bgra` swaps the first and third byte of every pixel.
std::string ExpectedLine(const char* prefix, bool bgra) {
    // The six samples have byte sums 0, 16, 32, 16, 16 and 48, so the mean is 128 / 18, printed as
    // 7.11111, and only the first sample counts as black. The hash takes the bytes one after
    // another, so it depends on their order. The modulus gives 64-bit wraparound, which Python's
    // unbounded integers lack.
    const std::string script = std::string(
                                   "import sys\n"
                                   "w,h,bgra=20,9,") +
                               (bgra ? "1" : "0") +
                               "\n"
                               "s=[]\n"
                               "for y in range(0,h,8):\n"
                               "  for x in range(0,w,8):\n"
                               "    c=[x,y,x^y]\n"
                               "    s.append(c[::-1] if bgra else c)\n"
                               "black=sum(1 for c in s if max(c)<5)\n"
                               "mean=sum(sum(c) for c in s)/(3*len(s))\n"
                               "hsh=14695981039346656037\n"
                               "for c in s:\n"
                               "  for b in c:\n"
                               "    hsh=((hsh^b)*1099511628211)%(1<<64)\n"
                               "print('%d,%d,%d,%s,%d'%(len(s),black,0,format(mean,'g'),hsh))\n";
    // The script is passed inside double quotes, so it may use single quotes only, and nothing the
    // shell would expand, such as a dollar sign or a backtick.
    const std::string command = std::string(TAVRO_PYTHON3) + " -c \"" + script + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char buffer[256] = {};
    std::string out;
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
    pclose(pipe);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    // samples,black,<unused>,mean,hash: drop the placeholder column.
    const std::vector<std::string> fields = Fields(out);
    // Output of another shape is returned as it is, so the failed comparison shows what the script
    // printed.
    if (fields.size() != 5) return out;
    return std::string(prefix) + fields[0] + "," + fields[1] + "," + fields[3] + "," + fields[4];
}

// Owns the device, the uploaded images and the temporary folder that receives the probe's output.
class VulkanScanoutProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        tavro_test::PrepareGpuTestEnvironment();
        // The layer takes its settings when the instance is created, so these come before the
        // context. The final 0 keeps a value that is already in the environment.
        setenv("VK_KHRONOS_VALIDATION_VALIDATE_SYNC", "true", 0);
        setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 0);
        tavro_test::VulkanTestOptions options;
        // The present layout used by Picture belongs to the swap-chain extension, which in turn
        // needs the surface extension.
        options.instance_extensions = {VK_KHR_SURFACE_EXTENSION_NAME};
        options.device_extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        // Without the layer the message check in TearDown would prove nothing. A fatal failure
        // here makes the test framework skip the test body.
        ASSERT_TRUE(vulkan->ValidationLayerEnabled());
        output = dir.Path() / "probe.csv";
        setenv("CORVANE_VULKAN_SCANOUT_PROBE", output.c_str(), 1);
    }

    void TearDown() override {
        unsetenv("CORVANE_VULKAN_SCANOUT_PROBE");
        unsetenv("CORVANE_VULKAN_SCANOUT_PROBE_PICTURES");
        // Images go before the context that made them, and the messages are checked last so that
        // those raised during teardown count as well.
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        vulkan->Teardown();
        vulkan->ExpectNoValidationMessages();
    }

    // The test picture in `format`, left in the present layout as a swap-chain image would be.
    VkImage Picture(VkFormat format, bool bgra, std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
        std::vector<std::uint8_t> texels(std::size_t{width} * height * 4);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t* p = &texels[(std::size_t{y} * width + x) * 4];
                const std::uint8_t r = static_cast<std::uint8_t>(x), g = static_cast<std::uint8_t>(y),
                                   b = static_cast<std::uint8_t>(x ^ y);
                // Swapping the bytes together with the format keeps the colour the same. At x 16,
                // y 8 the bytes are 16, 8, 24 in RGBA order and 24, 8, 16 in BGRA order.
                p[0] = bgra ? b : r;
                p[1] = g;
                p[2] = bgra ? r : b;
                p[3] = 255;
            }
        }
        images.push_back(vulkan->CreateImage(width, height, format, VK_IMAGE_USAGE_SAMPLED_BIT));
        vulkan->UploadSampledImage(images.back(), texels.data(), texels.size());
        // The transition names the shader-read layout as the old one, so it is correct only after
        // the upload has left the image there.
        vulkan->Submit([&](VkCommandBuffer cb) {
            tavro_test::VulkanTestContext::TransitionImage(cb, images.back().image,
                                                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                           VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
        });
        return images.back().image;
    }

    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    std::vector<tavro_test::VulkanTestImage> images;
    tavro_test::TempDir dir;
    std::filesystem::path output;
};

TEST_F(VulkanScanoutProbeTest, SamplesEveryEighthPixelOfBothByteOrders) {
    const VkImage rgba = Picture(VK_FORMAT_R8G8B8A8_UNORM, false);
    const VkImage bgra = Picture(VK_FORMAT_B8G8R8A8_UNORM, true);
    VulkanScanoutProbe probe;
    probe.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), 2);
    ASSERT_EQ(probe.Slots().size(), 2u);

    vulkan->Submit([&](VkCommandBuffer cb) {
        // After the extent come the slot, the image index, the frame number and the presented
        // flag. This call uses slot 0 and returns as the line that starts "41,3,20,9,1,".
        probe.Record(cb, rgba, VK_FORMAT_R8G8B8A8_UNORM, {kWidth, kHeight}, 0, 3, 41, true);
        probe.Record(cb, bgra, VK_FORMAT_B8G8R8A8_UNORM, {kWidth, kHeight}, 1, 1, 42, false);
    });
    // Consume writes the line of a pending slot, so it has to follow the submission that fills the
    // slot.
    probe.Consume(0);
    probe.Consume(1);
    probe.Consume(1);  // nothing pending any more
    // A 16-bit format and an empty extent are skipped without a line.
    vulkan->Submit([&](VkCommandBuffer cb) {
        probe.Record(cb, rgba, VK_FORMAT_R16G16B16A16_SFLOAT, {kWidth, kHeight}, 0, 0, 43, false);
        probe.Record(cb, rgba, VK_FORMAT_R8G8B8A8_UNORM, {0, kHeight}, 1, 0, 43, false);
        probe.Record(cb, rgba, VK_FORMAT_R8G8B8A8_UNORM, {kWidth, kHeight}, 2, 0, 43, false);  // no such slot
        // No image acquired.
        probe.Record(cb, VK_NULL_HANDLE, VK_FORMAT_R8G8B8A8_UNORM, {kWidth, kHeight}, 0, 0, 43, false);
    });
    EXPECT_FALSE(probe.Slots()[0].pending || probe.Slots()[1].pending);
    probe.Consume(0);
    probe.Shutdown();
    EXPECT_TRUE(probe.Slots().empty());

    const std::vector<std::string> lines = FileLines(output);
    // The header and the two recorded frames. A line from the repeated Consume or from one of the
    // skipped records would raise the count.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines[1], ExpectedLine("41,3,20,9,1,", false));
    EXPECT_EQ(lines[2], ExpectedLine("42,1,20,9,0,", true));
    // samples, black and mean_rgb agree; the hash does not.
    const std::vector<std::string> a = Fields(lines[1]), b = Fields(lines[2]);
    ASSERT_EQ(a.size(), 9u);
    ASSERT_EQ(b.size(), 9u);
    // Columns 5 to 7 are samples, black and mean_rgb. Reversing the bytes of a sample changes
    // neither its sum nor its maximum, but it does change the order in which the hash takes them.
    EXPECT_EQ(std::vector<std::string>(a.begin() + 5, a.begin() + 8),
              std::vector<std::string>(b.begin() + 5, b.begin() + 8));
    EXPECT_NE(a[8], b[8]);
}

// With a picture folder each line's samples are also a picture of the frame, red, green and blue
// whatever the image's byte order; a picture folder that is not a folder is refused.
TEST_F(VulkanScanoutProbeTest, APictureFolderGetsEachFramesSamplesInRgbOrder) {
    const std::filesystem::path pictures = dir.Path() / "pictures";
    std::filesystem::create_directories(pictures);
    setenv("CORVANE_VULKAN_SCANOUT_PROBE_PICTURES", pictures.c_str(), 1);
    const VkImage rgba = Picture(VK_FORMAT_R8G8B8A8_UNORM, false);
    // The sRGB format must not alter the result: the picture is expected to hold the stored bytes,
    // not converted colours.
    const VkImage bgra = Picture(VK_FORMAT_B8G8R8A8_SRGB, true);
    VulkanScanoutProbe probe;
    probe.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), 2);
    vulkan->Submit([&](VkCommandBuffer cb) {
        probe.Record(cb, rgba, VK_FORMAT_R8G8B8A8_UNORM, {kWidth, kHeight}, 0, 0, 7, true);
        probe.Record(cb, bgra, VK_FORMAT_B8G8R8A8_SRGB, {kWidth, kHeight}, 1, 1, 8, true);
    });
    // Neither slot was consumed, so Shutdown has to write both lines and both pictures.
    probe.Shutdown();

    // Samples at x 0, 8, 16 and y 0, 8 of the picture (red x, green y, blue x ^ y).
    std::string expected = "P6\n3 2\n255\n";
    for (const int y : {0, 8}) {
        for (const int x : {0, 8, 16}) {
            // The braced list appends exactly three characters, zeros included. The first sample
            // is 0, 0, 0, which a C string append would drop.
            expected += {static_cast<char>(x), static_cast<char>(y), static_cast<char>(x ^ y)};
        }
    }
    for (const char* name : {"7.ppm", "8.ppm"}) {
        std::ifstream in(pictures / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, expected) << name;
    }
    EXPECT_EQ(FileLines(output).size(), 3u);

    // The first run has created probe.csv, so this path exists but is a regular file.
    setenv("CORVANE_VULKAN_SCANOUT_PROBE_PICTURES", (dir.Path() / "probe.csv").c_str(), 1);
    try {
        probe.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), 2);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Vulkan scanout probe picture folder is not a folder: " + (dir.Path() / "probe.csv").string());
    }
    unsetenv("CORVANE_VULKAN_SCANOUT_PROBE_PICTURES");
    // The refused Initialize must leave the probe without slots.
    EXPECT_TRUE(probe.Slots().empty());
}

TEST_F(VulkanScanoutProbeTest, ShutdownWritesThePendingSlotsInSlotOrderAndSmallerImagesReuseTheBuffer) {
    const VkImage large = Picture(VK_FORMAT_R8G8B8A8_SRGB, false);
    const VkImage small = Picture(VK_FORMAT_R8G8B8A8_SRGB, false, 9, 9);
    VulkanScanoutProbe probe;
    probe.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), 2);
    vulkan->Submit([&](VkCommandBuffer cb) {
        probe.Record(cb, large, VK_FORMAT_R8G8B8A8_SRGB, {kWidth, kHeight}, 0, 0, 10, false);
    });
    probe.Consume(0);
    const VkBuffer buffer = probe.Slots()[0].buffer;
    // The buffer holds the whole image, 20 x 9 x 4 = 720 bytes, and not just the samples. The 9 x
    // 9 image needs 324, so slot 0 can keep its buffer.
    EXPECT_EQ(probe.Slots()[0].capacity, std::uint64_t{kWidth} * kHeight * 4);
    vulkan->Submit([&](VkCommandBuffer cb) {
        // Slot 1 is recorded before slot 0, so writing in recording order would give a different
        // file from writing in slot order.
        probe.Record(cb, large, VK_FORMAT_R8G8B8A8_SRGB, {kWidth, kHeight}, 1, 1, 12, false);
        probe.Record(cb, small, VK_FORMAT_R8G8B8A8_SRGB, {9, 9}, 0, 0, 11, true);
    });
    EXPECT_EQ(probe.Slots()[0].buffer, buffer);
    probe.Shutdown();

    const std::vector<std::string> lines = FileLines(output);
    ASSERT_EQ(lines.size(), 4u);
    // Six samples, one of them black. The mean and the hash after the prefix are not compared
    // here.
    EXPECT_EQ(lines[1].rfind("10,0,20,9,0,6,1,", 0), 0u) << lines[1];
    // Slot 0 (frame 11, a 9 x 9 image: 4 samples) before slot 1 (frame 12).
    EXPECT_EQ(lines[2].rfind("11,0,9,9,1,4,1,", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("12,1,20,9,0,6,1,", 0), 0u) << lines[3];

    // A second Initialize opens the file again; while it is open a third one throws.
    probe.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), 2);
    EXPECT_THROW(probe.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), 2), std::runtime_error);
    probe.Shutdown();
    // Opening the file again discards the four earlier lines, and with nothing recorded only the
    // header remains.
    EXPECT_EQ(FileLines(output), std::vector<std::string>{kHeader});
}

TEST_F(VulkanScanoutProbeTest, AnEmptyVariableCreatesNoFileAndAnUnopenablePathThrows) {
    setenv("CORVANE_VULKAN_SCANOUT_PROBE", "", 1);
    const VkImage image = Picture(VK_FORMAT_R8G8B8A8_UNORM, false);
    VulkanScanoutProbe probe;
    probe.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), 2);
    // Without slots the probe is inactive, yet Record, Consume and Shutdown may still be called
    // and must leave the folder empty.
    EXPECT_TRUE(probe.Slots().empty());
    vulkan->Submit([&](VkCommandBuffer cb) {
        probe.Record(cb, image, VK_FORMAT_R8G8B8A8_UNORM, {kWidth, kHeight}, 0, 0, 1, false);
    });
    probe.Consume(0);
    probe.Shutdown();
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    // Opening a file for writing does not create its parent folder, so this path cannot be opened.
    setenv("CORVANE_VULKAN_SCANOUT_PROBE", (dir.Path() / "missing" / "probe.csv").c_str(), 1);
    try {
        probe.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), 2);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Cannot open Vulkan scanout probe output");
    }
    EXPECT_TRUE(probe.Slots().empty());
}

}  // namespace
}  // namespace Fast

/*
 * Checks the reader that turns a JSON process manifest into a record, and the rule that resolves
 * the paths named in it. The reader has two forms: one takes a file and also checks the RomFS
 * image beside it, the other takes bytes and touches no image. Most cases start from
 * ValidDocument, change one thing and go through LoadBytes, so the resulting message belongs to
 * that change. The rejected values and the accepted boundaries belong together: between them they
 * pin the exact limits.
 */
#include "tavro_native/host/image/native_a32_process_manifest.h"

#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Parses the fixture anew on each call, so a caller may change its copy freely. A fixture that
// cannot be parsed throws, which gtest reports as a failure.
json ValidDocument() {
    std::ifstream in(tavro_test::FixturesDir() / "host" / "process_manifest.json");
    return json::parse(in);
}

std::optional<NativeA32ProcessImageManifest> LoadBytes(const json& document, std::string* error) {
    // The span below points into this string, so it has to live until the reader returns.
    const std::string text = document.dump();
    return LoadNativeA32ProcessImageManifest(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

TEST(ProcessManifest, ValidFixtureGivesTheWholeRecord) {
    tavro_test::TempDir temp;
    fs::copy_file(tavro_test::FixturesDir() / "host" / "process_manifest.json", temp.Path() / "process.json");
    // The file form compares this image's size with the 4096 the manifest declares. No code.bin is
    // written, yet the load succeeds: its path is worked out, but its presence is not checked.
    std::ofstream(temp.Path() / "romfs.bin", std::ios::binary) << std::string(4096, 'r');
    std::string error;
    const auto manifest = LoadNativeA32ProcessImageManifest(temp.Path() / "process.json", &error);
    // ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(manifest) << error;
    EXPECT_EQ(manifest->manifest_path, temp.Path() / "process.json");
    EXPECT_EQ(manifest->code_bin_path, temp.Path() / "code.bin");
    EXPECT_EQ(manifest->romfs_image_path, temp.Path() / "romfs.bin");
    EXPECT_EQ(manifest->code_bin_size, 8192u);
    EXPECT_EQ(manifest->romfs_image_file_size, 4096u);
    EXPECT_EQ(manifest->romfs_service_offset, 512u);
    // The service range ends at 512 + 3072 = 3584, inside the 4096-byte image.
    EXPECT_EQ(manifest->romfs_service_size, 3072u);
    EXPECT_EQ(manifest->process_name, "tiny");
    EXPECT_EQ(manifest->entrypoint, 0x100000u);
    EXPECT_EQ(manifest->page_size, 4096u);
    ASSERT_EQ(manifest->segments.size(), 3u);
    EXPECT_EQ(manifest->segments[1].name, "data");
    EXPECT_EQ(manifest->segments[1].address, 0x104000u);
    EXPECT_EQ(manifest->segments[1].mapped_size, 12288u);
    EXPECT_EQ(manifest->segments[1].file_offset, 4096u);
    EXPECT_TRUE(manifest->segments[1].writable);
    EXPECT_TRUE(manifest->segments[0].executable);
    EXPECT_EQ(manifest->segments[0].declared_code_size, 4000u);
    ASSERT_EQ(manifest->system_regions.size(), 2u);
    // The image runs to the end of the last initial value; the rest of the region maps as zero.
    EXPECT_EQ(manifest->system_regions[0].initial_image,
              std::vector<std::uint8_t>({0xEF, 0xBE, 0xAD, 0xDE, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0, 0x34, 0x12}));
    // A region without initial values has an empty image, not one filled with zeros.
    EXPECT_TRUE(manifest->system_regions[1].initial_image.empty());
    EXPECT_EQ(manifest->resource_limit_values[1], 67108864u);
    EXPECT_EQ(manifest->resource_initial_values[2], 1u);
    EXPECT_EQ(manifest->linear_heap_base_address, 0x14000000u);
    EXPECT_EQ(manifest->linear_heap_size, 0x2000000u);
    EXPECT_EQ(manifest->heap_base_address, 0x08000000u);
    EXPECT_EQ(manifest->heap_size, 0x1000000u);
    const NativeA32PrimaryThreadConfig& thread = manifest->primary_thread;
    EXPECT_EQ(thread.entrypoint, 0x100000u);
    EXPECT_EQ(thread.stack_base_address, 0x0FFF0000u);
    EXPECT_EQ(thread.stack_size, 16384u);
    EXPECT_EQ(thread.tls_base_address, 0x1F000000u);
    EXPECT_EQ(thread.tls_size, 4096u);
    // Kept as 0 in the record; the TLS base takes its place only when the thread is created.
    EXPECT_EQ(thread.thread_pointer, 0u);
    EXPECT_EQ(thread.argument0, 7u);
    EXPECT_EQ(thread.initial_cpsr, 16u);
    EXPECT_EQ(thread.initial_fpscr, 0x03000000u);
    EXPECT_EQ(thread.priority, 48u);

    // The image one byte short fails the file form only.
    fs::resize_file(temp.Path() / "romfs.bin", 4095);
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(temp.Path() / "process.json", &error));
    EXPECT_EQ(error, "native process RomFS image is missing or has changed size");
    EXPECT_TRUE(LoadBytes(ValidDocument(), &error)) << error;
    // An absent image gives the same message as one of the wrong size.
    fs::remove(temp.Path() / "romfs.bin");
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(temp.Path() / "process.json", &error));
    EXPECT_EQ(error, "native process RomFS image is missing or has changed size");
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(temp.Path() / "none.json", &error));
    EXPECT_EQ(error, "cannot open native process manifest: " + (temp.Path() / "none.json").string());
    // A damaged file is named with the place of the fault, and left as it is.
    const std::string damaged = "{\n  \"format\": 1,\n  oops\n}\n";
    std::ofstream(temp.Path() / "damaged.json", std::ios::binary) << damaged;
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(temp.Path() / "damaged.json", &error));
    // The file form puts the path before the parser's own text, while the byte form passes that
    // text on with nothing before it.
    EXPECT_EQ(error.rfind("cannot parse native process manifest " + (temp.Path() / "damaged.json").string() + ": ", 0),
              0u)
        << error;
    EXPECT_NE(error.find("line 3, column 3"), std::string::npos) << error;
    std::ifstream back(temp.Path() / "damaged.json", std::ios::binary);
    // Comparing the whole content shows that a failed load neither repairs nor truncates its
    // input.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), damaged);
}

struct Mutation {
    // Printed with a failure to tell which row of the table it was.
    const char* what;
    std::function<void(json&)> apply;
    const char* message;  // exact message; a "[json.exception" message is matched as a prefix
};

TEST(ProcessManifest, EachMutationFailsWithItsMessage) {
    // Many rows sit one step past a limit. A service size of 3585 ends at 512 + 3585 = 4097, past
    // the 4096-byte image; a data offset of 4097 ends at 4097 + 4096 = 8193, past the 8192-byte
    // code; a value at offset 4093 needs four bytes and ends at 4097, past its region. "no format"
    // erases the source too, which proves that the format is checked before the source is read.
    const std::vector<Mutation> mutations = {
        {"other version", [](json& d) { d["format"] = "tavro_native_process_manifest_v2"; }, "unsupported native process manifest format"},
        {"no format", [](json& d) { d.erase("format"); d.erase("source"); }, "unsupported native process manifest format"},
        {"no source", [](json& d) { d.erase("source"); }, "[json.exception.out_of_range"},
        {"short digest", [](json& d) { d["source"]["code_bin_sha256"] = std::string(63, 'a'); }, "invalid code hash or process page size"},
        {"long digest", [](json& d) { d["source"]["code_bin_sha256"] = std::string(65, 'a'); }, "invalid code hash or process page size"},
        {"page 0", [](json& d) { d["process"]["page_size"] = 0; }, "invalid code hash or process page size"},
        {"page 3", [](json& d) { d["process"]["page_size"] = 3; }, "invalid code hash or process page size"},
        {"page 4097", [](json& d) { d["process"]["page_size"] = 4097; }, "invalid code hash or process page size"},
        {"service offset at end", [](json& d) { d["source"]["romfs_service_offset"] = 4096; }, "invalid code hash or process page size"},
        {"service past end", [](json& d) { d["source"]["romfs_service_size"] = 3585; }, "invalid code hash or process page size"},
        {"no service", [](json& d) { d["source"]["romfs_service_size"] = 0; }, "invalid code hash or process page size"},
        {"declared without file bytes", [](json& d) { d["process"]["segments"][2]["declared_code_size"] = 1; }, "invalid native process segment"},
        {"file past mapped", [](json& d) { d["process"]["segments"][0]["file_size"] = 8193; }, "invalid native process segment"},
        {"file past code.bin", [](json& d) { d["process"]["segments"][1]["file_offset"] = 4097; }, "invalid native process segment"},
        {"unaligned segment", [](json& d) { d["process"]["segments"][0]["address"] = 1048577; }, "invalid native process segment"},
        {"duplicate segment", [](json& d) { d["process"]["segments"][1]["name"] = "text"; }, "invalid native process segment"},
        {"unnamed segment", [](json& d) { d["process"]["segments"][1]["name"] = ""; }, "invalid native process segment"},
        {"empty segments", [](json& d) { d["process"]["segments"] = json::array(); }, "native process manifest has no segments"},
        {"null segments", [](json& d) { d["process"]["segments"] = nullptr; }, "native process manifest has no segments"},
        {"region named like a segment", [](json& d) { d["process"]["system_regions"][0]["name"] = "bss"; }, "invalid native process system region"},
        {"empty region", [](json& d) { d["process"]["system_regions"][1]["mapped_size"] = 0; }, "invalid native process system region"},
        {"region past 2^32", [](json& d) {
             // 4294963200 is 0xFFFFF000, the last page below 2^32. The size is far too big for 32
             // bits, so the end has to be computed in a wider type.
             d["process"]["system_regions"][1]["address"] = 4294963200u;
             d["process"]["system_regions"][1]["mapped_size"] = 1ull << 40;
         }, "invalid native process system region"},
        {"regions overlap", [](json& d) { d["process"]["system_regions"][1]["address"] = 0x20000000u; }, "invalid native process system region"},
        {"region over a segment", [](json& d) { d["process"]["system_regions"][1]["address"] = 0x104000u; }, "invalid native process system region"},
        {"regions beyond the guest space", [](json& d) {
             // Found by fuzzing: three regions of 4 GiB each made the reader zero-fill 12 GiB.
             json& regions = d["process"]["system_regions"];
             // Address 0 with size 2^32 ends exactly at the top of the guest space, so a check of
             // the end alone would let each region through. What gives them away is that they
             // cover the segments and each other, and that has to be noticed before any image is
             // filled.
             regions[0]["address"] = 0;
             regions[0]["mapped_size"] = 1ull << 32;
             // Removes the values, so that the error cannot come from one of them.
             regions[0]["initial_values"] = nullptr;
             regions[1]["address"] = 0;
             regions[1]["mapped_size"] = 1ull << 32;
             regions.push_back(regions[1]);
             // The copy needs a name of its own, or the duplicate name would be reason enough to
             // refuse it.
             regions[2]["name"] = "third";
         }, "invalid native process system region"},
        {"segments overlap", [](json& d) { d["process"]["segments"][1]["address"] = 0x100000u; }, "invalid native process segment"},
        {"segment past 2^32", [](json& d) {
             // 0xFFFFF000 + 8192 = 0x100001000, one page past the 32-bit space.
             d["process"]["segments"][2]["address"] = 4294963200u;
             d["process"]["segments"][2]["mapped_size"] = 8192;
         }, "invalid native process segment"},
        {"RomFS size negative", [](json& d) { d["source"]["romfs_image_file_size"] = -1; }, "romfs_image_file_size must be unsigned"},
        {"RomFS size 2^64 as float", [](json& d) { d["source"]["romfs_image_file_size"] = 18446744073709551616.0; }, "romfs_image_file_size must be unsigned"},
        {"service offset fraction", [](json& d) { d["source"]["romfs_service_offset"] = 0.5; }, "romfs_service_offset must be unsigned"},
        {"service size text", [](json& d) { d["source"]["romfs_service_size"] = "1"; }, "[json.exception.type_error"},
        {"value negative", [](json& d) { d["process"]["system_regions"][0]["initial_values"][0]["value"] = -1; }, "value must be unsigned"},
        {"value size 3", [](json& d) { d["process"]["system_regions"][0]["initial_values"][1]["size"] = 3; }, "invalid system region initial value"},
        {"value too wide", [](json& d) { d["process"]["system_regions"][0]["initial_values"][4]["value"] = 65536; }, "invalid system region initial value"},
        {"value past region", [](json& d) { d["process"]["system_regions"][0]["initial_values"][1]["offset"] = 4093; }, "invalid system region initial value"},
        {"overlap", [](json& d) { d["process"]["system_regions"][0]["initial_values"][1]["offset"] = 2; }, "overlapping system region initial values"},
        {"nine limits", [](json& d) { d["process"]["resource_limit"]["limit_values"].erase(0); }, "CTR resource limit table must contain ten values"},
        {"eleven initial", [](json& d) { d["process"]["resource_limit"]["initial_values"].push_back(0); }, "CTR resource limit table must contain ten values"},
        {"negative limit", [](json& d) { d["process"]["resource_limit"]["limit_values"][3] = -1; }, "CTR resource limit value must be unsigned"},
        {"no linear heap", [](json& d) { d["process"]["linear_heap"]["size"] = 0; }, "invalid CTR linear heap range"},
        {"heap past 2^32", [](json& d) {
             // The same start with 4096 bytes is accepted in AcceptedBoundaries, so the end may
             // equal 2^32 but not pass it.
             d["process"]["heap"]["base_address"] = 4294963200u;
             d["process"]["heap"]["size"] = 8192;
         }, "invalid CTR heap range"},
        {"entrypoint too big", [](json& d) { d["process"]["entrypoint"] = 4294967296ull; }, "entrypoint exceeds uint32"},
        {"entrypoint negative", [](json& d) { d["process"]["entrypoint"] = -4; }, "entrypoint must be unsigned"},
        {"stack size text", [](json& d) { d["primary_thread"]["stack_size"] = "16"; }, "stack_size must be unsigned"},
        {"priority fraction", [](json& d) { d["primary_thread"]["priority"] = 1.5; }, "priority must be unsigned"},
        {"region flag not bool", [](json& d) { d["process"]["system_regions"][0]["writable"] = 1; }, "[json.exception.type_error"},
        {"value not number", [](json& d) { d["process"]["system_regions"][0]["initial_values"][0]["value"] = true; }, "[json.exception.type_error"},
    };
    for (const Mutation& mutation : mutations) {
        // A new document per row keeps one mutation from carrying over into the next.
        json document = ValidDocument();
        mutation.apply(document);
        std::string error;
        // EXPECT instead of ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_FALSE(LoadBytes(document, &error)) << mutation.what;
        const std::string expected = mutation.message;
        // Text from the JSON library goes on with an error number and details of its own, so only
        // its start is compared; the reader's own messages have to match in full.
        if (expected.rfind("[json.exception", 0) == 0) {
            EXPECT_EQ(error.rfind(expected, 0), 0u) << mutation.what << ": " << error;
        } else {
            EXPECT_EQ(error, expected) << mutation.what;
        }
    }
}

TEST(ProcessManifest, AcceptedBoundaries) {
    // The other side of the limits above. A digest of 64 exclamation marks passes, so its length
    // is checked but not its characters. Page size 1 passes as a power of two, while 0, 3 and 4097
    // are refused. The system regions may be an empty array, unlike the segments. The last entry
    // stores the largest 64-bit value, which must not be taken for a negative or too wide number.
    const std::vector<std::function<void(json&)>> accepted = {
        [](json& d) { d["source"]["code_bin_sha256"] = std::string(64, '!'); },
        [](json& d) { d["process"]["page_size"] = 1; },
        [](json& d) {
            // The service may cover the whole image: 0 + 4096 equals its size.
            d["source"]["romfs_service_offset"] = 0;
            d["source"]["romfs_service_size"] = 4096;
        },
        [](json& d) { d["process"]["system_regions"] = json::array(); },
        [](json& d) {
            // 0xFFFFF000 + 4096 is exactly 2^32, the highest end allowed.
            d["process"]["heap"]["base_address"] = 4294963200u;
            d["process"]["heap"]["size"] = 4096;
        },
        [](json& d) { d["process"]["system_regions"][0]["initial_values"][2]["value"] = 18446744073709551615ull; },
    };
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        json document = ValidDocument();
        accepted[i](document);
        std::string error;
        // The entries carry no label, so the index tells which one failed.
        EXPECT_TRUE(LoadBytes(document, &error)) << i << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(std::span<const std::uint8_t>(), &error));
    // Empty input gets a message of its own and does not reach the JSON parser.
    EXPECT_EQ(error, "native process manifest is empty");
    // JSON has no comments, and the reader does not allow them as an extension.
    const std::string broken = "{\"format\": // comment\n}";
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(
        std::span(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size()), &error));
    EXPECT_EQ(error.rfind("[json.exception.parse_error", 0), 0u) << error;
    const auto manifest = LoadBytes(ValidDocument(), &error);
    ASSERT_TRUE(manifest);
    // Bytes come from no file, so the record gets a made-up name in the current directory.
    EXPECT_EQ(manifest->manifest_path, fs::absolute("process_manifest"));
}

TEST(ProcessManifest, InputPathsResolveBesideThePackage) {
    // The expected results follow from the text of the paths alone; nothing has to exist at these
    // places.
    const fs::path manifest = "/kit/out/process.json";
    struct Case {
        const char* value;
        const char* expected;
    };
    // A value whose first part repeats the manifest's directory name does not double it:
    // "out/code.bin" beside /kit/out gives /kit/out/code.bin. That holds only for the very first
    // part, so "./out/../out/code.bin" is simply joined and normalised, and keeps its second
    // "out". Backslashes count as separators. A value that starts with a root, a drive or a device
    // such as "sdmc:" is not joined to the directory, only normalised.
    const std::vector<Case> cases = {
        {"code.bin", "/kit/out/code.bin"},
        {"out/code.bin", "/kit/out/code.bin"},
        {"./out/../out/code.bin", "/kit/out/out/code.bin"},
        {"sub\\romfs.bin", "/kit/out/sub/romfs.bin"},
        {"/abs/./x.bin", "/abs/x.bin"},
        {"C:\\games\\x.bin", "C:/games/x.bin"},
        {"sdmc:/a/../b", "sdmc:/b"},
    };
    for (const Case& c : cases) {
        // generic_string writes forward slashes on each platform, so one table of expected values
        // serves them all.
        EXPECT_EQ(ResolvePackagedInputPath(manifest, c.value).generic_string(), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace TavroNativeGame

/*
 * Reads a process manifest from JSON into one record and refuses ranges, sizes or names that fail
 * its checks. Both loaders parse the text and hand the document to one function, which fills the
 * record in order: paths and source sizes, page size, segments, system regions, resource tables,
 * heaps and primary thread. That order matters, because later checks divide by the page size and
 * test new ranges and names against those already taken. Checks report by throwing, and the caller
 * sees an empty result with the message in error.
 */
#include "tavro_native/host/image/native_a32_process_manifest.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/fs/fs_path.h"
#include "tavro_native/host/host_failure.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kFormat = "tavro_native_process_manifest_v1";

[[noreturn]] void Throw(const std::string& message) { throw std::runtime_error(message); }

// at() throws for a missing member. JSON integers without a minus sign are held as unsigned, so
// 4096 passes while -1, 4096.0 and "4096" are refused.
std::uint64_t ReadSize(const json& object, const char* member) {
    const json& value = object.at(member);
    if (!value.is_number_unsigned()) {
        Throw(std::string(member) + " must be unsigned");
    }
    return value.get<std::uint64_t>();
}

std::uint32_t ReadU32(const json& object, const char* member) {
    const std::uint64_t value = ReadSize(object, member);
    // Bounding the value by the guest space before the cast keeps a larger number from being
    // silently cut to its low 32 bits.
    if (value >= NativeA32Memory::kAddressSpaceEnd) {
        Throw(std::string(member) + " exceeds uint32");
    }
    return static_cast<std::uint32_t>(value);
}

// Any JSON type but a number fails with the library's type error; a number must be a non-negative
// integer (a float or negative value never reaches a conversion that could not hold it).
std::uint64_t ReadNumber(const json& object, const char* member) {
    const json& value = object.at(member);
    if (!value.is_number()) {
        value.get_ref<const json::number_float_t&>();  // raises the library's type error
    }
    return ReadSize(object, member);
}

std::string ReadText(const json& object, const char* member) { return object.at(member).get<std::string>(); }

bool ReadBool(const json& object, const char* member) { return object.at(member).get<bool>(); }

// An array member; null counts as empty.
const json::array_t& ReadArray(const json& object, const char* member) {
    // Static, so the reference returned for null stays valid after the call.
    static const json::array_t kEmpty;
    // A member that is absent still fails in at(); null has to be written out to count as empty.
    const json& value = object.at(member);
    if (value.is_null()) {
        return kEmpty;
    }
    return value.get_ref<const json::array_t&>();
}

// A power of two shares no bits with the number below it: 0x1000 & 0xFFF is 0, while 0x1800 &
// 0x17FF leaves 0x1000. Zero would pass that test, so it is excluded first.
bool IsPowerOfTwo(std::uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

bool PageMultiple(std::uint64_t value, std::uint32_t page_size) { return value % page_size == 0; }

std::array<std::uint64_t, 10> ReadResourceTable(const json& object, const char* member) {
    const json& value = object.at(member);
    if (!value.is_array() || value.size() != 10) {
        Throw("CTR resource limit table must contain ten values");
    }
    std::array<std::uint64_t, 10> table{};
    for (std::size_t i = 0; i < 10; ++i) {
        if (!value[i].is_number_unsigned()) {
            Throw("CTR resource limit value must be unsigned");
        }
        table[i] = value[i].get<std::uint64_t>();
    }
    return table;
}

void ReadHeap(const json& object, std::uint32_t page_size, std::uint32_t* base, std::uint64_t* size,
              const char* message) {
    *base = ReadU32(object, "base_address");
    *size = ReadSize(object, "size");
    // Requires a non-empty, page-aligned range inside the guest space. ReadU32 keeps the base
    // below kAddressSpaceEnd, so the subtraction cannot wrap, and a heap may end exactly at that
    // limit.
    if (*size == 0 || !PageMultiple(*base, page_size) || *size > NativeA32Memory::kAddressSpaceEnd - *base ||
        !PageMultiple(*size, page_size)) {
        Throw(message);
    }
}

// insert() reports false in second when the name is already present, so empty and repeated names
// fail alike. Segments and system regions pass the same set, so a region cannot reuse a segment's
// name.
void ClaimName(std::set<std::string>& names, const std::string& name, const char* message) {
    if (name.empty() || !names.insert(name).second) {
        Throw(message);
    }
}

// The guest ranges the segments and system regions take: disjoint, inside the guest space, and
// together no larger than it. Checked before any image bytes are built, so a short manifest cannot
// make the reader allocate beyond what the guest could map.
class MappedRanges {
public:
    // Takes [address, address + size) or throws. The address must not lie beyond kAddressSpaceEnd
    // and the size must not be zero, which the callers ensure.
    void Claim(std::uint64_t address, std::uint64_t size, const char* message) {
        // The first test also keeps address + size below from overflowing. total_ never passes
        // kAddressSpaceEnd, so its subtraction cannot wrap.
        if (size > NativeA32Memory::kAddressSpaceEnd - address || size > NativeA32Memory::kAddressSpaceEnd - total_) {
            Throw(message);
        }
        // Half-open ranges may touch: after [0x1000, 0x3000), a claim at 0x3000 passes because
        // 0x3000 < 0x3000 is false, while one at 0x2000 is refused.
        for (const auto& [begin, end] : ranges_) {
            if (address < end && begin < address + size) {
                Throw(message);
            }
        }
        total_ += size;
        ranges_.emplace_back(address, address + size);
    }

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;  // [begin, end)
    std::uint64_t total_ = 0;
};

NativeA32ProcessSystemRegion ReadSystemRegion(const json& element, std::uint32_t page_size,
                                              std::set<std::string>& names, MappedRanges& mapped) {
    constexpr const char* kInvalid = "invalid native process system region";
    NativeA32ProcessSystemRegion region;
    region.name = ReadText(element, "name");
    region.address = ReadU32(element, "address");
    region.mapped_size = ReadSize(element, "mapped_size");
    region.writable = ReadBool(element, "writable");
    region.executable = ReadBool(element, "executable");
    ClaimName(names, region.name, kInvalid);
    if (region.mapped_size == 0 || !PageMultiple(region.address, page_size) ||
        !PageMultiple(region.mapped_size, page_size) || region.mapped_size > NativeA32Memory::kAddressSpaceEnd - region.address) {
        Throw(kInvalid);
    }
    mapped.Claim(region.address, region.mapped_size, kInvalid);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;  // [begin, end)
    for (const json& value_object : ReadArray(element, "initial_values")) {
        const std::uint64_t offset = ReadSize(value_object, "offset");
        const std::uint64_t size = ReadSize(value_object, "size");
        const std::uint64_t value = ReadNumber(value_object, "value");
        // The offset test comes before the subtraction, so that cannot wrap. A value must fit its
        // width: size 2 allows up to 0xFFFF. Size 8 skips the shift, since shifting a 64-bit value
        // by 64 is undefined.
        if ((size != 1 && size != 2 && size != 4 && size != 8) || offset > region.mapped_size ||
            size > region.mapped_size - offset || (size < 8 && value >= (1ull << (8 * size)))) {
            Throw("invalid system region initial value");
        }
        // Offsets are relative to the region. Values may come in any order but may not share a
        // byte.
        for (const auto& [begin, end] : covered) {
            if (offset < end && begin < offset + size) {
                Throw("overlapping system region initial values");
            }
        }
        covered.emplace_back(offset, offset + size);
        // Grows the image and never shrinks it, with gaps left zero: a 4-byte value at offset 8
        // makes it 12 bytes, and a later one at offset 0 fills in without resizing.
        if (region.initial_image.size() < offset + size) {
            region.initial_image.resize(offset + size, 0);
        }
        // Stores the low byte first: 0x12345678 with size 4 becomes 78 56 34 12.
        for (std::uint64_t i = 0; i < size; ++i) {
            region.initial_image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    return region;
}

std::optional<NativeA32ProcessImageManifest> ParseNativeA32ProcessImageManifest(const json& document,
                                                                              const fs::path& manifest,
                                                                              bool check_romfs_image,
                                                                              std::string* error) {
    try {
        if (document.value("format", std::string()) != kFormat) {
            Throw("unsupported native process manifest format");
        }
        const json& source = document.at("source");
        const json& process = document.at("process");
        const json& primary = document.at("primary_thread");

        NativeA32ProcessImageManifest record;
        // Set before the two input paths, which are resolved against it. Where fs::absolute is
        // used, a bare file name is placed in the current directory.
        record.manifest_path = IsDevicePath(manifest) ? manifest.lexically_normal() : fs::absolute(manifest);
        record.code_bin_path = ResolvePackagedInputPath(record.manifest_path, ReadText(source, "code_bin_path"));
        record.code_bin_sha256 = ReadText(source, "code_bin_sha256");
        record.code_bin_size = ReadSize(source, "code_bin_size");
        record.romfs_image_path = ResolvePackagedInputPath(record.manifest_path, ReadText(source, "romfs_image_path"));
        record.romfs_image_file_size = ReadNumber(source, "romfs_image_file_size");
        record.romfs_service_offset = ReadNumber(source, "romfs_service_offset");
        record.romfs_service_size = ReadNumber(source, "romfs_service_size");
        record.process_name = ReadText(process, "name");
        record.entrypoint = ReadU32(process, "entrypoint");
        record.page_size = ReadU32(process, "page_size");

        // Page size is settled here because the page checks below divide by it. The RomFS window
        // must lie in its file: with a 0x1000-byte file and offset 0x400, a size up to 0xC00
        // passes.
        if (record.code_bin_sha256.size() != 64 || record.romfs_image_path.empty() || record.romfs_service_size == 0 ||
            record.romfs_service_offset > record.romfs_image_file_size || record.page_size == 0 ||
            record.romfs_service_size > record.romfs_image_file_size - record.romfs_service_offset ||
            !IsPowerOfTwo(record.page_size)) {
            Throw("invalid code hash or process page size");
        }
        if (check_romfs_image) {
            std::error_code ec;
            const fs::file_status status = fs::status(record.romfs_image_path, ec);
            // A missing file is let through to the message below; other status errors, such as
            // denied access, are thrown with their own text.
            if (ec && ec != std::errc::no_such_file_or_directory) {
                throw fs::filesystem_error("cannot inspect RomFS image", record.romfs_image_path, ec);
            }
            if (!fs::is_regular_file(status) || fs::file_size(record.romfs_image_path) != record.romfs_image_file_size) {
                Throw("native process RomFS image is missing or has changed size");
            }
        }

        std::set<std::string> names;
        for (const json& element : ReadArray(process, "segments")) {
            NativeA32ProcessImageSegment segment;
            segment.name = ReadText(element, "name");
            segment.address = ReadU32(element, "address");
            segment.mapped_size = ReadSize(element, "mapped_size");
            segment.declared_code_size = ReadSize(element, "declared_code_size");
            segment.file_offset = ReadSize(element, "file_offset");
            segment.file_size = ReadSize(element, "file_size");
            segment.writable = ReadBool(element, "writable");
            segment.executable = ReadBool(element, "executable");
            constexpr const char* kInvalid = "invalid native process segment";
            ClaimName(names, segment.name, kInvalid);
            // Sizes must nest: declared code within file bytes within mapped bytes, as in 0x1800,
            // 0x2000 and 0x3000. The file bytes must also lie inside code.bin, with the offset
            // tested before it is subtracted.
            if (segment.mapped_size == 0 || segment.declared_code_size > segment.file_size ||
                segment.file_size > segment.mapped_size || !PageMultiple(segment.address, record.page_size) ||
                !PageMultiple(segment.mapped_size, record.page_size) || segment.file_offset > record.code_bin_size ||
                segment.file_size > record.code_bin_size - segment.file_offset) {
                Throw(kInvalid);
            }
            record.segments.push_back(std::move(segment));
        }
        if (record.segments.empty()) {
            Throw("native process manifest has no segments");
        }
        // Segments claim their guest ranges first, and the same tracker then goes to the system
        // regions, so a region that overlaps a segment is refused.
        MappedRanges mapped;
        for (const NativeA32ProcessImageSegment& segment : record.segments) {
            mapped.Claim(segment.address, segment.mapped_size, "invalid native process segment");
        }
        for (const json& element : ReadArray(process, "system_regions")) {
            record.system_regions.push_back(ReadSystemRegion(element, record.page_size, names, mapped));
        }

        const json& limits = process.at("resource_limit");
        record.resource_limit_values = ReadResourceTable(limits, "limit_values");
        record.resource_initial_values = ReadResourceTable(limits, "initial_values");
        ReadHeap(process.at("linear_heap"), record.page_size, &record.linear_heap_base_address,
                 &record.linear_heap_size, "invalid CTR linear heap range");
        ReadHeap(process.at("heap"), record.page_size, &record.heap_base_address, &record.heap_size,
                 "invalid CTR heap range");

        NativeA32PrimaryThreadConfig& thread = record.primary_thread;
        thread.entrypoint = record.entrypoint;
        thread.stack_base_address = ReadU32(primary, "stack_base_address");
        thread.stack_size = ReadSize(primary, "stack_size");
        thread.tls_base_address = ReadU32(primary, "tls_base_address");
        thread.tls_size = ReadSize(primary, "tls_size");
        thread.thread_pointer = ReadU32(primary, "thread_pointer");
        thread.argument0 = ReadU32(primary, "argument0");
        thread.initial_cpsr = ReadU32(primary, "initial_cpsr");
        thread.initial_fpscr = ReadU32(primary, "initial_fpscr");
        thread.priority = ReadU32(primary, "priority");
        return record;
    } catch (const std::exception& e) {
        FailWith(error, e.what());
        return std::nullopt;
    }
}

}  // namespace

fs::path ResolvePackagedInputPath(const fs::path& manifest_path, const std::string& value) {
    std::string text = value;
    // Backslashes become slashes, so a path written with either separator splits into components
    // on every platform.
    std::replace(text.begin(), text.end(), '\\', '/');
    const fs::path path(text);
    // Rooted: the platform's absolute paths (network "//" forms included) and drive or device paths.
    if (path.is_absolute() || IsDevicePath(path)) {
        return path.lexically_normal();
    }
    const fs::path base = manifest_path.parent_path();
    // A path that already starts with the manifest's folder name is joined one level higher, since
    // joining it to base would repeat the folder. With the manifest at /games/title/process.json,
    // both "code.bin" and "title/code.bin" give /games/title/code.bin.
    if (!path.empty() && *path.begin() == base.filename()) {
        return (base.parent_path() / path).lexically_normal();
    }
    return (base / path).lexically_normal();
}

std::optional<NativeA32ProcessImageManifest> LoadNativeA32ProcessImageManifest(const fs::path& manifest,
                                                                               std::string* error) {
    json document;
    std::ifstream input(manifest, std::ios::binary);
    if (!input.is_open()) {
        FailWith(error, "cannot open native process manifest: " + manifest.string());
        return std::nullopt;
    }
    try {
        document = json::parse(input);
    } catch (const std::exception& e) {
        // The parser's text carries the line and column.
        FailWith(error, "cannot parse native process manifest " + manifest.string() + ": " + e.what());
        return std::nullopt;
    }
    return ParseNativeA32ProcessImageManifest(document, manifest, true, error);
}

std::optional<NativeA32ProcessImageManifest> LoadNativeA32ProcessImageManifest(std::span<const std::uint8_t> bytes,
                                                                               std::string* error) {
    json document;
    try {
        if (bytes.empty()) {
            Throw("native process manifest is empty");
        }
        // The last two arguments turn exceptions on, which the catch relies on, and leave comments
        // in the JSON a parse error.
        document = json::parse(bytes.begin(), bytes.end(), nullptr, true, false);
    } catch (const std::exception& e) {
        FailWith(error, e.what());
        return std::nullopt;
    }
    return ParseNativeA32ProcessImageManifest(document, "process_manifest", false, error);
}

}  // namespace TavroNativeGame

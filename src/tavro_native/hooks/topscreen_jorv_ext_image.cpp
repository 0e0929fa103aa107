/*
 * Picks the dash animations out of an in-memory XJQ archive and packs them into one zero-padded
 * block whose header cells hold guest addresses. ArchiveView does the bounds tests and raw reads;
 * the builder walks the type entries, each matching type's file list, then the metadata and data
 * tables, and fills one candidate row for adult and one for child. Child gaps are then filled from
 * adult, the total size is measured, and after that the bytes are copied, so the measuring and
 * copying passes must agree on the blocks they count. The result is moved to the caller last,
 * after the checks that can refuse the archive.
 */
#include "tavro_native/hooks/topscreen_jorv_ext_image.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace TavroNativeGame {
namespace {

constexpr std::string_view kNotAnArchive = "holva_jorv_ext.xjq is not a XJQ v1 archive";
constexpr std::string_view kNoAnimations = "holva_jorv_ext.xjq holds none of the 3.0 animations";
constexpr std::string_view kTooLarge = "holva_jorv_ext.xjq animations exceed their 1 MiB guest region";

constexpr std::string_view kSlotNames[kTopScreenJorvExtSlots] = {
    "nml_dash_free",  "nml_dash",           "nml_heavy_dash_free", "nml_heavy_dash",      "nml_damage_dash_free",
    "ft_dash_long",   "ft_dash",            "ft_heavy_dash_long",  "ft_damage_dash_long", "ft_damage_dash"};

// Bounds the work a damaged file count can cause: list entries past the first 4096 of a type are
// not looked at.
constexpr std::uint32_t kMaxFilesPerType = 4096;
constexpr std::uint32_t kMaxFileIndex = 32766;

// One chosen file: where its data starts in the archive and how many bytes to copy. The default,
// with present false, marks an empty slot.
struct Candidate {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;  // rounded up to 4
    bool present = false;
};

// Every offset is a 64-bit sum, so a table placed near 4 GiB cannot wrap back into the archive.
class ArchiveView {
public:
    explicit ArchiveView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t Size() const { return bytes_.size(); }
    // The offset is tested first so that the subtraction cannot wrap. With 100 bytes, offset 96
    // and length 4 fit, while offset 97 and length 4 do not.
    bool Holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    // Makes no bounds test, and neither do Half and At: the caller must have proved the range
    // first. The memcpy allows unaligned offsets and reads in host byte order.
    std::uint32_t Word(std::uint64_t offset) const {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes_.data() + offset, 4);
        return value;
    }
    std::uint16_t Half(std::uint64_t offset) const {
        std::uint16_t value = 0;
        std::memcpy(&value, bytes_.data() + offset, 2);
        return value;
    }
    // The NUL-terminated string at offset; false when the offset is outside or no NUL follows.
    bool String(std::uint64_t offset, std::string_view* out) const {
        if (offset >= bytes_.size()) return false;
        const auto* begin = reinterpret_cast<const char*>(bytes_.data() + offset);
        const void* nul = std::memchr(begin, 0, bytes_.size() - offset);
        if (nul == nullptr) return false;
        *out = std::string_view(begin, static_cast<const char*>(nul) - begin);
        return true;
    }
    const std::uint8_t* At(std::uint64_t offset) const { return bytes_.data() + offset; }

private:
    std::span<const std::uint8_t> bytes_;
};

// The step must not be 0. With step 4, 5 gives 8 / 4 * 4 = 8, and 8 stays 8 through 11 / 4 * 4.
constexpr std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; }

int SlotOfName(std::string_view base) {
    for (std::size_t k = 0; k < kTopScreenJorvExtSlots; ++k) {
        if (base == kSlotNames[k]) return static_cast<int>(k);
    }
    return -1;
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

// Returns false so that a caller can store the message and leave in one statement.
bool Fail(std::string* error, std::string_view message) {
    if (error != nullptr) error->assign(message);
    return false;
}

}  // namespace

int TopScreenJorvExtSlotOf(std::uint32_t animation) {
    for (std::size_t k = 0; k < kTopScreenJorvExtSlots; ++k) {
        if (animation == kTopScreenJorvExtAnimations[k]) return static_cast<int>(k);
    }
    return -1;
}

// The multiplication wraps modulo 2^32, and empty input returns the starting value 0x811C9DC5.
std::uint32_t TopScreenJorvExtHash(std::span<const std::uint8_t> bytes) {
    std::uint32_t hash = 0x811C9DC5u;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x01000193u;
    return hash;
}

bool BuildTopScreenJorvExtImage(std::span<const std::uint8_t> archive, std::uint32_t base, TopScreenJorvExtImage* out,
                                std::string* error) {
    const ArchiveView view(archive);
    // The 24 bytes cover the header fields read below, the last being the word at 0x14, so those
    // reads need no Holds.
    if (archive.size() < 24 || std::memcmp(archive.data(), "XJQ\x01", 4) != 0) return Fail(error, kNotAnArchive);

    const std::uint32_t typeCount = view.Half(0x08);
    const std::uint64_t typeTable = view.Word(0x0C);
    const std::uint64_t metadataTable = view.Word(0x10);
    const std::uint64_t dataTable = view.Word(0x14);

    Candidate tables[2][kTopScreenJorvExtSlots];
    for (std::uint32_t j = 0; j < typeCount; ++j) {
        const std::uint64_t entry = typeTable + 16ull * j;
        // Entries lie at rising offsets, so once one is out of range the later ones are too.
        if (!view.Holds(entry, 16)) break;
        const std::uint32_t fileCount = view.Word(entry);
        const std::uint64_t list = view.Word(entry + 4);
        std::string_view typeName;
        if (!view.String(view.Word(entry + 8), &typeName) || typeName != "csab" || fileCount == 0) continue;
        const std::uint32_t files = fileCount < kMaxFilesPerType ? fileCount : kMaxFilesPerType;
        for (std::uint32_t i = 0; i < files; ++i) {
            const std::uint64_t indexAt = list + 4ull * i;
            if (!view.Holds(indexAt, 4)) break;
            const std::uint32_t index = view.Word(indexAt);
            if (index > kMaxFileIndex) continue;
            const std::uint64_t metadata = metadataTable + 8ull * index;
            const std::uint64_t dataOffsetAt = dataTable + 4ull * index;
            // Skips just this file, as the next index in the list may still point inside both
            // tables.
            if (!view.Holds(metadata, 8) || !view.Holds(dataOffsetAt, 4)) continue;

            std::string_view name;
            // An empty name fails both prefix tests below, so a file with an unreadable name is
            // passed over.
            if (!view.String(view.Word(metadata + 4), &name)) name = {};
            int row = -1;
            if (name.size() >= 5 && name.starts_with("adult")) {
                row = 0;
            } else if (name.starts_with("child")) {
                row = 1;
            }
            if (row < 0) continue;
            // For "adult/ft_dash.csab" the suffix is cut, substr(6) drops the prefix and the
            // character after it, and "ft_dash" gives slot 6. The minimum of 11 leaves at least 6
            // characters after the cut.
            if (name.size() >= 11 && name.ends_with(".csab")) name.remove_suffix(5);
            // substr(6) would throw on a shorter name.
            if (name.size() < 6) continue;
            const int slot = SlotOfName(name.substr(6));
            if (slot < 0) continue;

            const std::uint64_t size = view.Word(metadata);
            const std::uint64_t dataOffset = view.Word(dataOffsetAt);
            // A size of 0 would pass Holds without any bytes there for the tag compared below.
            if (size < 4 || dataOffset % 4 != 0 || dataOffset >= view.Size()) continue;
            const std::uint64_t size4 = RoundUp(size, 4);
            // A file whose data runs past the end is left out; the other files still serve.
            if (!view.Holds(dataOffset, size4) || std::memcmp(view.At(dataOffset), "csab", 4) != 0) continue;
            // A later file for the same row and slot replaces an earlier one.
            tables[row][slot] = {dataOffset, size4, true};
        }
    }

    Candidate (&adult)[kTopScreenJorvExtSlots] = tables[0];
    Candidate (&child)[kTopScreenJorvExtSlots] = tables[1];
    bool any = false;
    for (std::size_t k = 0; k < kTopScreenJorvExtSlots; ++k) {
        any = any || adult[k].present || child[k].present;
        // This copies the adult offset too, which is how sharesAdult knows later that no second
        // copy is needed.
        if (!child[k].present) child[k] = adult[k];
    }
    if (!any) return Fail(error, kNoAnimations);

    auto sharesAdult = [&](std::size_t k) { return adult[k].present && child[k].offset == adult[k].offset; };
    // The header takes 0x100 bytes: the row 0 cells fill 0x80 to 0xA7 and the row 1 cells 0xC0 to
    // 0xE7.
    std::uint64_t end = 0x100;
    for (std::size_t k = 0; k < kTopScreenJorvExtSlots; ++k) {
        if (adult[k].present) end += RoundUp(adult[k].size, 16);
    }
    for (std::size_t k = 0; k < kTopScreenJorvExtSlots; ++k) {
        if (child[k].present && !sharesAdult(k)) end += RoundUp(child[k].size, 16);
    }
    // A single 100-byte animation gives 256 + 112 = 368, which rounds up to 4096.
    const std::uint64_t imageSize = RoundUp(end, 4096);
    if (imageSize > kTopScreenJorvExtMaxSize) return Fail(error, kTooLarge);

    TopScreenJorvExtImage image;
    // An absent slot's handle cell and the padding between blocks keep this zero fill.
    image.bytes.assign(static_cast<std::size_t>(imageSize), 0);
    std::memcpy(image.bytes.data(), "TSJX", 4);
    image.archiveHash = TopScreenJorvExtHash(archive);
    PutWord(image.bytes, 4, image.archiveHash);

    // Advances by the same blocks and the same 16-byte rounding as end above; if the two differed,
    // the copies could run past the buffer.
    std::uint64_t position = 0x100;
    std::uint32_t adultHandles[kTopScreenJorvExtSlots]{};
    for (std::size_t k = 0; k < kTopScreenJorvExtSlots; ++k) {
        image.available[0][k] = adult[k].present;
        image.available[1][k] = child[k].present;
        if (!adult[k].present) continue;
        std::memcpy(image.bytes.data() + position, view.At(adult[k].offset), static_cast<std::size_t>(adult[k].size));
        adultHandles[k] = base + static_cast<std::uint32_t>(position);
        PutWord(image.bytes, kTopScreenJorvExtHandleCells + 4 * k, adultHandles[k]);
        position += RoundUp(adult[k].size, 16);
    }
    for (std::size_t k = 0; k < kTopScreenJorvExtSlots; ++k) {
        if (!child[k].present) continue;
        // A shared child slot reuses the adult's guest address, so both rows point at one copy.
        std::uint32_t handle = adultHandles[k];
        if (!sharesAdult(k)) {
            std::memcpy(image.bytes.data() + position, view.At(child[k].offset),
                        static_cast<std::size_t>(child[k].size));
            handle = base + static_cast<std::uint32_t>(position);
            position += RoundUp(child[k].size, 16);
        }
        PutWord(image.bytes, kTopScreenJorvExtHandleCells + 64 + 4 * k, handle);
    }
    *out = std::move(image);
    return true;
}

}  // namespace TavroNativeGame

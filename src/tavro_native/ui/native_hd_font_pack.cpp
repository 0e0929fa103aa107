// Reading the HD font coverage pack: a zip archive with a JSON manifest naming, per style, the
// title's native QBF file and its HD counterpart, and further native files the title may have loaded.
// Every size is checked against the archive directory before anything is read.

#include <zip.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "tavro_native/ui/native_hd_font_runtime.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint64_t kEntryLimit = kNativeQbfMaxFileBytes;
constexpr std::uint64_t kPackReadLimit = kNativeHdFontMemoryBudget;
constexpr const char* kBudgetMessage = "HD font pack exceeds its memory budget";

// Discarding closes the archive without writing anything back, which suits one opened read-only.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

// Reads whole entries by name and keeps a running total over the pack, so one reader has to serve
// all of a pack's entries for the budget to hold.
class PackReader {
public:
    explicit PackReader(zip_t* archive) : archive_(archive) {}

    std::vector<std::uint8_t> Read(const std::string& name) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The flags say which fields libzip really filled in; size and index are used only when
        // both are marked valid.
        if (zip_stat(archive_, name.c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
            (stat.valid & ZIP_STAT_INDEX) == 0 || stat.size > kEntryLimit) {
            throw std::runtime_error("missing or oversized HD font entry: " + name);
        }
        // Written as a subtraction so that the sum cannot overflow. read_ never passes the limit,
        // so the difference cannot wrap either.
        if (stat.size > kPackReadLimit - read_) throw std::runtime_error(kBudgetMessage);
        read_ += stat.size;
        const std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive_, stat.index, 0));
        if (!file) throw std::runtime_error("cannot read HD font entry");
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.size));
        std::size_t filled = 0;
        // A single zip_fread may return fewer bytes than asked, so the loop goes on until the
        // stated size is reached. Zero or a negative count before that means the entry is short or
        // unreadable.
        while (filled < bytes.size()) {
            const zip_int64_t got = zip_fread(file.get(), bytes.data() + filled, bytes.size() - filled);
            if (got <= 0) throw std::runtime_error("truncated HD font entry");
            filled += static_cast<std::size_t>(got);
        }
        // One more read reaches the end of the entry, where the archive checks its checksum.
        std::uint8_t extra = 0;
        if (zip_fread(file.get(), &extra, 1) != 0) throw std::runtime_error("truncated HD font entry");
        return bytes;
    }

private:
    zip_t* archive_;
    std::uint64_t read_ = 0;
};

bool OpenFailed(std::string* error) {
    if (error != nullptr) *error = "cannot open HD font coverage pack";
    return false;
}

// The manifest's lists are arrays or objects of at most `limit` members.
void CheckList(const nlohmann::json& list, std::size_t limit, const char* tooMany) {
    if (!list.is_array() && !list.is_object()) throw std::runtime_error("invalid HD font manifest");
    if (list.size() > limit) throw std::runtime_error(tooMany);
}

// Little-endian: bytes 34 12 (hex) give 0x1234. The caller must have checked that at + 1 is inside
// the span.
std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Whether the title's allocation of `image` can take `font` in its place with the same table.
bool FitsNativeAllocation(std::span<const std::uint8_t> image, std::span<const std::uint8_t> font) {
    if (image.size() < 16 || font.size() < 16 || image.size() < font.size()) return false;
    if (std::memcmp(image.data(), "QBF1", 4) != 0 || std::memcmp(font.data(), "QBF1", 4) != 0) return false;
    const std::uint64_t characters = U16(image, 4);
    // Bytes 12 to 15 are equal in both files once this passes, so the checks on the image's cell
    // size and format below hold for the font too.
    if (U16(font, 4) != characters || U16(font, 8) != U16(image, 8) ||
        std::memcmp(image.data() + 12, font.data() + 12, 4) != 0) {
        return false;
    }
    if (image[12] != 4 || image[15] != 2) return false;
    // A 16-byte header, then 8 bytes for each character. With 100 characters the table ends at
    // 816.
    const std::uint64_t table = 16 + 8 * characters;
    if (font.size() < table) return false;
    const std::uint64_t glyphBytes = static_cast<std::uint64_t>(image[13]) * image[14] / 2;
    // The image must be exactly header, table and glyphs, at two texels a byte. With 100
    // characters and 50 glyphs of 16 x 16 that is 816 + 50 * 128 = 7216 bytes. This also keeps the
    // table reads of the loop inside the image; the check above does the same for the font.
    if (image.size() != table + U16(image, 6) * glyphBytes) return false;
    for (std::uint64_t i = 0; i < characters; ++i) {
        const std::size_t at = static_cast<std::size_t>(16 + 8 * i);
        // Only the first two bytes of each table entry have to agree; the other six may differ
        // between the styles.
        if (U16(image, at) != U16(font, at)) return false;
    }
    return true;
}

// Everything ReadPack gathers, held apart from the runtime until the whole pack has been accepted.
struct NativeHdFontPack {
    std::vector<NativeHdFontRuntime::Font> fonts;
    std::vector<std::vector<std::uint8_t>> sources;
    std::uint64_t selected = 0;
    bool choice = false;
};

// Reports each failure by throwing, including missing keys and wrong types, for which the JSON
// library throws by itself. Nothing in the runtime has changed by then, since CommitPack runs only
// after this returns.
NativeHdFontPack ReadPack(zip_t* archive, const std::string& weight) {
    PackReader reader(archive);
    const std::vector<std::uint8_t> manifestBytes = reader.Read("manifest.json");
    const nlohmann::json manifest = nlohmann::json::parse(manifestBytes.begin(), manifestBytes.end());
    const nlohmann::json& format = manifest.at("format");
    const nlohmann::json& fontList = manifest.at("fonts");
    if (!format.is_string() || format.get<std::string>() != "tavro_qbf_coverage_v1") {
        throw std::runtime_error("invalid HD font manifest");
    }
    CheckList(fontList, NativeHdFontRuntime::kMaxFonts, "invalid HD font manifest");

    std::vector<NativeHdFontRuntime::Font> fonts;
    std::uint64_t coverageBytes = 0;
    for (const nlohmann::json& entry : fontList) {
        NativeHdFontRuntime::Font font;
        if (entry.contains("style")) font.style = entry.at("style").get<std::string>();
        font.nativeQbf = reader.Read(entry.at("native_file").get<std::string>());
        const std::vector<std::uint8_t> hd = reader.Read(entry.at("coverage_file").get<std::string>());
        std::string message;
        // Each font is offered only what the fonts before it left of the expanded-coverage budget.
        // That count is separate from the reader's total of bytes read from the archive.
        if (!font.coverage.Load(font.nativeQbf, hd, &message, kNativeHdFontMemoryBudget - coverageBytes)) {
            throw std::runtime_error(message);
        }
        coverageBytes += font.coverage.ExpandedBytes();
        fonts.push_back(std::move(font));
    }
    if (fonts.empty()) throw std::runtime_error("empty HD font pack");

    // Anything other than "regular" asks for bold. If no font has the requested style, index 0
    // stays selected; if several have it, the last one wins.
    const std::string requested = weight == "regular" ? "regular" : "bold";
    std::uint64_t selected = 0;
    bool regular = false;
    bool bold = false;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i].style == requested) selected = i;
        regular = regular || fonts[i].style == "regular";
        bold = bold || fonts[i].style == "bold";
    }
    const bool choice = regular && bold;

    std::vector<std::vector<std::uint8_t>> sources;
    if (manifest.contains("native_sources")) {
        const nlohmann::json& list = manifest.at("native_sources");
        CheckList(list, NativeHdFontRuntime::kMaxFonts, "too many native font sources");
        for (const nlohmann::json& name : list) sources.push_back(reader.Read(name.get<std::string>()));
    }

    // With a choice of styles, ObserveLookup may write the selected font over any image listed
    // here, so every image must be able to take every font. Since the fonts are also tested
    // against each other in both directions, they must all have the same size; an extra native
    // source may be larger.
    if (choice) {
        const auto fits = [&](std::span<const std::uint8_t> image) {
            for (const NativeHdFontRuntime::Font& font : fonts) {
                if (!FitsNativeAllocation(image, font.nativeQbf)) return false;
            }
            return true;
        };
        for (const NativeHdFontRuntime::Font& font : fonts) {
            if (!fits(font.nativeQbf)) throw std::runtime_error("font choice cannot fit the native allocation");
        }
        for (const auto& source : sources) {
            if (!fits(source)) throw std::runtime_error("font choice cannot fit the native allocation");
        }
    }

    return {std::move(fonts), std::move(sources), selected, choice};
}

}  // namespace

// Returns false only when the archive cannot be opened. A bad pack leaves as an exception from
// ReadPack, with the fonts loaded earlier still in place and the archive closed by its unique_ptr.
bool NativeHdFontRuntime::Load(const std::filesystem::path& path, std::string* error, const std::string& weight) {
    int code = 0;
    const std::u8string name = path.u8string();
    ZipArchive archive(zip_open(reinterpret_cast<const char*>(name.c_str()), ZIP_RDONLY, &code));
    if (!archive) return OpenFailed(error);
    NativeHdFontPack pack = ReadPack(archive.get(), weight);
    CommitPack(std::move(pack.fonts), std::move(pack.sources), pack.selected, pack.choice);
    if (error != nullptr) error->clear();
    return true;
}

bool NativeHdFontRuntime::LoadBytes(std::span<const std::uint8_t> bytes, std::string* error,
                                    const std::string& weight) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    // The 0 tells libzip not to free the buffer. It is not copied, so the caller's bytes must stay
    // valid until the archive is closed at the end of this call.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
    if (source == nullptr) {
        zip_error_fini(&zipError);
        return OpenFailed(error);
    }
    ZipArchive archive(zip_open_from_source(source, ZIP_RDONLY, &zipError));
    zip_error_fini(&zipError);
    if (!archive) {
        // An opened archive owns the source and frees it on discard; after a failed open it still
        // belongs to this function.
        zip_source_free(source);
        return OpenFailed(error);
    }
    NativeHdFontPack pack = ReadPack(archive.get(), weight);
    CommitPack(std::move(pack.fonts), std::move(pack.sources), pack.selected, pack.choice);
    if (error != nullptr) error->clear();
    return true;
}

// Placements and cached matches refer to fonts by index, so both are dropped along with the old
// fonts; kept, they would point at the wrong font or past the end.
void NativeHdFontRuntime::CommitPack(std::vector<Font> fonts, std::vector<std::vector<std::uint8_t>> sources,
                                     std::uint64_t selected, bool choice) {
    fonts_ = std::move(fonts);
    nativeSources_ = std::move(sources);
    selectedFont_ = selected;
    styleChoice_ = choice;
    surfaces_.clear();
    matches_.clear();
    matchMemory_ = nullptr;
}

}  // namespace TavroNativeGame

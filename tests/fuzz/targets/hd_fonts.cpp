// The HD font readers: the coverage pack (a zip archive with its manifest), the QBF font pair behind
// every coverage, and the guest data the glyph-blit and font-lookup observers and the texture
// transform read (registers, stack arguments, text objects, font files and text surfaces).

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/ui/native_hd_font_runtime.h"
#include "tavro_native/ui/native_qbf_font.h"

namespace tavro_fuzz_hd_fonts {

namespace {

using namespace TavroNativeGame;
using Bytes = std::vector<std::uint8_t>;

void Le16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Codes 0x41 and 0x42 with glyphs of a pattern that differs by `seed`.
Bytes Qbf(std::uint8_t cell, std::uint8_t seed) {
    Bytes out = {'Q', 'B', 'F', '1'};
    Le16(out, 2);
    Le16(out, 2);
    Le16(out, 0x41);
    Le16(out, 0);
    out.insert(out.end(), {4, cell, cell, 2});
    for (std::uint32_t code : {0x41u, 0x42u}) {
        Le16(out, code);
        Le16(out, code - 0x41);
        out.insert(out.end(), 4, 0);
    }
    for (std::size_t i = 0; i < 2u * cell * cell / 2; ++i) out.push_back(static_cast<std::uint8_t>(i * 37 + seed));
    return out;
}

// A regular and a bold font, 8 x 8 native cells with 16 x 16 coverage, zipped in memory.
Bytes FixturePack() {
    const std::string manifest =
        R"({"format":"tavro_qbf_coverage_v1","fonts":[)"
        R"({"style":"regular","native_file":"r.qbf","coverage_file":"rh.qbf"},)"
        R"({"style":"bold","native_file":"b.qbf","coverage_file":"bh.qbf"}]})";
    const std::vector<std::pair<std::string, Bytes>> members = {
        {"manifest.json", Bytes(manifest.begin(), manifest.end())},
        {"r.qbf", Qbf(8, 1)}, {"rh.qbf", Qbf(16, 2)}, {"b.qbf", Qbf(8, 3)}, {"bh.qbf", Qbf(16, 4)}};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr) std::abort();
    for (const auto& [name, bytes] : members) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, 0) < 0) std::abort();
    }
    if (zip_close(archive) != 0) std::abort();
    zip_stat_t stat;
    zip_source_stat(target, &stat);
    Bytes out(static_cast<std::size_t>(stat.size));
    if (zip_source_open(target) != 0 || zip_source_read(target, out.data(), out.size()) != static_cast<zip_int64_t>(out.size())) {
        std::abort();
    }
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

using Reader = tavro_fuzz::ByteReader;

constexpr std::uint32_t kGuest = 0x08000000;
constexpr std::uint32_t kGuestSize = 0x4000;
constexpr std::uint32_t kPhysical = 0x18000000;

// A guest address near the fixture's memory, or anywhere when the top bit of the selector is set.
std::uint32_t Address(Reader& in) {
    const std::uint32_t word = in.Word();
    return (word & 0x80000000u) != 0 ? word : kGuest + word % (kGuestSize + 64);
}

}  // namespace

// A pack either loads whole or leaves the runtime as it was; a refusal is a message, never a crash.
TAVRO_FUZZ_TARGET(hd_font_pack) {
    NativeHdFontRuntime runtime;
    try {
        std::string error;
        if (!runtime.LoadBytes({data, size}, &error, "regular")) {
            if (error.empty() || !runtime.Fonts().empty()) std::abort();
            return;
        }
    } catch (const std::exception&) {
        if (!runtime.Fonts().empty()) std::abort();
        return;
    }
    if (runtime.Fonts().empty() || runtime.Fonts().size() > NativeHdFontRuntime::kMaxFonts ||
        runtime.SelectedFont() >= runtime.Fonts().size()) {
        std::abort();
    }
    for (const auto& font : runtime.Fonts()) {
        const auto& coverage = font.coverage;
        for (const auto& [offset, glyph] : coverage.glyphs) {
            if (glyph.size() != static_cast<std::size_t>(coverage.nativeCellWidth) * coverage.nativeCellHeight *
                                    coverage.scale * coverage.scale) {
                std::abort();
            }
        }
    }
}

// Input: a u16 length of the native file, the native file, then the HD file.
TAVRO_FUZZ_TARGET(qbf_coverage) {
    if (size < 2) return;
    const std::size_t split = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    const std::span<const std::uint8_t> native(data + 2, split);
    const std::span<const std::uint8_t> hd(data + 2 + split, size - 2 - split);
    if (const auto view = ParseNativeQbfFont(native)) {
        for (const auto& [code, offset] : view->glyphOffsets) {
            if (offset + view->bytesPerGlyph > native.size()) std::abort();
        }
    }
    NativeFontCoverage coverage;
    std::string error;
    if (!coverage.Load(native, hd, &error)) {
        if (error.empty() || !coverage.glyphs.empty()) std::abort();
        return;
    }
    if (coverage.scale == 0 || coverage.glyphs.empty() || !error.empty()) std::abort();
    for (const auto& [offset, glyph] : coverage.glyphs) {
        if (coverage.Glyph(offset).size() != static_cast<std::size_t>(coverage.nativeCellWidth) *
                                                 coverage.nativeCellHeight * coverage.scale * coverage.scale) {
            std::abort();
        }
    }
}

// Input: a set-up byte (bit 0: the regular native file at 0x08001000 with a text object at 0x08000000
// naming it, bit 1: a lookup argument at 0x08000040 naming it, bit 2: its first glyph drawn at the
// origin of a surface at 0x08002000), then operations of one byte each with
// their operands: 0 a glyph blit, 1 a font lookup, 2 a texture resolution, 3 a reset, 4 a guest byte.
TAVRO_FUZZ_TARGET(hd_font_guest) {
    static const Bytes pack = FixturePack();
    NativeHdFontRuntime runtime;
    if (!runtime.LoadBytes(pack, nullptr, "bold")) std::abort();
    NativeA32Memory memory;
    NativeA32MemoryRegionConfig config;
    config.name = "guest";
    config.base = kGuest;
    config.size = kGuestSize;
    config.writable = true;
    if (!memory.MapRegion(config, nullptr)) std::abort();
    const TavroPicaPhysicalMemoryView view(memory, {{kPhysical, kGuest, kGuestSize}});

    Reader in(data, size);
    const std::uint8_t setup = in.Byte();
    if ((setup & 1) != 0) {
        const Bytes font = Qbf(8, 1);
        memory.WriteBytes(kGuest + 0x1000, font);
        memory.Write32(kGuest + 16, kGuest + 0x100);
        memory.Write32(kGuest + 0x104, kGuest + 0x1000);
    }
    if ((setup & 2) != 0) memory.Write32(kGuest + 0x44, kGuest + 0x1000);
    if ((setup & 4) != 0) {
        // The font's first glyph in the 8 x 8 tile at the origin of a surface at 0x08002000, so a
        // recorded blit there can be rebuilt in HD.
        const Bytes font = Qbf(8, 1);
        std::uint8_t tile[32] = {};
        for (std::uint32_t y = 0; y < 8; ++y) {
            for (std::uint32_t x = 0; x < 8; ++x) {
                const std::uint8_t byte = font[32 + (y * 8 + x) / 2];
                const std::uint8_t texel = (x & 1) != 0 ? byte & 0x0F : byte >> 4;
                const std::uint32_t at = (y & 1) | (x & 2) | ((y & 2) << 1) | ((x & 4) << 1) | ((y & 4) << 2);
                tile[at] = static_cast<std::uint8_t>((x & 1) != 0 ? (tile[at] & 0x0F) | (texel << 4)
                                                                 : (tile[at] & 0xF0) | texel);
            }
        }
        memory.WriteBytes(kGuest + 0x2000, tile);
    }
    runtime.outputHeight = 720;
    for (int step = 0; step < 64 && in.More(); ++step) {
        tavro::recomp::a32::GuestState state;
        switch (in.Byte() % 5) {
            case 0: {
                const std::uint32_t stack = kGuest + 0x3000;
                const std::uint32_t args[5] = {Address(in), in.Byte(), in.Byte(), in.Byte(), in.Byte()};
                memory.WriteBytes(stack, {reinterpret_cast<const std::uint8_t*>(args), sizeof args});
                state.r[0] = Address(in);
                state.r[1] = Address(in);
                state.r[2] = in.Word() % 1100;
                state.r[3] = in.Word() % 1100;
                state.r[13] = (in.Byte() & 1) != 0 ? Address(in) : stack;
                runtime.ObserveBlit(state, memory);
                break;
            }
            case 1:
                state.r[0] = Address(in);
                runtime.ObserveLookup(state, memory);
                break;
            case 2: {
                TavroPicaTextureState texture;
                texture.width = static_cast<std::uint16_t>(in.Word() % 1100);
                texture.height = static_cast<std::uint16_t>(in.Word() % 1100);
                texture.format = in.Byte() % 14;
                texture.max_mip_level = in.Byte() % 2;
                texture.physical_address = kPhysical + (Address(in) - kGuest);
                TavroPicaResourceSnapshot snapshot;
                snapshot.bytes.resize(in.Word() % (kGuestSize + 1));
                view.Read(texture.physical_address, snapshot.bytes);
                runtime.Resolve(view, texture, snapshot);
                if (snapshot.shared_bytes &&
                    snapshot.shared_bytes->size() !=
                        static_cast<std::size_t>(snapshot.replacement_width) * snapshot.replacement_height / 2) {
                    std::abort();
                }
                break;
            }
            case 3:
                runtime.Reset();
                break;
            default:
                memory.Write8(Address(in), in.Byte());
                break;
        }
        if (runtime.Surfaces().size() > NativeHdFontRuntime::kMaxSurfaces) std::abort();
    }
}

}  // namespace tavro_fuzz_hd_fonts

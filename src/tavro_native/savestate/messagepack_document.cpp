#include "tavro_native/savestate/messagepack_document.h"

#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/parallel_copy.h"

#include "tavro_native/savestate/messagepack_member.h"

namespace TavroNativeGame {

namespace {

// Below this a binary value costs the parser little; the stand-in is 10 bytes.
constexpr std::size_t kStandInMinimum = 4096;
constexpr std::uint8_t kStandInSubtype = 0x5a;

std::size_t BinHeaderSize(std::uint8_t lead) { return lead == 0xc4 ? 2 : lead == 0xc5 ? 3 : 5; }

// Stand-ins are the only ext values in the stand-in bytes (inputs holding ext values take the plain
// parse), so every binary with a subtype is one.
struct Fill {
    std::span<const std::uint8_t> bytes;
    const std::vector<MessagePackSpan>& binaries;
    std::vector<bool> used;
    // Index left as a stand-in and filled last from the caller's storage: only a value taking most
    // of the bytes, so the storage kept is not much larger than the value.
    std::size_t kept;
    nlohmann::json* keptValue = nullptr;
};

bool FillStandIns(nlohmann::json& value, Fill& fill) {
    if (value.is_object() || value.is_array()) {
        for (auto& child : value) {
            if (!FillStandIns(child, fill)) return false;
        }
        return true;
    }
    const std::span<const std::uint8_t> bytes = fill.bytes;
    const std::vector<MessagePackSpan>& binaries = fill.binaries;
    std::vector<bool>& used = fill.used;
    if (!value.is_binary() || !value.get_binary().has_subtype()) return true;
    auto& binary = value.get_binary();
    if (binary.subtype() != kStandInSubtype || binary.size() != 8) return false;
    std::uint64_t index = 0;
    for (const std::uint8_t byte : binary) index = (index << 8) | byte;
    if (index >= binaries.size() || used[index]) return false;
    used[index] = true;
    if (index == fill.kept) {
        fill.keptValue = &value;
        return true;
    }
    const MessagePackSpan whole = binaries[index];
    const std::size_t header = BinHeaderSize(bytes[whole.offset]);
    const std::span<const std::uint8_t> data = bytes.subspan(whole.offset + header, whole.size - header);
    value = nlohmann::json::binary(std::vector<std::uint8_t>(data.begin(), data.end()));
    return true;
}

// Whether `value` is the bytes of one of the document's guest memory regions.
bool IsGuestMemoryImage(const nlohmann::json& document, const nlohmann::json* value) {
    if (!document.is_object()) return false;
    const auto process = document.find("process");
    if (process == document.end() || !process->is_object()) return false;
    const auto memory = process->find("memory");
    if (memory == process->end() || !memory->is_object()) return false;
    const auto regions = memory->find("regions");
    if (regions == memory->end() || !regions->is_array()) return false;
    for (const nlohmann::json& region : *regions) {
        if (!region.is_object()) continue;
        const auto bytes = region.find("bytes");
        if (bytes != region.end() && &*bytes == value) return true;
    }
    return false;
}

void Parse(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* owner, nlohmann::json& document,
           RegionImage* image) {
    std::vector<MessagePackSpan> binaries;
    std::size_t end = 0;
    if (!FindMessagePackLargeBinaries(bytes, kStandInMinimum, &binaries, &end) || binaries.empty()) {
        document = nlohmann::json::from_msgpack(bytes.begin(), bytes.end(), true, true);
        return;
    }
    std::vector<std::uint8_t> standIn;
    standIn.reserve(bytes.size() - end + 16 * binaries.size() + 64);
    std::size_t copied = 0;
    for (std::size_t i = 0; i < binaries.size(); ++i) {
        // The stand-in is a fixext 8 carrying the index.
        standIn.insert(standIn.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied),
                       bytes.begin() + static_cast<std::ptrdiff_t>(binaries[i].offset));
        standIn.push_back(0xd7);
        standIn.push_back(kStandInSubtype);
        for (int shift = 56; shift >= 0; shift -= 8) standIn.push_back(static_cast<std::uint8_t>(i >> shift));
        copied = binaries[i].offset + binaries[i].size;
    }
    standIn.insert(standIn.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied), bytes.end());

    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::from_msgpack(standIn, true, true);
    } catch (const nlohmann::json::exception&) {
        // Offsets in the message must name the caller's bytes.
        document = nlohmann::json::from_msgpack(bytes.begin(), bytes.end(), true, true);
        return;
    }
    std::size_t largest = 0;
    for (std::size_t i = 1; i < binaries.size(); ++i) {
        if (binaries[i].size > binaries[largest].size) largest = i;
    }
    Fill fill{bytes, binaries, std::vector<bool>(binaries.size(), false), owner != nullptr && binaries[largest].size >= bytes.size() / 2 ? largest : binaries.size()};
    if (!FillStandIns(parsed, fill)) {
        document = nlohmann::json::from_msgpack(bytes.begin(), bytes.end(), true, true);
        return;
    }
    if (fill.keptValue != nullptr) {
        // Every other value is copied out by now, so the storage can become this one's.
        const MessagePackSpan whole = binaries[largest];
        const std::size_t header = BinHeaderSize(bytes[whole.offset]);
        const std::size_t size = whole.size - header;
        if (image != nullptr && IsGuestMemoryImage(parsed, fill.keptValue)) {
            // A guest memory image stays where it was decoded: the region restored from it takes the
            // storage as it is.
            *fill.keptValue = nlohmann::json::binary(std::vector<std::uint8_t>{0});
            image->stand_in = fill.keptValue->get_binary().data();
            image->offset = whole.offset + header;
            image->size = size;
            image->storage = std::move(*owner);
            document = std::move(parsed);
            return;
        }
        tavro_platform::MoveBytesDown(owner->data(), whole.offset + header, size);
        owner->resize(size);
        *fill.keptValue = nlohmann::json::binary(std::move(*owner));
    }
    document = std::move(parsed);
}

}  // namespace

void ParseSavestateMessagePack(std::span<const std::uint8_t> bytes, nlohmann::json& document) {
    Parse(bytes, nullptr, document, nullptr);
}

void ParseSavestateMessagePack(std::vector<std::uint8_t>& bytes, nlohmann::json& document) {
    Parse(bytes, &bytes, document, nullptr);
}

void ParseSavestateMessagePack(std::vector<std::uint8_t>& bytes, nlohmann::json& document, RegionImage& image) {
    Parse(bytes, &bytes, document, &image);
}

}  // namespace TavroNativeGame

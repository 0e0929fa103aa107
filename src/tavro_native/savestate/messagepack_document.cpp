#include "tavro_native/savestate/messagepack_document.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/savestate/messagepack_member.h"

namespace TavroNativeGame {

namespace {

// Below this a binary value costs the parser little; the stand-in is 10 bytes.
constexpr std::size_t kStandInMinimum = 4096;
constexpr std::uint8_t kStandInSubtype = 0x5a;

std::size_t BinHeaderSize(std::uint8_t lead) { return lead == 0xc4 ? 2 : lead == 0xc5 ? 3 : 5; }

// Stand-ins are the only ext values in the stand-in bytes (inputs holding ext values take the plain
// parse), so every binary with a subtype is one.
bool FillStandIns(nlohmann::json& value, std::span<const std::uint8_t> bytes, const std::vector<MessagePackSpan>& binaries,
                  std::vector<bool>& used) {
    if (value.is_object() || value.is_array()) {
        for (auto& child : value) {
            if (!FillStandIns(child, bytes, binaries, used)) return false;
        }
        return true;
    }
    if (!value.is_binary() || !value.get_binary().has_subtype()) return true;
    auto& binary = value.get_binary();
    if (binary.subtype() != kStandInSubtype || binary.size() != 8) return false;
    std::uint64_t index = 0;
    for (const std::uint8_t byte : binary) index = (index << 8) | byte;
    if (index >= binaries.size() || used[index]) return false;
    used[index] = true;
    const MessagePackSpan whole = binaries[index];
    const std::size_t header = BinHeaderSize(bytes[whole.offset]);
    const std::span<const std::uint8_t> data = bytes.subspan(whole.offset + header, whole.size - header);
    value = nlohmann::json::binary(std::vector<std::uint8_t>(data.begin(), data.end()));
    return true;
}

}  // namespace

void ParseSavestateMessagePack(std::span<const std::uint8_t> bytes, nlohmann::json& document) {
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
    std::vector<bool> used(binaries.size(), false);
    if (!FillStandIns(parsed, bytes, binaries, used)) {
        document = nlohmann::json::from_msgpack(bytes.begin(), bytes.end(), true, true);
        return;
    }
    document = std::move(parsed);
}

}  // namespace TavroNativeGame

// The MessagePack document of a savestate on its own: the bounds walk, the document parser (both
// forms), and the member and binary finders the loader runs over the same bytes.

#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_targets.h"
#include "tavro_native/savestate/messagepack_bounds.h"
#include "tavro_native/savestate/messagepack_document.h"
#include "tavro_native/savestate/messagepack_member.h"

namespace tavro_fuzz_savestate_messagepack {

namespace {

using namespace TavroNativeGame;
using nlohmann::json;

// The document parser over a span, or over a vector whose storage it may take.
template <typename Bytes>
std::optional<json> ParseSavestate(Bytes&& bytes) {
    try {
        json document;
        ParseSavestateMessagePack(bytes, document);
        return document;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<json> ParseLibrary(std::span<const std::uint8_t> bytes) {
    try {
        return json::from_msgpack(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Compared by their encodings, so a NaN equals itself.
bool Same(const json& a, const json& b) { return json::to_msgpack(a) == json::to_msgpack(b); }

// A value found inside the bytes is the document's member at that path.
void CheckMember(std::span<const std::uint8_t> bytes, const std::optional<json>& document,
                 std::initializer_list<std::string_view> path, const json* expected) {
    MessagePackSpan found;
    if (!FindMessagePackMember(bytes, path, &found)) return;
    if (found.offset > bytes.size() || bytes.size() - found.offset < found.size || found.size == 0) std::abort();
    if (!document) return;
    if (expected == nullptr) std::abort();
    const auto alone = ParseLibrary(bytes.subspan(found.offset, found.size));
    if (!alone || !Same(*alone, *expected)) std::abort();
    std::uint64_t number = 0;
    if (ReadMessagePackUnsigned(bytes.subspan(found.offset, found.size), &number) !=
        expected->is_number_unsigned()) {
        std::abort();
    }
    if (expected->is_number_unsigned() && number != expected->get<std::uint64_t>()) std::abort();
}

const json* Member(const std::optional<json>& document, std::initializer_list<const char*> path) {
    if (!document) return nullptr;
    const json* at = &*document;
    for (const char* key : path) {
        if (!at->is_object()) return nullptr;
        const auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

}  // namespace

// Bytes the bounds walk refuses never reach the parser; bytes it passes parse to the library's own
// document through both forms, or fail in both; what parses is written and read back equal.
TAVRO_FUZZ_TARGET(savestate_messagepack) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::string error;
    if (!CheckSavestateMessagePackBounds(bytes, &error)) {
        if (error.rfind("savestate read failed: MessagePack ", 0) != 0) std::abort();
        return;
    }
    if (!error.empty()) std::abort();
    const std::optional<json> document = ParseSavestate(bytes);
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    const std::optional<json> moved = ParseSavestate(copy);
    const std::optional<json> library = ParseLibrary(bytes);
    if (document.has_value() != library.has_value() || moved.has_value() != library.has_value()) std::abort();
    if (document && (!Same(*document, *library) || !Same(*moved, *library))) std::abort();

    std::vector<MessagePackSpan> binaries;
    std::size_t end = 0;
    if (FindMessagePackLargeBinaries(bytes, 64, &binaries, &end)) {
        if (end > size) std::abort();
        std::size_t previous = 0;
        for (const MessagePackSpan& binary : binaries) {
            if (binary.offset < previous || binary.offset > end || end - binary.offset < binary.size) std::abort();
            if (binary.size < 64 + 2 || (bytes[binary.offset] < 0xc4 || bytes[binary.offset] > 0xc6)) std::abort();
            previous = binary.offset + binary.size;
        }
    }
    CheckMember(bytes, document, {"process", "memory", "write_generation"},
                Member(document, {"process", "memory", "write_generation"}));
    CheckMember(bytes, document, {"runtime"}, Member(document, {"runtime"}));
    if (!document) return;

    const std::vector<std::uint8_t> again = json::to_msgpack(*document);
    const std::optional<json> back = ParseSavestate(std::span<const std::uint8_t>(again));
    if (!back || !Same(*back, *document)) std::abort();
}

}  // namespace tavro_fuzz_savestate_messagepack

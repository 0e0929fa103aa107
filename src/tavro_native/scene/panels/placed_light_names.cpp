/*
 * Gives new placed lights unused ids and shortens names to a byte limit without splitting a UTF-8
 * character.
 */
#include "tavro_native/scene/panels/placed_light_names.h"

#include <algorithm>
#include <limits>

namespace TavroNativeGame {

std::uint32_t NextPlacedLightId(const std::vector<PlacedLight>& lights) {
    std::uint32_t largest = 0;
    for (const PlacedLight& light : lights) largest = std::max(largest, light.id);
    if (largest < std::numeric_limits<std::uint32_t>::max()) return largest + 1;
    std::vector<std::uint32_t> ids;
    ids.reserve(lights.size());
    for (const PlacedLight& light : lights) ids.push_back(light.id);
    std::sort(ids.begin(), ids.end());
    // The sorted ids push the candidate past the values in use: 1, 2 and 4294967295 give 3. An id
    // of 0 or a repeated id leaves it unchanged.
    std::uint32_t candidate = 1;
    for (const std::uint32_t id : ids) {
        if (id == candidate) ++candidate;
        if (id > candidate) break;
    }
    return candidate;
}

std::string CutAtUtf8Boundary(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // "abcé" has five bytes; with a limit of 4 the cut falls inside "é" and moves back to 3,
    // leaving "abc".
    std::size_t cut = maxBytes;
    // A continuation byte at the cut belongs to the character before it.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
}

}  // namespace TavroNativeGame

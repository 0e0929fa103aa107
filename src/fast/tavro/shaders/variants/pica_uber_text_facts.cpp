/*
 * Searches a fragment program's text for a few fixed substrings and keeps the answers in a
 * per-thread table indexed by a hash of the program's identity. A lookup first checks that the
 * identity can belong to the given text, then picks a slot, and rescans only when that slot holds
 * another program. The table is thread-local, so no lock is needed.
 */
#include "fast/tavro/shaders/variants/pica_uber_text_facts.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Fast::Tavro::UberEffect {

namespace {

bool Contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// Direct-mapped: a program whose slot another took is scanned again, so the table stays bounded
// however many programs a run makes (256 slots of 32 bytes per thread).
constexpr std::size_t kSlots = 256;

struct Slot {
    Renderer3ds::PicaShaderSourceIdentity identity;  // source_length 0: empty
    UberTextFacts facts;
};

std::size_t SlotOf(const Renderer3ds::PicaShaderSourceIdentity& identity) {
    // The multiplications carry low bits upward, so the top eight bits are the best mixed. They
    // give 0 to 255, so more than 256 slots would leave the rest unused.
    const std::uint64_t mixed = (identity.hash_a ^ (identity.hash_b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(mixed >> 56) % kSlots;
}

bool Names(const Renderer3ds::PicaShaderSourceIdentity& identity, std::string_view source) {
    return identity.source_length != 0 && identity.source_length == source.size() && identity.hash_a != 0 &&
           identity.hash_b != 0;
}

}  // namespace

UberTextFacts ScanUberTextFacts(std::string_view source) {
    UberTextFacts facts;
    facts.fragment_lighting = Contains(source, "pica_lighting_lut_unsigned") && Contains(source, "pica_shadow_factor");
    facts.unsigned_texture0 = Contains(source, "usampler2D pica_texture0");
    facts.fragment_depth = Contains(source, "gl_FragDepth = pica_depth;");
    return facts;
}

UberTextFacts KnownUberTextFacts(std::string_view source, const Renderer3ds::PicaShaderSourceIdentity& identity) {
    if (!Names(identity, source)) return ScanUberTextFacts(source);
    thread_local std::array<Slot, kSlots> table{};
    Slot& slot = table[SlotOf(identity)];
    // Compares the whole identity, not just the slot index, so two programs that share a slot
    // never read each other's facts.
    if (slot.identity != identity) {
        slot.facts = ScanUberTextFacts(source);
        slot.identity = identity;
    }
    return slot.facts;
}

}  // namespace Fast::Tavro::UberEffect

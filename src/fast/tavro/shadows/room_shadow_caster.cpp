/*
 * Builds a caster record from a room shell by copying its box and hashing its checksum and its key
 * into two separate values.
 */
#include "fast/tavro/shadows/room_shadow_caster.h"

namespace Fast::Renderer3ds {

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kShellIdentityBasis = 0x5348454C4C524F4Full;

std::uint64_t FnvWord(std::uint64_t hash, std::uint64_t value) {
    for (int k = 0; k < 8; ++k) hash = (hash ^ ((value >> (8 * k)) & 0xFFu)) * kFnvPrime;
    return hash;
}

}  // namespace

VirtualShadowCaster RoomShadowCaster(const RoomShadowShell& shell, std::uint32_t sector, std::uint64_t lightKey) {
    VirtualShadowCaster caster;
    caster.bounds.min = shell.bounds.minimum;
    caster.bounds.max = shell.bounds.maximum;
    caster.bounds.valid = shell.bounds.valid;
    // The checksum seeds the chain, then sector and light key follow in that order; changing the
    // order changes every stamp. A result of 0 becomes 1.
    std::uint64_t content = FnvWord(FnvWord(shell.checksum, sector), lightKey);
    caster.contentStamp = content == 0 ? 1 : content;
    caster.shellIdentity = FnvWord(kShellIdentityBasis, shell.key);
    return caster;
}

}  // namespace Fast::Renderer3ds

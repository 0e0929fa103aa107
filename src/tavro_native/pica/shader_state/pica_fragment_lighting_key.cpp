/*
 * Folds the structural lighting registers into one 64-bit key, each step taking the previous hash
 * as its seed. The order of the steps is therefore part of the key. Registers are hashed
 * undecoded, and disabled lighting is hashed in full too, only from a different seed.
 */
#include "tavro_native/pica/shader_state/pica_fragment_lighting_key.h"

#include <array>

#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace Fast::Tavro {
namespace {

namespace Reg = PicaLightingRegister;
using TavroNativeGame::TavroPicaContentHashWords;

constexpr std::uint64_t kMix = 0x9FFAAC085635BC91ull;
constexpr std::uint64_t kEnabledSeed = 0x91599A98306C74A2ull;
constexpr std::uint64_t kDisabledSeed = 0x315446A086A23133ull;

}  // namespace

std::uint64_t ComputePicaFragmentLightingStructuralKey(std::span<const std::uint32_t> r) {
    if (r.size() < Reg::kFileWords) return TavroNativeGame::kTavroPicaContentHashBasis;
    std::uint64_t h = (r[Reg::kEnable] & 1u) != 0 ? kEnabledSeed : kDisabledSeed;
    // The raw field goes in, one less than the decoded count.
    h = (h ^ (r[Reg::kLightCount] & 7u)) * kMix;
    h = TavroPicaContentHashWords(std::array{r[Reg::kConfig0], r[Reg::kConfig1]}, h);
    h = (h ^ (r[Reg::kDisable] & 1u)) * kMix;
    h = TavroPicaContentHashWords(
        std::array{r[Reg::kLutAbsolute], r[Reg::kLutInput], r[Reg::kLutScale], r[Reg::kPermutation]}, h);
    std::array<std::uint32_t, 8> flags{};
    // Covers all eight lights, active or not.
    for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = r[Reg::Light(i, Reg::kLightConfig)];
    return TavroPicaContentHashWords(flags, h);
}

}  // namespace Fast::Tavro

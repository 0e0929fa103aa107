#pragma once

// The title's code addresses at which the composition tracker watches block entries, and the
// command-buffer cursor word it measures ranges with. All are guest virtual addresses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace TavroNativeGame {

// The write position of the title's current command buffer.
inline constexpr std::uint32_t kCompositionCommandCursorAddress = 0x54CC4C;

// A user-interface view routine and the caller return address that makes it a scope.
struct TavroPicaUiView {
    std::uint32_t entry = 0;
    std::uint32_t caller_return = 0;
};

inline constexpr std::array<TavroPicaUiView, 14> kUiViews{{
    {0x42B9F4, 0x3004E0},
    {0x41EC50, 0x419830},
    {0x41EC50, 0x30055C},
    {0x41F308, 0x41983C},
    {0x425930, 0x41EB14},
    {0x2FFF7C, 0x419824},
    {0x41AFAC, 0x419890},
    {0x4228E4, 0x300524},
    {0x471F60, 0x30051C},
    {0x477E30, 0x41984C},
    {0x42CB54, 0x300530},
    {0x42A278, 0x30053C},
    {0x427A3C, 0x300548},
    {0x42CBCC, 0x300554},
}};

inline constexpr std::uint32_t kModelPassEntryPc = 0x30F4D0;
inline constexpr std::uint32_t kMeshPacketPc = 0x466E2C;
inline constexpr std::uint32_t kFrameStartPc = 0x2E25F0;
inline constexpr std::uint32_t kProjectedShadowCastersPc = 0x372170;
inline constexpr std::uint32_t kQueueModelCompositionPc = 0x31487C;
inline constexpr std::uint32_t kActorPushPc = 0x2D5F68;
inline constexpr std::uint32_t kActorPopPc = 0x2D6314;
inline constexpr std::uint32_t kActorReleasedPc = 0x2D644C;      // actor address in r0
inline constexpr std::uint32_t kActorReleasedByR4Pc = 0x4615D8;  // actor address in r4
inline constexpr std::uint32_t kPrimitivePacketEntryPc = 0x313444;
inline constexpr std::uint32_t kGameplayAtmosphereQueuePc = 0x35BF50;

// Callers of 0x372170 whose r0 is a projected-shadow caster list.
inline constexpr std::array<std::uint32_t, 3> kProjectedShadowCallerPcs{0x1D04DC, 0x33EA3C, 0x33E684};

// Return addresses of the model draw-pass routine.
inline constexpr std::array<std::uint32_t, 10> kCmbReturnPcs{0x2FADDC, 0x2FADF4, 0x2FAEC0, 0x2FAED8, 0x2FEA68,
                                                             0x2FEA74, 0x3FE408, 0x3FE414, 0x3FE430, 0x3FE43C};
// Model passes returning here draw without a queued composition.
inline constexpr std::array<std::uint32_t, 2> kUnqueuedCmbReturnPcs{0x2FEA68, 0x2FEA74};

inline constexpr std::array<std::uint32_t, 3> kPrimitivePacketReturnPcs{0x3FB984, 0x3FB998, 0x4527BC};

// Addresses only the lighting probe acts on.
inline constexpr std::array<std::uint32_t, 9> kLightingProbePcs{0x213DFC, 0x253A74, 0x2CF63C, 0x35BFB4, 0x35BBE0,
                                                                0x340F44, 0x310F7C, 0x33D174, 0x33D14C};

inline constexpr std::array<std::uint32_t, 1> kObjectSorvelReturnPcs{0x2D6314};
inline constexpr std::array<std::uint32_t, 3> kSceneRendererReturnPcs{0x2E2B8C, 0x2E2BB8, 0x45D3E8};
inline constexpr std::array<std::uint32_t, 1> kGameplayFadeReturnPcs{0x2E2BD0};
inline constexpr std::array<std::uint32_t, 1> kRandomizedOverlayReturnPcs{0x2E2BDC};
inline constexpr std::array<std::uint32_t, 1> kRandomizedModelsReturnPcs{0x2E2BE8};
inline constexpr std::array<std::uint32_t, 1> kPrecipitationReturnPcs{0x2E2CD0};
inline constexpr std::array<std::uint32_t, 1> kCosineOverlayReturnPcs{0x2E2D2C};
inline constexpr std::array<std::uint32_t, 1> kProjectedOverlayReturnPcs{0x2E2D34};
inline constexpr std::array<std::uint32_t, 2> kNormalizedColorReturnPcs{0x2E2D78, 0x2E2DA4};
inline constexpr std::array<std::uint32_t, 1> kGameplayAtmosphereQueueReturnPcs{0x2E2C04};
inline constexpr std::array<std::uint32_t, 1> kSorvelEffectPrimitiveReturnPcs{0x3FBC5C};

// Where an atmosphere scope takes its selector from.
enum class TavroPicaAtmosphereSelector : std::uint8_t {
    Zero,
    HalfwordAtR0Plus28,  // 0xFFFF when unreadable
    LowHalfOfR2,
};

struct TavroPicaAtmosphereScopeHook {
    std::uint32_t entry = 0;
    std::span<const std::uint32_t> returns;
    TavroPicaAtmosphereSelector selector = TavroPicaAtmosphereSelector::Zero;
};

inline constexpr std::array<TavroPicaAtmosphereScopeHook, 11> kAtmosphereScopes{{
    {0x297508, kObjectSorvelReturnPcs, TavroPicaAtmosphereSelector::HalfwordAtR0Plus28},
    {0x2D9664, kSceneRendererReturnPcs, TavroPicaAtmosphereSelector::LowHalfOfR2},
    {0x46423C, kGameplayFadeReturnPcs, TavroPicaAtmosphereSelector::Zero},
    {0x45C25C, kRandomizedOverlayReturnPcs, TavroPicaAtmosphereSelector::Zero},
    {0x45FEB0, kRandomizedModelsReturnPcs, TavroPicaAtmosphereSelector::Zero},
    {0x463544, kPrecipitationReturnPcs, TavroPicaAtmosphereSelector::Zero},
    {0x45945C, kCosineOverlayReturnPcs, TavroPicaAtmosphereSelector::Zero},
    {0x45FE28, kProjectedOverlayReturnPcs, TavroPicaAtmosphereSelector::Zero},
    {0x2D9490, kNormalizedColorReturnPcs, TavroPicaAtmosphereSelector::Zero},
    {kGameplayAtmosphereQueuePc, kGameplayAtmosphereQueueReturnPcs, TavroPicaAtmosphereSelector::Zero},
    {0x3FB5EC, kSorvelEffectPrimitiveReturnPcs, TavroPicaAtmosphereSelector::Zero},
}};

namespace composition_hooks_detail {

inline constexpr std::array<std::uint32_t, 8> kSingleHookPcs{
    kModelPassEntryPc,        kMeshPacketPc, kFrameStartPc,    kProjectedShadowCastersPc,
    kQueueModelCompositionPc, kActorPushPc,  kActorReleasedPc, kActorReleasedByR4Pc};

constexpr std::size_t AtmosphereHookCount() {
    std::size_t count = 0;
    for (const TavroPicaAtmosphereScopeHook& scope : kAtmosphereScopes) {
        count += 1 + scope.returns.size();
    }
    return count;
}

inline constexpr std::size_t kHookCount = 2 * kUiViews.size() + kSingleHookPcs.size() + kCmbReturnPcs.size() +
                                          AtmosphereHookCount() + 1 + kPrimitivePacketReturnPcs.size() +
                                          kLightingProbePcs.size();
static_assert(kHookCount == 84);

constexpr std::array<std::uint32_t, kHookCount> BuildHookPcs() {
    std::array<std::uint32_t, kHookCount> pcs{};
    std::size_t n = 0;
    for (const TavroPicaUiView& view : kUiViews) {
        pcs[n++] = view.entry;
        pcs[n++] = view.caller_return;
    }
    for (std::uint32_t pc : kSingleHookPcs) pcs[n++] = pc;
    for (std::uint32_t pc : kCmbReturnPcs) pcs[n++] = pc;
    for (const TavroPicaAtmosphereScopeHook& scope : kAtmosphereScopes) {
        pcs[n++] = scope.entry;
        for (std::uint32_t pc : scope.returns) pcs[n++] = pc;
    }
    pcs[n++] = kPrimitivePacketEntryPc;
    for (std::uint32_t pc : kPrimitivePacketReturnPcs) pcs[n++] = pc;
    for (std::uint32_t pc : kLightingProbePcs) pcs[n++] = pc;
    return pcs;
}

// Open addressing over a power-of-two table at a third of its load, so a miss usually costs one probe.
// Slot value 0 is empty; no hook lies at address 0.
class HookPcSet {
public:
    static constexpr std::size_t kSlots = 256;

    constexpr explicit HookPcSet(std::span<const std::uint32_t> pcs) {
        for (std::uint32_t pc : pcs) {
            std::size_t slot = Home(pc);
            while (slots_[slot] != 0 && slots_[slot] != pc) slot = (slot + 1) % kSlots;
            slots_[slot] = pc;
        }
    }

    constexpr bool Contains(std::uint32_t pc) const {
        for (std::size_t slot = Home(pc);; slot = (slot + 1) % kSlots) {
            if (slots_[slot] == pc) return pc != 0;
            if (slots_[slot] == 0) return false;
        }
    }

private:
    static constexpr std::size_t Home(std::uint32_t pc) { return (pc * 0x9E3779B1u) >> 24; }

    std::array<std::uint32_t, kSlots> slots_{};
};

}  // namespace composition_hooks_detail

// In table order: the UI view pairs, the single hooks, the model-pass returns, each atmosphere entry
// with its returns, the primitive packet entry and returns, and the lighting probe's own addresses.
// 0x41EC50 appears twice; consumers treat the table as a set.
inline constexpr std::array<std::uint32_t, 84> kCompositionHookPcs = composition_hooks_detail::BuildHookPcs();

inline constexpr composition_hooks_detail::HookPcSet kCompositionHookPcSet{kCompositionHookPcs};

std::span<const std::uint32_t> TavroNativePicaCompositionHookPcs();

inline bool IsTavroPicaCompositionHook(std::uint32_t pc) { return kCompositionHookPcSet.Contains(pc); }

}  // namespace TavroNativeGame

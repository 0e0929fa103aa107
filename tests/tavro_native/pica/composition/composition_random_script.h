#pragma once

// A seeded stand-in for the title: entries of its routines, mostly from their own callers and
// later left through them, mesh packets, actors and now and then a stray hook or block, with
// registers drawn from the scripts' guest objects. The command cursor mostly advances through a ring
// of command buffer and now and then jumps elsewhere or loses its alignment.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "composition_script.h"
#include "tavro_native/pica/tavro_pica_composition_span.h"

namespace composition_test {

inline constexpr std::uint32_t kRingSize = 0x8000;

class RandomTitle {
public:
    explicit RandomTitle(std::uint32_t seed) : random_(seed) {
        const std::span<const std::uint32_t> hooks = TavroNativeGame::TavroNativePicaCompositionHookPcs();
        hooks_.assign(hooks.begin(), hooks.end());
    }

    std::vector<Step> Next(std::size_t count) {
        std::vector<Step> steps;
        for (std::size_t i = 0; i < count; ++i) steps.push_back(NextStep());
        return steps;
    }

    // A command list somewhere in the ring: 8-byte words pairs, at most 0x400 bytes.
    std::pair<std::uint32_t, std::uint32_t> NextList() {
        const std::uint32_t size = 8 * Uniform(1, 0x80);
        const std::uint32_t address = kBuf + 8 * Uniform(0, (kRingSize - size) / 8);
        return {address, size};
    }

private:
    std::uint32_t Uniform(std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(random_);
    }
    template <typename T>
    T Pick(const std::vector<T>& values) {
        return values[Uniform(0, static_cast<std::uint32_t>(values.size() - 1))];
    }

    Step NextStep() {
        const std::uint32_t roll = Uniform(0, 99);
        if (roll < 4) {
            cursor_ = kBuf + 8 * Uniform(0, kRingSize / 8 - 1);  // another buffer of the ring
        } else if (roll < 6) {
            cursor_ += 4;
        } else if (roll < 70) {
            cursor_ = (cursor_ & ~3u) + 8 * Uniform(0, 4);
        }
        if (cursor_ >= kBuf + kRingSize) cursor_ = kBuf;

        Step step = Event();
        step.Cursor(cursor_).PacketCursor(cursor_);
        if (step.pc == kMeshPacketPc) cursor_ += 0x20;  // what the packet writes, roughly
        return step;
    }

    // Mostly the title's own control flow: entries with their callers and later their exits.
    Step Event() {
        using namespace TavroNativeGame;
        const bool right_caller = Uniform(0, 9) != 0;
        const std::uint32_t kind = Uniform(0, 99);
        if (kind < 30) return At(kMeshPacketPc).R0(Pick(meshes_));
        if (kind < 45 && !exits_.empty()) {
            const std::size_t which = Uniform(0, static_cast<std::uint32_t>(exits_.size() - 1));
            const std::uint32_t exit = exits_[which];
            exits_.erase(exits_.begin() + static_cast<std::ptrdiff_t>(which));
            return At(exit);
        }
        if (kind < 50) {
            const TavroPicaUiView view = kUiViews[Uniform(0, kUiViews.size() - 1)];
            return Entry(At(view.entry), right_caller ? view.caller_return : Pick(hooks_));
        }
        if (kind < 58) {
            const TavroPicaAtmosphereScopeHook& scope = kAtmosphereScopes[Uniform(0, kAtmosphereScopes.size() - 1)];
            const std::uint32_t caller =
                scope.returns[Uniform(0, static_cast<std::uint32_t>(scope.returns.size() - 1))];
            return Entry(At(scope.entry).R0(Pick(objects_)).R2(Uniform(0, 0x20000)),
                         right_caller ? caller : Pick(hooks_));
        }
        if (kind < 68) {
            const std::uint32_t caller = kCmbReturnPcs[Uniform(0, kCmbReturnPcs.size() - 1)];
            return Entry(At(0x30F4D0).R0(Pick(models_)).R1(Pick(pass_kinds_)).R4(Uniform(0, 3)).R8(Pick(r8_values_)),
                         right_caller ? caller : Pick(hooks_));
        }
        if (kind < 74) {
            const std::uint32_t caller = kPrimitivePacketReturnPcs[Uniform(0, kPrimitivePacketReturnPcs.size() - 1)];
            return Entry(At(0x313444).R0(Uniform(0, 7) == 0 ? kUnmapped : kPrimitive),
                         right_caller ? caller : Pick(hooks_));
        }
        if (kind < 78) return At(0x2D5F68).R1(Pick(actors_));
        if (kind < 81) return At(0x2D6314);
        if (kind < 83) return At(Uniform(0, 1) ? 0x2D644C : 0x4615D8).R0(Pick(actors_)).R4(Pick(actors_));
        if (kind < 88) return At(0x31487C).R1(0x20006000 + 8 * Uniform(0, 3)).R2(Uniform(0, 3));
        if (kind < 90) return At(0x372170).R0(kShadowList).R14(Uniform(0, 1) ? 0x33E684 : 0x33E688);
        if (kind < 91) return At(0x2E25F0);
        if (kind < 96) return At(Pick(hooks_)).R0(Pick(objects_)).R1(Pick(actors_)).R14(Pick(hooks_));
        return At(0x100000 + 4 * Uniform(0, 0x100000)).R0(Pick(objects_)).R14(Pick(hooks_));
    }

    Step Entry(Step step, std::uint32_t caller) {
        exits_.push_back(caller);
        return step.R14(caller);
    }

    static constexpr std::uint32_t kMeshPacketPc = 0x466E2C;

    std::mt19937 random_;
    std::uint32_t cursor_ = kBuf;
    std::vector<std::uint32_t> exits_;  // callers of the entries made so far
    std::vector<std::uint32_t> hooks_;
    const std::vector<std::uint32_t> objects_ = {kModel, kShadowList, kPrimitive, kSelectorObject, kUnmapped, 0};
    const std::vector<std::uint32_t> models_ = {kModel, kModel, 0x20001100, 0};
    const std::vector<std::uint32_t> meshes_ = {kMesh,      kMesh,          kMeshB,   kMeshLarge,
                                                kMeshEmpty, kMeshUnaligned, kUnmapped};
    const std::vector<std::uint32_t> actors_ = {kActor, kLitActor, kUnmapped};
    const std::vector<std::uint32_t> pass_kinds_ = {0, 0, 1, 1, 2};
    const std::vector<std::uint32_t> r8_values_ = {0x20006000, 0x20005FF0, 0xFFFFFFF8};
};

// The layer a draw at address takes from the spans: 0 when no span holds it.
inline std::uint8_t SpanLayerAt(const std::vector<Span>& spans, std::uint32_t address) {
    for (const Span& span : spans) {
        if (address >= span.begin && address < span.end) return span.composition_layer;
    }
    return 0;
}

inline TavroNativeGame::TavroPicaCompositionDomain DomainOfLayer(std::uint8_t layer) {
    using TavroNativeGame::TavroPicaCompositionDomain;
    if (layer >= 1 && layer <= 3) return TavroPicaCompositionDomain::Scene;
    if (layer == 4) return TavroPicaCompositionDomain::Ui;
    return TavroPicaCompositionDomain::Unknown;
}

}  // namespace composition_test

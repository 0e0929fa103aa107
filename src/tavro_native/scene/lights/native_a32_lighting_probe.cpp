/*
 * Mirrors guest light state by matching the program counter at block entry and reading registers
 * and guest memory through the bus. Accepted lights go into a table keyed by light set; a slot
 * assignment copies one of them into a second table, which holds three hardware slots per binding
 * key. CaptureRenderer later looks up that binding and adds the world-to-view matrix and the
 * scene-wide records. Order matters: an assignment finds a light only when its acceptance was
 * observed before and the set has not been cleared since.
 */
#include "tavro_native/scene/lights/native_a32_lighting_probe.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::PicaNativeLightBinding;
using Fast::Renderer3ds::PicaNativeLightMatrix;
using Fast::Renderer3ds::PicaNativeLightSource;
using tavro::recomp::a32::GuestState;
using tavro::recomp::a32::MemoryBus;

constexpr std::uint32_t kPointLightAcceptedPc = 0x213DFC;
constexpr std::uint32_t kDirectionalLightAcceptedPc = 0x253A74;
constexpr std::uint32_t kLightSetEmptiedPc = 0x2CF63C;
constexpr std::uint32_t kBindingCopiedPc = 0x310F7C;
constexpr std::uint32_t kSlotAssignedPc = 0x33D14C;
constexpr std::uint32_t kSlotReleasedPc = 0x33D174;
constexpr std::uint32_t kBindingDroppedPc = 0x340F44;
constexpr std::uint32_t kBindingDroppedOtherPc = 0x35BBE0;
constexpr std::uint32_t kOwnedSetReleasedPc = 0x35BFB4;
// The one caller of the slot assignment whose registers carry the light set.
constexpr std::uint32_t kAssignmentFromSetReturn = 0x35BEE8;

constexpr std::uint32_t kLightSetHeaderBytes = 16;
constexpr std::uint32_t kLightSetSlotBytes = 16;
constexpr std::uint32_t kMatrixA = 0x5B5018;
constexpr std::uint32_t kMatrixB = 0x5B5058;

// Smallest and largest guest address the dispatch handles, so most blocks leave after two compares.
constexpr std::uint32_t kFirstPc = kPointLightAcceptedPc;
// The range test runs before the switch, so a new address outside these two bounds would never
// reach its case.
constexpr std::uint32_t kLastPc = kOwnedSetReleasedPc;

// On a NaN or infinity, out has already been overwritten when this returns false, so callers must
// discard it.
bool ReadFiniteFloat(MemoryBus& bus, std::uint32_t address, float& out) {
    std::uint32_t word = 0;
    if (!bus.Read32(address, &word)) return false;
    out = std::bit_cast<float>(word);
    return std::isfinite(out);
}

// Twelve floats, three rows of four, as an affine 4 x 4 matrix (row-major here).
bool ReadAffine(MemoryBus& bus, std::uint32_t address, std::array<float, 16>& out) {
    // The reads fill only the first twelve entries; clearing here and setting out[15] below make
    // the last row 0, 0, 0, 1.
    out = {};
    for (std::uint32_t i = 0; i < 12; ++i) {
        if (!ReadFiniteFloat(bus, address + 4 * i, out[i])) return false;
    }
    out[15] = 1.0f;
    return true;
}

// Equal to a default source as its operator== compares (kind and address, then float equality), inline:
// every slot assignment asks it of all three slots.
bool IsDefault(const PicaNativeLightSource& slot) {
    // Float equality, not bits: a slot holding -0.0 still counts as default, while one holding a
    // NaN never does.
    if (slot.kind != 0 || slot.address != 0 || slot.radius != 0.0f) return false;
    for (int i = 0; i < 3; ++i) {
        if (slot.position[i] != 0.0f || slot.colour[i] != 0.0f || slot.slotColour[i] != 0.0f) return false;
    }
    return true;
}

bool IsDefault(const std::array<PicaNativeLightSource, 3>& slots) {
    return IsDefault(slots[0]) && IsDefault(slots[1]) && IsDefault(slots[2]);
}

}  // namespace

bool NativeA32LightingProbe::ReadColor(MemoryBus& bus, std::uint32_t address, std::array<float, 3>& out) {
    // The quotients themselves, looked up: three divisions cost more than the reads on this path.
    static constexpr std::array<float, 256> kUnit = [] {
        std::array<float, 256> unit{};
        for (std::size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<float>(i) / 255.0f;
        return unit;
    }();
    // The same three bytes in two bus calls where the first two are aligned (each call is virtual);
    // a refused pair is read again byte by byte, so what fails and what is read do not change.
    std::uint16_t pair = 0;
    std::uint8_t third = 0;
    // The upper limit keeps address + 2 from wrapping past the top of the 32-bit space.
    if (address % 2 == 0 && address <= 0xFFFFFFFDu && bus.Read16(address, &pair) && bus.Read8(address + 2, &third)) {
        // The low byte belongs to the lower address: a pair of 0x80FF gives 1.0 first and 128 /
        // 255 second.
        out[0] = kUnit[pair & 0xFFu];
        out[1] = kUnit[pair >> 8];
        out[2] = kUnit[third];
        return true;
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        std::uint8_t byte = 0;
        // A sum below address means it wrapped: from 0xFFFFFFFF the second byte would come from
        // address 0. On failure out may be partly filled.
        if (address + i < address || !bus.Read8(address + i, &byte)) return false;
        out[i] = kUnit[byte];
    }
    return true;
}

bool NativeA32LightingProbe::ReadPosition(MemoryBus& bus, std::uint32_t address, std::array<float, 3>& out) {
    // Twelve bytes starting at 0xFFFFFFF4 end exactly at 0xFFFFFFFF, so this is the last start
    // that cannot wrap.
    if (address > 0xFFFFFFF4u) return false;
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (!ReadFiniteFloat(bus, address + 4 * i, out[i])) return false;
    }
    return true;
}

void NativeA32LightingProbe::ObserveBlockEntry(std::uint32_t pc, const GuestState& state, MemoryBus& bus) {
    if (pc < kFirstPc || pc > kLastPc) return;
    const std::uint32_t r0 = state.r[0];
    const std::uint32_t r1 = state.r[1];
    switch (pc) {
    case kPointLightAcceptedPc:
        ObserveAcceptedLight(r0, r1, state.r[2], true, bus);
        return;
    case kDirectionalLightAcceptedPc:
        ObserveAcceptedLight(r0, r1, state.r[2], false, bus);
        return;
    case kLightSetEmptiedPc:
        ClearSet(r1);
        return;
    // Copies the binding of r1 to r0. A source with no entry stands for three default slots, so
    // the destination is erased rather than left with its old lights.
    case kBindingCopiedPc: {
        if (const Slots* source = bindings_.Find(r1)) {
            const Slots copy = *source;  // storing may move the source
            StoreSlots(r0, copy);
        } else {
            bindings_.Erase(r0);
        }
        return;
    }
    case kSlotAssignedPc:
        ObserveAssignment(state, bus);
        return;
    case kSlotReleasedPc: {
        // r1 is the hardware slot; testing it before the lookup keeps it inside the three-entry
        // array.
        Slots* slots = r1 <= 2 ? bindings_.Find(r0) : nullptr;
        if (slots != nullptr) {
            (*slots)[r1] = {};
            if (IsDefault(*slots)) bindings_.Erase(r0);
        }
        return;
    }
    case kBindingDroppedPc:
    case kBindingDroppedOtherPc:
        bindings_.Erase(r1);
        return;
    case kOwnedSetReleasedPc: {
        std::uint32_t owned = 0;
        // The set starts 128 bytes before the address stored at r1 + 12, so a word of 0x10000080
        // clears set 0x10000000. Words below 128 would wrap in the subtraction and are ignored.
        if (r1 <= 0xFFFFFFF3u && bus.Read32(r1 + 12, &owned) && owned > 127) ClearSet(owned - 128);
        return;
    }
    default:
        return;
    }
}

void NativeA32LightingProbe::ObserveAcceptedLight(std::uint32_t set, std::uint32_t params, std::uint32_t slotAddress,
                                                  bool point, MemoryBus& bus) {
    // Slots follow a 16-byte header. Both tests come first so that the unsigned subtraction below
    // cannot wrap.
    if (set > 0xFFFFFFFFu - kLightSetHeaderBytes || slotAddress < set + kLightSetHeaderBytes) return;
    if (params > 0xFFFFFFEBu) return;
    const std::uint32_t offset = slotAddress - (set + kLightSetHeaderBytes);
    // Seven slots of 16 bytes span offsets 0 to 0x6F, matching the seven host lights. With set
    // 0x1000 and slot address 0x1030, the offset is 0x20 and the index 2, which raises used to at
    // least 3.
    if (offset > 0x6F || offset % kLightSetSlotBytes != 0) return;
    const std::uint32_t index = offset / kLightSetSlotBytes;

    // Nothing else is inserted before this method returns, so the references into the table stay
    // valid.
    BoundLights& bound = boundLights_[set];
    PicaNativeLightSource& slot = bound.lights[index];
    // Cleared before anything is read, so an early return below leaves a default light instead of
    // the one that held this slot before.
    slot = {};
    if (bound.used < index + 1) bound.used = static_cast<std::uint8_t>(index + 1);

    PicaNativeLightSource light;
    // A point light's colour follows its three position floats, at byte 12; a directional light's
    // starts at byte 3.
    if (!ReadColor(bus, params + (point ? 12u : 3u), light.colour)) return;
    if (!point) {
        light.kind = 1;
        light.address = params;
        slot = light;
        return;
    }
    std::uint16_t radius = 0;
    if (!ReadPosition(bus, params, light.position) || !bus.Read16(params + 16, &radius)) return;
    // The halfword is signed and only its magnitude is kept: 0xFF9C is -100 and gives a radius of
    // 100. Widening to int first lets -32768 be negated.
    const int signedRadius = static_cast<std::int16_t>(radius);
    if (signedRadius == 0) return;
    light.radius = static_cast<float>(std::abs(signedRadius));
    light.kind = 2;
    light.address = params;
    slot = light;
}

void NativeA32LightingProbe::ObserveAssignment(const GuestState& state, MemoryBus& bus) {
    const std::uint32_t key = state.r[0];
    const std::uint32_t hardwareSlot = state.r[1];
    if (hardwareSlot > 2) return;
    // One lookup: the binding is edited in place and dropped again when it ends up default.
    Slots& slots = bindings_[key];
    PicaNativeLightSource& assigned = slots[hardwareSlot];
    // The slot is emptied first and refilled only if the checks below pass, so an assignment from
    // another caller, or from an unknown set, removes the old light.
    assigned = {};

    const std::uint32_t source = state.r[5];
    const std::uint32_t set = state.r[6];
    if (state.r[14] == kAssignmentFromSetReturn) {
        const BoundLights* bound = boundLights_.Find(set);
        if (bound != nullptr && set <= 0xFFFFFFFFu - kLightSetHeaderBytes && source >= set + kLightSetHeaderBytes) {
            const std::uint32_t offset = source - set - kLightSetHeaderBytes;
            const std::uint32_t index = offset / kLightSetSlotBytes;
            std::array<float, 3> colour{};
            // Since used is at most 7, this test also bounds the array index, even for a source
            // far beyond the set.
            if (offset % kLightSetSlotBytes == 0 && index < bound->used && ReadColor(bus, source, colour)) {
                assigned = bound->lights[index];
                // Read from the set's slot at assignment time and kept beside the light's own
                // colour, which was read from its parameters on acceptance.
                assigned.slotColour = colour;
            }
        }
    }
    // The slot just written decides most often, so it is asked first.
    if (IsDefault(assigned) && IsDefault(slots)) bindings_.Erase(key);
}

PicaNativeLightBinding NativeA32LightingProbe::CaptureRenderer(std::uint32_t renderer, MemoryBus& bus) const {
    PicaNativeLightBinding binding;
    std::uint32_t key = 0;
    // The word at renderer + 16 is the key that assignments use. If it cannot be read or has no
    // binding, the slots stay default and the rest of the record is still filled.
    if (renderer <= 0xFFFFFFEFu && bus.Read32(renderer + 16, &key)) {
        if (const Slots* found = bindings_.Find(key)) binding.slots = *found;
    }
    binding.worldToView = WorldToView(bus);
    binding.pointLights = pointLights_;
    binding.directionalLights = directionalLights_;
    binding.waterBodies = waterBodies_;
    binding.roomShadows = roomShadows_;
    return binding;
}

std::optional<PicaNativeLightMatrix> NativeA32LightingProbe::CaptureWorldToView(MemoryBus& bus) {
    return WorldToView(bus);
}

std::optional<PicaNativeLightMatrix> NativeA32LightingProbe::WorldToView(MemoryBus& bus) {
    std::array<float, 16> a{};
    std::array<float, 16> b{};
    // One failed read or non-finite value among the 24 floats gives no matrix at all.
    if (!ReadAffine(bus, kMatrixA, a) || !ReadAffine(bus, kMatrixB, b)) return std::nullopt;
    PicaNativeLightMatrix out{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += b[row * 4 + k] * a[k * 4 + column];
            // This is the product B * A, so A acts first on a column vector. Inputs are row-major
            // and the result is column-major: the element at row 0, column 3 lands in out[12].
            out[column * 4 + row] = sum;
        }
    }
    return out;
}

void NativeA32LightingProbe::SetRoomShadowShellsEnabled(bool enabled) {
    // The exchange returns the old value atomically, so a change is logged once even if two
    // threads request it together.
    if (roomShadowShellsEnabled_.exchange(enabled) != enabled) {
        std::fprintf(stderr, "CORVANE_ROOM_SHADOW_SHELL event=enabled value=%d\n", enabled ? 1 : 0);
    }
}

// The epoch counts up instead of returning to zero, which makes a reset visible to code comparing
// epochs. The room shadow switch is a setting and keeps its value.
void NativeA32LightingProbe::Reset() {
    boundLights_.Clear();
    bindings_.Clear();
    pointLights_.reset();
    directionalLights_.reset();
    waterBodies_.reset();
    roomShadows_.reset();
    traceCache_ = {};
    previousPlay_ = 0;
    previousEnv_.reset();
    previousCount_ = 0;
    ++continuityEpoch_;
    casterTracker_ = {};
    selector_.Reset();
    lastPlay_ = 0;
}

// The pointer refers into the table, so a later accepted light or cleared set can invalidate it.
const NativeA32LightingProbe::BoundLights* NativeA32LightingProbe::FindBoundLights(std::uint32_t set) const {
    return boundLights_.Find(set);
}

void NativeA32LightingProbe::StoreSlots(std::uint32_t key, const Slots& slots) {
    // A default binding is what an absent key gives, so the map keeps only live ones.
    if (IsDefault(slots)) {
        bindings_.Erase(key);
    } else {
        bindings_[key] = slots;
    }
}

void NativeA32LightingProbe::ClearSet(std::uint32_t set) { boundLights_.Erase(set); }

}  // namespace TavroNativeGame

/*
 * Follows the guest program from block entry to block entry and turns what it sees into labelled
 * ranges of the command buffer. ObserveBlockEntry picks a handler by pc; a scope opened at an
 * entry hook remembers the caller's return address from r14 and closes when that address is
 * reached. Ranges come from the command cursor before and after a scope, or from the size a mesh
 * packet states. Finished spans go to pending_, where they wait to be taken. A UI scope takes
 * precedence over an atmosphere scope, and that over a model pass, so the order of the tests
 * matters.
 */
#include "tavro_native/pica/composition/tavro_native_pica_composition_tracker.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "tavro_native/pica/composition/tavro_native_pica_composition_hooks.h"

namespace TavroNativeGame {
namespace {

using tavro::recomp::a32::MemoryBus;

constexpr std::uint8_t kLayerUnknown = static_cast<std::uint8_t>(TavroPicaCompositionLayer::Unknown);
constexpr std::uint8_t kLayerOpaqueWorld = static_cast<std::uint8_t>(TavroPicaCompositionLayer::OpaqueWorld);
constexpr std::uint8_t kLayerTransparentWorld = static_cast<std::uint8_t>(TavroPicaCompositionLayer::TransparentWorld);
constexpr std::uint8_t kLayerAtmosphere = static_cast<std::uint8_t>(TavroPicaCompositionLayer::Atmosphere);
constexpr std::uint8_t kLayerUi = static_cast<std::uint8_t>(TavroPicaCompositionLayer::Ui);
constexpr std::uint8_t kProvenanceCmbDrawPass =
    static_cast<std::uint8_t>(TavroPicaCompositionProvenance::NativeCmbDrawPass);
constexpr std::uint8_t kProvenanceControlFlow =
    static_cast<std::uint8_t>(TavroPicaCompositionProvenance::NativeControlFlow);
constexpr std::uint8_t kProvenanceUiLifecycle =
    static_cast<std::uint8_t>(TavroPicaCompositionProvenance::NativeUiLifecycle);

// The actor whose geometry is lit on its own.
constexpr std::uint64_t kIsolatedLightingActorId = 0x171;

constexpr std::uint64_t kAddressLimit = 0xFFFFFFFFull;

template <std::size_t N>
bool Contains(const std::array<std::uint32_t, N>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// PushActor puts the actor id in the upper 32 bits and its address in the lower, so
// 0x0000017108001000 gives 0x171 here and matches.
bool IsolatedLighting(std::uint64_t identity) { return identity >> 32 == kIsolatedLightingActorId; }

// Both addresses must match: the same routine called from another place does not open a UI scope.
bool IsUiView(std::uint32_t pc, std::uint32_t caller_return) {
    return std::any_of(kUiViews.begin(), kUiViews.end(), [&](const TavroPicaUiView& view) {
        return view.entry == pc && view.caller_return == caller_return;
    });
}

const TavroPicaAtmosphereScopeHook* FindAtmosphereScope(std::uint32_t pc) {
    for (const TavroPicaAtmosphereScopeHook& scope : kAtmosphereScopes) {
        if (scope.entry == pc) return &scope;
    }
    return nullptr;
}

// Reads at base + offset; an address past the 32-bit space fails without reaching the bus.
bool ReadGuestWord(MemoryBus& bus, std::uint32_t base, std::uint32_t offset, std::uint32_t& out) {
    // The sum is made in 64 bits so that it cannot wrap: 0xFFFFFFF8 + 16 gives 0x100000008, which
    // fails the limit, where 32 bits would give the valid-looking address 8.
    const std::uint64_t address = static_cast<std::uint64_t>(base) + offset;
    std::uint32_t value = 0;
    if (address > kAddressLimit || !bus.Read32(static_cast<std::uint32_t>(address), &value)) return false;
    out = value;
    return true;
}

bool ReadGuestHalf(MemoryBus& bus, std::uint32_t base, std::uint32_t offset, std::uint16_t& out) {
    const std::uint64_t address = static_cast<std::uint64_t>(base) + offset;
    std::uint16_t value = 0;
    if (address > kAddressLimit || !bus.Read16(static_cast<std::uint32_t>(address), &value)) return false;
    // Written only on success. EnterAtmosphereScope relies on this to keep its preset 0xFFFF when
    // the read fails.
    out = value;
    return true;
}

bool ReadCursor(MemoryBus& bus, std::uint32_t& out) {
    return ReadGuestWord(bus, kCompositionCommandCursorAddress, 0, out);
}

TavroPicaSpanComposition UiComposition(const ActiveUiScope& scope) {
    TavroPicaSpanComposition composition;
    composition.composition_layer = kLayerUi;
    composition.composition_provenance = kProvenanceUiLifecycle;
    composition.composition_source_pc = scope.entry_address;
    return composition;
}

TavroPicaSpanComposition AtmosphereComposition(const ActiveAtmosphereScope& scope) {
    TavroPicaSpanComposition composition;
    composition.composition_layer = kLayerAtmosphere;
    composition.composition_provenance = kProvenanceControlFlow;
    composition.composition_source_pc = scope.entry_address;
    composition.composition_native_value = scope.selector;
    return composition;
}

}  // namespace

void TavroNativePicaCompositionTracker::ObserveBlockEntry(std::uint32_t pc, const tavro::recomp::a32::GuestState& state,
                                                          MemoryBus& bus) {
    // Comes before the hook test, so the probe also sees block entries that this tracker ignores.
    if (probe_ != nullptr) probe_->ObserveBlockEntry(pc, state, bus);
    // Scope exits are found by pc too, so a return address must pass this test as well as the
    // entry addresses, or its scope would stay open.
    if (!IsTavroPicaCompositionHook(pc)) return;
    const Registers regs{state.r[0], state.r[1], state.r[2], state.r[4], state.r[8], state.r[14]};

    if (pc == kProjectedShadowCastersPc) ObserveProjectedShadowCasters(regs, bus);
    switch (pc) {
    case kActorPushPc:
        PushActor(regs.r1, bus);
        break;
    case kActorPopPc:
        // Pops pay off the uncounted pushes first, because those are the innermost. After 258
        // pushes, 256 are on the stack and 2 are counted here; two pops clear the count and only
        // the third removes an entry.
        if (actor_pushes_beyond_capacity_ > 0) {
            --actor_pushes_beyond_capacity_;
        } else if (!actor_stack_.empty()) {
            actor_stack_.pop_back();
        }
        break;
    case kActorReleasedPc:
        // Dropping the entry makes the next actor pushed at this address get a new lifetime, so it
        // is not taken for the released one.
        actor_lifetimes_.erase(regs.r0);
        break;
    case kActorReleasedByR4Pc:
        actor_lifetimes_.erase(regs.r4);
        break;
    case kFrameStartPc:
        StartFrame(regs.r0, bus);
        break;
    case kQueueModelCompositionPc:
        // Returns at once, whereas the cases that break go on to the scope tests below, since
        // their pc may also be the exit address of an open scope.
        QueueModelComposition(regs);
        return;
    default:
        break;
    }

    // Tested first so that a UI scope's exit is seen before anything else. It returns false for
    // other addresses, so model passes and packets are still followed inside a UI scope.
    if (ObserveUiView(pc, regs, bus)) return;
    // No atmosphere scope opens while a UI scope is active, but one that was already open can
    // still close below.
    if (!ui_scope_ && EnterAtmosphereScope(pc, regs, bus)) return;
    if (atmosphere_scope_ && pc == atmosphere_scope_->exit_address) {
        ExitAtmosphereScope(bus);
        return;
    }
    if (model_pass_.active && model_pass_.exit_address == pc) {
        ClearModelPass();
        ++stats_.cmb_pass_exits;
        return;
    }
    if (pc == kModelPassEntryPc) {
        EnterModelPass(regs);
        return;
    }
    // Must precede the list test: the exit address of an open packet is itself in that list, and
    // would otherwise be counted as unmatched.
    if (primitive_packet_ && pc == primitive_packet_->exit_address) {
        ExitPrimitivePacket(bus);
        return;
    }
    if (Contains(kPrimitivePacketReturnPcs, pc)) {
        ++stats_.unmatched_primitive_packet_exits;
        return;
    }
    if (pc == kMeshPacketPc) {
        ObserveMeshPacket(regs, bus);
        return;
    }
    if (pc == kPrimitivePacketEntryPc) EnterPrimitivePacket(regs, bus);
}

bool TavroNativePicaCompositionTracker::TakeCommandListCompositionSpans(
    std::uint32_t address, std::uint32_t size, std::vector<TavroPicaCommandListCompositionSpan>& out,
    std::string* error) {
    return pending_.Take(address, size, out, error, stats_);
}

void TavroNativePicaCompositionTracker::Reset() {
    // lifetime_counter_ is not set back with the rest; restarting it would hand out numbers
    // already used. From the initial 1, the first reset makes the epoch 2 and the next new actor
    // gets 3.
    epoch_ = NextLifetime();
    actor_lifetimes_.clear();
    ui_scope_.reset();
    atmosphere_scope_.reset();
    primitive_packet_.reset();
    model_pass_ = {};
    projected_shadow_objects_.clear();
    actor_stack_.clear();
    actor_pushes_beyond_capacity_ = 0;
    queued_compositions_.clear();
    pending_.Clear();
    if (probe_ != nullptr) probe_->Reset();
    stats_ = {};
}

std::uint64_t TavroNativePicaCompositionTracker::ActorTemporalLifetime(std::uint64_t identity) const {
    // The cast drops the actor id, leaving the address that keys the map. The 0 for a missing
    // entry cannot be mistaken for a lifetime, because NextLifetime skips 0.
    const auto found = actor_lifetimes_.find(static_cast<std::uint32_t>(identity));
    return found != actor_lifetimes_.end() ? found->second : 0;
}

bool TavroNativePicaCompositionTracker::RecordPendingSpan(TavroPicaCommandListCompositionSpan span) {
    return pending_.Record(std::move(span), stats_);
}

void TavroNativePicaCompositionTracker::ObserveProjectedShadowCasters(const Registers& regs, MemoryBus& bus) {
    // The largest offset below is 24, and 0xFFFFFFE7 + 24 = 0xFFFFFFFF, so neither addition can
    // wrap.
    if (!Contains(kProjectedShadowCallerPcs, regs.r14) || regs.r0 > 0xFFFFFFE7u) return;
    for (const std::uint32_t offset : {20u, 24u}) {
        std::uint32_t object = 0;
        // An unreadable or null slot skips only itself; the other one is still looked at.
        if (!bus.Read32(regs.r0 + offset, &object) || object == 0) continue;
        // Inserting at the lower bound keeps the list sorted and free of duplicates, which the
        // binary search in InProjectedShadowSet needs. Objects gather here until the next frame
        // starts.
        const auto at = std::lower_bound(projected_shadow_objects_.begin(), projected_shadow_objects_.end(), object);
        if (at == projected_shadow_objects_.end() || *at != object) projected_shadow_objects_.insert(at, object);
    }
}

void TavroNativePicaCompositionTracker::PushActor(std::uint32_t address, MemoryBus& bus) {
    std::uint16_t id = 0;
    std::uint64_t identity = 0;
    if (bus.Read16(address, &id)) {
        // The halfword at the actor's address is its id. Id 0x171 at 0x08001000 gives the identity
        // 0x0000017108001000.
        identity = address | static_cast<std::uint64_t>(id) << 32;
    } else {
        ++stats_.read_failures;
    }
    // An actor that already has a lifetime keeps it, so its number stays the same over frames
    // until it is released. An actor whose id could not be read gets none.
    if (identity != 0 && !actor_lifetimes_.contains(address)) actor_lifetimes_.emplace(address, NextLifetime());
    if (actor_stack_.size() >= kActorStackCapacity) {
        ++actor_pushes_beyond_capacity_;
        return;
    }
    // An identity of 0 from a failed read is pushed too; leaving it out would make its pop remove
    // the enclosing actor.
    actor_stack_.push_back(identity);
}

// Drops what holds for one frame only. Actor lifetimes, open scopes and pending spans carry over,
// as an actor or an unsubmitted range can outlast the frame.
void TavroNativePicaCompositionTracker::StartFrame(std::uint32_t r0, MemoryBus& bus) {
    projected_shadow_objects_.clear();
    actor_stack_.clear();
    actor_pushes_beyond_capacity_ = 0;
    queued_compositions_.clear();
    if (probe_ != nullptr) probe_->CaptureSceneLights(r0, bus);
}

// Remembers who queued a model, because the draw can come later, when another actor or none is on
// the stack. The key in r1 is the one EnterModelPass works out again from r8 and r4.
void TavroNativePicaCompositionTracker::QueueModelComposition(const Registers& regs) {
    const auto at =
        std::lower_bound(queued_compositions_.begin(), queued_compositions_.end(), regs.r1,
                         [](const QueuedComposition& queued, std::uint32_t key) { return queued.key < key; });
    const bool found = at != queued_compositions_.end() && at->key == regs.r1;
    if ((atmosphere_scope_ || !actor_stack_.empty()) && !ui_scope_ && regs.r2 != 0) {
        TavroPicaSpanComposition composition;
        // Outside an atmosphere scope the layer is left at its default. EnterModelPass tests it
        // for Unknown to decide whether to take the whole composition or just the actor fields.
        if (atmosphere_scope_) composition = AtmosphereComposition(*atmosphere_scope_);
        // True even if the actor's identity is 0 after a failed read; ObserveMeshPacket checks for
        // that combination.
        composition.native_actor_geometry = !actor_stack_.empty();
        composition.native_actor_identity = actor_stack_.empty() ? 0 : actor_stack_.back();
        composition.isolated_lighting = IsolatedLighting(composition.native_actor_identity);
        composition.temporal_lifetime = ActorTemporalLifetime(composition.native_actor_identity);
        if (found) {
            at->composition = composition;
        } else {
            queued_compositions_.insert(at, QueuedComposition{regs.r1, composition});
        }
    } else if (found) {
        // The key is being used again with nothing to attribute, so the old entry has to go, or a
        // later draw with this key would be credited to the earlier actor.
        queued_compositions_.erase(at);
    }
}

// Returns true when the pc was used up here, which ends the dispatch in ObserveBlockEntry.
bool TavroNativePicaCompositionTracker::ObserveUiView(std::uint32_t pc, const Registers& regs, MemoryBus& bus) {
    if (ui_scope_) {
        if (pc != ui_scope_->exit_address) return IsUiView(pc, regs.r14);  // a nested view is ignored
        // The scope is copied and closed before the cursor is read, so a failed read or a refused
        // span cannot leave it open.
        const ActiveUiScope scope = *ui_scope_;
        ui_scope_.reset();
        std::uint32_t cursor = 0;
        if (scope.cursor_read) {
            if (!ReadCursor(bus, cursor)) {
                // The range is what was written while the view ran: a cursor going from 0x1000 to
                // 0x1040 gives 64 bytes. A view that wrote nothing records no span. Packets
                // recorded inside the view are replaced when the pending queue accepts this larger
                // UI span.
                ++stats_.read_failures;
            } else if (cursor > scope.entry_cursor && cursor % 8 == 0 && scope.entry_cursor % 8 == 0 &&
                       RecordPendingSpan(
                           MakeTavroPicaCompositionSpan(scope.entry_cursor, cursor, UiComposition(scope), {}))) {
                ++stats_.ui_command_spans;
            }
        }
        ++stats_.ui_scope_exits;
        return true;
    }
    if (!IsUiView(pc, regs.r14)) return false;
    ActiveUiScope scope;
    scope.entry_address = pc;
    scope.exit_address = regs.r14;
    scope.cursor_read = ReadCursor(bus, scope.entry_cursor);  // a failure here is not counted
    ui_scope_ = scope;
    ++stats_.ui_scope_entries;
    return true;
}

// True means that the pc is an atmosphere entry, even if no scope was opened for it; the caller
// then does no further tests.
bool TavroNativePicaCompositionTracker::EnterAtmosphereScope(std::uint32_t pc, const Registers& regs, MemoryBus& bus) {
    const TavroPicaAtmosphereScopeHook* hook = FindAtmosphereScope(pc);
    if (hook == nullptr) return false;
    if (atmosphere_scope_) {
        // The outer scope stays as it is and covers the nested one's output, since only the outer
        // exit address is watched.
        ++stats_.nested_atmosphere_scope_entries;
        return true;
    }
    if (std::find(hook->returns.begin(), hook->returns.end(), regs.r14) == hook->returns.end()) {
        // The queue routine also runs for command lists that draw no atmosphere.
        if (pc == kGameplayAtmosphereQueuePc) {
            ++stats_.ignored_unrelated_command_list_executions;
        } else {
            ++stats_.invalid_atmosphere_return_addresses;
        }
        return true;
    }
    ActiveAtmosphereScope scope;
    scope.entry_address = pc;
    scope.exit_address = regs.r14;
    scope.cursor_read = ReadCursor(bus, scope.entry_cursor);
    if (!scope.cursor_read) ++stats_.read_failures;
    switch (hook->selector) {
    case TavroPicaAtmosphereSelector::Zero:
        break;
    case TavroPicaAtmosphereSelector::LowHalfOfR2:
        // Just the low 16 bits count: r2 = 0x00120003 selects 3.
        scope.selector = regs.r2 & 0xFFFFu;
        break;
    case TavroPicaAtmosphereSelector::HalfwordAtR0Plus28: {
        // This value stays if the read fails. The scope opens all the same, so its commands are
        // still attributed to the atmosphere layer.
        std::uint16_t selector = 0xFFFF;
        if (!ReadGuestHalf(bus, regs.r0, 28, selector)) ++stats_.atmosphere_selector_read_failures;
        scope.selector = selector;
        break;
    }
    }
    atmosphere_scope_ = std::move(scope);
    ++stats_.atmosphere_scope_entries;
    return true;
}

void TavroNativePicaCompositionTracker::ExitAtmosphereScope(MemoryBus& bus) {
    ActiveAtmosphereScope scope = std::move(*atmosphere_scope_);
    atmosphere_scope_.reset();
    std::uint32_t cursor = 0;
    const bool read = ReadCursor(bus, cursor);
    if (!read) ++stats_.read_failures;
    // An equal cursor is accepted here, so a scope that wrote nothing is not counted as invalid,
    // though it yields no direct span either.
    const bool valid =
        scope.cursor_read && read && scope.entry_cursor % 8 == 0 && cursor % 8 == 0 && cursor >= scope.entry_cursor;
    if (!valid) ++stats_.invalid_atmosphere_command_ranges;
    bool direct = false;
    // One span over the whole scope takes the place of the packet spans, which are then dropped
    // with the local scope. The queue can refuse it when it overlaps a span of another
    // composition; then the packets are tried one by one.
    if (valid && cursor > scope.entry_cursor &&
        RecordPendingSpan(MakeTavroPicaCompositionSpan(scope.entry_cursor, cursor, AtmosphereComposition(scope), {}))) {
        direct = true;
        ++stats_.direct_atmosphere_spans;
        stats_.direct_atmosphere_bytes += cursor - scope.entry_cursor;
    }
    if (!direct) {
        // The scope's own range is unusable; its packets still say what they were.
        for (TavroPicaCommandListCompositionSpan& span : scope.packet_spans) {
            if (RecordPendingSpan(std::move(span))) ++stats_.recovered_atmosphere_packet_spans;
        }
    }
    ++stats_.atmosphere_scope_exits;
}

// The second argument, r1, chooses the pass: 0 is opaque and 1 is transparent. A rejected entry
// also ends the pass still open, so that following packets are not credited to the previous model.
void TavroNativePicaCompositionTracker::EnterModelPass(const Registers& regs) {
    if (regs.r1 > 1) {
        ClearModelPass();
        ++stats_.invalid_cmb_pass_entries;
        return;
    }
    if (!Contains(kCmbReturnPcs, regs.r14)) {
        ClearModelPass();
        ++stats_.invalid_cmb_return_addresses;
        return;
    }
    const bool transparent = regs.r1 == 1;
    ActiveModelPass pass;
    pass.pass_kind = static_cast<std::uint8_t>(regs.r1);
    pass.active = true;
    pass.exit_address = regs.r14;
    pass.model_object = regs.r0;
    TavroPicaSpanComposition& composition = pass.composition;
    composition.composition_layer = transparent ? kLayerTransparentWorld : kLayerOpaqueWorld;
    composition.composition_provenance = kProvenanceCmbDrawPass;
    composition.composition_source_pc = kModelPassEntryPc;
    composition.composition_native_value = regs.r1;
    if (!actor_stack_.empty()) {
        // Inside a UI scope the actor on the stack is not credited with the model.
        composition.native_actor_geometry = !ui_scope_;
        composition.native_actor_identity = ui_scope_ ? 0 : actor_stack_.back();
    }
    // Has to follow the choice of identity above, which it looks up.
    composition.temporal_lifetime = ActorTemporalLifetime(composition.native_actor_identity);
    composition.isolated_lighting =
        composition.native_actor_geometry && IsolatedLighting(composition.native_actor_identity);

    // Passes returning to one of these addresses keep the attribution taken from the current
    // stack; the others look for the one stored at queue time.
    if (!Contains(kUnqueuedCmbReturnPcs, regs.r14)) {
        // A key past the 32-bit space matches no queued composition.
        const std::uint64_t key = static_cast<std::uint64_t>(regs.r8) + 8ull * regs.r4;
        const auto at =
            std::lower_bound(queued_compositions_.begin(), queued_compositions_.end(), key,
                             [](const QueuedComposition& queued, std::uint64_t k) { return queued.key < k; });
        if (key <= kAddressLimit && at != queued_compositions_.end() && at->key == key) {
            const TavroPicaSpanComposition& queued = at->composition;
            if (queued.composition_layer != kLayerUnknown) {
                // A model queued from an atmosphere scope keeps that layer, though it is drawn by
                // the opaque or transparent pass.
                composition = queued;
            } else {
                // The layer, source and pass value stay those of this pass; only the actor is
                // taken from queue time.
                composition.native_actor_geometry = queued.native_actor_geometry;
                composition.native_actor_identity = queued.native_actor_identity;
                composition.temporal_lifetime = queued.temporal_lifetime;
                composition.isolated_lighting = queued.isolated_lighting;
            }
        }
    }
    model_pass_ = pass;
    if (transparent) {
        ++stats_.cmb_transparent_pass_entries;
    } else {
        ++stats_.cmb_opaque_pass_entries;
    }
}

void TavroNativePicaCompositionTracker::ExitPrimitivePacket(MemoryBus& bus) {
    ActivePrimitivePacket packet = std::move(*primitive_packet_);
    primitive_packet_.reset();
    // Without the entry reads there is no descriptor to read the cursor through.
    std::uint32_t current = 0;
    bool read = false;
    if (packet.reads_succeeded) {
        // The same word as EnterPrimitivePacket read, now moved on by what the packet wrote.
        read = ReadGuestWord(bus, packet.descriptor, 8, current);
        if (!read) ++stats_.read_failures;
    }
    const std::uint32_t start = packet.start_cursor;
    // Unlike an atmosphere scope, a packet that wrote nothing counts as invalid: start 0x2000 and
    // current 0x2000 fail, while current 0x2020 gives a 32-byte span.
    const bool valid = read && start % 8 == 0 && current % 8 == 0 && start < current;
    if (!valid) {
        ++stats_.invalid_primitive_packet_ranges;
    } else if (RecordPendingSpan(
                   MakeTavroPicaCompositionSpan(start, current, packet.composition, std::move(packet.light_binding)))) {
        ++stats_.primitive_packet_spans;
        stats_.primitive_packet_bytes += current - start;
    }
    ++stats_.primitive_packet_exits;
}

// Works out the range before the packet is written, from the current cursor and the size at r0 +
// 16, so it needs no exit hook.
void TavroNativePicaCompositionTracker::ObserveMeshPacket(const Registers& regs, MemoryBus& bus) {
    ++stats_.mesh_packet_entries;
    std::uint32_t size_word = 0;
    std::uint32_t cursor = 0;
    if (!ReadGuestWord(bus, regs.r0, 16, size_word) || !ReadCursor(bus, cursor)) {
        ++stats_.read_failures;
        return;
    }
    // Read as signed, so 0xFFFFFFF8 is -8 and is passed over like an empty packet rather than
    // taken as a huge size.
    const std::int32_t size = std::bit_cast<std::int32_t>(size_word);
    if (size <= 0) return;
    // Added in 64 bits, so a range such as 0xFFFFFFF0 + 0x20 is rejected below instead of
    // wrapping.
    const std::uint64_t end = static_cast<std::uint64_t>(cursor) + static_cast<std::uint32_t>(size);
    if (cursor % 8 != 0 || size % 8 != 0 || end > kAddressLimit) {
        ++stats_.invalid_packet_spans;
        return;
    }
    if (!atmosphere_scope_ && !model_pass_.active) {
        ++stats_.unattributed_packet_spans;
        return;
    }
    const std::uint32_t span_end = static_cast<std::uint32_t>(end);
    // Held in the scope rather than queued, because ExitAtmosphereScope needs them only if its
    // direct span fails. When the scope is full the new packet is dropped, not the oldest.
    if (atmosphere_scope_) {
        if (atmosphere_scope_->packet_spans.size() >= kAtmospherePacketSpanCapacity) {
            ++stats_.evicted_packet_spans;
            return;
        }
        Fast::Renderer3ds::PicaNativeLightBinding binding;
        if (probe_ != nullptr) binding.worldToView = probe_->CaptureWorldToView(bus);
        atmosphere_scope_->packet_spans.push_back(MakeTavroPicaCompositionSpan(
            cursor, span_end, AtmosphereComposition(*atmosphere_scope_), std::move(binding)));
        ++stats_.atmosphere_packet_spans;
        ++stats_.recorded_packet_spans;
        return;
    }
    TavroPicaSpanComposition composition = model_pass_.composition;
    composition.native_projected_shadow = InProjectedShadowSet(model_pass_.model_object);
    // With an identity of 0, different actors could not be told apart, so such packets get no
    // temporal key.
    const bool actor_without_identity = composition.native_actor_geometry && composition.native_actor_identity == 0;
    if (!ui_scope_ && model_pass_.model_object != 0 && regs.r0 != 0 && !actor_without_identity) {
        composition.temporal_owner = composition.native_actor_identity;
        composition.temporal_instance = model_pass_.model_object;
        composition.temporal_part = regs.r0;
        // The pass goes in the upper half, so the opaque and transparent draws of one part stay
        // distinct: 0 and 0x100000000.
        composition.temporal_slot = static_cast<std::uint64_t>(model_pass_.pass_kind) << 32;
        // An actor's model already has the actor's lifetime from the pass; others use the epoch,
        // which changes on Reset.
        if (!composition.native_actor_geometry) composition.temporal_lifetime = epoch_;
        composition.temporal_slot_base_address = cursor;
    }
    Fast::Renderer3ds::PicaNativeLightBinding binding;
    if (!ui_scope_ && probe_ != nullptr) binding = probe_->CaptureRenderer(model_pass_.model_object, bus);
    if (RecordPendingSpan(MakeTavroPicaCompositionSpan(cursor, span_end, composition, std::move(binding)))) {
        ++stats_.recorded_packet_spans;
    }
}

void TavroNativePicaCompositionTracker::EnterPrimitivePacket(const Registers& regs, MemoryBus& bus) {
    // A nested packet is only counted, and the outer one keeps its start and exit.
    if (primitive_packet_) {
        ++stats_.nested_primitive_packet_entries;
        return;
    }
    if (!Contains(kPrimitivePacketReturnPcs, regs.r14)) {
        ++stats_.invalid_primitive_packet_return_addresses;
        return;
    }
    ActivePrimitivePacket packet;
    packet.exit_address = regs.r14;
    // Two steps: the word at r0 is the descriptor's address, and the cursor is 8 bytes into the
    // descriptor. If either read fails the packet still opens, so that its return is matched and
    // not counted as a stray exit.
    packet.reads_succeeded = ReadGuestWord(bus, regs.r0, 0, packet.descriptor) &&
                             ReadGuestWord(bus, packet.descriptor, 8, packet.start_cursor);
    if (!packet.reads_succeeded) ++stats_.read_failures;
    TavroPicaSpanComposition& composition = packet.composition;
    if (ui_scope_) {
        composition = UiComposition(*ui_scope_);
    } else if (atmosphere_scope_) {
        composition = AtmosphereComposition(*atmosphere_scope_);
        if (probe_ != nullptr) packet.light_binding.worldToView = probe_->CaptureWorldToView(bus);
    } else if (model_pass_.active) {
        composition = model_pass_.composition;
        composition.native_projected_shadow = InProjectedShadowSet(model_pass_.model_object);
        if (probe_ != nullptr) packet.light_binding = probe_->CaptureRenderer(model_pass_.model_object, bus);
    } else {
        // With no scope open, the packet is still recorded as Unknown, with its return address
        // kept as the value to show where it was called from.
        composition.composition_layer = kLayerUnknown;
        composition.composition_provenance = kProvenanceControlFlow;
        composition.composition_source_pc = kPrimitivePacketEntryPc;
        composition.composition_native_value = regs.r14;
    }
    primitive_packet_ = std::move(packet);
    ++stats_.primitive_packet_entries;
}

bool TavroNativePicaCompositionTracker::InProjectedShadowSet(std::uint32_t model_object) const {
    return std::binary_search(projected_shadow_objects_.begin(), projected_shadow_objects_.end(), model_object);
}

// The pass kind and composition keep their old values; they are read only while active is true or
// after EnterModelPass has replaced them.
void TavroNativePicaCompositionTracker::ClearModelPass() {
    model_pass_.active = false;
    model_pass_.exit_address.reset();
    model_pass_.model_object = 0;
}

std::uint64_t TavroNativePicaCompositionTracker::NextLifetime() {
    ++lifetime_counter_;
    // Skips 0 if the counter wraps, because 0 stands for an unknown lifetime.
    if (lifetime_counter_ == 0) ++lifetime_counter_;
    return lifetime_counter_;
}

}  // namespace TavroNativeGame

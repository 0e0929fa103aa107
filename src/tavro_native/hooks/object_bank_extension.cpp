/*
 * Adds extra object records in a separately mapped guest region to the title's own object bank and
 * makes the title's lookups, loads and room changes aware of them. Execute is the entry:
 * ShouldObserve filters the pc, a running multi-step operation continues in Step, and anything
 * else goes through Dispatch to one handler. A handler that returns true has done the guest
 * block's work itself, setting registers, flags and stack before it branches on; false leaves the
 * block to the title. Counts, age bytes and the sweep flag live in the region, where lookups, room
 * marks and sweeps share them.
 */
#include "tavro_native/hooks/object_bank_extension.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "tavro_native/guest/a32/cpsr_flags.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/object_bank_layout.h"
#include "tavro_native/hooks/topscreen_gameplay_guest.h"
#include "tavro_native/hooks/topscreen_hook_continuation.h"

namespace TavroNativeGame {

using namespace object_bank;

namespace {

// Each address here must also be in kHooks, since ShouldObserve checks that table first. Execution
// resumes 4 bytes after the site.
constexpr std::array<std::uint32_t, 20> kLookupSites = {
    0x164BC8, 0x167DA4, 0x167E38, 0x168B20, 0x18D7AC, 0x1B3130, 0x1B3208, 0x1BBC9C, 0x1F85B0, 0x215A60,
    0x2293AC, 0x22AB70, 0x22DEC4, 0x339DFC, 0x33A950, 0x34FE68, 0x352F28, 0x353CE4, 0x36A96C, 0x372F7C,
};

constexpr std::array<std::uint32_t, 34> kHooks = {
    0x164BC8, 0x167DA4, 0x167E38, 0x168B20, 0x18D7AC, 0x1B3130, 0x1B3208, 0x1BBC9C, 0x1F85B0,
    0x215A60, 0x2293AC, 0x22AB70, 0x22DEC4, 0x2E4FC8, 0x32E21C, 0x32E274, 0x339DFC, 0x33A950,
    0x33AB24, 0x34F270, 0x34FE68, 0x352F28, 0x353CE4, 0x363CAC, 0x36A96C, 0x372F7C, 0x373074,
    0x3A75F0, 0x3A7698, 0x3A7700, 0x44E768, 0x44E778, 0x452430, 0x4849F0,
};

// The first twenty are the lookup sites plus 4. The list as a whole is not sorted, so it must not
// be binary searched.
constexpr std::array<std::uint32_t, 28> kResumes = {
    0x164BCC, 0x167DA8, 0x167E3C, 0x168B24, 0x18D7B0, 0x1B3134, 0x1B320C, 0x1BBCA0, 0x1F85B4, 0x215A64,
    0x2293B0, 0x22AB74, 0x22DEC8, 0x339E00, 0x33A954, 0x34FE6C, 0x352F2C, 0x353CE8, 0x36A970, 0x372F80,
    0x33AB28, 0x33AB54, 0x34F274, 0x3A763C, 0x3A76AC, 0x3A7700, 0x44E784, 0x4849FC,
};

constexpr std::array<std::uint32_t, 5> kCalls = {kFinishRequestRoutine, kSpawnRoutine, kCancelRoutine,
                                                 kFreeRoutine, kPlayEndRoutine};

// Strict order: equal neighbours fail as well, so a duplicate entry is caught too.
constexpr bool Ascending(std::span<const std::uint32_t> values) {
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i - 1] >= values[i]) return false;
    }
    return true;
}
// Both tables are binary searched, and an entry out of order could be missed without any error;
// this turns it into a build failure.
static_assert(Ascending(kHooks) && Ascending(kLookupSites));

bool IsLookupSite(std::uint32_t pc) { return std::binary_search(kLookupSites.begin(), kLookupSites.end(), pc); }

using gameplay_guest::CompareFlags;

// Sign-extends first, so a record holding -5 (0xFFFB) matches id 5. The absolute value is taken in
// int, where even 0x8000 fits as 32768.
std::uint32_t Magnitude(std::uint16_t raw) {
    return static_cast<std::uint32_t>(std::abs(static_cast<int>(static_cast<std::int16_t>(raw))));
}

}  // namespace

std::span<const std::uint32_t> ObjectBankExtension::HookPcs() { return kHooks; }
std::span<const std::uint32_t> ObjectBankExtension::ResumePcs() { return kResumes; }
std::span<const std::uint32_t> ObjectBankExtension::NativeCallPcs() { return kCalls; }
std::span<const std::uint32_t> ObjectBankExtension::LookupSites() { return kLookupSites; }

// Assigns a freshly built object over this one and carries over just the memory binding and
// `enabled`. The mapped regions are guest memory and keep their contents.
void ObjectBankExtension::Reset() {
    const bool keep = enabled;
    NativeA32Memory* memory = memory_;
    *this = ObjectBankExtension(*memory);
    enabled = keep;
}

// ---- guest access ----

std::uint8_t ObjectBankExtension::Read8(std::uint32_t address) const {
    std::uint8_t value = 0;
    // These accessors throw on failure, so a handler never goes on with a made-up value. The
    // exception leaves through Execute, and a handler that has to stay all-or-nothing must do its
    // reads before its first write.
    if (!memory_->ReadFast(address, &value, nullptr)) throw std::runtime_error("object bank byte read failed");
    return value;
}

std::uint16_t ObjectBankExtension::Read16(std::uint32_t address) const {
    std::uint16_t value = 0;
    if (!memory_->ReadFast(address, &value, nullptr)) throw std::runtime_error("object bank halfword read failed");
    return value;
}

std::uint32_t ObjectBankExtension::Read32(std::uint32_t address) const {
    std::uint32_t value = 0;
    if (!memory_->ReadFast(address, &value, nullptr)) throw std::runtime_error("object bank word read failed");
    return value;
}

void ObjectBankExtension::Write8(std::uint32_t address, std::uint8_t value) {
    if (!memory_->WriteFast(address, value, nullptr)) throw std::runtime_error("object bank byte write failed");
}

void ObjectBankExtension::Write16(std::uint32_t address, std::uint16_t value) {
    if (!memory_->WriteFast(address, value, nullptr)) throw std::runtime_error("object bank halfword write failed");
}

void ObjectBankExtension::Write32(std::uint32_t address, std::uint32_t value) {
    if (!memory_->WriteFast(address, value, nullptr)) throw std::runtime_error("object bank word write failed");
}

// Guest address sums go through here so that a bad pointer or index throws instead of wrapping
// round to a low address.
std::uint32_t ObjectBankExtension::Add(std::uint32_t a, std::uint32_t b) {
    std::uint32_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) throw std::runtime_error(kOverflow);
    return sum;
}

// Takes a zero-based index, not a slot number: callers subtract kFirstExtra first. The limit is
// the capacity, so a record beyond the current count still has an address.
std::uint32_t ObjectBankExtension::Extra(std::uint32_t k) {
    if (k >= kExtraSlots) throw std::runtime_error("object bank extra index out of range");
    return kExtraRecords + kRecordSize * k;
}

std::uint32_t ObjectBankExtension::Play() const { return Read32(kPlayStateWord); }

// ---- regions ----

bool ObjectBankExtension::RegionPresent(std::uint32_t base, std::uint32_t magic) const {
    // A region counts as present only when it is writable, not executable and carries the right
    // magic with version 1. Failed reads yield false here instead of throwing, so this can be
    // asked before the region is mapped.
    if (!memory_->IsWritable(base, kRegionSize) || memory_->IsExecutable(base, kRegionSize)) return false;
    std::uint32_t word = 0;
    std::uint32_t version = 0;
    return memory_->ReadFast(base + kMagicOffset, &word, nullptr) && word == magic &&
           memory_->ReadFast(base + kVersionOffset, &version, nullptr) && version == 1;
}

bool ObjectBankExtension::HasRegion() const { return RegionPresent(kRegionBase, kRegionMagic); }
bool ObjectBankExtension::HasReleaseQueue() const { return RegionPresent(kQueueBase, kQueueMagic); }

bool ObjectBankExtension::EnsurePresent(std::uint32_t base, std::uint32_t magic, const char* name,
                                        std::string* error) {
    // A region that is already there is kept with its records, which makes repeated calls
    // harmless.
    if (RegionPresent(base, magic)) return true;
    // Everything except magic and version starts at zero, so a new region has no records, ages or
    // pending sweep.
    std::array<std::uint8_t, kRegionSize> image{};
    // Low byte first, as the little-endian word read in RegionPresent expects: 0x11223344 would be
    // stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) image[kMagicOffset + i] = static_cast<std::uint8_t>(magic >> (8 * i));
    image[kVersionOffset] = 1;
    NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base = base;
    config.size = kRegionSize;
    config.writable = true;
    config.executable = false;
    config.initial_image = image;
    return memory_->MapRegion(config, error);
}

bool ObjectBankExtension::EnsureRegion(std::string* error) {
    return EnsurePresent(kRegionBase, kRegionMagic, "object_bank_extension", error);
}

bool ObjectBankExtension::EnsureReleaseQueue(std::string* error) {
    return EnsurePresent(kQueueBase, kQueueMagic, "object_bank_release_queue", error);
}

void ObjectBankExtension::RequireRegion() {
    std::string error;
    if (!EnsureRegion(&error)) throw std::runtime_error(error);
}

// Checks on each call that keep <= count <= kExtraSlots. Loops from keep to count rely on it, as
// does the indexing of the age bytes.
std::uint8_t ObjectBankExtension::Count() const {
    const std::uint8_t count = Read8(kCountByte);
    if (count > kExtraSlots || count < Read8(kKeepByte)) throw std::runtime_error("object bank counts are invalid");
    return count;
}

std::uint8_t ObjectBankExtension::QueuedReleases() const {
    // A missing queue counts as empty, so ShouldObserve can ask without mapping one.
    if (!HasReleaseQueue()) return 0;
    const std::uint8_t queued = Read8(kQueueCountByte);
    if (queued >= kQueueEntries + 1) throw std::runtime_error("object bank release queue count is invalid");
    return queued;
}

// ---- observation and dispatch ----

bool ObjectBankExtension::ShouldObserve(std::uint32_t pc) const {
    if (!std::binary_search(kHooks.begin(), kHooks.end(), pc)) return false;
    // While an operation runs, all hooks are observed whatever the option says, since its next
    // step arrives at a hook address.
    if (operation != Operation::None) return true;
    switch (pc) {
        case kReplaceHook:
        case kPlayEndHook:
            return true;
        case kReleaseHookA:
        case kReleaseHookB:
            return QueuedReleases() != 0;
        default:
            // With the option off, the hooks still act while extra records exist; otherwise slot
            // numbers already handed to the guest would no longer resolve.
            return enabled || (HasRegion() && Count() != 0);
    }
}

bool ObjectBankExtension::Execute(std::uint32_t pc, GuestState& state, ExecutionResult* result,
                                  std::uint32_t* blocks) {
    if (!ShouldObserve(pc)) return false;
    try {
        // A sequence goes on only at the pc it was started from. Other hooks met in the meantime,
        // for example inside a guest routine it called, are dispatched as usual.
        if (operation != Operation::None && pc == saved.r[kTopScreenHookPc]) return Step(state, result, blocks);
        return Dispatch(pc, state, result, blocks);
    } catch (...) {
        // A failure inside a sequence leaves with the registers the sequence began from.
        if (operation != Operation::None && pc == saved.r[kTopScreenHookPc]) state = saved;
        throw;
    }
}

bool ObjectBankExtension::Dispatch(std::uint32_t pc, GuestState& state, ExecutionResult* result,
                                   std::uint32_t* blocks) {
    // Lookup sites are tested ahead of the switch because they are held in a table and share one
    // handler with the slot address hook.
    if (pc == kSlotAddressHook || IsLookupSite(pc)) return SlotAddress(pc, state, result, blocks);
    switch (pc) {
        case kSweepHook: return RoomSweep(state, result, blocks);
        case kSpawnRoutine: return SpawnGuard(state, result, blocks);
        case kSpawnNoBufferHook: return SpawnWithoutBuffer(state, result, blocks);
        case kModelSlotHook: return ModelSlot(state, result, blocks);
        case kIdFallbackHook: return IdFallback(state, result, blocks);
        case kIsLoadedHook:
        case kActorLoadedHook: return IsLoaded(pc, state, result, blocks);
        case kReplaceHook: return RoomReplace(state, result, blocks);
        case kRoomMarkHook: return RoomMarkSite(state, result, blocks);
        case kRoomExitHook: return RoomObjectExit(state, result, blocks);
        case kReleaseHookA:
        case kReleaseHookB: return DeferredRelease(state, result, blocks);
        case kPlayEndHook: return PlayEnd(state, result, blocks);
        default: return false;
    }
}

// ---- immediate hooks ----

bool ObjectBankExtension::SlotAddress(std::uint32_t pc, GuestState& state, ExecutionResult* result,
                                      std::uint32_t* blocks) {
    // Turns the slot number in r0 into a record address: below kFirstExtra in the play state, up
    // to kLastExtra in the region, and 0 for anything else.
    const std::uint32_t i = state.r[0];
    const bool extra = i >= kFirstExtra && i <= kLastExtra;
    if (extra) RequireRegion();
    // The guest flags come from a compare against 0 for slots below kFirstExtra in signed terms
    // and against kLastExtra otherwise. For r0 = 0xFFFFFFFF, which is -1, the bound is 0, while
    // the unsigned range tests leave the address at 0.
    const std::uint32_t bound = static_cast<std::int32_t>(i) < static_cast<std::int32_t>(kFirstExtra) ? 0 : kLastExtra;
    std::uint32_t address = 0;
    if (i < kFirstExtra) {
        const std::uint32_t play = Play();
        // Computed in 64 bits so that a record running past the end of the 32-bit space is noticed
        // and gives 0 instead of a wrapped address.
        const std::uint64_t record = std::uint64_t{play} + kNativeRecords + std::uint64_t{kRecordSize} * i;
        if (play != 0 && record + kRecordSize <= 0x100000000ull) address = static_cast<std::uint32_t>(record);
    } else if (extra) {
        address = Extra(i - kFirstExtra);
    }
    state.cpsr = CompareFlags(state.cpsr, i, bound);
    state.r[0] = address;
    ++lookups;
    if (pc == kSlotAddressHook) {
        SetTopScreenHookBranch(state, kSlotAddressResume, pc, result, blocks);
    } else {
        // A lookup site behaves like a call that has already returned, so lr gets the address of
        // the next instruction, as a branch with link would set it.
        state.r[kTopScreenHookLr] = pc + 4;
        SetTopScreenHookBranch(state, pc + 4, pc, result, blocks);
    }
    return true;
}

std::uint32_t ObjectBankExtension::FindExtra(std::uint32_t id) {
    // A search does not map the region; without one there is nothing to find. The result is a slot
    // number, or 0xFFFFFFFF for no match.
    if (!HasRegion()) return 0xFFFFFFFF;
    const std::uint8_t count = Count();
    for (std::uint32_t k = 0; k < count; ++k) {
        if (Magnitude(Read16(Extra(k))) == id) {
            // Age 0 means unmarked, so a hit takes the record out of the ageing that PrepareSweep
            // does.
            Write8(kAgeBytes + k, 0);
            ++extraHits;
            return kFirstExtra + k;
        }
    }
    return 0xFFFFFFFF;
}

// Searches the native records first, then the extra ones, and returns a record address or 0.
// FindExtra returns a slot number instead, hence the conversion at the end.
std::uint32_t ObjectBankExtension::FindSlot(std::uint32_t id) {
    const std::uint32_t play = Play();
    if (play == 0) throw std::runtime_error("object bank has no PlayState");
    if (play >= 0xFFFFC5A8) throw std::runtime_error(kOverflow);
    const std::uint8_t native = Read8(play + kNativeCount);
    if (native >= kExtraSlots) throw std::runtime_error("native object bank count exceeds nineteen");
    for (std::uint32_t i = 0; i < native; ++i) {
        const std::uint32_t record = Add(play + kNativeRecords, kRecordSize * i);
        if (Magnitude(Read16(record)) == id) return record;
    }
    const std::uint32_t k = FindExtra(id);
    return k >= kFirstExtra && k <= kLastExtra ? Extra(k - kFirstExtra) : 0;
}

bool ObjectBankExtension::SpawnGuard(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t bank = state.r[0];
    // The same guest routine serves both banks; the bank pointer tells them apart, and the first
    // byte of either is its count.
    const std::uint32_t capacity = bank == kRegionBase ? kExtraSlots : kNativeSlots;
    if (Read8(bank) < capacity) return false;
    // A full bank returns -1 straight to the caller, so the routine does not write past the last
    // record. With room left, the title's routine runs unchanged.
    state.r[0] = 0xFFFFFFFF;
    SetTopScreenHookBranch(state, state.r[kTopScreenHookLr], kSpawnRoutine, result, blocks);
    return true;
}

bool ObjectBankExtension::SpawnWithoutBuffer(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    // A nonzero r0 means the allocation worked, and the title's code continues.
    if (state.r[0] != 0) return false;
    const std::uint32_t bank = state.r[4];
    const std::uint32_t capacity = bank == kRegionBase ? kExtraSlots : kNativeSlots;
    const std::uint8_t n = Read8(bank);
    if (n >= capacity) throw std::runtime_error("object bank failed allocation index is invalid");
    const std::uint32_t v = Add(bank, kRecordSize * n);
    const std::uint32_t idAddress = Add(v, 4);
    const std::uint32_t requestAddress = Add(v, 12);
    const std::uint32_t frame = Add(state.r[kTopScreenHookSp], 0x210);
    // Does the routine's epilogue by hand: five words from sp + 0x210 go to r4 to r8, the return
    // address lies at sp + 0x224, and sp rises by 0x228. All reads come before the first write, so
    // a failed read leaves record and registers as they were.
    std::uint32_t popped[5];
    for (std::uint32_t k = 0; k < 5; ++k) popped[k] = Read32(Add(frame, 4 * k));
    const std::uint32_t returnAddress = Read32(Add(frame, 20));
    const std::uint32_t sp = Add(state.r[kTopScreenHookSp], 0x228);
    // Id and request of the record at the count index are cleared. The count itself is not raised,
    // so that slot stays available.
    Write16(idAddress, 0);
    Write32(requestAddress, 0);
    state.r[0] = 0xFFFFFFFF;
    state.r[1] = v;
    state.r[2] = 0;
    for (std::uint32_t k = 0; k < 5; ++k) state.r[4 + k] = popped[k];
    state.r[kTopScreenHookSp] = sp;
    using namespace tavro::recomp::a32;
    // Sets Z and C and clears N and V, the flags left by comparing two equal values.
    state.cpsr = (state.cpsr & ~(kCpsrN | kCpsrZ | kCpsrC | kCpsrV)) | kCpsrZ | kCpsrC;
    SetTopScreenHookBranch(state, returnAddress, kSpawnNoBufferHook, result, blocks);
    return true;
}

bool ObjectBankExtension::ModelSlot(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t table = Read32(Add(state.r[4], 4));
    // Table entries are 8 bytes, so 0x20000000 is the first index whose byte offset no longer fits
    // in 32 bits.
    if (state.r[5] >= 0x20000000) throw std::runtime_error("object bank model index overflow");
    const std::uint32_t id = Read32(Add(table, 8 * state.r[5]));
    const std::uint32_t slot = FindSlot(id);
    // An id in neither bank starts a load; a known one hands its record address to the title at
    // the resume point.
    if (slot == 0) return Load(id, state, result, blocks);
    state.r[0] = slot;
    state.r[kTopScreenHookLr] = kModelSlotResume;
    SetTopScreenHookBranch(state, kModelSlotResume, kModelSlotHook, result, blocks);
    return true;
}

bool ObjectBankExtension::IdFallback(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t sp = state.r[kTopScreenHookSp];
    const std::uint32_t popped = Read32(sp);
    const std::uint32_t next = Add(sp, 4);
    // Stack read and search both come before the first register change, since either may throw. A
    // miss returns 0xFFFFFFFF in r0.
    const std::uint32_t found = FindExtra(state.r[1]);
    state.r[4] = popped;
    state.r[kTopScreenHookSp] = next;
    state.r[0] = found;
    SetTopScreenHookBranch(state, state.r[kTopScreenHookLr], kIdFallbackHook, result, blocks);
    return true;
}

bool ObjectBankExtension::IsLoaded(std::uint32_t pc, GuestState& state, ExecutionResult* result,
                                   std::uint32_t* blocks) {
    // The two sites pass their inputs differently: bank and slot in r0 and r1, or bank in r7 and
    // the slot as a byte of the actor in r4.
    std::uint32_t bank = state.r[0];
    std::uint32_t i = state.r[1];
    if (pc == kActorLoadedHook) {
        bank = state.r[7];
        // Sign extension turns a byte of 0xFF into 0xFFFFFFFF, which fits neither slot range below
        // and therefore counts as not loaded.
        const auto object = static_cast<std::int8_t>(Read8(Add(state.r[4], 0x1E)));
        i = static_cast<std::uint32_t>(static_cast<std::int32_t>(object));
    }
    // Stays -1 when the slot has no record. A negative id in a record likewise gives 0 in r0 at
    // both sites.
    std::int32_t h = -1;
    if (i >= kFirstExtra && i <= kLastExtra) {
        RequireRegion();
        h = static_cast<std::int16_t>(Read16(Extra(i - kFirstExtra)));
    } else if (i < kFirstExtra) {
        const std::uint32_t a = Add(Add(bank, kRecordSize * i), 4);
        h = a != 0 ? static_cast<std::int16_t>(Read16(a)) : -1;
    }
    if (pc == kIsLoadedHook) {
        state.cpsr = CompareFlags(state.cpsr, static_cast<std::uint32_t>(h), 0);
        state.r[0] = h > 0 ? 1 : 0;
        SetTopScreenHookBranch(state, state.r[kTopScreenHookLr], pc, result, blocks);
    } else {
        state.r[1] = i;
        state.r[0] = h >= 0 ? 1 : 0;
        state.r[kTopScreenHookLr] = kActorLoadedResume;
        SetTopScreenHookBranch(state, kActorLoadedResume, pc, result, blocks);
    }
    return true;
}

void ObjectBankExtension::MarkRoom(std::uint32_t play) {
    if (play >= 0xFFFFFEFF) throw std::runtime_error(kOverflow);
    // Marking takes place only while the play state's variant byte is 2; PrepareSweep asks for the
    // same value.
    if (Read8(play + kPlayVariant) != 2) return;
    RequireRegion();
    const std::uint8_t n = Count();
    const std::uint8_t keep = Read8(kKeepByte);
    bool marked = false;
    // Records below keep are never marked. With keep 2 and count 5, records 2, 3 and 4 are looked
    // at, and an id of 0 marks an empty one to skip.
    for (std::uint32_t i = keep; i < n; ++i) {
        if (Read16(Extra(i)) != 0) {
            Write8(kAgeBytes + i, 1);
            marked = true;
        }
    }
    // The play state is remembered so that a sweep under a different one is refused. The pending
    // flag is only ever raised here, so an earlier request survives a pass that marks nothing.
    Write32(kMarkedPlayWord, play);
    if (marked) Write8(kSweepPendingByte, 1);
    ++roomMarks;
}

bool ObjectBankExtension::RoomMarkSite(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    MarkRoom(state.r[9]);
    const std::uint32_t sp = state.r[kTopScreenHookSp];
    const std::uint32_t r1 = Read8(Add(Read32(Add(sp, 0x18)), 1));
    const std::uint32_t r0 = Read32(Add(sp, 4));
    state.r[1] = r1;
    state.r[0] = r0;
    state.cpsr = CompareFlags(state.cpsr, r1, r0);
    // Takes the branch in place of the guest, with a signed compare. The other target is the
    // address that Dispatch gives to RoomObjectExit.
    const bool greater = static_cast<std::int32_t>(r1) > static_cast<std::int32_t>(r0);
    SetTopScreenHookBranch(state, greater ? kRoomMarkGreater : kRoomExitHook, kRoomMarkHook, result, blocks);
    return true;
}

bool ObjectBankExtension::RoomObjectExit(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint8_t variant = Read8(Add(state.r[9], kPlayVariant));
    const bool region = HasRegion();
    const std::uint8_t n = region ? Count() : 0;
    const std::uint32_t frame = Add(state.r[kTopScreenHookSp], 0x1C);
    std::uint32_t popped[8];
    // Undoes the guest frame: eight words from sp + 0x1C go to r4 to r11, the return address lies
    // at sp + 0x3C, and sp rises by 0x40. They are read before the writes below, which still need
    // the old r8 and r10.
    for (std::uint32_t k = 0; k < 8; ++k) popped[k] = Read32(Add(frame, 4 * k));
    const std::uint32_t returnAddress = Read32(Add(frame, 32));
    const std::uint32_t sp = Add(state.r[kTopScreenHookSp], 0x40);
    Write8(Add(state.r[8], 0xA58), static_cast<std::uint8_t>(state.r[10]));
    // For variant 1 the records present now all become kept, so later marks and sweeps begin
    // behind them.
    if (variant == 1 && region) Write8(kKeepByte, n);
    state.r[0] = 1;
    for (std::uint32_t k = 0; k < 8; ++k) state.r[4 + k] = popped[k];
    state.r[kTopScreenHookSp] = sp;
    SetTopScreenHookBranch(state, returnAddress, kRoomExitHook, result, blocks);
    return true;
}

// Ages the marked records once and returns true when a sweep is due. It returns false when nothing
// is pending, the marks belong to another play state or the variant is not 2.
bool ObjectBankExtension::PrepareSweep() {
    if (!HasRegion() || Read8(kSweepPendingByte) == 0) return false;
    const std::uint32_t play = Play();
    if (play == 0 || Read32(kMarkedPlayWord) != play) return false;
    if (play >= 0xFFFFFEFF) throw std::runtime_error(kOverflow);
    if (Read8(play + kPlayVariant) != 2) return false;

    const std::uint8_t n = Count();
    std::array<bool, kExtraSlots> used{};
    std::uint32_t steps = 0;
    for (std::uint32_t list = 0; list < kActorLists; ++list) {
        std::uint32_t actor = Read32(Add(play, kActorListBase + 8 * list));
        while (actor != 0) {
            // The steps are counted over all lists together, so a damaged list that loops back on
            // itself ends in an exception instead of hanging.
            if (++steps > kActorWalkLimit) throw std::runtime_error("object bank actor list is cyclic");
            const std::uint8_t object = Read8(Add(actor, 0x1E));
            // Only extra slots are noted, by their zero-based index, which is how the age loop
            // below reads them.
            if (object >= kFirstExtra && object <= kLastExtra) used[object - kFirstExtra] = true;
            actor = Read32(Add(actor, 0x130));
        }
    }
    const std::uint8_t keep = Read8(kKeepByte);
    for (std::uint32_t i = keep; i < n; ++i) {
        const std::uint8_t age = Read8(kAgeBytes + i);
        if (age == 0) continue;
        // A record an actor still refers to drops back to 1, an unused one grows by 1 and stops at
        // 255 so the byte cannot wrap to 0, which would mean unmarked. Age 7 becomes 1 when used
        // and 8 when not.
        Write8(kAgeBytes + i, used[i] ? 1 : static_cast<std::uint8_t>(std::min(255, age + 1)));
    }
    ++sweeps;
    return true;
}

}  // namespace TavroNativeGame

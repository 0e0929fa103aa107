// The slow access paths: sized, byte, fill and pointer access, and the bookkeeping every write shares.

#include <algorithm>
#include <cstring>

#include "tavro_native/guest/memory/memory_detail.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

using namespace memory_detail;

namespace {

// Carries out checked accesses to guest memory: each finds the one region that holds the whole
// range, then copies bytes or hands out a host pointer. Reads first have pending deferred bytes
// produced, and end in CountRead, which keeps the watch counters. The copying and filling writes
// change the bytes first and then go through FinishWrite, which traces them, steps the write
// generation, cancels deferred bytes and notifies. GetWritePointer does its own bookkeeping,
// because its caller writes only after it has returned.
bool IsAccessSize(std::uint8_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// Reports the start address of the refused access, not the exact byte that failed. A null fault
// pointer is allowed, and the constant false lets callers return the result directly.
bool Refuse(std::uint32_t address, std::uint32_t* fault) {
    if (fault != nullptr) {
        *fault = address;
    }
    return false;
}

}  // namespace

bool NativeA32Memory::ReadSized(std::uint32_t address, std::uint8_t size, std::uint64_t* out,
                                std::uint32_t* fault) const {
    if (out == nullptr || !IsAccessSize(size)) {
        return Refuse(address, fault);
    }
    const Region* region = LocateRegion(address, size);
    if (region == nullptr || !ResolveDeferredRead(address, size)) {
        return Refuse(address, fault);
    }
    // Zeroed first because the copy fills only size bytes: on a little-endian host a 2-byte read
    // of 34 12 gives 0x1234 with the upper six bytes zero.
    std::uint64_t value = 0;
    std::memcpy(&value, region->bytes.data() + (address - region->base), size);
    *out = value;
    CountRead(ReadKind::kTyped, address, size, size);
    return true;
}

// Does not produce pending deferred bytes before storing: FinishWrite cancels just the overwritten
// ones, and their neighbours stay pending.
bool NativeA32Memory::WriteSized(std::uint32_t address, std::uint8_t size, std::uint64_t value,
                                 std::uint32_t* fault) {
    if (!IsAccessSize(size)) {
        return Refuse(address, fault);
    }
    Region* region = LocateRegion(address, size);
    if (region == nullptr || !region->writable) {
        return Refuse(address, fault);
    }
    std::uint8_t* target = region->bytes.data() + (address - region->base);
    std::memcpy(target, &value, size);
    FinishWrite(address, size, target, WriteKind::kTyped, size);
    return true;
}

bool NativeA32Memory::ReadBytes(std::uint32_t address, std::span<std::uint8_t> out) const {
    if (out.empty()) {
        return true;
    }
    const Region* region = LocateRegion(address, out.size());
    if (region == nullptr || !ResolveDeferredRead(address, out.size())) {
        return false;
    }
    // memmove allows the output span to overlap the region's own storage, which callers can reach
    // through GetWritePointer.
    std::memmove(out.data(), region->bytes.data() + (address - region->base), out.size());
    CountRead(ReadKind::kBytes, address, out.size(), 0);
    return true;
}

bool NativeA32Memory::WriteBytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return true;
    }
    Region* region = LocateRegion(address, bytes.size());
    if (region == nullptr || !region->writable) {
        return false;
    }
    std::memmove(region->bytes.data() + (address - region->base), bytes.data(), bytes.size());
    FinishWrite(address, bytes.size(), bytes.data(), WriteKind::kBytes, 0);
    return true;
}

// Differs from WriteBytes in not asking for a writable region, so the host can fill read-only
// guest memory. It still steps the generation and cancels deferred bytes like other writes.
bool NativeA32Memory::WriteHostBytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return true;
    }
    Region* region = LocateRegion(address, bytes.size());
    if (region == nullptr) {
        return false;
    }
    std::memmove(region->bytes.data() + (address - region->base), bytes.data(), bytes.size());
    FinishWrite(address, bytes.size(), bytes.data(), WriteKind::kHostBytes, 0);
    return true;
}

bool NativeA32Memory::Fill(std::uint32_t address, std::uint64_t length, std::uint8_t value) {
    if (length == 0) {
        return true;
    }
    Region* region = LocateRegion(address, length);
    if (region == nullptr || !region->writable) {
        return false;
    }
    std::uint8_t* target = region->bytes.data() + (address - region->base);
    std::memset(target, value, static_cast<std::size_t>(length));
    // The filled bytes themselves are the trace source, so the memset has to come before this
    // call.
    FinishWrite(address, length, target, WriteKind::kFill, 0);
    return true;
}

bool NativeA32Memory::FillPattern(std::uint32_t address, std::uint64_t length, std::uint32_t pattern,
                                  std::uint32_t width) {
    // Checked before the length, so a bad width fails even for an empty fill. The limit of 4 is
    // the number of bytes in pattern.
    if (width == 0 || width > 4) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    Region* region = LocateRegion(address, length);
    if (region == nullptr || !region->writable) {
        return false;
    }
    std::uint8_t* target = region->bytes.data() + (address - region->base);
    const auto count = static_cast<std::size_t>(length);
    // A length shorter than the width writes only the first bytes of the pattern, lowest byte
    // first, and the doubling loop then does not run.
    const std::size_t head = std::min<std::size_t>(width, count);
    for (std::size_t i = 0; i < head; ++i) {
        target[i] = static_cast<std::uint8_t>(pattern >> (8 * i));
    }
    // Doubling copies of what is written so far: each copy starts on a whole number of periods.
    for (std::size_t done = head; done < count;) {
        // With width 3 and length 10, the head is 3 bytes, then 3 more are copied, then min(6, 4)
        // = 4, which ends the fill inside a period. The count never exceeds done, so source and
        // target do not overlap, as memcpy requires.
        const std::size_t n = std::min(done - done % width, count - done);
        std::memcpy(target + done, target, n);
        done += n;
    }
    // Reported as a byte write, so a watched pattern fill raises byte_writes and not fills.
    FinishWrite(address, length, target, WriteKind::kBytes, 0);
    return true;
}

const std::uint8_t* NativeA32Memory::GetReadPointer(std::uint32_t address, std::uint64_t length) const {
    const Region* region = LocateRegion(address, length);
    if (region == nullptr || !ResolveDeferredRead(address, length)) {
        return nullptr;
    }
    // Remembers that a host pointer to this range is out. DeferWrites refuses ranges that overlap
    // it, since reads through the pointer could not trigger a producer.
    AddMergedRange(escaped_read_ranges_, address, length);
    CountRead(ReadKind::kPointer, address, length, 0);
    return region->bytes.data() + (address - region->base);
}

std::uint8_t* NativeA32Memory::GetWritePointer(std::uint32_t address, std::uint64_t length) {
    Region* region = LocateRegion(address, length);
    // Deferred bytes are produced even though the caller means to write: it may write only part of
    // the range or read it first, and no producer runs behind a raw pointer.
    if (region == nullptr || !region->writable || !ResolveDeferredRead(address, length)) {
        return nullptr;
    }
    CountRead(ReadKind::kPointerWrite, address, length, 0);
    if (write_trace_enabled_) {
        // Only the range can be logged here, because the bytes to be written are not known yet.
        traced_pointer_writes_.push_back({address, length});
    }
    AddMergedRange(escaped_write_ranges_, address, length);
    DiscardDeferredWrites(address, length);
    StepGeneration(address, length);
    // Told at hand-out, after the step as for every write: what the caller writes later is not seen
    // by the memory.
    NotifyIfObserved(address, length);
    return region->bytes.data() + (address - region->base);
}

// Expects the new bytes to be in guest memory already. The traced pointer must give length
// readable bytes; size matters only for typed writes, where the first watched one is kept.
void NativeA32Memory::FinishWrite(std::uint32_t address, std::uint64_t length, const std::uint8_t* traced,
                                  WriteKind kind, std::uint8_t size) {
    if (write_trace_enabled_) {
        RecordTracedWrite(address, std::span<const std::uint8_t>(traced, static_cast<std::size_t>(length)));
    }
    StepGeneration(address, length);
    if (range_watch_active && WatchHit(address, length)) {
        switch (kind) {
            case WriteKind::kTyped:
                ++typed_writes;
                if (!first_write_recorded) {
                    first_write = address;
                    first_write_size = size;
                    first_write_recorded = true;
                }
                break;
            case WriteKind::kBytes:
                // While observation is suppressed, byte writes move to a counter of their own,
                // host writes and fills are not counted, and typed writes count as usual.
                ++(suppressWriteObservation ? suppressed_byte_writes : byte_writes);
                break;
            case WriteKind::kHostBytes:
                host_byte_writes += suppressWriteObservation ? 0 : 1;
                break;
            case WriteKind::kFill:
                fills += suppressWriteObservation ? 0 : 1;
                break;
        }
    }
    // Without this, a later read would run the producer over the bytes just written. It comes
    // before the notification, so a read of the range made from there gets the new bytes.
    DiscardDeferredWrites(address, length);
    NotifyIfObserved(address, length);
}

void NativeA32Memory::CountRead(ReadKind kind, std::uint32_t address, std::uint64_t length,
                                std::uint8_t size) const {
    // Suppression hides byte and pointer reads but not typed ones. The cheap flag is tested first,
    // so accesses cost little while no watch is active.
    if (!range_watch_active || (kind != ReadKind::kTyped && suppressWriteObservation) ||
        !WatchHit(address, length)) {
        return;
    }
    switch (kind) {
        case ReadKind::kTyped:
            ++typed_reads;
            if (!first_read_recorded) {
                first_read = address;
                first_size = size;
                first_read_recorded = true;
            }
            break;
        case ReadKind::kBytes:
            ++byte_reads;
            break;
        case ReadKind::kPointer:
            ++pointer_reads;
            break;
        case ReadKind::kPointerWrite:
            ++pointer_writes;
            break;
    }
}

}  // namespace TavroNativeGame

#pragma once

// Guest memory: the title's 32-bit address space as named, non-overlapping regions of host bytes,
// with a two-level page table of fast pointers for compiled code, write tracking (generations,
// observer, range watch, write-trace fingerprint), deferred writes and the state document.
//
// Host pointers handed out by this class (GetReadPointer, GetWritePointer, SynchronousReadView,
// FindRegion, the spans given to deferred producers) point into region storage. They stay valid while
// the region exists and are invalidated by copy assignment, move assignment (and so by RestoreState)
// and destruction of the memory. MapRegion never moves existing region bytes.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/guest/memory/fnv1a64.h"
#include "tavro_native/guest/memory/region_bytes.h"
#include "tavro_native/guest/memory_bus.h"

namespace TavroNativeGame {

static_assert(std::endian::native == std::endian::little, "guest memory stores values in host order");

struct NativeA32MemoryRegionConfig {
    std::string name;  // must not be empty; "shared_memory:..." is reported as shared memory
    std::uint32_t base = 0;
    std::uint64_t size = 0;
    bool writable = false;
    bool executable = false;
    std::span<const std::uint8_t> initial_image;  // copied to the start of the region; may be empty
};

// Memory-information values of the console kernel.
struct NativeA32MemoryRegionInfo {
    std::uint32_t base = 0;
    std::uint32_t size = 0;
    std::uint32_t permission = 0;  // 1 read + 2 write + 4 execute
    std::uint32_t state = 0;       // 0 free, 1 reserved, 4 code, 5 private, 6 shared
};

class NativeA32Memory;

// The part of the guest memory that compiled code reads inline: the fast page table with the
// generation and trace members its accessors keep. Its members are the memory's own.
class NativeA32PageTable {
public:
    // The page-table part of ReadFast and WriteFast alone, for compiled code that cannot call this
    // class's out-of-line functions (a title code module): true when done, exactly as ReadFast and
    // WriteFast would have done it; false, with nothing read, written or counted, when the access
    // needs their full path (it crosses a page, its page has no fast base, or tracing is on).
    template <typename T>
    [[gnu::always_inline]] bool TryPageRead(std::uint32_t address, T* out) const;
    template <typename T>
    [[gnu::always_inline]] bool TryPageWrite(std::uint32_t address, T value);

    // A table that serves no access (so that code run without a lent memory needs no test for one).
    static NativeA32PageTable& Refusing();

private:
    friend class NativeA32Memory;

    static constexpr std::uint32_t kPageShift = 12;
    static constexpr std::uint32_t kPageSize = 4096;
    static constexpr std::size_t kBlockCount = 4096;

    struct FastPageEntry {
        std::uint8_t* read_base = nullptr;
        std::uint8_t* write_base = nullptr;
        std::uint64_t stamp = 0;
    };
    struct FastPageBlock {
        std::array<FastPageEntry, 256> entries{};
    };

    constexpr NativeA32PageTable() = default;
    constexpr explicit NativeA32PageTable(bool refusing) : write_trace_enabled_(refusing) {}

    const FastPageEntry* FastEntry(std::uint32_t address) const {
        const FastPageBlock* block = blocks_[address >> 20].get();
        return block == nullptr ? nullptr : &block->entries[(address >> kPageShift) & 0xFF];
    }
    void StampFastWrite(FastPageEntry& entry);

    // 3. fast page table, one block per MiB of guest space
    mutable std::array<std::unique_ptr<FastPageBlock>, kBlockCount> blocks_;
    // 4. generations; a page stamp is write_generation_ + generation_offset_ (wrapping)
    std::uint64_t write_generation_ = 1;
    std::uint64_t generation_offset_ = 0;
    bool stamps_valid_ = true;
    // 5. write trace on (the fingerprint and cross-check are the memory's)
    bool write_trace_enabled_ = false;
};

inline NativeA32PageTable& NativeA32PageTable::Refusing() {
    static constinit NativeA32PageTable refusing{true};  // tracing on: every access refused first
    return refusing;
}

class NativeA32Memory : public tavro::recomp::a32::MemoryBus, public NativeA32PageTable {
public:
    struct Region {
        std::string name;
        std::uint32_t base = 0;
        // Its length is the region size, set once when the region is mapped; pages the guest never
        // touches are not allocated.
        RegionBytes bytes;
        bool writable = false;
        bool executable = false;

        std::uint64_t End() const { return static_cast<std::uint64_t>(base) + bytes.size(); }
    };

    // A guest range [address, address + length).
    struct AddressRange {
        std::uint32_t address = 0;
        std::uint64_t length = 0;
        bool operator==(const AddressRange&) const = default;
    };

    // A half-open watch range [begin, end) as the caller gives it.
    struct WatchRange {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        bool operator==(const WatchRange&) const = default;
    };

    using WriteObserver = std::function<void(std::uint32_t address, std::uint64_t length)>;
    // Fills the span (region bytes of the guest range starting at address); false when it cannot.
    // The span is valid only for the duration of the call.
    using DeferredProducer = std::function<bool(std::uint32_t address, std::span<std::uint8_t> bytes)>;

    struct DeferredWrite {
        std::uint32_t address = 0;
        std::uint64_t length = 0;
        std::shared_ptr<DeferredProducer> producer;  // shared by every entry of one DeferWrites call
    };

    static constexpr std::uint64_t kAddressSpaceEnd = 0x100000000ull;
    // [address, address + length) lies inside the 32-bit guest space; an empty range at its end does too.
    static constexpr bool InAddressSpace(std::uint64_t address, std::uint64_t length) {
        return address <= kAddressSpaceEnd && length <= kAddressSpaceEnd - address;
    }
    static constexpr std::uint32_t kPageShift = 12;
    static constexpr std::uint32_t kPageSize = 4096;
    static constexpr std::uint64_t kPageCount = 0x100000;
    static constexpr std::size_t kMaxRegions = 65534;
    static constexpr std::uint16_t kSharedPage = 0xFFFF;

    NativeA32Memory();
    // Produces every pending deferred write of the source first; throws std::runtime_error
    // "cannot copy deferred guest memory" when one cannot be produced.
    NativeA32Memory(const NativeA32Memory& other);
    NativeA32Memory(NativeA32Memory&& other) noexcept;
    // Both assignments replace the region storage: every host pointer into this memory dies.
    NativeA32Memory& operator=(const NativeA32Memory& other);
    NativeA32Memory& operator=(NativeA32Memory&& other) noexcept;
    ~NativeA32Memory() override;

    // --- MemoryBus ---
    bool Read32(std::uint32_t address, std::uint32_t* out) override { return ReadFast(address, out, nullptr); }
    bool Write32(std::uint32_t address, std::uint32_t value) override { return WriteFast(address, value, nullptr); }
    bool Read8(std::uint32_t address, std::uint8_t* out) override { return ReadFast(address, out, nullptr); }
    bool Read16(std::uint32_t address, std::uint16_t* out) override { return ReadFast(address, out, nullptr); }
    bool Write8(std::uint32_t address, std::uint8_t value) override { return WriteFast(address, value, nullptr); }
    bool Write16(std::uint32_t address, std::uint16_t value) override { return WriteFast(address, value, nullptr); }
    bool Read64(std::uint32_t address, std::uint64_t* out, std::uint32_t* fault) override {
        return ReadFast(address, out, fault);
    }
    bool Write64(std::uint32_t address, std::uint64_t value, std::uint32_t* fault) override {
        return WriteFast(address, value, fault);
    }
    // The token is the write generation: any write step anywhere between load and store loses it.
    bool LoadExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t* value, std::uint64_t* token,
                       std::uint32_t* fault) override;
    std::uint8_t StoreExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t value,
                                std::uint64_t token, std::uint32_t* fault) override;
    bool AtomicSwap(std::uint32_t address, std::uint8_t size, std::uint32_t value, std::uint32_t* old,
                    std::uint32_t* fault) override;

    // --- Regions ---
    bool MapRegion(const NativeA32MemoryRegionConfig& config, std::string* error);
    // The region wholly containing the range, or null. The pointer lives until the next assignment.
    const Region* FindRegion(std::uint32_t address, std::uint64_t length) const;
    Region* FindRegion(std::uint32_t address, std::uint64_t length);
    bool IsMapped(std::uint32_t address, std::uint64_t length) const;
    bool IsWritable(std::uint32_t address, std::uint64_t length) const;
    bool IsExecutable(std::uint32_t address, std::uint64_t length) const;
    NativeA32MemoryRegionInfo QueryRegion(std::uint32_t address) const;
    std::uint64_t RegionCount() const { return regions_.size(); }
    // Whether accesses to the page of address resolve through the fast page table (diagnostics).
    bool HasFastReadBase(std::uint32_t address) const {
        const FastPageEntry* entry = FastEntry(address);
        return entry != nullptr && entry->read_base != nullptr;
    }
    bool HasFastWriteBase(std::uint32_t address) const {
        const FastPageEntry* entry = FastEntry(address);
        return entry != nullptr && entry->write_base != nullptr;
    }

    // --- Access ---
    template <typename T>
    bool ReadFast(std::uint32_t address, T* out, std::uint32_t* fault) const;
    template <typename T>
    bool WriteFast(std::uint32_t address, T value, std::uint32_t* fault);
    // A fingerprint of this definition as code reading its members inline sees it (the class's size,
    // where the page table, generation and trace members lie, the page entry's layout): compiled
    // code built against another definition tells itself apart by it when it is loaded.
    static constexpr std::uint64_t PageTableLayout();
    bool ReadSized(std::uint32_t address, std::uint8_t size, std::uint64_t* out, std::uint32_t* fault) const;
    bool WriteSized(std::uint32_t address, std::uint8_t size, std::uint64_t value, std::uint32_t* fault);
    bool ReadBytes(std::uint32_t address, std::span<std::uint8_t> out) const;
    bool WriteBytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // Ignores the writable flag (host code loading read-only images).
    bool WriteHostBytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
    bool Fill(std::uint32_t address, std::uint64_t length, std::uint8_t value);
    // Repeats the low `width` bytes (1 to 4) of pattern, lowest first, over the range; observed as one
    // byte write, as WriteBytes of the same bytes would be.
    bool FillPattern(std::uint32_t address, std::uint64_t length, std::uint32_t pattern, std::uint32_t width);
    // Host pointers into region bytes, or null. Valid until the memory is assigned to (copy, move,
    // RestoreState) or destroyed. Writes through a write pointer are invisible to generations and
    // observers after hand-out, so the range is remembered as escaped.
    const std::uint8_t* GetReadPointer(std::uint32_t address, std::uint64_t length) const;
    std::uint8_t* GetWritePointer(std::uint32_t address, std::uint64_t length);
    std::optional<std::uint32_t> GetGuestAddress(const void* pointer, std::uint64_t length) const;

    // --- Write generations ---
    std::uint64_t WriteGeneration() const { return write_generation_; }
    // Largest page stamp over the range; none when stamps wrapped, the range is not in one region, or
    // an escaped write pointer overlaps it.
    std::optional<std::uint64_t> RangeWriteGeneration(std::uint32_t address, std::uint64_t length) const;
    bool HasEscapedWritePointer(std::uint32_t address, std::uint64_t length) const;

    // --- Observer and range watch ---
    void SetWriteObserver(WriteObserver observer);
    bool ObserveWrites(std::uint32_t address, std::uint64_t length);
    void NotifyObservedWrite(std::uint32_t address, std::uint64_t length);
    void SetRangeWatch(std::span<const WatchRange> ranges);
    void ClearRangeWatch();
    std::size_t RangeWatchRangeCount() const { return watch_ranges_.size(); }
    // Takes the observer, observed set, watches and counters of source (not the suppression flag).
    void PreserveAccessObserversFrom(const NativeA32Memory& source);

    // --- Write-trace fingerprint and fast-read cross-check ---
    void EnableWriteTraceFingerprint(bool enabled);
    bool WriteTraceFingerprintEnabled() const { return write_trace_enabled_; }
    std::uint64_t WriteTraceFingerprint();
    void FlushTracedPointerWrites();
    void RecordTracedWrite(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::uint64_t FastReadMismatchCount() const { return mismatch_count_; }
    std::uint32_t LastFastReadMismatchAddress() const { return mismatch_address_; }
    std::uint64_t LastFastReadMismatchValue() const { return mismatch_fast_value_; }
    std::uint64_t LastCheckedReadMismatchValue() const { return mismatch_checked_value_; }

    // --- Deferred writes ---
    bool DeferWrites(std::span<const AddressRange> ranges, DeferredProducer producer);
    bool ResolveDeferredRead(std::uint32_t address, std::uint64_t length) const;
    void DiscardDeferredWrites(std::uint32_t address, std::uint64_t length) const;
    void ReleaseDeferredPageTraps() const;
    bool MaterializeDeferredWrites() const;
    // Current bytes of the range after producing deferred writes; empty on failure. Not counted, not
    // recorded as escaped: use it at once, before any further memory operation (a write may change
    // the bytes unseen by the view's user; an assignment or RestoreState frees them).
    std::span<const std::uint8_t> SynchronousReadView(std::uint32_t address, std::uint64_t length) const;
    std::size_t PendingDeferredWriteCount() const { return deferred_.size(); }
    // Producer failures never pass silently: each is counted and its message kept.
    std::uint64_t DeferredProducerFailureCount() const { return deferred_failures_; }
    const std::string& LastDeferredProducerFailure() const { return deferred_last_failure_; }

    // --- State document and fingerprints ---
    // Throws std::runtime_error when a deferred write cannot be produced.
    nlohmann::json CaptureState() const;
    // The same document with every region's "bytes" a one-byte binary value standing in for them,
    // the region's live bytes appended to `images` in region order instead. The views die with any change to the
    // memory, so they suit a caller that encodes the document at once (a save), not one that keeps it.
    nlohmann::json CaptureState(std::vector<std::span<const std::uint8_t>>& images) const;
    // All or nothing; on success the region storage is replaced, so every host pointer, span or
    // Region pointer obtained earlier dies. On failure nothing changes and pointers stay valid.
    bool RestoreState(const nlohmann::json& document, std::string* error);
    // The same, the regions taking the storage of the document's region images instead of copying
    // them; the document is left unspecified. A region whose bytes are `image`'s stand-in takes
    // `image` (left empty when taken).
    bool RestoreState(nlohmann::json&& document, std::string* error, RegionImage* image = nullptr);
    std::uint64_t ContentFingerprint() const;
    std::uint64_t StateFingerprint() const;

    // --- Public counters of the range watch (read by the session) ---
    mutable std::uint64_t typed_reads = 0;
    mutable std::uint64_t typed_writes = 0;
    mutable std::uint64_t byte_reads = 0;
    mutable std::uint64_t pointer_reads = 0;
    mutable std::uint64_t byte_writes = 0;
    mutable std::uint64_t suppressed_byte_writes = 0;
    mutable std::uint64_t host_byte_writes = 0;
    mutable std::uint64_t fills = 0;
    mutable std::uint64_t pointer_writes = 0;
    mutable std::uint32_t first_read = 0;
    mutable std::uint8_t first_size = 0;
    mutable std::uint32_t first_write = 0;
    mutable std::uint8_t first_write_size = 0;
    mutable bool first_read_recorded = false;
    mutable bool first_write_recorded = false;
    bool range_watch_active = false;
    // Set by host code around its own writes: they are neither observed nor counted as guest traffic.
    bool suppressWriteObservation = false;

private:
    enum class WriteKind : std::uint8_t { kTyped, kBytes, kHostBytes, kFill };
    enum class ReadKind : std::uint8_t { kTyped, kBytes, kPointer, kPointerWrite };

    // regions
    // MapRegion; a non-null `image` (of exactly the region's size) becomes the region's storage.
    bool MapRegion(const NativeA32MemoryRegionConfig& config, RegionBytes* image, std::string* error);
    bool Restore(const nlohmann::json& document, bool takeImages, RegionImage* image, std::string* error);
    nlohmann::json Capture(std::vector<std::span<const std::uint8_t>>* images) const;
    Region* LocateRegion(std::uint32_t address, std::uint64_t length) const;
    void RebuildPageTable();
    void AddRegionPages(std::size_t index);
    void SetPageBases(std::uint64_t page) const;
    void CopyWatchCounters(const NativeA32Memory& source);

    // write bookkeeping
    void StepGeneration(std::uint32_t address, std::uint64_t length);
    void FinishWrite(std::uint32_t address, std::uint64_t length, const std::uint8_t* traced, WriteKind kind,
                     std::uint8_t size);
    bool WatchHit(std::uint32_t address, std::uint64_t length) const;
    void CountRead(ReadKind kind, std::uint32_t address, std::uint64_t length, std::uint8_t size) const;
    void NotifyIfObserved(std::uint32_t address, std::uint64_t length);
    void CrossCheckFastRead(std::uint32_t address, std::uint8_t size, std::uint64_t fast_value) const;
    // The paths of ReadFast and WriteFast off the page table, out of line so that the fast paths
    // need no stack frame.
    template <typename T>
    [[gnu::noinline]] bool ReadSlow(std::uint32_t address, T* out, std::uint32_t* fault) const;
    template <typename T>
    [[gnu::noinline]] bool FinishTracedFastWrite(std::uint32_t address, T value, FastPageEntry& entry);

    // deferred writes
    // Produces every pending deferred write; throws std::runtime_error(message) when one cannot be
    // (the producer's own reason stays readable through LastDeferredProducerFailure).
    void ProduceAllDeferredOrThrow(const char* message) const;
    void DropDeferredWrites();
    void RecordProducerFailure(std::string message) const;

    // 1. regions, sorted by base
    mutable std::vector<Region> regions_;
    // 2. page table: 0 none, i + 1 only region i, kSharedPage two or more
    std::vector<std::uint16_t> page_table_;
    // 3.-5. the fast page table, generations and trace switch: NativeA32PageTable's
    // 6.-7. write trace and fast-read cross-check
    std::uint64_t write_trace_fingerprint_ = Fnv1a64::kOffsetBasis;
    mutable std::uint64_t mismatch_count_ = 0;
    mutable std::uint32_t mismatch_address_ = 0;
    mutable std::uint64_t mismatch_fast_value_ = 0;
    mutable std::uint64_t mismatch_checked_value_ = 0;
    std::vector<AddressRange> traced_pointer_writes_;
    // 8. range watch
    std::vector<WatchRange> watch_ranges_;
    std::vector<std::uint64_t> watched_pages_;
    // 12.-13. observer (shared so an observer that replaces itself is not destroyed mid-call)
    std::shared_ptr<WriteObserver> observer_;
    std::vector<AddressRange> observed_ranges_;
    std::vector<std::uint64_t> observed_pages_;
    // 14. escaped host pointers
    std::vector<AddressRange> escaped_write_ranges_;
    mutable std::vector<AddressRange> escaped_read_ranges_;
    // 15. deferred writes
    mutable std::vector<DeferredWrite> deferred_;
    mutable std::vector<std::uint64_t> trap_pages_;
    mutable std::uint64_t deferred_failures_ = 0;
    mutable std::string deferred_last_failure_;
};

template <typename T>
bool NativeA32Memory::ReadFast(std::uint32_t address, T* out, std::uint32_t* fault) const {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    if (out == nullptr) {
        return false;
    }
    if ((address & (kPageSize - 1)) <= kPageSize - sizeof(T)) {
        const FastPageEntry* entry = FastEntry(address);
        if (entry != nullptr && entry->read_base != nullptr) {
            T value;
            std::memcpy(&value, entry->read_base + (address & (kPageSize - 1)), sizeof(T));
            *out = value;
            if (write_trace_enabled_) {
                CrossCheckFastRead(address, sizeof(T), value);
            }
            return true;
        }
    }
    return ReadSlow(address, out, fault);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"  // the compilers lay the class out one way
constexpr std::uint64_t NativeA32Memory::PageTableLayout() {
    const std::uint64_t parts[] = {sizeof(NativeA32Memory),
                                   alignof(NativeA32Memory),
                                   offsetof(NativeA32Memory, blocks_),
                                   offsetof(NativeA32Memory, write_generation_),
                                   offsetof(NativeA32Memory, generation_offset_),
                                   offsetof(NativeA32Memory, stamps_valid_),
                                   offsetof(NativeA32Memory, write_trace_enabled_),
                                   sizeof(FastPageEntry),
                                   offsetof(FastPageEntry, read_base),
                                   offsetof(FastPageEntry, write_base),
                                   offsetof(FastPageEntry, stamp),
                                   sizeof(FastPageBlock),
                                   kBlockCount,
                                   kPageShift};
    std::uint64_t hash = Fnv1a64::kOffsetBasis;
    for (const std::uint64_t part : parts) {
        for (unsigned i = 0; i < 8; ++i) {
            hash = (hash ^ ((part >> (8 * i)) & 0xFFu)) * Fnv1a64::kPrime;
        }
    }
    return hash;
}
#pragma GCC diagnostic pop

// The refusals are marked unlikely so that the access runs straight through, without a jump.
template <typename T>
inline bool NativeA32PageTable::TryPageRead(std::uint32_t address, T* out) const {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    if ((address & (kPageSize - 1)) > kPageSize - sizeof(T) || write_trace_enabled_) [[unlikely]] {
        return false;
    }
    const FastPageEntry* entry = FastEntry(address);
    if (entry == nullptr || entry->read_base == nullptr) [[unlikely]] {
        return false;
    }
    std::memcpy(out, entry->read_base + (address & (kPageSize - 1)), sizeof(T));
    return true;
}

template <typename T>
inline bool NativeA32PageTable::TryPageWrite(std::uint32_t address, T value) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    if ((address & (kPageSize - 1)) > kPageSize - sizeof(T) || write_trace_enabled_) [[unlikely]] {
        return false;
    }
    FastPageBlock* block = blocks_[address >> 20].get();
    if (block == nullptr) [[unlikely]] {
        return false;
    }
    FastPageEntry& entry = block->entries[(address >> kPageShift) & 0xFF];
    if (entry.write_base == nullptr) [[unlikely]] {
        return false;
    }
    std::memcpy(entry.write_base + (address & (kPageSize - 1)), &value, sizeof(T));
    StampFastWrite(entry);
    return true;
}

template <typename T>
bool NativeA32Memory::ReadSlow(std::uint32_t address, T* out, std::uint32_t* fault) const {
    std::uint64_t value = 0;
    if (!ReadSized(address, sizeof(T), &value, fault)) {
        return false;
    }
    *out = static_cast<T>(value);
    return true;
}

inline void NativeA32PageTable::StampFastWrite(FastPageEntry& entry) {
    // One page: the generation step inline.
    ++write_generation_;
    const std::uint64_t stamp = write_generation_ + generation_offset_;
    if (stamp == 0) {
        stamps_valid_ = false;
    }
    entry.stamp = stamp;
}

template <typename T>
bool NativeA32Memory::FinishTracedFastWrite(std::uint32_t address, T value, FastPageEntry& entry) {
    RecordTracedWrite(address,
                      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&value), sizeof(T)));
    StampFastWrite(entry);
    return true;
}

template <typename T>
bool NativeA32Memory::WriteFast(std::uint32_t address, T value, std::uint32_t* fault) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    if ((address & (kPageSize - 1)) <= kPageSize - sizeof(T)) {
        FastPageBlock* block = blocks_[address >> 20].get();
        if (block != nullptr) {
            FastPageEntry& entry = block->entries[(address >> kPageShift) & 0xFF];
            if (entry.write_base != nullptr) {
                std::memcpy(entry.write_base + (address & (kPageSize - 1)), &value, sizeof(T));
                if (write_trace_enabled_) {
                    return FinishTracedFastWrite(address, value, entry);
                }
                StampFastWrite(entry);
                return true;
            }
        }
    }
    return WriteSized(address, sizeof(T), static_cast<std::uint64_t>(value), fault);
}

}  // namespace TavroNativeGame

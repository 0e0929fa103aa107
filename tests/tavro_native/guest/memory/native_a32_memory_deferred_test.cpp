/*
 * Checks deferred writes: ranges of guest memory whose bytes a producer callback supplies when
 * something first needs them. The tests register ranges with DeferWrites, touch them through the
 * various read, write, pointer and copy paths, and compare the recorded producer calls with the
 * exact pieces expected. A read produces the bytes it covers, a write cancels them, and
 * MaterializeDeferredWrites produces what is left. While entries are pending, their pages have no
 * fast pointers, so that accesses take the path that notices them. The last test covers the other
 * reasons for withholding fast pointers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/memory_test_support.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace {

using namespace memory_test;
using AddressRange = NativeA32Memory::AddressRange;

// The low byte of this address is 0, so the producer's byte at offset i of a range starting here
// is simply i, for example 3 at kA + 3.
constexpr std::uint32_t kA = 0x10200;

// Records every call and fills each byte with the low byte of its guest address.
struct Producer {
    // Kept in call order, so comparing it checks the order of production as well as the pieces.
    std::vector<AddressRange> calls;
    // When false, the callable still records the call and fills the bytes but reports failure.
    bool succeed = true;

    // The callable captures this object's address, so the Producer must stay alive and in place
    // for as long as an entry could still run.
    NativeA32Memory::DeferredProducer Callable() {
        return [this](std::uint32_t address, std::span<std::uint8_t> bytes) {
            calls.push_back({address, bytes.size()});
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = static_cast<std::uint8_t>(address + i);
            }
            return succeed;
        };
    }
};

struct DeferredFixture : ::testing::Test {
    NativeA32Memory memory;
    Producer producer;

    void SetUp() override {
        Map(memory, Config("ram", 0x10000, 0x4000));
        Map(memory, Config("rom", 0x20000, 0x1000, /*writable=*/false));
    }
    // Returns the outcome of the registration, so tests can also expect a refusal.
    bool Defer(std::vector<AddressRange> ranges) { return memory.DeferWrites(ranges, producer.Callable()); }
};

// Reading offset 0x10 of a 0x100-byte entry produces that byte alone and leaves two entries, 0x10
// bytes before it and 0x100 - 0x11 = 0xEF after it. Fast pointers come back once both have been
// produced.
TEST_F(DeferredFixture, ReadingOneByteProducesItAndSplitsTheEntry) {
    ASSERT_TRUE(Defer({{kA, 0x100}}));
    EXPECT_FALSE(memory.HasFastReadBase(kA));
    std::uint8_t byte = 0;
    ASSERT_TRUE(memory.ReadFast(kA + 0x10, &byte, nullptr));
    EXPECT_EQ(byte, 0x10);
    ASSERT_EQ(producer.calls, (std::vector<AddressRange>{{kA + 0x10, 1}}));
    EXPECT_EQ(memory.PendingDeferredWriteCount(), 2u);
    ASSERT_TRUE(memory.MaterializeDeferredWrites());
    EXPECT_EQ(producer.calls, (std::vector<AddressRange>{{kA + 0x10, 1}, {kA, 0x10}, {kA + 0x11, 0xEF}}));
    EXPECT_EQ(memory.PendingDeferredWriteCount(), 0u);
    EXPECT_TRUE(memory.HasFastReadBase(kA));
    EXPECT_TRUE(memory.HasFastWriteBase(kA));
}

// The four written bytes are dropped from the entry without a producer call, leaving 0x20 bytes
// before them and 0x100 - 0x24 = 0xDC after. A later read over the whole range produces both
// pieces around the guest's value, which must survive.
TEST_F(DeferredFixture, AGuestWriteCancelsExactlyItsBytes) {
    ASSERT_TRUE(Defer({{kA, 0x100}}));
    ASSERT_TRUE(memory.WriteFast<std::uint32_t>(kA + 0x20, 0xEEEEEEEE, nullptr));
    EXPECT_TRUE(producer.calls.empty());
    const std::vector<std::uint8_t> bytes = Read(memory, kA, 0x100);
    EXPECT_EQ(producer.calls, (std::vector<AddressRange>{{kA, 0x20}, {kA + 0x24, 0xDC}}));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool written = i >= 0x20 && i < 0x24;
        EXPECT_EQ(bytes[i], written ? 0xEE : static_cast<std::uint8_t>(kA + i)) << i;
    }
}

TEST_F(DeferredFixture, EveryWritePathCancelsWhatItCovers) {
    // The last field lists every producer call of a case, those made during the write itself as
    // well as those made by the later materialization. An empty list means the write covered the
    // whole entry.
    const struct {
        const char* label;
        std::function<void(NativeA32Memory&)> write;
        std::vector<AddressRange> produced_afterwards;
    } cases[] = {
        {"whole range by bytes", [](NativeA32Memory& m) { ASSERT_TRUE(m.WriteBytes(kA, std::vector<std::uint8_t>(0x100, 1))); }, {}},
        {"fill over both ends", [](NativeA32Memory& m) { ASSERT_TRUE(m.Fill(kA - 0x10, 0x120, 1)); }, {}},
        {"host bytes at the start", [](NativeA32Memory& m) { ASSERT_TRUE(m.WriteHostBytes(kA, std::vector<std::uint8_t>(0x80, 1))); }, {{kA + 0x80, 0x80}}},
        {"sized write at the end", [](NativeA32Memory& m) { ASSERT_TRUE(m.WriteSized(kA + 0xF8, 8, 1, nullptr)); }, {{kA, 0xF8}}},
        {"write pointer in the middle", [](NativeA32Memory& m) { ASSERT_NE(m.GetWritePointer(kA + 0x40, 0x10), nullptr); },
         {{kA + 0x40, 0x10}, {kA, 0x40}, {kA + 0x50, 0xB0}}},  // a write pointer produces its bytes first
        {"observed-write notice", [](NativeA32Memory& m) { m.NotifyObservedWrite(kA + 0x10, 0x10); }, {{kA, 0x10}, {kA + 0x20, 0xE0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh memory, hiding the fixture's, gives each case one untouched entry and no
        // pointers handed out by an earlier case.
        NativeA32Memory memory;
        Map(memory, Config("ram", 0x10000, 0x4000));
        Producer local;
        const AddressRange range{kA, 0x100};
        ASSERT_TRUE(memory.DeferWrites(std::span(&range, 1), local.Callable()));
        c.write(memory);
        ASSERT_TRUE(memory.MaterializeDeferredWrites());
        EXPECT_EQ(local.calls, c.produced_afterwards);
        EXPECT_TRUE(memory.HasFastReadBase(kA));
    }
}

// Overwriting the first entry removes it without a producer call, yet its page stays slow because
// the entry at 0x13000 is still pending. The slow read there must return the written zeros and not
// ask the producer. Both pages become fast again when the last entry is gone.
TEST_F(DeferredFixture, TrapPagesStaySlowWhileAnythingIsPending) {
    ASSERT_TRUE(Defer({{kA, 0x10}, {0x13000, 0x10}}));
    EXPECT_EQ(memory.PendingDeferredWriteCount(), 2u);
    ASSERT_TRUE(memory.WriteBytes(kA, std::vector<std::uint8_t>(0x10, 0)));
    EXPECT_FALSE(memory.HasFastReadBase(kA));  // its entry is gone, the other is pending
    std::uint32_t value = 0;
    ASSERT_TRUE(memory.ReadFast(kA, &value, nullptr));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(producer.calls.empty());
    ASSERT_TRUE(memory.ReadFast(0x13004, &value, nullptr));
    EXPECT_EQ(producer.calls, (std::vector<AddressRange>{{0x13004, 4}}));
    ASSERT_TRUE(memory.MaterializeDeferredWrites());
    EXPECT_TRUE(memory.HasFastReadBase(kA));
    EXPECT_TRUE(memory.HasFastReadBase(0x13000));
}

// A refused access leaves the entry whole, so a later attempt can succeed.
TEST_F(DeferredFixture, AFailingProducerRefusesTheAccessCountsAndIsAskedAgain) {
    ASSERT_TRUE(Defer({{kA, 0x100}}));
    producer.succeed = false;
    std::uint32_t fault = 0;
    std::uint64_t value = 0;
    EXPECT_FALSE(memory.ReadSized(kA + 4, 4, &value, &fault));
    EXPECT_EQ(fault, kA + 4);
    EXPECT_EQ(memory.DeferredProducerFailureCount(), 1u);
    EXPECT_NE(memory.LastDeferredProducerFailure().find("deferred write producer failed at 0x00010204"),
              std::string::npos);
    std::vector<std::uint8_t> bytes(2);
    EXPECT_FALSE(memory.ReadBytes(kA, bytes));
    EXPECT_EQ(memory.GetReadPointer(kA, 1), nullptr);
    EXPECT_EQ(memory.GetWritePointer(kA, 1), nullptr);
    EXPECT_TRUE(memory.SynchronousReadView(kA, 1).empty());
    EXPECT_FALSE(memory.MaterializeDeferredWrites());
    // One failure for each refused call: ReadSized, ReadBytes, the two pointer requests,
    // SynchronousReadView and MaterializeDeferredWrites.
    EXPECT_EQ(memory.DeferredProducerFailureCount(), 6u);
    EXPECT_EQ(memory.PendingDeferredWriteCount(), 1u);
    // Copying has to produce pending bytes first, so with a failing producer it throws and no
    // incomplete copy comes into being.
    EXPECT_THROW(NativeA32Memory copy(memory), std::runtime_error);

    producer.succeed = true;
    producer.calls.clear();
    EXPECT_TRUE(memory.ReadSized(kA + 4, 4, &value, &fault));
    // Bytes 04 05 06 07 read as a little-endian word.
    EXPECT_EQ(value, 0x07060504u);
    EXPECT_EQ(producer.calls, (std::vector<AddressRange>{{kA + 4, 4}}));
    EXPECT_TRUE(memory.MaterializeDeferredWrites());
}

// An exception from the producer turns into an ordinary failed read that is counted. Calls that
// need the complete contents, such as a capture or a fingerprint, throw instead, and the capture's
// message carries the producer's text.
TEST_F(DeferredFixture, ProducerExceptionsStayInsideAndKeepTheirMessage) {
    const AddressRange range{kA, 0x10};
    ASSERT_TRUE(memory.DeferWrites(std::span(&range, 1), [](std::uint32_t, std::span<std::uint8_t>) -> bool {
        throw std::runtime_error("renderer lost");
    }));
    std::uint8_t byte = 0;
    EXPECT_FALSE(memory.ReadFast(kA, &byte, nullptr));
    EXPECT_EQ(memory.DeferredProducerFailureCount(), 1u);
    EXPECT_NE(memory.LastDeferredProducerFailure().find("renderer lost"), std::string::npos);
    try {
        (void)memory.CaptureState();
        ADD_FAILURE() << "capture must throw";
    } catch (const std::runtime_error& error) {
        // Finding the text at position 0 makes this a check of the prefix.
        EXPECT_EQ(std::string(error.what()).rfind("cannot capture deferred guest memory", 0), 0u);
        EXPECT_NE(std::string(error.what()).find("renderer lost"), std::string::npos);
    }
    EXPECT_THROW((void)memory.ContentFingerprint(), std::runtime_error);
    EXPECT_THROW((void)memory.StateFingerprint(), std::runtime_error);
}

// A call is accepted or refused as a whole: one bad range also keeps the valid ranges beside it
// from being registered. A refusal must leave no entry, no generation step and no slow page
// behind.
TEST_F(DeferredFixture, DeferWritesRefusesWholeCalls) {
    Map(memory, Config("pointers", 0x30000, 0x1000));
    // These pointers cover 0x30000 to 0x3000F and 0x30800 to 0x3080F. Host code holding one could
    // reach the bytes without triggering production, so a range that overlaps either is refused,
    // even by the single byte at 0x3000F.
    ASSERT_NE(memory.GetReadPointer(0x30000, 0x10), nullptr);
    ASSERT_NE(memory.GetWritePointer(0x30800, 0x10), nullptr);
    const struct {
        const char* label;
        std::vector<AddressRange> ranges;
    } cases[] = {
        {"no ranges", {}},
        {"one range in a read-only region", {{kA, 0x10}, {0x20000, 0x10}}},
        {"empty range", {{kA, 0x10}, {kA + 0x20, 0}}},
        {"past the address space", {{0xFFFFFFF0, 0x20}}},
        {"across two regions", {{0x13FF0, 0x20}}},
        {"after a read pointer", {{0x3000F, 0x4}}},
        {"after a write pointer", {{0x30808, 0x4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::uint64_t generation = memory.WriteGeneration();
        EXPECT_FALSE(Defer(c.ranges));
        EXPECT_EQ(memory.PendingDeferredWriteCount(), 0u);
        EXPECT_EQ(memory.WriteGeneration(), generation);
        EXPECT_TRUE(memory.HasFastReadBase(kA));
    }
    const AddressRange range{kA, 0x10};
    // An empty producer is refused, and so is a valid range once write trace fingerprinting is on.
    EXPECT_FALSE(memory.DeferWrites(std::span(&range, 1), {}));
    memory.EnableWriteTraceFingerprint(true);
    EXPECT_FALSE(Defer({{kA, 0x10}}));
}

// Registering counts as a change of the contents, one generation step for each range, although no
// byte has been written and the observer is not told.
TEST_F(DeferredFixture, RegistrationStepsOncePerRangeWithoutTouchingBytesOrCounters) {
    ASSERT_TRUE(memory.WriteSized(kA, 4, 0x11111111, nullptr));
    // A watch range is a start and an end, unlike AddressRange, which is an address and a length.
    const std::vector<NativeA32Memory::WatchRange> watch{{kA, kA + 0x100}};
    memory.SetRangeWatch(watch);
    int observed = 0;
    memory.SetWriteObserver([&](std::uint32_t, std::uint64_t) { ++observed; });
    ASSERT_TRUE(memory.ObserveWrites(kA, 0x100));
    const std::uint64_t generation = memory.WriteGeneration();
    ASSERT_TRUE(Defer({{kA, 0x10}, {kA + 0x80, 0x10}}));
    EXPECT_EQ(memory.WriteGeneration(), generation + 2);
    EXPECT_EQ(observed, 0);
    EXPECT_EQ(memory.typed_writes + memory.byte_writes + memory.fills + memory.host_byte_writes, 0u);
    // Production takes no step and is neither observed nor counted as a write.
    const auto view = memory.SynchronousReadView(kA, 4);
    ASSERT_EQ(view.size(), 4u);
    // The produced 1 has replaced the 0x11 stored before registration.
    EXPECT_EQ(view[1], static_cast<std::uint8_t>(kA + 1));
    EXPECT_EQ(memory.WriteGeneration(), generation + 2);
    EXPECT_EQ(observed, 0);
    EXPECT_EQ(memory.typed_reads + memory.byte_reads + memory.pointer_reads, 0u);
}

// Copying runs the source's producer first, so neither object has anything pending afterwards.
// Moving leaves the entry unproduced and hands it over with its callable, which runs when the
// target is read.
TEST_F(DeferredFixture, CopiesProduceFirstAndMovesCarryEntriesOver) {
    ASSERT_TRUE(Defer({{kA, 0x10}}));
    NativeA32Memory copy(memory);
    EXPECT_EQ(producer.calls, (std::vector<AddressRange>{{kA, 0x10}}));
    EXPECT_EQ(memory.PendingDeferredWriteCount(), 0u);
    EXPECT_EQ(copy.PendingDeferredWriteCount(), 0u);
    EXPECT_EQ(Read(copy, kA + 3, 1)[0], static_cast<std::uint8_t>(kA + 3));

    producer.calls.clear();
    ASSERT_TRUE(Defer({{kA + 0x40, 0x10}}));
    Producer dropped;
    const AddressRange other{kA, 4};
    ASSERT_TRUE(copy.DeferWrites(std::span(&other, 1), dropped.Callable()));
    copy = std::move(memory);  // the target's entry is released unrun, the source's comes along
    EXPECT_TRUE(dropped.calls.empty());
    EXPECT_EQ(copy.PendingDeferredWriteCount(), 1u);
    EXPECT_FALSE(copy.HasFastReadBase(kA + 0x40));
    EXPECT_EQ(Read(copy, kA + 0x40, 1)[0], static_cast<std::uint8_t>(kA + 0x40));
    EXPECT_EQ(producer.calls, (std::vector<AddressRange>{{kA + 0x40, 1}}));
}

// A fast pointer lets accesses go unnoticed, so it is withheld page by page. A read-only region or
// an observed range withholds the write pointer, while a watch, an unmapped page or a page shared
// by two regions withholds the read pointer too.
TEST(NativeA32MemoryFastPages, FastPointersAreWithheldWhereAccessMustBeSeen) {
    NativeA32Memory memory;
    Map(memory, Config("a", 0x10000, 0x1800));
    // Region a ends at 0x11800 where b begins, so the page at 0x11000 belongs to both.
    Map(memory, Config("b", 0x11800, 0x2800));
    Map(memory, Config("rom", 0x20000, 0x1000, false));
    EXPECT_TRUE(memory.HasFastWriteBase(0x10000));
    EXPECT_FALSE(memory.HasFastReadBase(0x11000));  // shared page
    EXPECT_TRUE(memory.HasFastReadBase(0x20000));
    EXPECT_FALSE(memory.HasFastWriteBase(0x20000));
    EXPECT_FALSE(memory.HasFastReadBase(0x30000));

    memory.SetWriteObserver([](std::uint32_t, std::uint64_t) {});
    ASSERT_TRUE(memory.ObserveWrites(0x12010, 4));
    EXPECT_TRUE(memory.HasFastReadBase(0x12000));
    EXPECT_FALSE(memory.HasFastWriteBase(0x12000));
    const std::vector<NativeA32Memory::WatchRange> watch{{0x13000, 0x13001}};
    memory.SetRangeWatch(watch);
    EXPECT_FALSE(memory.HasFastReadBase(0x13000));
    EXPECT_FALSE(memory.HasFastWriteBase(0x12000));  // a rebuild keeps observed pages slow
    // Removing the observer frees the page at 0x12000, and clearing the watch afterwards frees the
    // one at 0x13000.
    memory.SetWriteObserver({});
    EXPECT_TRUE(memory.HasFastWriteBase(0x12000));
    memory.ClearRangeWatch();
    EXPECT_TRUE(memory.HasFastWriteBase(0x13000));
}

}  // namespace

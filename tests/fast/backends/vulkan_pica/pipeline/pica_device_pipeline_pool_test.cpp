/*
 * Checks the pool that keeps pipelines under byte keys for reuse, and the table that gives each
 * key a record with its own id. Retain and Find stamp an entry from the pool's clock, and a Retain
 * that leaves too many idle entries drops those with the oldest stamps. An entry is idle when
 * nobody outside the pool holds its shared_ptr, so the tests steer eviction by keeping or dropping
 * pointers and by the order of their Find calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fast/backends/vulkan_pica/pica_device_pipeline_pool.h"
#include "fast/backends/vulkan_pica/pica_device_pipeline_record.h"

namespace Fast::Renderer3ds {
namespace {

struct FakePipeline {
    int serial = 0;
};

using Pool = PicaDevicePipelinePool<FakePipeline>;

// Two bytes, high byte first, so numbers above 255 keep keys of their own: 999 becomes {3, 231}.
std::vector<std::uint8_t> Key(int i) { return {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)}; }

// The pointer handed over is a temporary, so the pool is the sole owner afterwards and each entry
// starts out idle.
void RetainMany(Pool& pool, int first, int count) {
    for (int i = first; i < first + count; ++i) pool.Retain(Key(i), std::make_shared<FakePipeline>(FakePipeline{i}));
}

TEST(PicaDevicePipelinePool, The129thIdleEntryEvictsExactlyTheOldestIdleOne) {
    Pool pool;
    ASSERT_EQ(pool.capacity, 128u);
    RetainMany(pool, 0, 128);
    EXPECT_EQ(pool.entries.size(), 128u);
    RetainMany(pool, 128, 1);
    EXPECT_EQ(pool.entries.size(), 128u);
    EXPECT_EQ(pool.Find(Key(0)), nullptr);
    for (int i = 1; i <= 128; ++i) EXPECT_NE(pool.Find(Key(i)), nullptr) << i;
}

TEST(PicaDevicePipelinePool, EntriesStillHeldAreNeverEvicted) {
    Pool pool;
    pool.capacity = 2;
    RetainMany(pool, 0, 2);
    // These Finds do two things: the returned pointers keep both entries in use, and the entries
    // are stamped, 0 before 1.
    std::vector<std::shared_ptr<FakePipeline>> held = {pool.Find(Key(0)), pool.Find(Key(1))};
    RetainMany(pool, 2, 3);  // three idle entries, then trimmed back to two
    // The capacity limits idle entries only: 0 and 1 are held, 3 and 4 fill the two idle places,
    // and 2 was the oldest idle one.
    EXPECT_EQ(pool.entries.size(), 4u);
    EXPECT_NE(pool.Find(Key(0)), nullptr);
    EXPECT_NE(pool.Find(Key(1)), nullptr);
    EXPECT_EQ(pool.Find(Key(2)), nullptr);

    // Released entries become idle again and go by their last use.
    held.clear();
    // Dropping the pointers does not notify the pool, so the trimming happens in this Retain. Of
    // the idle entries 0, 1, 3, 4 and 5, the two with the latest stamps stay.
    RetainMany(pool, 5, 1);
    EXPECT_EQ(pool.entries.size(), 2u);
    EXPECT_NE(pool.Find(Key(1)), nullptr);  // stamped last by the Finds above
    EXPECT_NE(pool.Find(Key(5)), nullptr);
}

TEST(PicaDevicePipelinePool, FindStampsTheEntrySoAnotherIsEvictedFirst) {
    Pool pool;
    RetainMany(pool, 0, 128);
    const std::uint64_t clock = pool.clock;
    // The returned pointer dies with this statement, so entry 0 is idle again and only its newer
    // stamp protects it from the eviction below.
    EXPECT_EQ(pool.Find(Key(0))->serial, 0);
    EXPECT_EQ(pool.clock, clock + 1);
    EXPECT_EQ(pool.entries.at(Key(0)).last_use, pool.clock);
    EXPECT_EQ(pool.Find(Key(999)), nullptr);
    EXPECT_EQ(pool.clock, clock + 1);  // a miss stamps nothing
    RetainMany(pool, 128, 1);
    EXPECT_NE(pool.Find(Key(0)), nullptr);
    EXPECT_EQ(pool.Find(Key(1)), nullptr);
}

TEST(PicaDevicePipelinePool, RetainRefusesNullAndAKeyAlreadyPooled) {
    Pool pool;
    // A refused null leaves the key free: the next Retain under the same key succeeds.
    EXPECT_THROW(pool.Retain(Key(0), nullptr), std::invalid_argument);
    const auto first = std::make_shared<FakePipeline>(FakePipeline{1});
    pool.Retain(Key(0), first);
    try {
        pool.Retain(Key(0), std::make_shared<FakePipeline>(FakePipeline{2}));
        ADD_FAILURE() << "second retain accepted";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "device pipeline key already retained");
    }
    EXPECT_EQ(pool.Find(Key(0)), first);
    EXPECT_EQ(pool.entries.size(), 1u);
}

TEST(PicaDevicePipelineRecordTable, RecordsGetIdsFromTheCounterOnceAndAreReturnedUnchanged) {
    PicaDevicePipelineRecordTable table;
    std::uint64_t next = 5;
    PicaDevicePipelineRecord& first = FindOrInsertPicaDevicePipelineRecord(table, {1, 2}, next);
    EXPECT_EQ(first.id, static_cast<NriPicaPipelineId>(5));
    EXPECT_EQ(first.pipeline, VK_NULL_HANDLE);
    EXPECT_FALSE(first.nri_owned);
    first.nri_owned = true;
    PicaDevicePipelineRecord& prefix = FindOrInsertPicaDevicePipelineRecord(table, {1}, next);
    EXPECT_EQ(prefix.id, static_cast<NriPicaPipelineId>(6));
    // Finding an existing key uses up no id, so two inserts move the counter from 5 to 7. The
    // address must match although another key was inserted in between, so inserting may not move
    // records that callers still refer to.
    PicaDevicePipelineRecord& again = FindOrInsertPicaDevicePipelineRecord(table, {1, 2}, next);
    EXPECT_EQ(&again, &first);
    EXPECT_TRUE(again.nri_owned);
    EXPECT_EQ(next, 7u);
    EXPECT_EQ(table.begin()->first, std::vector<std::uint8_t>{1});  // a prefix sorts first
}

}  // namespace
}  // namespace Fast::Renderer3ds

/*
 * Checks how a per-key record of resource states turns into transitions. Planning reads the stored
 * state as the starting point and changes nothing, committing stores the after state, and
 * Transition does both in one call. A key without a stored state starts from Undefined, whether it
 * was never seen or has been dropped. The last test covers when a transition is needed at all.
 */
#include "fast/tavro/interop/resource_state.h"

#include <gtest/gtest.h>

namespace Fast::Tavro {
namespace {

constexpr ResourceState kRead{ResourceAccess::ShaderRead, 0};
constexpr ResourceState kStorage{ResourceAccess::ComputeStorage, 0};

TEST(ResourceStateTracker, PlansFromUndefinedAndLeavesTheTrackerAlone) {
    ResourceStateTracker tracker;
    const ResourceTransition first = tracker.PlanTransition(7, kRead);
    EXPECT_EQ(first.key, 7u);
    EXPECT_EQ(first.before, (ResourceState{ResourceAccess::Undefined, 0}));
    EXPECT_EQ(first.after, kRead);
    // A second plan still starts from Undefined, because the first one was never committed.
    EXPECT_EQ(tracker.PlanTransition(7, kStorage).before, first.before);
    EXPECT_FALSE(tracker.Find(7).has_value());
}

TEST(ResourceStateTracker, CommitStoresTheAfterStateWhateverWasStored) {
    ResourceStateTracker tracker;
    tracker.Commit({9, kRead, kStorage});  // unknown key: inserted, before not checked
    EXPECT_EQ(tracker.Find(9), kStorage);
    // The stored state is ComputeStorage, not Present, yet the commit goes through: the before
    // state is not compared.
    tracker.Commit({9, ResourceState{ResourceAccess::Present, 0}, kRead});
    EXPECT_EQ(tracker.Find(9), kRead);

    const ResourceTransition step = tracker.Transition(9, kStorage);
    EXPECT_EQ(step.before, kRead);
    EXPECT_EQ(tracker.Find(9), kStorage);
    // The largest 64-bit value is an ordinary unknown key, not a reserved marker.
    EXPECT_EQ(tracker.Transition(0xFFFFFFFFFFFFFFFFull, kRead).before.access, ResourceAccess::Undefined);
}

TEST(ResourceStateTracker, ForgetAndClearDropKeys) {
    ResourceStateTracker tracker;
    tracker.Transition(1, kRead);
    tracker.Transition(2, kRead);
    tracker.Forget(1);
    tracker.Forget(42);  // unknown: nothing happens
    EXPECT_FALSE(tracker.Find(1).has_value());
    EXPECT_EQ(tracker.Find(2), kRead);
    EXPECT_EQ(tracker.PlanTransition(1, kRead).before.access, ResourceAccess::Undefined);

    // Copied before the clear, so the copy must keep its own entries.
    ResourceStateTracker copy = tracker;  // a value type
    tracker.Clear();
    EXPECT_FALSE(tracker.Find(2).has_value());
    EXPECT_EQ(copy.Find(2), kRead);
}

TEST(ResourceTransition, NeededWhenAccessOrReservedDiffer) {
    struct Case {
        ResourceState before;
        ResourceState after;
        bool needed;
    };
    // Either field alone is enough to need a transition; two equal states, even both default, need
    // none.
    const Case cases[] = {
        {kRead, kRead, false},
        // Same NRI layout, different access.
        {kStorage, ResourceState{ResourceAccess::ShaderStorage, 0}, true},
        {kRead, ResourceState{ResourceAccess::ShaderRead, 1}, true},
        {ResourceState{}, ResourceState{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((ResourceTransition{1, c.before, c.after}.Needed()), c.needed)
            << static_cast<int>(c.before.access) << " -> " << static_cast<int>(c.after.access);
    }
}

}  // namespace
}  // namespace Fast::Tavro

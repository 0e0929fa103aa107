/*
 * Keeps one state per image key in a map that planning only reads and committing updates.
 */
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {

ResourceTransition ResourceStateTracker::PlanTransition(std::uint64_t key, ResourceState target) const {
    const auto found = states_.find(key);
    return {key, found != states_.end() ? found->second : ResourceState{}, target};
}

void ResourceStateTracker::Commit(const ResourceTransition& transition) {
    states_.insert_or_assign(transition.key, transition.after);
}

ResourceTransition ResourceStateTracker::Transition(std::uint64_t key, ResourceState target) {
    // Planned before the commit; afterwards the lookup would return the target itself as the
    // before state.
    const ResourceTransition transition = PlanTransition(key, target);
    Commit(transition);
    return transition;
}

std::optional<ResourceState> ResourceStateTracker::Find(std::uint64_t key) const {
    const auto found = states_.find(key);
    // Absent means untracked, which differs from a key committed as Undefined.
    if (found == states_.end()) return std::nullopt;
    return found->second;
}

// An unknown key is ignored.
void ResourceStateTracker::Forget(std::uint64_t key) { states_.erase(key); }

void ResourceStateTracker::Clear() { states_.clear(); }

}  // namespace Fast::Tavro

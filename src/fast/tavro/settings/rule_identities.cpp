#include "fast/tavro/settings/rule_identities.h"

#include <algorithm>
#include <limits>

namespace Fast::Tavro {
namespace {

constexpr std::uint32_t kLargestIdentity = std::numeric_limits<std::uint32_t>::max();

}  // namespace

void RuleIdentityWalk::ConsiderForNext(std::uint32_t identity) {
    if (identity < kLargestIdentity && identity >= next_) {
        next_ = identity + 1;
    }
}

bool RuleIdentityWalk::Seen(std::uint32_t identity) const {
    return std::binary_search(seen_.begin(), seen_.end(), identity);
}

void RuleIdentityWalk::Advance() {
    next_ = next_ == kLargestIdentity ? 1 : next_ + 1;
}

std::uint32_t RuleIdentityWalk::Take(std::uint32_t identity) {
    if (identity == 0 || Seen(identity)) {
        // Every skipped value is held by an earlier rule, so this ends within the list's length.
        while (Seen(next_)) {
            Advance();
        }
        identity = next_;
        Advance();
    }
    seen_.insert(std::upper_bound(seen_.begin(), seen_.end(), identity), identity);
    return identity;
}

}  // namespace Fast::Tavro

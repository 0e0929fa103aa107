#pragma once

#include <cstdint>
#include <vector>

// Unique non-zero rule identities, shared by the reflection material rules and the grass source
// rules.
namespace Fast::Tavro {

// One walk over an ordered rule list. A rule keeps a non-zero identity that no earlier rule holds;
// the others get fresh identities counting up from one past the largest identity of the list
// (4294967295 takes no part in that), skipping identities already held and wrapping from
// 4294967295 to 1, never to 0.
class RuleIdentityWalk {
public:
    template <typename Rule>
    explicit RuleIdentityWalk(const std::vector<Rule>& rules) {
        for (const Rule& rule : rules) {
            ConsiderForNext(rule.RuleId);
        }
        seen_.reserve(rules.size());
    }

    // The identity the next rule of the list ends with, given the one it has.
    std::uint32_t Take(std::uint32_t identity);

private:
    void ConsiderForNext(std::uint32_t identity);
    bool Seen(std::uint32_t identity) const;
    void Advance();

    std::uint32_t next_ = 1;
    std::vector<std::uint32_t> seen_;  // ascending
};

// Runs the walk over the list in order; calls onChanged(rule) for every rule whose identity it
// changed.
template <typename Rule, typename OnChanged>
void AssignUniqueRuleIdentities(std::vector<Rule>& rules, OnChanged&& onChanged) {
    RuleIdentityWalk walk(rules);
    for (Rule& rule : rules) {
        const std::uint32_t identity = walk.Take(rule.RuleId);
        if (identity != rule.RuleId) {
            rule.RuleId = identity;
            onChanged(rule);
        }
    }
}

}  // namespace Fast::Tavro

/*
 * Runs AssignUniqueRuleIdentities over short identity lists and checks the identities it leaves
 * and the rules it reports as changed. The tests share one helper, which wraps plain numbers in
 * rules, makes the call and unwraps the result. Together they pin the scheme: the first holder of
 * a non-zero identity keeps it, while zeros and repeats get fresh ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/settings/rule_identities.h"

namespace Fast::Tavro {
namespace {

struct Rule {
    std::uint32_t RuleId = 0;
};

constexpr std::uint32_t kTop = 4294967295u;

// The callback's index comes from pointer subtraction, which holds only while it receives a
// reference to an element inside `rules`, not to a copy.
std::vector<std::uint32_t> Assigned(const std::vector<std::uint32_t>& identities,
                                    std::vector<std::size_t>* changed = nullptr) {
    std::vector<Rule> rules;
    for (const std::uint32_t identity : identities) {
        rules.push_back({identity});
    }
    AssignUniqueRuleIdentities(rules, [&](const Rule& rule) {
        if (changed != nullptr) {
            changed->push_back(static_cast<std::size_t>(&rule - rules.data()));
        }
    });
    std::vector<std::uint32_t> result;
    for (const Rule& rule : rules) {
        result.push_back(rule.RuleId);
    }
    return result;
}

TEST(RuleIdentities, FreshIdentitiesCountUpFromTheLargest) {
    struct Case {
        std::vector<std::uint32_t> before;
        std::vector<std::uint32_t> after;
    };
    // In {9, 0, 4} the largest is 9, so the zero becomes 10 and the later 4 stays.
    const std::vector<Case> cases{
        {{}, {}},
        {{5, 5, 0}, {5, 6, 7}},
        {{0, 0}, {1, 2}},
        {{3, 1, 2}, {3, 1, 2}},
        {{9, 0, 4}, {9, 10, 4}},
        {{kTop, kTop}, {kTop, 1}},
        {{kTop, 0, 1}, {kTop, 2, 1}},
        // The count passes the top, skips what is held and wraps to 1, never 0.
        {{kTop - 1, kTop, 0, 0}, {kTop - 1, kTop, 1, 2}},
        {{kTop - 1, 0, 0}, {kTop - 1, kTop, 1}},
        {{kTop - 1, 1, 2, 0, 0}, {kTop - 1, 1, 2, kTop, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.before));
        EXPECT_EQ(Assigned(c.before), c.after);
    }
}

TEST(RuleIdentities, OnlyChangedRulesAreReported) {
    std::vector<std::size_t> changed;
    // Counting starts after 7: the zero takes 8, the second 7 takes 9 and the second 3 takes 10.
    EXPECT_EQ(Assigned({7, 0, 7, 3, 3}, &changed), (std::vector<std::uint32_t>{7, 8, 9, 3, 10}));
    EXPECT_EQ(changed, (std::vector<std::size_t>{1, 2, 4}));
}

TEST(RuleIdentities, AFullListOfOneIdentityEndsUnique) {
    const std::vector<std::uint32_t> identities(256, kTop);
    const std::vector<std::uint32_t> assigned = Assigned(identities);
    EXPECT_EQ(assigned.front(), kTop);
    // With the top value held by the first rule, counting wraps to 1, so index i receives i.
    for (std::uint32_t i = 1; i < 256; ++i) {
        EXPECT_EQ(assigned[i], i);
    }
}

}  // namespace
}  // namespace Fast::Tavro

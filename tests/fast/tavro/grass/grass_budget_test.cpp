// The blade budget split: the listed cases, and agreement with a float64 model of its steps on
// thousands of random demand sets with ties and inactive weights.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_budget.h"
#include "grass_python_reference.h"

namespace {

using namespace Fast::Tavro;
using Shares = std::vector<std::uint32_t>;

TEST(GrassBudget, SplitsTheListedCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Worked cases: budget 10 over three equal weights is 3.33 each, floored to 3, and the one
    // blade left goes to the lowest index, giving {4, 3, 3}. Weights 1 and 3 split 100 into 25 and
    // 75. When the capacities add up to no more than the budget, as 10 + 7 + 3 = 20 does, each
    // demand is filled and its weight has no effect.
    struct Case {
        const char* what;
        std::vector<GrassBudgetDemand> demands;
        std::uint32_t budget;
        Shares expected;
    } const cases[] = {
        {"no demands", {}, 100, {}},
        {"budget 0", {{10, 1.0}, {5, 2.0}}, 0, {0, 0}},
        {"no active demand", {{0, 1.0}, {5, 0.0}, {5, -1.0}, {5, nan}, {5, inf}}, 100, {0, 0, 0, 0, 0}},
        {"capacities fit", {{10, 1.0}, {7, 0.001}, {3, 9.0}}, 20, {10, 7, 3}},
        {"small capacity filled first", {{10, 1.0}, {30, 1.0}}, 20, {10, 10}},
        {"largest remainder to the lowest index", {{100, 1.0}, {100, 1.0}, {100, 1.0}}, 10, {4, 3, 3}},
        {"inactive demands change nothing", {{100, 1.0}, {50, 0.0}, {100, 1.0}, {0, 5.0}, {100, nan}, {100, 1.0}},
         10, {4, 0, 3, 0, 0, 3}},
        {"weights share the budget", {{1000, 1.0}, {1000, 3.0}}, 100, {25, 75}},
    };
    // Shares come back in the order of the demands, and an inactive demand keeps its place with a
    // share of 0.
    for (const Case& c : cases) EXPECT_EQ(AllocateGrassBudget(c.demands, c.budget), c.expected) << c.what;
}

struct ReferenceCase {
    std::uint32_t budget = 0;
    std::vector<GrassBudgetDemand> demands;
    Shares shares;
};

// Reads one case per line: the budget, the number of demands, a capacity and a weight for each, a
// separator word, then one share for each demand.
std::vector<ReferenceCase> ReadReference(const std::string& text) {
    std::vector<ReferenceCase> cases;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        ReferenceCase c;
        std::size_t n = 0;
        in >> c.budget >> n;
        for (std::size_t i = 0; i < n; ++i) {
            // Taken as text because stream extraction into a double does not accept nan or inf,
            // which the inactive weights can be.
            std::string capacity, weight;
            in >> capacity >> weight;
            // strtod reads python's hex floats and inf/nan exactly.
            c.demands.push_back({static_cast<std::uint32_t>(std::stoul(capacity)), std::strtod(weight.c_str(), nullptr)});
        }
        // The separator has to be consumed here, or reading the first share would fail and leave
        // the stream in an error state.
        std::string bar;
        in >> bar;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t share = 0;
            in >> share;
            c.shares.push_back(static_cast<std::uint32_t>(share));
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(GrassBudget, EqualsTheFloat64ModelOnRandomDemandSets) {
    const std::vector<ReferenceCase> cases =
        ReadReference(grass_test::RunReference(std::string(TAVRO_GRASS_BUDGET_REFERENCE) + " 3000 188"));
    // A failed script gives no cases, and the loop below would then pass without comparing
    // anything.
    ASSERT_EQ(cases.size(), 3000u) << "reference script failed";
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const ReferenceCase& c = cases[n];
        const Shares shares = AllocateGrassBudget(c.demands, c.budget);
        ASSERT_EQ(shares, c.shares) << "case " << n;
        // What every split must hold, whatever the model says.
        std::uint64_t capacity = 0, total = 0;
        // The sums are 64-bit, since many 32-bit capacities can add up to more than 32 bits hold.
        for (std::size_t i = 0; i < shares.size(); ++i) {
            const GrassBudgetDemand& d = c.demands[i];
            // A demand counts when it has capacity and a finite weight above zero; NaN and
            // infinity fail isfinite.
            const bool active = d.capacity != 0 && std::isfinite(d.weight) && d.weight > 0.0;
            ASSERT_LE(shares[i], d.capacity);
            if (active) {
                capacity += d.capacity;
            } else {
                ASSERT_EQ(shares[i], 0u);
            }
            total += shares[i];
        }
        // The split uses up the budget or fills each active demand, whichever comes first: with
        // capacities 10 and 30, a budget of 20 is handed out whole, while a budget of 50 would
        // stop at 40.
        ASSERT_EQ(total, std::min<std::uint64_t>(capacity, c.budget)) << "case " << n;
    }
}

}  // namespace

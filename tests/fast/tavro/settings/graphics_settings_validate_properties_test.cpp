/*
 * Feeds randomly filled settings to the validator and checks properties that must hold for
 * whatever comes out, instead of expected values per field. A generator with a fixed seed walks
 * the settings and picks a filler by field type, and it also draws a random set of capabilities.
 * The first property is that validating a validated value changes nothing and reports nothing. The
 * second is that, with every capability available, the reported issues come from a known list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings_service.h"
#include "settings_field_walk.h"

namespace Fast::Tavro {
namespace {

// Values across every field: in range, out of range, at the edges, non-finite, out-of-table
// enumerations, small integers that repeat (identities, mask targets), lists past their limits.
class SettingsGenerator {
public:
    // The engine's number sequence for a seed is fixed by the standard, so a failing round can be
    // replayed. The float distribution may still differ between standard libraries.
    explicit SettingsGenerator(std::uint64_t seed) : random_(seed) {}

    // Draws depend on the order in which the walk visits the fields, so adding or moving a field
    // changes the values that a given seed produces from there on.
    GraphicsSettings Settings() {
        GraphicsSettings settings;
        TestFields::WalkSettings(settings,
                                 [&](const std::string&, auto& field) { Fill(field); });
        return settings;
    }

    // Each capability is left unset, set available or set unavailable with equal odds. Half of the
    // unavailable ones carry an empty reason, so both forms reach the validator.
    GraphicsCapabilities Capabilities() {
        GraphicsCapabilities capabilities;
        for (unsigned id = 0; id < kGraphicsCapabilityCount; ++id) {
            switch (Below(3)) {
                case 0: break;  // never reported
                case 1: capabilities.Set(static_cast<GraphicsCapability>(id), true, {}); break;
                default:
                    capabilities.Set(static_cast<GraphicsCapability>(id), false,
                                     Below(2) ? "" : "unavailable " + std::to_string(id));
            }
        }
        return capabilities;
    }

private:
    // The bound must not be zero, as it is used as a divisor.
    std::uint64_t Below(std::uint64_t bound) { return random_() % bound; }

    float Uniform(float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random_);
    }

    void Fill(float& value) {
        constexpr float kEdges[] = {0.0f, 1.0f, 0.5f, -1.0f, 100000.0f, 0.001f, 360.0f, 2.0f};
        // Out of 20 draws on average 2 are NaN, 1 is infinite, 6 lie within 2 of zero, 5 within
        // 500, 3 within a million and 3 come from the edge table.
        const std::uint64_t pick = Below(20);
        if (pick < 2) {
            value = std::numeric_limits<float>::quiet_NaN();
        } else if (pick < 3) {
            value = Below(2) ? std::numeric_limits<float>::infinity()
                             : -std::numeric_limits<float>::infinity();
        } else if (pick < 9) {
            value = Uniform(-2.0f, 2.0f);
        } else if (pick < 14) {
            value = Uniform(-500.0f, 500.0f);
        } else if (pick < 17) {
            value = Uniform(-1.0e6f, 1.0e6f);
        } else {
            value = kEdges[Below(std::size(kEdges))];
        }
    }

    // bool also satisfies the integral template below, but a non-template overload wins when both
    // match equally well.
    void Fill(bool& value) { value = Below(2) != 0; }

    void Fill(std::string& value) { value = Below(2) ? "" : "asset_" + std::to_string(Below(4)); }

    template <typename T>
        requires std::is_enum_v<T>
    void Fill(T& value) {
        value = static_cast<T>(Below(7));  // past the end of every table
    }

    template <typename T>
        requires std::is_integral_v<T>
    void Fill(T& value) {
        // Six draws in ten give 0 to 9, so identities collide often. The cast wraps for narrow
        // types: 300 stored in eight unsigned bits becomes 44.
        const std::uint64_t pick = Below(10);
        if (pick < 6) {
            value = static_cast<T>(Below(10));
        } else if (pick < 8) {
            value = static_cast<T>(Below(1000));
        } else if (pick < 9) {
            value = std::numeric_limits<T>::max();
        } else {
            value = static_cast<T>(random_());
        }
    }

    template <typename T>
    void Fill(std::vector<T>& list) {
        // Three lists in four have 0 to 6 entries, and one in twenty has 250 to 300, which
        // straddles the 256 limit. Only the length is set here; entries get random contents only
        // where the walk goes on to visit them.
        const std::uint64_t pick = Below(40);
        list.resize(pick < 30 ? Below(7) : pick < 38 ? Below(40) : 250 + Below(51));
    }

    std::mt19937_64 random_;
};

TEST(GraphicsSettingsValidateProperties, AValidatedValueValidatesToItselfWithoutIssues) {
    SettingsGenerator generator(0x7a5e'2026);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const GraphicsSettings settings = generator.Settings();
        const GraphicsCapabilities capabilities = generator.Capabilities();

        const GraphicsSettingsValidation first =
            GraphicsSettingsService::Validate(settings, capabilities);
        ASSERT_TRUE(first.Accepted());
        // The second pass must use the same capabilities, because a different set could rightly
        // call for other substitutions.
        const GraphicsSettingsValidation second =
            GraphicsSettingsService::Validate(first.Settings, capabilities);

        // The streamed part is evaluated only on failure, when the list has a front element to
        // read.
        ASSERT_TRUE(second.Issues.empty())
            << second.Issues.front().Path << ": " << second.Issues.front().Message;
        const TestFields::Flattened once = TestFields::Flatten(first.Settings);
        const TestFields::Flattened twice = TestFields::Flatten(second.Settings);
        // Equal sizes are required before the loop indexes both sequences with one counter.
        ASSERT_EQ(once.size(), twice.size());
        for (std::size_t i = 0; i < once.size(); ++i) {
            ASSERT_EQ(once[i], twice[i]);
        }
    }
}

// With everything available, only what no renderer could offer is reported: unsupported sample
// counts, MSAA with one sample, a count under MSAA no device offers, an unknown GI or window mode, list limits, removed masks, identities.
TEST(GraphicsSettingsValidateProperties, EveryCapabilityLeavesOnlyRangeAndListIssues) {
    // Pairs of path and exact message. Messages that contain varying sample counts cannot be
    // listed this way and are matched by the pattern below.
    const std::set<std::pair<std::string, std::string>> allowed{
        {"Graphics.AA.MsaaSamples", "unsupported sample count reset to 1"},
        {"Graphics.AA.MsaaSamples", "the selected color/depth MSAA resolve is unavailable on this GPU"},
        {"Graphics.Effects.GlobalIllumination.Mode", "unknown global illumination mode"},
        {"Graphics.Window.Mode", "unknown window mode"},
        {"Graphics.Effects.Reflections.Materials", "reflection material rules truncated to 256 entries"},
        {"Graphics.Grass.Masks", "mask rules truncated to 256 entries"},
        {"Graphics.Grass.Masks", "invalid or duplicate mask target removed"},
        {"Graphics.Grass.Rules", "grass placement rules truncated to 256 entries"},
        {"Graphics.Grass.Rules.RuleId", "missing or duplicate grass rule id regenerated"},
    };
    // Under MSAA a count no device offers runs at the nearest one that is.
    const std::regex kCountReplaced("MSAA (\\d+x is not offered by this device|with [01] samples? is no multisampling): "
                                    "it uses [248]x, the (nearest count it|lowest count this device) offers");
    const GraphicsCapabilities everything = GraphicsCapabilities::AllAvailable();
    SettingsGenerator generator(0x0a11'ab1e);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const GraphicsSettingsValidation result =
            GraphicsSettingsService::Validate(generator.Settings(), everything);
        for (const GraphicsSettingsIssue& issue : result.Issues) {
            // The pattern has to cover the whole message and counts only for the sample count
            // path. "MSAA 3x is not offered by this device: it uses 2x, the nearest count it
            // offers" would match.
            EXPECT_TRUE(allowed.contains({issue.Path, issue.Message}) ||
                        (issue.Path == "Graphics.AA.MsaaSamples" && std::regex_match(issue.Message, kCountReplaced)))
                << issue.Path << ": " << issue.Message;
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro

/*
 * Checks the JSON form of the top-screen temporal state and of the pause projection inside it. One
 * test sends a fully populated state through encoding, MessagePack and decoding, one decodes a
 * group with almost nothing in it, and one feeds the projection decoder a table of records that
 * are each changed in one place. The group decoder fills in absent members with zero, while the
 * projection decoder throws when a member is missing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/savestate/savestate_topscreen_state.h"

namespace {

using nlohmann::json;
using TavroNativeGame::DecodeProjection;
using TavroNativeGame::DecodeTopScreenTemporalState;
using TavroNativeGame::EncodeProjection;
using TavroNativeGame::EncodeTopScreenTemporalState;
using TavroNativeGame::TopScreenPauseProjectionState;
using TopScreenState = TavroNativeGame::NativeA32SavestateRuntimeState::TopScreenTemporalState;

// Gives the fields values other than their zero defaults, so a member lost on the way through the
// encoder and decoder shows up as a difference.
TopScreenPauseProjectionState Populated() {
    TopScreenPauseProjectionState projection;
    projection.visible = true;
    projection.offset_x = -37.25f;
    projection.offset_y = 3000.0f;
    projection.quest_gate = true;
    projection.model_adjusted = true;
    // The address comes first and the valid flag last. With the flag true the decoder wants a
    // non-zero address that is a multiple of 4, and both map addresses keep to that.
    projection.map_x = {0x00512340, 0x42c80000, 0x43480000, true};
    projection.map_y = {0x00512344, 0x3f800000, 0xbf800000, true};
    for (std::size_t i = 0; i < projection.icons.size(); ++i) {
        // Stepping by 4 keeps each address aligned. Icon 1 becomes {0x00600004, 1, 0xfffffffe,
        // true}, while icons 0, 3, 6 and so on are not valid yet still carry values, which the
        // round trip must keep.
        projection.icons[i] = {static_cast<std::uint32_t>(0x00600000 + 4 * i), static_cast<std::uint32_t>(i),
                               static_cast<std::uint32_t>(~i), i % 3 != 0};
    }
    return projection;
}

// Turns the outcome into text so that one table can hold both accepted and refused records. A JSON
// library exception is caught here as well, and its text would not match any expected message.
std::string DecodeProjectionMessage(const json& projection) {
    try {
        (void)DecodeProjection(projection);
    } catch (const std::exception& exception) {
        return exception.what();
    }
    return "accepted";
}

TEST(SavestateTopScreenState, APopulatedGroupRoundTripsThroughMessagePack) {
    TopScreenState state;
    state.available = true;
    state.profile_active = true;
    state.pause_page_redraw_active = true;
    // The largest value that fits in 16 bits; a signed 16-bit read would turn it into -1.
    state.pause_page_redraw_delay_calls = 65535;
    state.pause_draw_native_transition_latched = true;
    state.pause_draw_suppression_delay_armed = true;
    state.pause_draw_suppression_delay_commands = 17;
    // Needs all 32 bits unsigned, so a signed or narrower read on the way would change it.
    state.pause_route_previous_runtime_mode = 0xfffffffe;
    state.pause_route_transition_phase = 2;
    state.pause_route_remaining_calls = 9;
    state.aot_pause_route_previous_runtime_mode = 3;
    state.aot_pause_route_transition_phase = 1;
    state.aot_pause_route_remaining_calls = 4;
    state.touch_coordinate_runtime_scene_latch = true;
    state.has_projection = true;
    state.projection = Populated();
    const json encoded = EncodeTopScreenTemporalState(state);
    // Fourteen plain members and the projection. A member added to the encoding has to be counted
    // here and listed in the literal of the next test.
    EXPECT_EQ(encoded.size(), 15u);
    EXPECT_EQ(encoded["projection"]["icons"].size(), 256u);
    const TopScreenState decoded = DecodeTopScreenTemporalState(json::from_msgpack(json::to_msgpack(encoded)));
    // Encoding the decoded state again compares all members at once. As each was set away from its
    // default above, one the decoder skipped would come back as zero or false and differ.
    EXPECT_EQ(json(EncodeTopScreenTemporalState(decoded)), encoded);
    EXPECT_TRUE(decoded.has_projection);
    EXPECT_EQ(decoded.projection, state.projection);
    EXPECT_EQ(decoded.pause_page_redraw_delay_calls, 65535);
    EXPECT_EQ(decoded.pause_route_previous_runtime_mode, 0xfffffffeu);

    TopScreenState none;
    none.available = true;
    none.projection = Populated();  // not written without the flag
    const json withoutProjection = EncodeTopScreenTemporalState(none);
    // The member stays in the group as null rather than being left out, and the decoder reads null
    // as having no projection.
    EXPECT_TRUE(withoutProjection.at("projection").is_null());
    EXPECT_FALSE(DecodeTopScreenTemporalState(withoutProjection).has_projection);
}

TEST(SavestateTopScreenState, AGroupWithOnlyAvailableReadsEveryOtherMemberAsZero) {
    // The group has no projection member at all, which must decode like a null one.
    const TopScreenState decoded = DecodeTopScreenTemporalState(json{{"available", true}});
    EXPECT_TRUE(decoded.available);
    // Every other member as its literal value, so a default that moves cannot hide a wrong read.
    const json expected = json::parse(R"({
        "available": true, "profile_active": false, "pause_page_redraw_active": false,
        "pause_page_redraw_delay_calls": 0, "pause_draw_native_transition_latched": false,
        "pause_draw_suppression_delay_armed": false, "pause_draw_suppression_delay_commands": 0,
        "pause_route_previous_runtime_mode": 0, "pause_route_transition_phase": 0,
        "pause_route_remaining_calls": 0, "aot_pause_route_previous_runtime_mode": 0,
        "aot_pause_route_transition_phase": 0, "aot_pause_route_remaining_calls": 0,
        "touch_coordinate_runtime_scene_latch": false, "projection": null})");
    EXPECT_EQ(json(EncodeTopScreenTemporalState(decoded)), expected);
    EXPECT_FALSE(decoded.has_projection);
    // The values themselves, not a comparison with a default record that would move with it.
    const TopScreenPauseProjectionState& projection = decoded.projection;
    EXPECT_FALSE(projection.visible);
    EXPECT_EQ(projection.offset_x, 0.0f);
    EXPECT_EQ(projection.offset_y, 0.0f);
    EXPECT_FALSE(projection.quest_gate);
    EXPECT_FALSE(projection.model_adjusted);
    EXPECT_FALSE(projection.map_x.valid);
    EXPECT_FALSE(projection.map_y.valid);
    ASSERT_EQ(projection.icons.size(), 256u);
    for (std::size_t i = 0; i < projection.icons.size(); ++i) {
        const auto& icon = projection.icons[i];
        EXPECT_FALSE(icon.valid) << i;
        // The OR of the three numbers is zero only when each of them is zero.
        EXPECT_EQ(icon.address | icon.guest_value | icon.written, 0u) << i;
    }
}

TEST(SavestateTopScreenState, TheProjectionDecoderRefusesEachBadMemberWithItsMessage) {
    // The zero record is itself accepted, so any refusal below comes from the one member that was
    // replaced.
    const json valid = EncodeProjection(TopScreenPauseProjectionState{});
    auto with = [&](const char* key, json value) {
        json changed = valid;
        changed[key] = std::move(value);
        return changed;
    };
    json icons255 = valid["icons"];
    icons255.erase(icons255.begin());
    json icons257 = valid["icons"];
    // The added entry is well formed, so only the count of 257 can be the reason for refusal.
    icons257.push_back(json::array({0, 0, 0, false}));
    json badIcon = valid["icons"];
    // 6 is not a multiple of 4. Putting it at index 200 shows that the address check reaches far
    // into the list and not just its first entries.
    badIcon[200] = json::array({6, 0, 0, true});
    struct Case {
        const char* name;
        json projection;
        std::string message;
    };
    // The address rule depends on the flag: [0, 0, 0, false] is accepted, and the same numbers
    // with true are refused. 4294967296 is 2 to the power 32, one more than 32 bits can hold.
    // 1e300 is finite as a double but far beyond the largest float, about 3.4e38, so testing the
    // double alone for infinity would let it through.
    const std::vector<Case> cases{
        {"zero record", valid, "accepted"},
        {"[0, 0, 0, false]", with("map_x", json::array({0, 0, 0, false})), "accepted"},
        {"aligned valid address", with("map_x", json::array({4, 0, 0, true})), "accepted"},
        {"255 icons", with("icons", icons255), "invalid TopScreen indicator state"},
        {"257 icons", with("icons", icons257), "invalid TopScreen indicator state"},
        {"icons not an array", with("icons", json::object()), "invalid TopScreen indicator state"},
        {"[2, 0, 0, true]", with("map_y", json::array({2, 0, 0, true})), "invalid TopScreen position address"},
        {"[0, 0, 0, true]", with("map_y", json::array({0, 0, 0, true})), "invalid TopScreen position address"},
        {"misaligned icon", with("icons", badIcon), "invalid TopScreen position address"},
        {"three elements", with("map_x", json::array({4, 0, 0})), "invalid TopScreen position state"},
        {"five elements", with("map_x", json::array({4, 0, 0, true, 1})), "invalid TopScreen position state"},
        {"an object", with("map_x", json::object()), "invalid TopScreen position state"},
        {"address above 32 bits", with("map_x", json::array({4294967296ull, 0, 0, false})),
         "invalid TopScreen position state"},
        {"negative value", with("map_x", json::array({4, -1, 0, false})), "invalid TopScreen position state"},
        {"flag not a boolean", with("map_x", json::array({4, 0, 0, 1})), "invalid TopScreen position state"},
        {"infinite offset_x", with("offset_x", std::numeric_limits<double>::infinity()),
         "invalid TopScreen projection offset"},
        {"NaN offset_x", with("offset_x", std::nan("")), "invalid TopScreen projection offset"},
        {"NaN offset_y", with("offset_y", std::nan("")), "invalid TopScreen projection offset"},
        {"offset beyond float", with("offset_y", 1e300), "invalid TopScreen projection offset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeProjectionMessage(c.projection), c.message);
    }
    json missing = valid;
    missing.erase("quest_gate");
    // A missing member surfaces as the JSON library's own exception and not as one of the messages
    // above.
    EXPECT_THROW((void)DecodeProjection(missing), nlohmann::json::exception);
    // A non-null projection inside a group is decoded with the same rules.
    EXPECT_THROW((void)DecodeTopScreenTemporalState(json{{"projection", with("icons", icons255)}}), std::runtime_error);
}

}  // namespace

/*
 * Drives VirtualShadowKeyframes with scripted light directions and compares its state, frame by
 * frame, with a Python reference model. RunAgainstModel plays the steps through Begin and, while a
 * slot is under construction, EndConstruction, and records both states. It then hands the same
 * script to the external process as JSON and checks the answer. The tests add their own
 * expectations on the returned frames for cuts, page budgets and blending. The unbounded case
 * drives the class directly, with a pending count that stays at 500 until the budget is lifted.
 */
#include "fast/pica/virtual_shadow_keyframes.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_test/temp_dir.h"

namespace Fast::Renderer3ds {
namespace {

using Vec = std::array<float, 3>;

// A light turned `azimuth` degrees in one plane, so that the angle between two lights is their azimuth
// difference.
Vec AzimuthLight(double azimuth) {
    const double a = azimuth * M_PI / 180.0;
    // Azimuth 0 is +Y and 90 degrees is +X; the vector has unit length apart from float rounding.
    return {static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0.0f};
}

// The defaults let a test write a step as a bare azimuth, such as {0.12}. The 200 pages enter the
// budget figures expected further down.
struct Step {
    double azimuth = 0.0;
    std::uint64_t scene = 1;
    std::uint32_t pages = 200;
};

// State after Begin and after EndConstruction of the same frame. With no construction running,
// `end` is a copy of `begin`.
struct Frame {
    VirtualShadowKeyframeState begin;
    VirtualShadowKeyframeState end;
};

// Runs `steps`, drawing the constructing slot at its budget out of `constructionPages`, and checks every
// frame against the python model; returns the frames for the scenario's own expectations.
std::vector<Frame> RunAgainstModel(bool keyframed, const std::vector<Step>& steps, std::uint32_t constructionPages) {
    VirtualShadowKeyframes keyframes;
    keyframes.keyframed = keyframed;
    nlohmann::json script{{"keyframed", keyframed}, {"frames", nlohmann::json::array()}};
    std::vector<Frame> frames;
    // Pages the current construction still has to draw. It lives outside the loop because a
    // construction spans frames, and it is refilled only when Begin reports a new start.
    std::uint32_t remaining = 0;
    for (const Step& step : steps) {
        const Vec direction = AzimuthLight(step.azimuth);
        Frame frame;
        frame.begin = keyframes.Begin(direction, step.scene, 5, step.pages);
        // Stays null on frames without a construction, which tells the model apart from a
        // construction that has 0 pages left.
        nlohmann::json pending = nullptr;
        if (frame.begin.started) remaining = constructionPages;
        if (frame.begin.constructing >= 0) {
            const std::uint32_t drawn = frame.begin.constructionBudget;
            // The comparison comes first because both values are unsigned: an unbounded budget of
            // 0xFFFFFFFF would wrap the subtraction. With 20 pages and a budget of 16, the
            // remainder goes 4, then 0.
            remaining = drawn >= remaining ? 0 : remaining - drawn;
            pending = remaining;
            frame.end = keyframes.EndConstruction(remaining);
        } else {
            frame.end = frame.begin;
        }
        frames.push_back(frame);
        script["frames"].push_back({{"direction", direction}, {"scene", step.scene}, {"settings", 5},
                                    {"pages", step.pages}, {"pending", pending}});
    }
    tavro_test::TempDir dir;
    const std::string input = (dir.Path() / "script.json").string();
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the process opens it.
    std::ofstream(input) << script.dump();
    const std::string command =
        std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SHADOW_KEYFRAMES_REFERENCE) + " \"" + input + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    // ASSERT_NE would not compile here, since gtest's fatal assertions need a function returning
    // void; hence the check above and this plain return.
    if (pipe == nullptr) return frames;
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    const nlohmann::json expected = nlohmann::json::parse(output);
    EXPECT_EQ(expected.size(), frames.size());
    // The shorter length bounds the loop, so a size mismatch is reported once above and does not
    // lead to an index past the end.
    for (std::size_t i = 0; i < std::min(expected.size(), frames.size()); ++i) {
        for (const char* phase : {"begin", "end"}) {
            SCOPED_TRACE(std::string("frame ") + std::to_string(i) + " " + phase);
            const nlohmann::json& e = expected[i][phase];
            const VirtualShadowKeyframeState& s = std::string(phase) == "begin" ? frames[i].begin : frames[i].end;
            EXPECT_EQ(s.cut, e["cut"].get<bool>());
            EXPECT_EQ(s.rotated, e["rotated"].get<bool>());
            EXPECT_EQ(s.started, e["started"].get<bool>());
            EXPECT_EQ(s.displayed, e["displayed"].get<int>());
            EXPECT_EQ(s.older, e["older"].get<int>());
            EXPECT_EQ(s.constructing, e["constructing"].get<int>());
            EXPECT_EQ(s.constructionBudget, e["budget"].get<std::uint32_t>());
            EXPECT_EQ(s.constructionFrames, e["frames"].get<std::uint32_t>());
            EXPECT_EQ(s.unboundedConstruction, e["unbounded"].get<bool>());
            // The weight is the one value with a tolerance: it is held in single precision here
            // and read as a double from the model.
            EXPECT_NEAR(s.weight, e["weight"].get<double>(), 1e-6);
        }
    }
    return frames;
}

std::vector<Step> Drift(double perFrame, int count, double from = 0.0) {
    std::vector<Step> steps;
    // Each azimuth is multiplied out from the frame index, not accumulated, so rounding does not
    // build up. Drift(0.1, 5) runs from 0 to 0.4.
    for (int i = 0; i < count; ++i) steps.push_back({from + perFrame * i});
    return steps;
}

TEST(VirtualShadowKeyframes, FirstFrameCutsAndSlowDriftWaitsForTheKeyframeAngle) {
    // Just over 0.001 degrees a frame, so that float rounding cannot hide the second step's 0.002.
    const std::vector<Frame> frames = RunAgainstModel(true, Drift(0.00101, 6), 100);
    EXPECT_TRUE(frames[0].begin.cut);
    EXPECT_EQ(frames[0].begin.displayed, 0);
    EXPECT_EQ(frames[0].begin.weight, 1.0f);
    EXPECT_FALSE(frames[1].begin.started);  // 0.001 degrees from the displayed direction
    EXPECT_TRUE(frames[2].begin.started);   // 0.002 degrees
    EXPECT_EQ(frames[2].begin.constructing, 1);
    EXPECT_EQ(frames[2].begin.constructionBudget, 16u);  // a nearly still light gets the floor
}

TEST(VirtualShadowKeyframes, LargeTurnsAndSceneChangesCutDuringAConstruction) {
    std::vector<Step> steps = Drift(0.01, 4);
    steps.push_back({9.0 + 0.03});  // a 9 degree turn in one frame
    steps.push_back({9.04});
    steps.push_back({9.05});
    steps.push_back({9.05, 2});  // another scene, same direction
    // The 1000 pages far exceed what the capped budget can draw in these few frames, so the
    // construction is still open at frame 3 when the turn arrives in frame 4.
    const std::vector<Frame> frames = RunAgainstModel(true, steps, 1000);
    EXPECT_GE(frames[3].begin.constructing, 0);
    EXPECT_TRUE(frames[4].begin.cut);
    // A cut drops the open construction as well as the displayed direction; -1 means no slot is
    // being built.
    EXPECT_EQ(frames[4].begin.constructing, -1);
    EXPECT_TRUE(frames[7].begin.cut);
}

TEST(VirtualShadowKeyframes, WithoutKeyframingOnlyAQuarterDegreeCuts) {
    // 0.24 stays under the quarter degree and 0.2501 passes it. The last step is then only about
    // 0.05 degrees from the new reference.
    const std::vector<Step> steps{{0.0}, {0.12}, {0.24}, {0.2501}, {0.3}};
    const std::vector<Frame> frames = RunAgainstModel(false, steps, 100);
    EXPECT_FALSE(frames[2].begin.cut);
    EXPECT_EQ(frames[2].begin.constructing, -1);
    EXPECT_TRUE(frames[3].begin.cut);
    EXPECT_FALSE(frames[4].begin.cut);  // measured from the new displayed direction
}

TEST(VirtualShadowKeyframes, BudgetFollowsTheTurnAndLongConstructionsBecomeUnbounded) {
    // 0.1 degrees a frame over 200 resident pages: ceil(0.1 * 200 * 1.25 / 0.5) = 50 pages.
    std::vector<Frame> frames = RunAgainstModel(true, Drift(0.1, 5), 100000);
    // The tolerance of one page covers float rounding of the angle, which can push the ceil from
    // 50 to 51.
    EXPECT_NEAR(static_cast<double>(frames[3].begin.constructionBudget), 50.0, 1.0);
    // However fast the light turns the budget stops at 64.
    frames = RunAgainstModel(true, Drift(2.0, 4), 100000);
    // The same formula would ask for 2.0 * 200 * 1.25 / 0.5 = 1000 pages.
    EXPECT_EQ(frames[2].begin.constructionBudget, 64u);

    // A construction that never completes: unbounded on its 27th frame.
    std::vector<Step> still{{0.0}, {0.01}};
    for (int i = 0; i < 30; ++i) still.push_back({0.01});
    VirtualShadowKeyframes keyframes;
    for (std::size_t i = 0; i < still.size(); ++i) {
        const VirtualShadowKeyframeState& state = keyframes.Begin(AzimuthLight(still[i].azimuth), 1, 5, 200);
        if (state.constructing < 0) continue;
        // The count starts at 1 on the frame that starts the construction. No later frame reaches
        // this line, because the finished slot then matches the resting light.
        EXPECT_EQ(state.unboundedConstruction, state.constructionFrames == 27) << state.constructionFrames;
        if (state.unboundedConstruction) {
            EXPECT_EQ(state.constructionBudget, 0xFFFFFFFFu);
        }
        // Reporting 500 pages whatever the budget was keeps the construction open; the unbounded
        // frame reports 0 and so completes it.
        keyframes.EndConstruction(state.unboundedConstruction ? 0 : 500);
    }
    // Frame 0 cut to slot 0, so the construction went into slot 1, which is now displayed.
    EXPECT_EQ(keyframes.displayedSlot, 1);
    EXPECT_EQ(keyframes.blendFrames, 34u);  // ceil(27 * 1.25)
}

TEST(VirtualShadowKeyframes, ASwitchWaitsUntilTheRunningBlendEnds) {
    // A steady drift keeps constructions coming; each completes within its first frame or two.
    const std::vector<Frame> frames = RunAgainstModel(true, Drift(0.01, 30), 20);
    int rotations = 0;
    bool held = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].end.rotated) {
            ++rotations;
            // A rotation restarts the blend: the weight falls to 0 and the slot that Begin
            // displayed becomes the older one.
            EXPECT_EQ(frames[i].end.weight, 0.0f);
            EXPECT_EQ(frames[i].end.older, frames[i].begin.displayed);
        }
        // A construction that is finished while a blend runs keeps the displayed slot.
        if (frames[i].begin.constructing >= 0 && frames[i].begin.older >= 0 && !frames[i].end.rotated) held = true;
    }
    // At least two rotations are needed to show that a later switch does go through once the
    // earlier blend has ended.
    EXPECT_GE(rotations, 2);
    EXPECT_TRUE(held);
}

TEST(VirtualShadowKeyframes, AngleBetweenDirections) {
    // Identical directions must give exactly 0, not a small rounding residue, even though this
    // vector is not of unit length.
    EXPECT_EQ(VirtualShadowKeyframes::AngleDegrees({0.3f, 0.4f, 0.5f}, {0.3f, 0.4f, 0.5f}), 0.0);
    EXPECT_NEAR(VirtualShadowKeyframes::AngleDegrees({0, 1, 0}, {0, -1, 0}), 180.0, 1e-12);
    // Lengths 2 and 3 show that the inputs need not be normalised.
    EXPECT_NEAR(VirtualShadowKeyframes::AngleDegrees({0, 2, 0}, {3, 0, 0}), 90.0, 1e-12);
}

}  // namespace
}  // namespace Fast::Renderer3ds

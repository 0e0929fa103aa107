// The observer's frustum step against a single-precision model of the widening, and the call-site
// statistics it keeps for every projection call.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/session/native_candidate_dispatch_state.h"
#include "tavro_native/session/native_widescreen_frustum_policy.h"
#include "tavro_native/session/native_widescreen_projection_state.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_test/sparse_memory_bus.h"
#include "tavro_test/temp_dir.h"

namespace {

using TavroA32Window::NativeWidescreenProjectionState;

// The planes are listed in the order in which Frustum loads them into the registers.
struct Case {
    std::uint32_t width;
    std::uint32_t height;
    float fov;
    std::array<float, 6> planes;  // left right bottom top near far
};

// Puts the resolved correction into the fields that the policy reads, so a test can choose a
// window without a real one. Mode 1 widens the sides, as for 1280x720, and mode 2 the top and
// bottom, as for 1024x768.
void SetWindow(NativeWidescreenProjectionState& observer, std::uint32_t width, std::uint32_t height, float fov) {
    const TavroA32Window::SceneAspectCorrection correction = TavroA32Window::ResolveSceneAspectCorrection(width, height);
    observer.scene.outputAspect = correction.aspect;
    observer.scene.horizontalExpansion = correction.horizontalFactor;
    observer.scene.verticalExpansion = correction.verticalFactor;
    observer.scene.aspectExtension = correction.mode;
    observer.scene.outputAspectValid = correction.valid ? 1 : 0;
    observer.scene.fovMultiplier = fov;
}

// Sets up the registers as at a projection call: six planes as float bit patterns in vfp[0] to
// vfp[5], and the return address in r[14], which becomes half of the call-site key. vfp[6] holds a
// marker value that reveals a write beyond the planes.
tavro::recomp::a32::GuestState Frustum(const std::array<float, 6>& planes, std::uint32_t lr) {
    tavro::recomp::a32::GuestState state{};
    for (int i = 0; i < 6; ++i) state.vfp[i] = std::bit_cast<std::uint32_t>(planes[static_cast<std::size_t>(i)]);
    state.vfp[6] = 0x12345678;
    state.r[14] = lr;
    return state;
}

// Each entry gets a new, empty bus, so nothing carries over through guest memory; what persists
// between entries is in the state and the observer.
void Enter(NativeWidescreenProjectionState& observer, std::uint32_t pc, tavro::recomp::a32::GuestState& state) {
    tavro_test::SparseMemoryBus bus;
    TavroA32Window::ApplyNativeWidescreenProjectionPolicy(pc, state, bus, &observer);
}

// Rows of the model: four side planes then the two expansions, as bit patterns.
std::vector<std::array<std::uint32_t, 6>> Model(const std::vector<Case>& cases) {
    tavro_test::TempDir dir;
    const auto file = dir.Path() / "cases.txt";
    {
        // Scoped so that the stream is closed and flushed before the script opens the file.
        std::ofstream out(file);
        // Nine significant digits are enough to restore any single-precision value exactly. With
        // the default of six the model could start from slightly different planes, and the
        // comparison with zero tolerance would fail.
        out.precision(9);
        for (const Case& c : cases) {
            out << c.width << ' ' << c.height << ' ' << c.fov;
            for (float p : c.planes) out << ' ' << p;
            out << '\n';
        }
    }
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SESSION_TEST_DIR) + "/frustum_reference.py '" +
                                file.string() + "'";
    // If popen fails, the text stays empty and no rows come back, which the caller catches by
    // comparing the row count with the case count.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    if (pipe) {
        char buffer[256];
        while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, read);
        // release() gives up ownership first, so the exit status can be checked here without the
        // deleter closing the pipe a second time.
        EXPECT_EQ(pclose(pipe.release()), 0) << text;
    }
    std::vector<std::array<std::uint32_t, 6>> rows;
    std::istringstream in(text);
    // A row is added only after all six numbers have been read, so a cut-off last line is dropped
    // and shows up in the row count.
    std::array<std::uint32_t, 6> row{};
    while (in >> std::hex >> row[0] >> row[1] >> row[2] >> row[3] >> row[4] >> row[5]) rows.push_back(row);
    return rows;
}

// Counts the representable floats between two bit patterns. Negative patterns are mapped to
// negative integers so that the order runs through zero: 0x3F800000 and 0x3F800001 are 1 apart,
// 0x80000001 and 0x00000001 are 2 apart, and both zeros coincide. The 64-bit type keeps the
// subtraction from overflowing.
std::int64_t UlpDistance(std::uint32_t a, std::uint32_t b) {
    auto ordered = [](std::uint32_t v) -> std::int64_t {
        return (v & 0x80000000u) ? -static_cast<std::int64_t>(v & 0x7FFFFFFFu) : static_cast<std::int64_t>(v);
    };
    return std::llabs(ordered(a) - ordered(b));
}

TEST(NativeWidescreenFrustumPolicy, SidePlanesFollowTheSinglePrecisionModel) {
    const std::array<float, 6> unit{-1.0f, 1.0f, -0.6f, 0.6f, 1.0f, 100.0f};
    const std::array<float, 6> offCentre{-0.3f, 0.9f, -0.25f, 0.55f, 2.0f, 4000.0f};
    const std::vector<Case> cases{
        {1280, 720, 1.0f, unit},      {400, 240, 1.0f, unit},       {1024, 768, 1.0f, unit},
        {1280, 720, 2.0f, unit},      {1280, 720, 1.5f, unit},      {1280, 720, 0.5f, unit},
        {1920, 800, 1.2f, offCentre}, {800, 1280, 1.0f, offCentre}, {640, 0, 1.0f, unit},
        {400, 240, 1.3f, offCentre},
    };
    const auto rows = Model(cases);
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // A new observer per case, so the counters below can only be 0 or 1.
        NativeWidescreenProjectionState observer;
        SetWindow(observer, c.width, c.height, c.fov);
        // The expansions must match the model bit for bit; the tolerance below is for the planes
        // alone.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(observer.scene.horizontalExpansion), rows[i][4]) << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(observer.scene.verticalExpansion), rows[i][5]) << i;
        auto state = Frustum(c.planes, 0x2E0000);
        const auto before = state;
        Enter(observer, TavroA32Window::kNativeFrustumPc, state);
        // The tangent ratio may round differently from the model's; the plain widening must not.
        const std::int64_t tolerance = c.fov > 1.0f ? 4 : 0;
        // Records whether any side plane moved, because frustumCalls counts only calls that were
        // altered. A 400x240 window at multiplier 1 changes nothing and must leave it at 0.
        bool changed = false;
        for (int p = 0; p < 4; ++p) {
            EXPECT_LE(UlpDistance(state.vfp[p], rows[i][static_cast<std::size_t>(p)]), tolerance)
                << "case " << i << " plane " << p << std::hex << " got " << state.vfp[p] << " model "
                << rows[i][static_cast<std::size_t>(p)];
            changed = changed || state.vfp[p] != before.vfp[p];
        }
        // Near, far and the marker register stay as they were in each case.
        EXPECT_EQ(state.vfp[4], before.vfp[4]);
        EXPECT_EQ(state.vfp[5], before.vfp[5]);
        EXPECT_EQ(state.vfp[6], before.vfp[6]);
        EXPECT_EQ(observer.scene.frustumCalls, changed ? 1u : 0u) << i;
        // The call site is recorded even when no plane changed, unlike frustumCalls.
        ASSERT_EQ(observer.scene.callsites.size(), 1u) << i;
        EXPECT_EQ(observer.scene.callsites.begin()->second.calls, 1u);
    }
}

TEST(NativeWidescreenFrustumPolicy, NamedWindowsWidenAsExpected) {
    const std::array<float, 6> unit{-1.0f, 1.0f, -0.6f, 0.6f, 1.0f, 100.0f};
    NativeWidescreenProjectionState wide;
    SetWindow(wide, 1280, 720, 1.0f);
    EXPECT_EQ(wide.scene.aspectExtension, 1);
    auto state = Frustum(unit, 0x2E0000);
    Enter(wide, TavroA32Window::kNativeFrustumPc, state);
    // The window's 16:9 against the 5:3 of 400x240: 1.7777778 / 1.6666667 = 1.0666667. The top and
    // bottom planes below must stay exactly as they were.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(state.vfp[0]), -1.0666667f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(state.vfp[1]), 1.0666667f);
    EXPECT_EQ(std::bit_cast<float>(state.vfp[2]), -0.6f);
    EXPECT_EQ(std::bit_cast<float>(state.vfp[3]), 0.6f);
    EXPECT_EQ(wide.scene.frustumCalls, 1u);

    NativeWidescreenProjectionState native;
    SetWindow(native, 400, 240, 1.0f);
    state = Frustum(unit, 0x2E0000);
    const auto before = state;
    Enter(native, TavroA32Window::kNativeFrustumPc, state);
    // Compares the whole guest state, so a change to any other register would fail as well.
    EXPECT_EQ(0, std::memcmp(&before, &state, sizeof state));
    EXPECT_EQ(native.scene.frustumCalls, 0u);
    ASSERT_EQ(native.scene.callsites.size(), 1u);
    const auto& site = native.scene.callsites.begin()->second;
    // Sites are keyed by the entry address together with the return address, so one projection
    // function called from two places gives two entries.
    EXPECT_EQ(native.scene.callsites.begin()->first, std::make_pair(TavroA32Window::kNativeFrustumPc, 0x2E0000u));
    EXPECT_EQ(site.calls, 1u);
    EXPECT_EQ(site.firstLeft, -1.0f);
    EXPECT_EQ(site.lastFrustum, unit);

    NativeWidescreenProjectionState tall;
    SetWindow(tall, 1024, 768, 1.0f);
    EXPECT_EQ(tall.scene.aspectExtension, 2);
    // 5:3 against 4:3 is 1.25, but single-precision rounding lands just below it. The exact
    // comparison pins that result, and the top plane becomes about 0.75.
    EXPECT_EQ(tall.scene.verticalExpansion, 1.2499999f);
    state = Frustum(unit, 0x2E0000);
    Enter(tall, TavroA32Window::kNativeFrustumPc, state);
    EXPECT_EQ(std::bit_cast<float>(state.vfp[0]), -1.0f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(state.vfp[3]), 0.6f * 1.2499999f);

    // A multiplier above the limit acts as 1.5, one below 1 as 1.
    auto planesAt = [&](float fov) {
        // Each multiplier starts from a new observer and unwidened planes, and the planes come
        // back as bit patterns, so the comparisons below are exact.
        NativeWidescreenProjectionState observer;
        SetWindow(observer, 1280, 720, fov);
        auto s = Frustum(unit, 0x2E0000);
        Enter(observer, TavroA32Window::kNativeFrustumPc, s);
        return std::array<std::uint32_t, 4>{s.vfp[0], s.vfp[1], s.vfp[2], s.vfp[3]};
    };
    EXPECT_EQ(planesAt(2.0f), planesAt(1.5f));
    EXPECT_EQ(planesAt(0.5f), planesAt(1.0f));
    // Guards the two equalities above, which would also hold if the multiplier were ignored.
    EXPECT_NE(planesAt(1.5f), planesAt(1.0f));
}

TEST(NativeWidescreenFrustumPolicy, DegenerateCallsLeaveNoTraceAndOrthographicCallsOnlyCount) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row spoils only the left and right pair, with zero width, an infinity or a NaN; the
    // other four planes are usable.
    const std::vector<std::array<float, 6>> ignored{
        {0.5f, 0.5f, -1.0f, 1.0f, 1.0f, 10.0f},
        {-inf, 1.0f, -1.0f, 1.0f, 1.0f, 10.0f},
        {-1.0f, nan, -1.0f, 1.0f, 1.0f, 10.0f},
    };
    for (const auto& planes : ignored) {
        NativeWidescreenProjectionState observer;
        SetWindow(observer, 1280, 720, 1.0f);
        auto state = Frustum(planes, 0x2E0000);
        const auto before = state;
        Enter(observer, TavroA32Window::kNativeFrustumPc, state);
        // The same state also goes through the orthographic entry, so both paths have to turn the
        // degenerate planes away before recording a site.
        Enter(observer, TavroA32Window::kNativeOrthographicPc, state);
        EXPECT_EQ(0, std::memcmp(&before, &state, sizeof state));
        EXPECT_TRUE(observer.scene.callsites.empty());
        EXPECT_EQ(observer.scene.frustumCalls + observer.scene.orthographicCalls, 0u);
    }

    NativeWidescreenProjectionState observer;
    TavroNativeGame::NativeA32SceneViewProbe probe;
    observer.sceneViewProbe = &probe;
    // This window and multiplier would widen a perspective frustum, so unchanged registers show
    // that orthographic calls are left alone by design of the path and not for lack of a
    // correction.
    SetWindow(observer, 1920, 1080, 1.4f);
    auto state = Frustum({0.0f, 400.0f, 240.0f, 0.0f, -1.0f, 1.0f}, 0x2F0000);
    const auto before = state;
    Enter(observer, TavroA32Window::kNativeOrthographicPc, state);
    Enter(observer, TavroA32Window::kNativeOrthographicPc, state);
    // A second return address for the same entry point: three calls in total, split 2 and 1 over
    // two sites.
    state.r[14] = 0x2F0010;
    Enter(observer, TavroA32Window::kNativeOrthographicPc, state);
    // Undoes the test's own change, which would otherwise make the comparison of the whole state
    // fail.
    state.r[14] = before.r[14];
    EXPECT_EQ(0, std::memcmp(&before, &state, sizeof state));
    EXPECT_EQ(observer.scene.orthographicCalls, 3u);
    EXPECT_EQ(observer.scene.frustumCalls, 0u);
    EXPECT_EQ(probe.Stats().perspective_observations, 0u);
    ASSERT_EQ(observer.scene.callsites.size(), 2u);
    const auto& site = observer.scene.callsites.at({TavroA32Window::kNativeOrthographicPc, 0x2F0000u});
    EXPECT_EQ(site.calls, 2u);
    EXPECT_EQ(site.firstRight, 400.0f);
    // Orthographic sites keep the first bounds, such as the right edge of 400, but lastFrustum
    // stays all zero.
    EXPECT_EQ(site.lastFrustum, (std::array<float, 6>{}));

    // The probe is told the frustum as the guest will build it.
    auto frustum = Frustum({-1.0f, 1.0f, -0.6f, 0.6f, 1.0f, 100.0f}, 0x2E0000);
    Enter(observer, TavroA32Window::kNativeFrustumPc, frustum);
    Enter(observer, 0x2FDEA0, frustum);
    // The three orthographic calls gave the probe nothing. The two entries above add one
    // observation and one widened call between them, so the pair is not counted twice.
    EXPECT_EQ(probe.Stats().perspective_observations, 1u);
    EXPECT_EQ(observer.scene.frustumCalls, 1u);
}

}  // namespace

/*
 * Tests two pure selections: which reflection mode runs given what is available, and which
 * presentation settings the renderer should apply given the transaction state. Both are driven by
 * tables of cases, each pairing inputs with the full expected result.
 */
#include <gtest/gtest.h>

#include "fast/tavro/effects/display/display_time_selections.h"

namespace {

using namespace Fast::Tavro;
using Mode = ReflectionMode;

// Sets the fallback mode and turns on all five availability flags, so that a case can then take
// away exactly one condition.
ReflectionProviderAvailability Everything(Mode fallback) { return {fallback, true, true, true, true, true}; }

TEST(SelectReflectionProviderTest, SssrRunsOnlyWhenAskedForAndEverythingIsThere) {
    // The index k, from 0 to 4, picks the flag to clear. The pointers refer to the local value,
    // which is changed before it is returned by value.
    const auto one_missing = [](int k) {
        auto availability = Everything(Mode::HiZ);
        bool* flags[] = {&availability.sssr_passes_available, &availability.motion_vectors_available,
                         &availability.temporal_metadata_available, &availability.depth_not_w_buffer,
                         &availability.linear_color_available};
        *flags[k] = false;
        return availability;
    };
    // Off wins even when a fallback exists. SSSR needs all five flags, and losing any one gives
    // the fallback mode, as does asking for HiZ. With a default availability the result is Off.
    const struct {
        Mode requested;
        ReflectionProviderAvailability availability;
        Mode expected;
    } cases[] = {
        {Mode::Off, Everything(Mode::HiZ), Mode::Off},
        {Mode::FidelityFXSSSR, Everything(Mode::HiZ), Mode::FidelityFXSSSR},
        {Mode::HiZ, Everything(Mode::HiZ), Mode::HiZ},
        {Mode::HiZ, Everything(Mode::Off), Mode::Off},  // Hi-Z not built this frame
        {Mode::FidelityFXSSSR, one_missing(0), Mode::HiZ},
        {Mode::FidelityFXSSSR, one_missing(1), Mode::HiZ},
        {Mode::FidelityFXSSSR, one_missing(2), Mode::HiZ},
        {Mode::FidelityFXSSSR, one_missing(3), Mode::HiZ},
        {Mode::FidelityFXSSSR, one_missing(4), Mode::HiZ},
        {Mode::FidelityFXSSSR, ReflectionProviderAvailability{}, Mode::Off},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Several cases share the same modes, so the index is what identifies a failing one.
        EXPECT_EQ(SelectReflectionProvider(cases[i].requested, cases[i].availability), cases[i].expected)
            << "case " << i;
    }
}

TEST(ResolveRendererPresentationRequestTest, TransactionStatesAndFirstFrame) {
    using State = PresentationTransactionState;
    using Origin = RendererPresentationOrigin;
    // The settings, the target and the last known good value all differ, so the returned value
    // alone shows which source was chosen.
    GraphicsSettings settings;
    SetPresentationSettings(settings, {GraphicsWindowMode::Borderless, 1920, 1080, false});
    PresentationTransactionStatus status;
    status.Target = {GraphicsWindowMode::ExclusiveFullscreen, 2560, 1440, true};
    status.LastKnownGood = {GraphicsWindowMode::Windowed, 800, 480, true};
    // This is the value expected when there is nothing to present; the origin then still reads
    // Settings.
    const PresentationSettingsValue zero{GraphicsWindowMode::Windowed, 0, 0, false};

    // The applied flag suppresses the request only in Idle and AwaitingConfirmation, where the
    // value comes from the settings. Applying and RollingBack present their own value whether or
    // not something was applied before.
    const struct {
        State state;
        bool already_applied;
        bool present;
        Origin origin;
        PresentationSettingsValue value;
    } cases[] = {
        {State::Idle, false, true, Origin::Settings, GetPresentationSettings(settings)},
        {State::Idle, true, false, Origin::Settings, zero},
        {State::Applying, false, true, Origin::TransactionTarget, status.Target},
        {State::Applying, true, true, Origin::TransactionTarget, status.Target},
        {State::AwaitingConfirmation, false, true, Origin::Settings, GetPresentationSettings(settings)},
        {State::AwaitingConfirmation, true, false, Origin::Settings, zero},
        {State::RollingBack, false, true, Origin::LastKnownGood, status.LastKnownGood},
        {State::RollingBack, true, true, Origin::LastKnownGood, status.LastKnownGood},
    };
    for (const auto& c : cases) {
        // Only the state changes between cases; the target and last known good value stay filled
        // in, so Idle must ignore them.
        status.State = c.state;
        const auto request = ResolveRendererPresentationRequest(settings, status, c.already_applied);
        SCOPED_TRACE(testing::Message() << "state " << int(c.state) << " applied " << c.already_applied);
        EXPECT_EQ(request.present, c.present);
        EXPECT_EQ(request.origin, c.origin);
        EXPECT_EQ(request.value, c.value);
    }
}

}  // namespace

#pragma once

// What the stand-in DLSS module saw, read by the tests through its exported record.

#include <cstdint>

#include "fast/dlss_module.h"

struct DlssFixtureState {
    int liveFeatures = 0;
    int createdFeatures = 0;
    int evaluations = 0;
    int contexts = 0;
    Fast::Tavro::DlssFeatureParameters lastParameters;
    void* lastCommandBuffer = nullptr;
    void* lastFeature = nullptr;
    Fast::Tavro::DlssEvaluation lastEvaluation;
};

// Feature creation with these output widths fails: with a message, or with a buffer full of text and
// no terminating NUL.
inline constexpr std::uint32_t kDlssFixtureRefusedWidth = 13;
inline constexpr std::uint32_t kDlssFixtureUnterminatedWidth = 14;
inline constexpr const char* kDlssFixtureStateSymbol = "interop_dlss_fixture_state";

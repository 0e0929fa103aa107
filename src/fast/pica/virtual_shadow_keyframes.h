#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {

// What one frame of the keyframe sequence decided.
struct VirtualShadowKeyframeState {
    bool cut = false;      // slot 0 rebuilt for the current direction and shown at once
    bool rotated = false;  // switched to a finished construction
    bool started = false;  // a construction started
    std::int32_t displayed = -1;
    std::int32_t older = -1;         // slot blended from, or -1
    std::int32_t constructing = -1;  // slot under construction, or -1
    std::uint32_t constructionBudget = 0;  // pages this frame; 0xFFFFFFFF finishes now
    std::uint32_t constructionFrames = 0;  // this one included
    bool unboundedConstruction = false;
    float weight = 1.0f;  // of the displayed layout in the blend
};

// Keeps the displayed shadow layout's direction fixed while the light drifts, builds the layout for the
// new direction over several frames at a bounded page rate, then switches and blends the two.
struct VirtualShadowKeyframes {
    static constexpr std::uint32_t kUnboundedBudget = 0xFFFFFFFFu;

    bool keyframed = true;  // three tiles fit side by side in one image; else the sequence only cuts
    double cutDegrees = 0.25;
    double keyframeDegrees = 0.002;
    double budgetReferenceDegrees = 0.5;
    double maximumStepDegrees = 8.0;
    std::uint32_t minimumPagesPerFrame = 16;
    std::uint32_t maximumPagesPerFrame = 64;
    double budgetScale = 1.25;  // also blend frames per construction frame
    double unboundedFactor = 2.0;

    VirtualShadowKeyframeState state;
    std::array<std::array<float, 3>, 3> slotDirections{};
    std::int32_t displayedSlot = -1;
    std::int32_t olderSlot = -1;
    std::int32_t constructingSlot = -1;
    std::uint64_t sceneKey = 0;
    std::uint64_t settingsKey = 0;
    std::uint32_t blendFrame = 0;
    std::uint32_t blendFrames = 1;
    double smoothedDegrees = 0.0;
    bool hasSmoothed = false;
    std::array<float, 3> previousDirection{};
    bool hasPrevious = false;
    std::uint32_t constructionFrames = 0;
    std::uint32_t recordedConstructionFrames = 0;
    std::uint32_t unboundedAfter = 0;  // plus one

    // Once per frame, before the slots are prepared; `pageCount` is the displayed slot's resident pages.
    const VirtualShadowKeyframeState& Begin(const std::array<float, 3>& direction, std::uint64_t sceneKey,
                                            std::uint64_t settingsKey, std::uint32_t pageCount);
    // After the constructing slot was prepared and drawn; 0 pending pages completes it.
    const VirtualShadowKeyframeState& EndConstruction(std::uint32_t pendingPages);

    // Angle between a and b in degrees, in double precision.
    static double AngleDegrees(const std::array<float, 3>& a, const std::array<float, 3>& b);

private:
    void ReportSlots();
};

}  // namespace Fast::Renderer3ds

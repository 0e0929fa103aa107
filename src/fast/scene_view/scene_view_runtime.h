#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "fast/scene_view/pica_perspective_camera_state.h"

namespace Fast::Tavro {

// The latest perspective camera the title published, for readers on any thread. Invalid
// publications are ignored silently and consume no revision; revisions only ever increase.
class SceneViewRuntime {
public:
    // The process-wide runtime.
    static SceneViewRuntime& Instance();

    SceneViewRuntime() = default;
    SceneViewRuntime(const SceneViewRuntime&) = delete;
    SceneViewRuntime& operator=(const SceneViewRuntime&) = delete;

    // A frustum alone keeps the camera of the held state, if any.
    void PublishPerspective(std::uint32_t sourceBlock, std::uint32_t sourceReturn, float left, float right,
                            float bottom, float top, float near, float far);
    void PublishPerspectiveCamera(std::uint32_t sourceBlock, std::uint32_t sourceReturn, float left, float right,
                                  float bottom, float top, float near, float far, const std::array<float, 3>& eye,
                                  const std::array<float, 3>& target);
    void PublishCamera(const std::array<float, 3>& eye, const std::array<float, 3>& target);

    std::optional<Renderer3ds::PicaPerspectiveCameraState> LatestPerspective() const;
    // Drops the held state; the revision counter keeps counting.
    void Reset();

private:
    mutable std::mutex mMutex;
    std::uint64_t mNextRevision = 0;
    std::optional<Renderer3ds::PicaPerspectiveCameraState> mState;
};

}  // namespace Fast::Tavro

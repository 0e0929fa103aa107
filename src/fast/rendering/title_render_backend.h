#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "fast/records/title_presentation_settings_view.h"
#include "fast/records/title_scene_view_submission.h"

namespace Fast::Tavro {

// The title's overlay, presentation-settings and scene-view requests. Obtained from a rendering API
// by dynamic cast; a failed cast means the feature is absent.
class TitleRenderBackend {
public:
    virtual ~TitleRenderBackend();

    // (width, height); callers use it only when both are non-zero, else the window size.
    virtual std::pair<std::uint32_t, std::uint32_t> OverlayOutputSize() const = 0;
    // Readies the presented image so that the following UI drawing lands on top of it.
    virtual bool PrepareOverlay(std::string* error) = 0;
    virtual bool ApplyPresentationSettings(const TitlePresentationSettingsView& settings, std::string* error) = 0;
    // While held, presentation-setting changes are deferred.
    virtual void SetPresentationSettingsHeld(bool held) = 0;
    virtual bool PublishSceneView(const TitleSceneViewSubmission& submission) = 0;
    // Drops title-derived renderer state (set-up, savestate loads).
    virtual bool ResetTitleState(std::string* error) = 0;
};

}  // namespace Fast::Tavro

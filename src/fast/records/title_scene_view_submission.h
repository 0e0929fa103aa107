#pragma once

namespace Fast::Tavro {

// The frame's scene-view probe result; the window session defines it.
struct TitleSceneViewSubmission;

}  // namespace Fast::Tavro

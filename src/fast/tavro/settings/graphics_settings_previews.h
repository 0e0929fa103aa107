#pragma once

namespace Fast::Tavro {

// Ends every live settings preview; this build shows none.
void EndGraphicsSettingsPreviews();
// The F2 switch: flips the runtime's native-presentation override, then ends the previews.
void ToggleGraphicsNativePresentation();

}  // namespace Fast::Tavro

#pragma once

namespace Fast::Tavro {

class GraphicsSettingsRuntime;

// The keep-or-revert prompt of a display change, drawn every frame: it opens while the change waits
// for confirmation (starting the countdown), shows the output size and the seconds left, and closes
// itself once the change is no longer waiting. Main thread.
void DrawDisplayConfirmation();
void DrawDisplayConfirmation(GraphicsSettingsRuntime& runtime);

}  // namespace Fast::Tavro

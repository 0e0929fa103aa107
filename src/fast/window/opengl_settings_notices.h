#pragma once

// What the OpenGL GUI host says about the graphics settings. That renderer installs no persistence
// port and has no settings window: of the settings it runs the frame rate and the camera only, taken
// from the override variables or a settings schedule.

namespace Fast {

// Said at start-up when the configuration holds a "Graphics" block, which is never read.
extern const char* const kOpenGlUnreadGraphicsBlockNotice;
// Said at the first press of the settings window's shortcut.
extern const char* const kOpenGlSettingsWindowNotice;

// At start-up: the unread block, when there is one. The settings the override variables ask for that
// this renderer does not run are the session's to say, in the one report of the run.
void ReportOpenGlSettingsAtStartup();

}  // namespace Fast

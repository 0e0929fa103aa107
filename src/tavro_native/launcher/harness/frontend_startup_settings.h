#pragma once

namespace SondrelFrontend {

// Reads the interface scale and the audio output settings of the framework configuration into the
// frontend's process-wide values: "Interface.Scale" into MenuSize (0.8 to 1.25), "Audio.Volume"
// into Sondrel::OutputVolume (0 to 1) and "Audio.Muted" into Sondrel::OutputMuted. A missing key, or
// a missing configuration, gives the default: 1.0, 1.0 and false.
void InitializeTouch();

}  // namespace SondrelFrontend

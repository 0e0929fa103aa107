#pragma once

#include "platform/fatal_signal.h"

namespace tavro_platform {

// Gathers what does not change during the run (system and processor description) so that a later
// write from a signal handler needs no allocation and no unsafe call.
void PrepareMinidumpWriter();

// Writes a dump of the running process to path in the public minidump file format: header, system
// information, an exception record when signal is given, the thread list (registers and stack of the
// signalled thread, or of the calling thread when there is no signal) and the module list. The
// file appears complete or not at all: it is written beside path and renamed into place, and on
// failure nothing is left. Returns false and stores the error number in error_code (may be null).
// Async-signal-safe when signal is given and the writer was prepared; one write at a time.
bool WriteMinidumpFile(const char* path, const FatalSignal* signal, int* error_code);

}  // namespace tavro_platform

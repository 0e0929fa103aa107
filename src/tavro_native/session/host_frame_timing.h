#pragma once

// Moved to the session records, which the run summary reads.
#include "tavro_native/session/records/host_frame_timing.h"

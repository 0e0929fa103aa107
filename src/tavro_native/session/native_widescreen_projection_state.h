#pragma once

// Moved to the session records, which the run summary reads.
#include "tavro_native/session/records/native_widescreen_projection_state.h"

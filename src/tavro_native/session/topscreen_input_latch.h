#pragma once

// Moved to the session records, which the run summary reads.
#include "tavro_native/session/records/topscreen_input_latch.h"

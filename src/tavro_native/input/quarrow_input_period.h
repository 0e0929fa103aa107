#pragma once

// The seconds one poll of host input covers. Time of host frames without a guest refresh is gathered
// so the refresh that consumes the input sees all of it.

namespace Quarrow::Input {

// Clamps the frame's seconds to 0..0.25 (non-finite counts as 0) and gathers them in `pending`
// (capped at 0.25). With `consume` returns and clears the gathered time, else returns this frame's;
// never less than 0.001.
double ConsumeInputPeriod(double elapsed_seconds, bool consume, double& pending);

}  // namespace Quarrow::Input

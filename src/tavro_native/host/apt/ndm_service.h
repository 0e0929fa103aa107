#pragma once

// What the title asked of background networking; only recorded.

namespace TavroNativeGame {

struct NativeA32CtrNdmState {
    bool ndm_scheduler_suspended = false;
    bool ndm_scheduler_runs_in_background = false;
};

}  // namespace TavroNativeGame

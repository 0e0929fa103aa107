// A guest for the refresh's clock and HID steps: the primary thread opens the HID service, maps its
// shared block and starts two sleepers, then exits. Each sleeper sleeps its own duration once, notes
// the system tick it woke at and the order it woke in, and exits; after both, no thread is left.
#include "title_services.h"

#define SLEEPER_PRIORITY 0x31

struct refresh_title_results {
    u32 failure;  // result code of the step that failed, 0 when none did
    u32 started;  // both sleepers created
    u32 woken;    // sleepers woken so far
    u32 order[2];  // sleeper indexes in the order they woke
    u32 wake_tick_low[2];  // by sleeper index
    u32 wake_tick_high[2];
};

volatile struct refresh_title_results refresh_title_results;
// Written by the tests before the first run when they need other durations.
volatile s64 refresh_title_sleep_nanoseconds[2] = {2000000, 6000000};

static u8 sleeper_stacks[2][512] __attribute__((aligned(8)));

void title_worker_entry(u32 index);

volatile u32 *const title_failure = &refresh_title_results.failure;

void title_worker(u32 index) {
    svc_sleep_thread(refresh_title_sleep_nanoseconds[index]);
    const u64 tick = svc_get_system_tick();
    const u32 slot = refresh_title_results.woken;
    refresh_title_results.order[slot] = index;
    refresh_title_results.wake_tick_low[index] = (u32)tick;
    refresh_title_results.wake_tick_high[index] = (u32)(tick >> 32);
    refresh_title_results.woken = slot + 1;
}

void title_main(void) {
    connect_srv();
    map_hid(get_service("hid:USER"));
    for (u32 i = 0; i < 2; ++i) {
        u32 thread = 0;
        const u32 stack_top = (u32)(sleeper_stacks[i] + sizeof(sleeper_stacks[i]));
        if (svc_create_thread(&thread, title_worker_entry, i, stack_top, SLEEPER_PRIORITY, -2) != 0) {
            fail(3);
        }
    }
    refresh_title_results.started = 1;
}

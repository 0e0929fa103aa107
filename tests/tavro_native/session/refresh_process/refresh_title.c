// A guest for the refresh's clock and HID steps: the primary thread opens the HID service, maps its
// shared block and starts two sleepers, then exits. Each sleeper sleeps its own duration once, notes
// the system tick it woke at and the order it woke in, and exits; after both, no thread is left.
#include "title_os.h"

#define HID_SHARED_ADDRESS 0x10000000u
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

void refresh_title_sleeper_entry(u32 index);

static void fail(u32 code) __attribute__((noreturn));
static void fail(u32 code) {
    refresh_title_results.failure = code == 0 ? 0xFFFFFFFFu : code;
    svc_exit_thread();
}

static volatile u32 *request(u32 session) {
    volatile u32 *cmd = ipc_command_buffer();
    const u32 result = svc_send_sync_request(session);
    if (result != 0) fail(result);
    if (cmd[1] != 0) fail(cmd[1]);
    return cmd;
}

static u32 open_hid(void) {
    u32 srv = 0;
    if (svc_connect_to_port(&srv, "srv:") != 0) fail(1);
    volatile u32 *cmd = ipc_command_buffer();
    cmd[0] = ipc_header(1, 0, 2);
    cmd[1] = 0x20;
    cmd[2] = 0;
    request(srv);
    cmd[0] = ipc_header(5, 4, 0);
    cmd[1] = 0x3A646968u;  // "hid:"
    cmd[2] = 0x52455355u;  // "USER"
    cmd[3] = 8;
    cmd[4] = 0;
    return request(srv)[3];
}

static void map_hid(u32 hid) {
    volatile u32 *cmd = ipc_command_buffer();
    cmd[0] = ipc_header(0xA, 0, 0);
    request(hid);
    if (svc_map_memory_block(cmd[3], HID_SHARED_ADDRESS, 1, 0x10000000u) != 0) fail(2);
}

void refresh_title_sleeper(u32 index) {
    svc_sleep_thread(refresh_title_sleep_nanoseconds[index]);
    const u64 tick = svc_get_system_tick();
    const u32 slot = refresh_title_results.woken;
    refresh_title_results.order[slot] = index;
    refresh_title_results.wake_tick_low[index] = (u32)tick;
    refresh_title_results.wake_tick_high[index] = (u32)(tick >> 32);
    refresh_title_results.woken = slot + 1;
}

void refresh_title_main(void) {
    map_hid(open_hid());
    for (u32 i = 0; i < 2; ++i) {
        u32 thread = 0;
        const u32 stack_top = (u32)(sleeper_stacks[i] + sizeof(sleeper_stacks[i]));
        if (svc_create_thread(&thread, refresh_title_sleeper_entry, i, stack_top, SLEEPER_PRIORITY, -2) != 0) {
            fail(3);
        }
    }
    refresh_title_results.started = 1;
}

// The title's option functions as the frontend settings call them, reduced to a log: each call is
// recorded with its arguments in the call log and returns the value the test scripted for it.

typedef unsigned int u32;
typedef unsigned char u8;

enum {
    IS_SONG_UI_OPEN,
    IS_SONG_UI_READY,
    CLOSE_SONG_UI,
    GET_HUD_SCALE,
    SET_HUD_SCALE,
    GET_CAMERA_DISTANCE,
    SET_CAMERA_DISTANCE,
    GET_CAMERA_MODE,
    SET_CAMERA_MODE,
    GET_MOVEMENT_OPTION,
    SET_MOVEMENT_OPTION,
    SET_MANUAL_JUMP,
    FUNCTION_COUNT
};

#define LOG_CAPACITY 64

struct frontend_call {
    u32 function;
    u32 arg0;
    u32 arg1;
};

// Non-zero once the game context exists; the test sets it.
volatile u32 frontend_game_context;
// The record of in-game options; the options live at +15, +45 and +5080.
volatile u8 frontend_save_context[5120] = {[15] = 1, [45] = 1, [5080] = 0};

volatile u32 frontend_results[FUNCTION_COUNT];
volatile u32 frontend_movement_results[3];
volatile u32 frontend_call_count;
volatile struct frontend_call frontend_calls[LOG_CAPACITY];

static u32 record(u32 function, u32 arg0, u32 arg1) {
    u32 slot = frontend_call_count;
    if (slot < LOG_CAPACITY) {
        frontend_calls[slot].function = function;
        frontend_calls[slot].arg0 = arg0;
        frontend_calls[slot].arg1 = arg1;
    }
    frontend_call_count = slot + 1;
    return frontend_results[function];
}

u32 InputRemap_IsVellunaUiOpen(void) { return record(IS_SONG_UI_OPEN, 0, 0); }
u32 InputRemap_IsVellunaUiReady(void) { return record(IS_SONG_UI_READY, 0, 0); }
u32 InputRemap_CloseVellunaUi(void) { return record(CLOSE_SONG_UI, 0, 0); }
u32 NativeHud_GetScalePercent(void) { return record(GET_HUD_SCALE, 0, 0); }
u32 NativeHud_SetScalePercent(u32 percent) { return record(SET_HUD_SCALE, percent, 0); }
u32 Camera_GetDistanceOption(void) { return record(GET_CAMERA_DISTANCE, 0, 0); }
u32 Camera_SetDistanceOption(u32 option) { return record(SET_CAMERA_DISTANCE, option, 0); }
u32 Camera_GetControlMode(void) { return record(GET_CAMERA_MODE, 0, 0); }
u32 Camera_SetControlMode(u32 mode) { return record(SET_CAMERA_MODE, mode, 0); }

u32 MovementOptions_Get(u32 option) {
    record(GET_MOVEMENT_OPTION, option, 0);
    return option < 3 ? frontend_movement_results[option] : 0xFFFFFFFFu;
}

u32 MovementOptions_Set(u32 option, u32 value) { return record(SET_MOVEMENT_OPTION, option, value); }
u32 ManualJump_Set(u32 mode) { return record(SET_MANUAL_JUMP, mode, 0); }

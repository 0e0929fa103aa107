// The scene-transition helpers of a title, reduced to what the scenario bootstrap calls and reads:
// a request that takes a transition only while none is pending, the effect preparation, and a scene
// loader step that the tests run in place of the title's frame loop.

typedef unsigned int u32;
typedef unsigned short u16;
typedef short s16;
typedef unsigned char u8;

#define TRIGGER_DOOR 0x14
#define EFFECT_DOOR 5
#define EFFECT_OTHER 1

struct scenario_play_state {
    u32 frame;              // 0x00
    u32 reserved0[3];
    u16 scene_id;           // 0x10
    u16 reserved1;
    u32 reserved2[3];
    s16 pending_entrance;   // 0x20, negative: none
    u8 pending_trigger;     // 0x22
    u8 reserved3;
    u8 transition_effect;   // 0x24
};

_Static_assert(__builtin_offsetof(struct scenario_play_state, scene_id) == 0x10, "scene offset");
_Static_assert(__builtin_offsetof(struct scenario_play_state, pending_entrance) == 0x20, "pending offset");
_Static_assert(__builtin_offsetof(struct scenario_play_state, pending_trigger) == 0x22, "trigger offset");
_Static_assert(__builtin_offsetof(struct scenario_play_state, transition_effect) == 0x24, "effect offset");

volatile u32 scenario_current_entrance;
volatile struct scenario_play_state scenario_play_state = {.pending_entrance = -1};

u32 scenario_request_transition(volatile struct scenario_play_state* play, u32 entrance, u32 trigger) {
    if (play->pending_entrance >= 0) return 0;
    play->pending_entrance = (s16)entrance;
    play->pending_trigger = (u8)trigger;
    return 1;
}

void scenario_prepare_transition_effect(volatile struct scenario_play_state* play) {
    play->transition_effect = play->pending_trigger == TRIGGER_DOOR ? EFFECT_DOOR : EFFECT_OTHER;
}

// Entrances are numbered in blocks of sixteen per scene.
void scenario_load_pending(volatile struct scenario_play_state* play) {
    if (play->pending_entrance < 0) return;
    scenario_current_entrance = (u32)play->pending_entrance;
    play->scene_id = (u16)((u32)play->pending_entrance >> 4);
    play->pending_entrance = -1;
    ++play->frame;
}

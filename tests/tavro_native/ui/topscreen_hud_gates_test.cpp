/*
 * Checks the gates that decide whether the top-screen HUD and the quest page may be drawn, by
 * writing words into a fake guest memory and reading the gates back. The compositor tests start
 * from a state where the gate is open and change one thing at a time; the others cover the
 * cutscene rule and the pause and scene checks. Throughout, a closed gate is a successful read
 * with a negative answer, while an unreadable address is a failure with its own message.
 */
#include "tavro_native/ui/topscreen_hud_gates.h"

#include <gtest/gtest.h>

#include "topscreen_hud_test_memory.h"

namespace TavroNativeGame {
namespace {

using test::HudMemory;
using test::kHudHeap;

constexpr std::uint32_t kGatesContext = kHudHeap;
// Far enough above the context that its highest offset used here, 0x7F40, stays clear of the
// player's fields.
constexpr std::uint32_t kGatesPlayer = kHudHeap + 0x10000;

// Every condition of the compositor gate holds; the player is neither in a cutscene nor busy.
void SeedActiveGameplay(HudMemory& m, bool player) {
    // Writes only the words that must be non-zero. The conditions that must not hold are left as a
    // fresh HudMemory has them, so each test needs its own instance.
    m.Put<std::uint32_t>(0x5043E0, kGatesContext);
    m.Put<std::uint8_t>(kGatesContext + 0x100, 3);
    m.Put<std::uint8_t>(kGatesContext + 0x101, 2);
    m.Put<std::uint16_t>(0x58799C, 1);
    m.Put<std::uint16_t>(kGatesContext + 0x2E30, 1);
    m.Put<std::uint32_t>(kGatesContext + 0x20AC, player ? kGatesPlayer : 0);
}

TEST(TopScreenHudCompositorGate, ActiveInPlainGameplay) {
    HudMemory m;
    SeedActiveGameplay(m, true);
    TopScreenHudCompositorGate gate;
    std::string message;
    ASSERT_TRUE(ReadTopScreenHudCompositorGate(m.Memory(), &gate, &message)) << message;
    EXPECT_TRUE(gate.active);

    // Readiness may come from the global word instead.
    m.Put<std::uint16_t>(kGatesContext + 0x2E30, 0);
    m.Put<std::uint32_t>(0x4FC690, 1);
    ASSERT_TRUE(ReadTopScreenHudCompositorGate(m.Memory(), &gate, &message));
    EXPECT_TRUE(gate.active);
}

TEST(TopScreenHudCompositorGate, EachConditionClosesIt) {
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t value;
        int width;
    } cases[] = {
        {"scene mode", kGatesContext + 0x100, 4, 1},      {"scene variant", kGatesContext + 0x101, 1, 1},
        {"hud word", 0x58799C, 0, 2},                {"context word", kGatesContext + 0x318C, 1, 2},
        {"scene word", 0x588E3C, 4, 4},              {"readiness", kGatesContext + 0x2E30, 0, 2},
        {"context byte", kGatesContext + 0x7F40, 1, 1},   {"player hud", kGatesPlayer + 0x224E, 1, 2},
        {"context cutscene", kGatesContext + 0x22A0, 1, 1}, {"pause tab", 0x50A530, 1, 4},
    };
    // Fresh memory for each row, so exactly one condition differs from the open state and a closed
    // gate can be traced to it.
    for (const Case& c : cases) {
        HudMemory m;
        SeedActiveGameplay(m, true);
        // The fields differ in size, and writing one with the wrong width would also change its
        // neighbours.
        if (c.width == 1) m.Put<std::uint8_t>(c.address, static_cast<std::uint8_t>(c.value));
        if (c.width == 2) m.Put<std::uint16_t>(c.address, static_cast<std::uint16_t>(c.value));
        if (c.width == 4) m.Put<std::uint32_t>(c.address, c.value);
        TopScreenHudCompositorGate gate;
        // Starts as true, so a read that succeeds without storing its answer fails the check
        // below.
        gate.active = true;
        std::string message;
        ASSERT_TRUE(ReadTopScreenHudCompositorGate(m.Memory(), &gate, &message)) << c.name << ": " << message;
        EXPECT_FALSE(gate.active) << c.name;
    }
}

// With a player present, the same context byte closes the gate, as the "context cutscene" row
// shows. Without one the gate stays open.
TEST(TopScreenHudCompositorGate, NoPlayerSkipsTheCutsceneTest) {
    HudMemory m;
    SeedActiveGameplay(m, false);
    m.Put<std::uint8_t>(kGatesContext + 0x22A0, 1);  // would read as a cutscene if the test were made
    TopScreenHudCompositorGate gate;
    std::string message;
    ASSERT_TRUE(ReadTopScreenHudCompositorGate(m.Memory(), &gate, &message)) << message;
    EXPECT_TRUE(gate.active);
}

TEST(TopScreenHudCompositorGate, FailureMessages) {
    std::string message;
    TopScreenHudCompositorGate gate;
    EXPECT_FALSE(ReadTopScreenHudCompositorGate(HudMemory().Memory(), nullptr, &message));
    EXPECT_EQ(message, "TopScreen HUD compositor gate output is null");
    {
        HudMemory m;  // context 0
        EXPECT_FALSE(ReadTopScreenHudCompositorGate(m.Memory(), &gate, &message));
        EXPECT_EQ(message, "cannot read native TopScreen HUD compositor gate");
    }
    {
        HudMemory m;
        SeedActiveGameplay(m, true);
        // The context itself is readable, so the failure comes from the later read of player
        // fields and carries that step's message.
        m.Put<std::uint32_t>(kGatesContext + 0x20AC, 0x3000000);  // unmapped player
        EXPECT_FALSE(ReadTopScreenHudCompositorGate(m.Memory(), &gate, &message));
        EXPECT_EQ(message, "cannot read native TopScreen player HUD state");
        EXPECT_FALSE(gate.active);
    }
    {
        HudMemory m;
        SeedActiveGameplay(m, true);
        // 0xFFFFFF00 + 0x100 does not fit in 32 bits; the read must fail and not wrap round to
        // address 0.
        m.Put<std::uint32_t>(0x5043E0, 0xFFFFFF00u);  // context fields beyond the address space
        EXPECT_FALSE(ReadTopScreenHudCompositorGate(m.Memory(), &gate, &message));
        EXPECT_EQ(message, "cannot read native TopScreen HUD compositor gate");
    }
    {
        HudMemory m(0x50A530);  // the last pause tab word unmapped
        // Maps memory again from 0x50B000, so the words at 0x58799C and 0x588E3C stay readable and
        // the pause tab word is the only one the gate cannot reach.
        m.Map("upper", 0x50B000, 0xE0000);
        SeedActiveGameplay(m, true);
        EXPECT_FALSE(ReadTopScreenHudCompositorGate(m.Memory(), &gate, &message));
        EXPECT_EQ(message, "cannot read native TopScreen competing UI owner");
    }
}

TEST(TopScreenGameplayCutscene, ContextByteOrPlayerRule) {
    HudMemory m;
    // Starts as true, so the first check proves that false was really written.
    bool cutscene = true;
    std::string message;
    ASSERT_TRUE(ReadTopScreenGameplayInCutsceneMode(m.Memory(), kGatesContext, kGatesPlayer, &cutscene, &message));
    EXPECT_FALSE(cutscene);
    // This one bit in the player's word is enough for a cutscene while the context byte is still
    // clear.
    m.Put<std::uint32_t>(kGatesPlayer + 0x1710, 0x20000000);
    ASSERT_TRUE(ReadTopScreenGameplayInCutsceneMode(m.Memory(), kGatesContext, kGatesPlayer, &cutscene, &message));
    EXPECT_TRUE(cutscene);
    // Clears the player's bit again, so the next result can only come from the context byte. The
    // value 2 there shows that the byte need not be exactly 1.
    m.Put<std::uint32_t>(kGatesPlayer + 0x1710, 0);
    m.Put<std::uint8_t>(kGatesContext + 0x22A0, 2);
    ASSERT_TRUE(ReadTopScreenGameplayInCutsceneMode(m.Memory(), kGatesContext, kGatesPlayer, &cutscene, &message));
    EXPECT_TRUE(cutscene);
    EXPECT_FALSE(ReadTopScreenGameplayInCutsceneMode(m.Memory(), kGatesContext, 0x3000000, &cutscene, &message));
    EXPECT_EQ(message, "cannot read native TopScreen cutscene mode");
    EXPECT_FALSE(ReadTopScreenGameplayInCutsceneMode(m.Memory(), kGatesContext, kGatesPlayer, nullptr, &message));
    EXPECT_EQ(message, "TopScreen cutscene-mode output is null");
}

TEST(TopScreenQuestPageDrawGate, PauseTabsThenSceneGate) {
    // 0x5C3F71 lies outside this memory: reading it would fail.
    HudMemory m(0x5C0000);
    bool suppressed = true;
    std::string message;
    // With false the scene byte is not consulted, so the call succeeds although that address is
    // unmapped. The next call passes true and fails on it.
    ASSERT_TRUE(ReadTopScreenQuestPageDrawSuppressed(m.Memory(), false, &suppressed, &message)) << message;
    EXPECT_FALSE(suppressed);
    EXPECT_FALSE(ReadTopScreenQuestPageDrawSuppressed(m.Memory(), true, &suppressed, &message));
    EXPECT_EQ(message, "cannot read native TopScreen runtime scene gate");
    // A non-zero pause word settles the answer before the scene byte is read, so the call that has
    // just failed now succeeds and reports the page as suppressed.
    m.Put<std::uint32_t>(0x50672C, 7);
    ASSERT_TRUE(ReadTopScreenQuestPageDrawSuppressed(m.Memory(), true, &suppressed, &message));
    EXPECT_TRUE(suppressed);

    HudMemory full;
    ASSERT_TRUE(ReadTopScreenQuestPageDrawSuppressed(full.Memory(), true, &suppressed, &message));
    EXPECT_FALSE(suppressed);
    full.Put<std::uint8_t>(0x5C3F71, 1);
    ASSERT_TRUE(ReadTopScreenQuestPageDrawSuppressed(full.Memory(), true, &suppressed, &message));
    EXPECT_TRUE(suppressed);
    EXPECT_FALSE(ReadTopScreenQuestPageDrawSuppressed(full.Memory(), true, nullptr, &message));
    EXPECT_EQ(message, "TopScreen Quest draw gate output is null");
    // This memory ends below the pause words, so the call fails even when the scene byte is not
    // asked for.
    HudMemory none(0x504000);
    EXPECT_FALSE(ReadTopScreenQuestPageDrawSuppressed(none.Memory(), false, &suppressed, &message));
    EXPECT_EQ(message, "cannot read native TopScreen pause owner");
}

}  // namespace
}  // namespace TavroNativeGame

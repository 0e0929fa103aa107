// The grass interactors collected from the play state's actor lists.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "actor_scene_fixture.h"
#include "tavro_native/hooks/native_actor_visibility.h"

namespace {

using namespace TavroNativeGame;
using tavro_test::ActorScene;

// Fills actor lists in guest memory, runs the interactor collector over them and compares the
// records or diagnostic text that come back. An actor reaches the collector in two steps: Add puts
// it on a list with position, id and update routine, then this helper writes the 16-bit radius,
// height and shift at 0xB0, 0xB2 and 0xB4. Add leaves those three fields alone, so they stay zero
// without the second step, and zero height yields no interactor. Tests that need odd lists relink
// the next pointer at 0x130 or rewrite a count after Add has built a regular list.
void Cylinder(ActorScene& scene, std::uint32_t actor, std::int16_t radius, std::int16_t height, std::int16_t shift) {
    scene.guest.Put16(actor + 0xB0, static_cast<std::uint16_t>(radius));
    scene.guest.Put16(actor + 0xB2, static_cast<std::uint16_t>(height));
    scene.guest.Put16(actor + 0xB4, static_cast<std::uint16_t>(shift));
}

// Covers the filter, the order and the kind of each record in one scene. Lists are walked by
// index, so list 0 comes first although its actor is added third.
TEST(NativeActorInteractions, CylindersBecomeInteractorsInListOrder) {
    ActorScene scene;
    const std::uint32_t player = scene.Add(2, 0, 10.0f, 0x0000, 3.0f);
    // Shares list 2 with the player but has a non-zero id, and is expected as kind 1: being on
    // that list is not enough for kind 0.
    const std::uint32_t bush = scene.Add(2, 1, 20.0f, 0x0125);
    const std::uint32_t flat = scene.Add(0, 2, 30.0f, 0x0125);
    const std::uint32_t horse = scene.Add(5, 3, 40.0f, 0x009A);
    const std::uint32_t riderOn = scene.Add(5, 4, 50.0f, 0x0014);
    const std::uint32_t riderOff = scene.Add(5, 5, 60.0f, 0x0014);
    const std::uint32_t idle = scene.Add(5, 6, 70.0f, 0x0125);
    Cylinder(scene, player, 12, 50, -4);
    Cylinder(scene, bush, 10, 7, 0);
    Cylinder(scene, flat, 10, 0, 0);  // no height: no interactor
    Cylinder(scene, horse, 30, 80, 0);
    Cylinder(scene, riderOn, 10, 40, 0);
    Cylinder(scene, riderOff, 10, 40, 0);
    Cylinder(scene, idle, 10, 40, 0);
    // The two riders have the same id, list and cylinder size and differ in this byte alone, so it
    // decides between kind 1 (set) and kind 2 (clear).
    scene.guest.Put8(riderOn + 0x1B0, 1);
    scene.guest.Put8(riderOff + 0x1B0, 0);
    scene.guest.Put32(idle + 0x13C, 0);  // no update routine

    const auto interactors = CollectNativeActorInteractions(scene.guest.Memory(), ActorScene::kPlayState, 77);
    // Seven actors were added; flat and idle drop out, which leaves player, bush, horse, riderOn
    // and riderOff.
    ASSERT_EQ(interactors.size(), 5u);
    const auto& p = interactors[0];
    EXPECT_EQ(p.kind, 0);
    EXPECT_EQ(p.identity, player);
    EXPECT_EQ(p.context, ActorScene::kPlayState);
    // The shift is added to y: 0 + (-4) = -4. World z is the negated depth that was passed to Add.
    EXPECT_EQ(p.position, (std::array<float, 3>{3.0f, -4.0f, -10.0f}));
    EXPECT_EQ(p.previousPosition, p.position);
    EXPECT_EQ(p.velocity, (std::array<float, 3>{}));
    EXPECT_EQ(p.radius, 12.0f);
    // The record holds half of the guest height: 50 gives 25 here, and the odd 7 gives 3.5 below,
    // so the halving must happen in floating point.
    EXPECT_EQ(p.height, 25.0f);
    EXPECT_EQ(p.frame, 77u);
    EXPECT_EQ(p.discontinuity, 0);
    // The low 32 bits are the actor's address and the bits above them its id. The player's id is
    // 0, so its identity above equals the bare address.
    EXPECT_EQ(interactors[1].identity, bush | std::uint64_t{0x125} << 32);
    EXPECT_EQ(interactors[1].kind, 1);
    EXPECT_EQ(interactors[1].height, 3.5f);
    EXPECT_EQ(interactors[2].kind, 2);  // the horse
    EXPECT_EQ(interactors[3].identity, riderOn | std::uint64_t{0x14} << 32);
    EXPECT_EQ(interactors[3].kind, 1);
    EXPECT_EQ(interactors[4].kind, 2);
}

TEST(NativeActorInteractions, ListsAreCutAtTheirLimitAtSharedActorsAndAtUnreadableOnes) {
    ActorScene scene;
    for (std::uint32_t n = 0; n < 300; ++n) Cylinder(scene, scene.Add(1, n, 10.0f), 5, 10, 0);
    EXPECT_EQ(CollectNativeActorInteractions(scene.guest.Memory(), ActorScene::kPlayState, 1).size(), 255u);

    // An actor on two lists is taken from the first only, and the second list stops there; a list
    // that loops stops at its first repeated actor. Counts of 5 leave the cut to the visited set.
    ActorScene shared;
    const std::uint32_t a = shared.Add(0, 0, 10.0f);
    const std::uint32_t x = shared.Add(0, 1, 10.0f);
    const std::uint32_t b = shared.Add(1, 2, 10.0f);
    const std::uint32_t d = shared.Add(2, 3, 10.0f);
    const std::uint32_t e = shared.Add(2, 4, 10.0f);
    for (std::uint32_t actor : {a, x, b, d, e}) Cylinder(shared, actor, 5, 10, 0);
    // Replaces b's empty link, so list 1 reads b, x while x already stands on list 0.
    shared.guest.Put32(b + 0x130, x);
    shared.guest.Put32(e + 0x130, d);
    shared.guest.Put32(ActorScene::kBlock + 0xC + 8 * 1, 5);
    shared.guest.Put32(ActorScene::kBlock + 0xC + 8 * 2, 5);
    std::vector<std::uint64_t> identities;
    for (const auto& found : CollectNativeActorInteractions(shared.guest.Memory(), ActorScene::kPlayState, 1)) {
        // Strips the id half (0x100, the default of Add), so the values compare with plain
        // addresses.
        identities.push_back(found.identity & 0xFFFFFFFF);
    }
    EXPECT_EQ(identities, (std::vector<std::uint64_t>{a, x, b, d, e}));

    // Play state 0, a wrapping block address or an unreadable block give nothing.
    for (std::uint32_t playState : {0u, 0xFFFFE000u, 0x7000000u}) {
        // The block lies 0x208C past the play state: 0xFFFFE000 + 0x208C leaves 32 bits and would
        // come out as 0x8C.
        EXPECT_TRUE(CollectNativeActorInteractions(scene.guest.Memory(), playState, 1).empty()) << std::hex << playState;
    }
    // An unreadable actor ends its list only.
    ActorScene broken;
    Cylinder(broken, broken.Add(0, 0, 10.0f), 5, 10, 0);
    Cylinder(broken, broken.Add(3, 1, 10.0f), 5, 10, 0);
    broken.guest.Put32(ActorScene::Actor(0) + 0x130, 0x7000000);
    EXPECT_EQ(CollectNativeActorInteractions(broken.guest.Memory(), ActorScene::kPlayState, 1).size(), 2u);
}

TEST(NativeActorInteractions, DiagnosticsPrintEveryVisitedActorEverySixtiethFrame) {
    ActorScene scene;
    Cylinder(scene, scene.Add(0, 0, 10.0f, 0), 5, 10, 2);
    scene.Add(0, 1, 20.0f, 0x125);  // no cylinder: printed all the same
    ::setenv("TAVRO_GRASS_DIAGNOSTICS", "1", 1);
    std::string printed[3];
    // 120 and 0 are multiples of 60 and print; 61 is not and stays silent.
    const std::uint64_t frames[3] = {120, 61, 0};
    for (int i = 0; i < 3; ++i) {
        testing::internal::CaptureStderr();
        (void)CollectNativeActorInteractions(scene.guest.Memory(), ActorScene::kPlayState, frames[i]);
        printed[i] = testing::internal::GetCapturedStderr();
    }
    ::unsetenv("TAVRO_GRASS_DIAGNOSTICS");
    // The lines show guest values as stored: height 10 is not halved, and y stays 0.00 despite the
    // shift of 2, unlike in the collected record.
    EXPECT_EQ(printed[0],
              "[grass-actor] frame=120 address=09000000 id=0 category=0 pos=0.00,0.00,-10.00 radius=5 height=10 "
              "yshift=2 update=00210000\n"
              "[grass-actor] frame=120 address=090001c0 id=293 category=0 pos=0.00,0.00,-20.00 radius=0 height=0 "
              "yshift=0 update=00210000\n");
    EXPECT_TRUE(printed[1].empty());
    // Both lines carry the frame number, and "0" is two characters shorter than "120", hence 2 * 2
    // = 4.
    EXPECT_EQ(printed[2].size(), printed[0].size() - 4);
}

}  // namespace

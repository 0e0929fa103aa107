// Whole title functions of the actor life cycle and kinematics that return to r14: the parent
// queries, kill, uniform scale and the velocity from the world rotation.

#include <cstdint>

#include "tavro_native/guest/gameplay/actor_rules.h"
#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
namespace gp = tavro::gameplay;

namespace {

// The target is whatever r14 holds on arrival, so a handler must leave r14 alone before coming
// here; the ones in this group change no core register but r0. The call is counted once
// FinishBlock reports kBlockDone, so a block that fails to finish leaves the counter as it was.
std::uint8_t ReturnActor(Piece& piece, ExecutionResult* result, std::uint32_t pc) {
    const std::uint8_t code = FinishBlock(piece, result, pc, piece.regs.r[14]);
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().actor_calls;
    }
    return code;
}

std::uint8_t ExecuteActorParentQuery(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                     const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    std::uint32_t parent = 0;
    if (r.r[0] == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    if (!piece.Read<std::uint32_t>(r.r[0], 0x124, &parent)) {
        return kBlockReadFailure;
    }
    gp::ActorLifecycleState actor;
    actor.hasParent = parent != 0;
    // Two entry addresses share this handler and ask opposite questions of the word at +0x124.
    // With a parent word of 0, 0x36C940 puts 1 in r0 and 0x371E40 puts 0; a non-zero word swaps
    // the answers.
    r.r[0] = (pc == 0x36C940 ? gp::ActorHasNoParent(actor) : gp::ActorHasParent(actor)) ? 1 : 0;
    return ReturnActor(piece, result, pc);
}

std::uint8_t ExecuteActorKill(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                              const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t address = r.r[0];
    gp::ActorLifecycleState actor;
    if (address == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    // The flags word is the one input. The word at +0x140 is written without being read, so its
    // address is tested here, before any store is staged; it is the highest offset used.
    if (!piece.Read<std::uint32_t>(address, 0x04, &actor.actorFlags) || !FieldAddress(address, 0x140, 4)) {
        return kBlockReadFailure;
    }
    gp::ActorKill(actor);
    piece.Write32(address, 0x04, actor.actorFlags);
    piece.Write32(address, 0x13C, 0);
    piece.Write32(address, 0x140, 0);
    return ReturnActor(piece, result, pc);
}

std::uint8_t ExecuteActorSetScale(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                  const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t address = r.r[0];
    // The scale fills three floats from +0x54 to +0x5F, so the test covers the last of them. A
    // field that does not fit is a decline here, while the kill routine reports it as a read
    // failure.
    if (address == 0 || !FieldAddress(address, 0x5C, 4)) {
        return kBlockDecline;
    }
    gp::Vec3f scale;
    gp::ActorSetUniformScale(scale, piece.S(0));
    piece.WriteFloat(address, 0x54, scale.x);
    piece.WriteFloat(address, 0x58, scale.y);
    piece.WriteFloat(address, 0x5C, scale.z);
    return ReturnActor(piece, result, pc);
}

// Actor image fields the velocity routine reads: the world rotation's pitch and yaw (s16, after the
// position at +0x28) and the speed after the velocity.
constexpr std::uint32_t kActorVelocity = 0x60;
constexpr std::uint32_t kActorSpeed = 0x6C;
constexpr std::uint32_t kActorPitch = 0x34;
constexpr std::uint32_t kActorYaw = 0x36;

// The flag given to TitleAngleValue selects the sine when true and the cosine when false. A false
// result can leave the sample half filled, so the caller must drop it.
bool ReadAngleSample(const Piece& piece, std::uint16_t angle, gp::AngleSample* out) {
    return TitleAngleValue(piece, true, angle, &out->sin) && TitleAngleValue(piece, false, angle, &out->cos);
}

std::uint8_t ExecuteActorUpdateVelocityXYZ(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                           const TavroTypedGameplayContext&) {
    const std::uint32_t address = piece.regs.r[0];
    if (address == 0 || !FieldAddress(address, kActorSpeed, 4)) {
        return kBlockDecline;  // no object, or one without room for its fields: not the title's context
    }
    gp::ActorKinematics actor;
    std::uint16_t pitchAngle = 0;
    std::uint16_t yawAngle = 0;
    gp::AngleSample pitch;
    gp::AngleSample yaw;
    // Every input is gathered before the rule runs, and a failure in any of them leaves the
    // velocity untouched. The angles are taken as raw 16-bit patterns, which is the form the angle
    // lookup accepts.
    if (!piece.ReadFinite(address, kActorSpeed, &actor.speed) ||
        !piece.Read<std::uint16_t>(address, kActorPitch, &pitchAngle) ||
        !piece.Read<std::uint16_t>(address, kActorYaw, &yawAngle) || !ReadAngleSample(piece, pitchAngle, &pitch) ||
        !ReadAngleSample(piece, yawAngle, &yaw)) {
        return kBlockReadFailure;
    }
    gp::ActorUpdateVelocityXYZ(actor, pitch, yaw);
    // The three components go to +0x60, +0x64 and +0x68, ending just below the speed at +0x6C,
    // which stays as read.
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        piece.WriteFloat(address, kActorVelocity + 4 * axis, actor.velocity[axis]);
    }
    return ReturnActor(piece, result, pc);
}

}  // namespace

// An unknown address gives nullptr. The handler receives the address again when it runs, which the
// parent query needs to tell its two entries apart.
TypedBlockRoutine ActorPrimitiveFor(std::uint32_t pc) {
    switch (pc) {
        case 0x36C940:
        case 0x371E40:
            return ExecuteActorParentQuery;
        case 0x374428:
            return ExecuteActorKill;
        case 0x37572C:
            return ExecuteActorSetScale;
        case 0x365860:
            return ExecuteActorUpdateVelocityXYZ;
        default:
            return nullptr;
    }
}

}  // namespace TavroNativeGame

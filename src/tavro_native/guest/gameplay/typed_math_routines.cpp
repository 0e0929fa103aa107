// Whole title functions of step, approach and interpolation arithmetic and the angle tables. Each
// returns to r14; the rate is the context's update rate (no time context is needed).

#include <bit>
#include <cstdint>

#include "tavro_native/guest/gameplay/step_arithmetic.h"
#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
namespace gp = tavro::gameplay;

namespace {

// Two title constants of the routine's literal pool.
struct Constants {
    // Holds whatever the routine names as its first word. The meaning differs: a zero for
    // ExecuteStepToF, the rate for the biased s16 steps.
    float first = 0.0f;
    // Stays 0 for a routine that names no second word.
    float second = 0.0f;
};

// Both arguments are absolute guest addresses. A word that is unreadable or not finite fails the
// whole routine, so no rule ever computes with NaN or infinity from the pool.
bool ReadConstants(const Piece& piece, std::uint32_t first, std::uint32_t second, Constants* out) {
    return piece.ReadFinite(first, 0, &out->first) && piece.ReadFinite(second, 0, &out->second);
}


// Commits the piece and continues at the address in r14, which is why no rule may change r14. The
// call is counted only after a successful commit, so a write failure leaves math_calls alone.
std::uint8_t ReturnMath(Piece& piece, ExecutionResult* result, std::uint32_t pc) {
    const std::uint8_t code = FinishBlock(piece, result, pc, piece.regs.r[14]);
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().math_calls;
    }
    return code;
}

// The f32 routines: the value at r0, arguments in s0..s3, two title constants; the rule updates
// the value and the result registers. The value is stored only when it changed.
template <typename Rule>
std::uint8_t FloatStep(std::uint32_t pc, Piece& piece, ExecutionResult* result, std::uint32_t firstWord,
                       std::uint32_t secondWord, Rule rule) {
    // Saved before the rule runs, because a rule may put its result in r0; the store below still
    // needs the object's address.
    const std::uint32_t at = piece.regs.r[0];
    float value = 0.0f;
    Constants k;
    if (at == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    // A stored value that is not finite is reported as a read failure as well, and the title's
    // code then handles it.
    if (!piece.ReadFinite(at, 0, &value) || !ReadConstants(piece, firstWord, secondWord, &k)) {
        return kBlockReadFailure;
    }
    const float before = value;
    rule(value, k);
    // Compares bits because 0.0f and -0.0f are equal as floats: a change from 0x00000000 to
    // 0x80000000 would otherwise not be stored.
    if (std::bit_cast<std::uint32_t>(value) != std::bit_cast<std::uint32_t>(before)) {
        piece.WriteFloat(at, 0, value);
    }
    return ReturnMath(piece, result, pc);
}

std::uint8_t ExecuteStepToF(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                            const TavroTypedGameplayContext& context) {
    // The pool holds zero, then the rate factor.
    return FloatStep(pc, piece, result, 0x370628, 0x370630, [&](float& value, const Constants& k) {
        // The constants go in swapped, rate factor before zero, to match the rule's parameters. r0
        // turns from the object's address into 1 or 0.
        piece.regs.r[0] = gp::StepToF(value, piece.S(0), piece.S(1), context.updateRate, k.second, k.first) ? 1 : 0;
    });
}

std::uint8_t ExecuteApproachF(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                              const TavroTypedGameplayContext& context) {
    return FloatStep(pc, piece, result, 0x373590, 0x373594, [&](float& value, const Constants& k) {
        // Sets no result register; the new value at the address in r0 is the only result.
        gp::ApproachF(value, piece.S(0), piece.S(1), piece.S(2), context.updateRate, k.first, k.second);
    });
}

std::uint8_t ExecuteApproachZeroF(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                  const TavroTypedGameplayContext& context) {
    return FloatStep(pc, piece, result, 0x36FCA0, 0x36FCA4, [&](float& value, const Constants& k) {
        // s0 is read as an argument before SetS overwrites it with the rule's return value.
        piece.SetS(0, gp::ApproachZeroF(value, piece.S(0), piece.S(1), context.updateRate, k.first, k.second));
    });
}

std::uint8_t ExecuteSmoothStepToF(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                  const TavroTypedGameplayContext& context) {
    return FloatStep(pc, piece, result, 0x36E280, 0x36E284, [&](float& value, const Constants& k) {
        // Takes all four float arguments and returns its result in s0, replacing the first of
        // them.
        piece.SetS(0, gp::SmoothStepToF(value, piece.S(0), piece.S(1), piece.S(2), piece.S(3), context.updateRate,
                                        k.first, k.second));
    });
}

// The s16 routines: the value at r0, target r1, step or scale r2, title constants at firstWord and
// (when not 0) secondWord; the rule updates the value and r0. The value is stored only when it
// changed.
template <typename Rule>
std::uint8_t IntegerStep(std::uint32_t pc, Piece& piece, ExecutionResult* result, std::uint32_t firstWord,
                         std::uint32_t secondWord, Rule rule) {
    // Kept for the store at the end, since most of the rules below overwrite r0.
    const std::uint32_t at = piece.regs.r[0];
    std::int16_t value = 0;
    Constants k;
    if (at == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    // A secondWord of 0 means that there is no second constant, so address 0 is not read.
    if (!piece.Read<std::int16_t>(at, 0, &value) || !piece.ReadFinite(firstWord, 0, &k.first) ||
        (secondWord != 0 && !piece.ReadFinite(secondWord, 0, &k.second))) {
        return kBlockReadFailure;
    }
    const std::int16_t before = value;
    // Lets a rule report that an argument of its own was unreadable. This leaves before the store
    // and the commit.
    if (!rule(value, k)) {
        return kBlockReadFailure;
    }
    // Integers have no second form of zero, so a plain comparison is enough here.
    if (value != before) {
        // The cast keeps the bit pattern: -2 is stored as 0xFFFE.
        piece.Write16(at, 0, static_cast<std::uint16_t>(value));
    }
    return ReturnMath(piece, result, pc);
}

// Only the low half of the register counts: r1 = 0x0001FFFF gives -1.
std::int16_t Target(const Piece& piece) { return static_cast<std::int16_t>(piece.regs.r[1]); }
// Narrowed in the same way. The smooth steps do not use this helper; they take r2 at its full 32
// bits.
std::int16_t Step(const Piece& piece) { return static_cast<std::int16_t>(piece.regs.r[2]); }

std::uint8_t ExecuteScaledStepToS(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                  const TavroTypedGameplayContext& context) {
    // Passes 0 as the second word because this rule needs one constant only.
    return IntegerStep(pc, piece, result, 0x37040C, 0, [&](std::int16_t& value, const Constants& k) {
        piece.regs.r[0] = gp::ScaledStepToS(value, Target(piece), Step(piece), context.updateRate, k.first) ? 1 : 0;
        return true;
    });
}

// The biased s16 steps: r0 = reached.
using BiasedStepRule = bool (*)(std::int16_t&, std::int16_t, std::int16_t, float, float, float);

// Shared by the plain and the angle step, which differ only in the rule and in their constant
// addresses. The rate must be the first word and the bias the second, as the rule receives them in
// that order.
std::uint8_t BiasedStep(std::uint32_t pc, Piece& piece, ExecutionResult* result, float updateRate,
                        std::uint32_t rateWord, std::uint32_t biasWord, BiasedStepRule rule) {
    return IntegerStep(pc, piece, result, rateWord, biasWord, [&](std::int16_t& value, const Constants& k) {
        piece.regs.r[0] = rule(value, Target(piece), Step(piece), updateRate, k.first, k.second) ? 1 : 0;
        return true;
    });
}

std::uint8_t ExecuteStepToS(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                            const TavroTypedGameplayContext& context) {
    return BiasedStep(pc, piece, result, context.updateRate, 0x372B48, 0x372B4C, gp::StepToS);
}

std::uint8_t ExecuteStepToAngleS(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                 const TavroTypedGameplayContext& context) {
    return BiasedStep(pc, piece, result, context.updateRate, 0x352AA0, 0x352AA4, gp::StepToAngleS);
}

std::uint8_t ExecuteSmoothStep(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                               const TavroTypedGameplayContext& context) {
    return IntegerStep(pc, piece, result, 0x370168, 0x37016C, [&](std::int16_t& value, const Constants& k) {
        const GuestState& r = piece.regs;
        // The rule returns the new value, which is cut to 16 bits before the store: 0x18000
        // becomes 0x8000, or -32768. r0 is not written here, so it keeps the object's address.
        value = static_cast<std::int16_t>(gp::SmoothStepToSUpdateRate(value, Target(piece),
                                                                     static_cast<std::int32_t>(r.r[2]),
                                                                     static_cast<std::int32_t>(r.r[3]),
                                                                     context.updateRate, k.first, k.second) &
                                          0xFFFF);
        return true;
    });
}

std::uint8_t ExecuteSmoothStepToS(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                  const TavroTypedGameplayContext& context) {
    return IntegerStep(pc, piece, result, 0x375B68, 0x375B6C, [&](std::int16_t& value, const Constants& k) {
        GuestState& r = piece.regs;
        // The four argument registers are taken by the address, the target, r2 and r3, so the
        // fifth argument lies at the stack pointer, r13 + 0.
        std::int32_t minStep = 0;  // the title passes it on the stack
        // Returning false makes IntegerStep report a read failure before r0 or the value has been
        // changed.
        if (!piece.Read<std::int32_t>(r.r[13], 0, &minStep)) {
            return false;
        }
        // Unlike ExecuteSmoothStep, this one returns a result, sign-extended to the full register:
        // 0xFFFE becomes 0xFFFFFFFE.
        r.r[0] = SignExtend16(gp::SmoothStepToS(value, Target(piece), static_cast<std::int32_t>(r.r[2]),
                                                static_cast<std::int32_t>(r.r[3]), minStep, context.updateRate,
                                                k.first, k.second));
        return true;
    });
}

}  // namespace

// Reads the sine-table row of a binary angle through the title's table pointer and scale words.
bool ReadAngleRow(const Piece& piece, std::uint32_t tableWord, std::uint32_t scaleWord, std::uint16_t angle,
                  gp::AngleTableEntry* row, float* scale) {
    // tableWord is the address of a word that holds the table's address, so the table is reached
    // through two reads.
    std::uint32_t table = 0;
    if (!piece.Read<std::uint32_t>(tableWord, 0, &table) || !piece.ReadFinite(scaleWord, 0, scale)) {
        return false;
    }
    // The high byte of the angle picks one of 256 rows of 16 bytes. Angle 0x4080 gives row 0x40,
    // or 64, at offset 1024; the largest offset is 255 * 16 = 4080.
    const std::uint32_t offset = 16u * (angle >> 8);
    // A row is four floats in the order sin, cos, sinDelta, cosDelta. If one of them fails, the
    // earlier ones are already in row, so callers must not use it after a false return.
    return piece.ReadFinite(table, offset, &row->sin) && piece.ReadFinite(table, offset + 4, &row->cos) &&
           piece.ReadFinite(table, offset + 8, &row->sinDelta) && piece.ReadFinite(table, offset + 12, &row->cosDelta);
}

// Sine and cosine each go through their own pair of pool words, so a value is refused exactly when
// its own routine's words cannot be read. On failure out is not written.
bool TitleAngleValue(const Piece& piece, bool sine, std::uint16_t angle, float* out) {
    gp::AngleTableEntry row;
    float scale = 0.0f;
    if (!ReadAngleRow(piece, sine ? 0x2CFCDC : 0x338F9C, sine ? 0x2CFCD8 : 0x338F98, angle, &row, &scale)) {
        return false;
    }
    *out = sine ? gp::InterpolateAngleSin(angle, scale, row) : gp::InterpolateAngleCos(angle, scale, row);
    return true;
}

namespace {

// Serves both angle entries: 0x2CFCA0 asks for the sine, the other PC for the cosine. Only the low
// 16 bits of r0 form the angle, so 0x00012000 is read as 0x2000.
std::uint8_t ExecuteAngle(std::uint32_t pc, Piece& piece, ExecutionResult* result, const TavroTypedGameplayContext&) {
    float value = 0.0f;
    if (!TitleAngleValue(piece, pc == 0x2CFCA0, static_cast<std::uint16_t>(piece.regs.r[0]), &value)) {
        return kBlockReadFailure;
    }
    // Set before the commit, so that the result in s0 goes out with the piece.
    piece.SetS(0, value);
    // Does not go through ReturnMath because these calls count as angle_calls and not as
    // math_calls.
    const std::uint8_t code = FinishBlock(piece, result, pc, piece.regs.r[14]);
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().angle_calls;
    }
    return code;
}

}  // namespace

// A PC listed here is reached only if the dispatcher's entry list holds it too. These are whole
// functions, so each belongs in kFunctionEntries as well, which keeps it out of the observable
// exits.
TypedBlockRoutine MathRoutineFor(std::uint32_t pc) {
    switch (pc) {
        case 0x3705A0:
            return ExecuteStepToF;
        case 0x373500:
            return ExecuteApproachF;
        case 0x36FC20:
            return ExecuteApproachZeroF;
        case 0x36E168:
            return ExecuteSmoothStepToF;
        case 0x370378:
            return ExecuteScaledStepToS;
        case 0x372AA8:
            return ExecuteStepToS;
        case 0x3529D4:
            return ExecuteStepToAngleS;
        case 0x370084:
            return ExecuteSmoothStep;
        case 0x375A18:
            return ExecuteSmoothStepToS;
        case 0x2CFCA0:
        case 0x338F60:
            return ExecuteAngle;
        default:
            return nullptr;
    }
}

}  // namespace TavroNativeGame

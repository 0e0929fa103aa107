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
    float first = 0.0f;
    float second = 0.0f;
};

bool ReadConstants(const Piece& piece, std::uint32_t first, std::uint32_t second, Constants* out) {
    return piece.ReadFinite(first, 0, &out->first) && piece.ReadFinite(second, 0, &out->second);
}


std::uint8_t ReturnMath(Piece& piece, ExecutionResult* result, std::uint32_t pc) {
    const std::uint8_t code = FinishBlock(piece, result, pc, piece.regs.r[14]);
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().math_calls;
    }
    return code;
}

// The f32 routines: the value at r0, arguments in s0..s3.
std::uint8_t FloatStep(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                       const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t at = r.r[0];
    float value = 0.0f;
    if (at == 0 || !piece.ReadFinite(at, 0, &value)) {
        return kBlockReadFailure;
    }
    const float before = value;
    const float rate = context.updateRate;
    Constants k;
    switch (pc) {
        case 0x3705A0: {  // zero, then the rate factor
            if (!ReadConstants(piece, 0x370628, 0x370630, &k)) {
                return kBlockReadFailure;
            }
            r.r[0] = gp::StepToF(value, piece.S(0), piece.S(1), rate, k.second, k.first) ? 1 : 0;
            break;
        }
        case 0x373500:
            if (!ReadConstants(piece, 0x373590, 0x373594, &k)) {
                return kBlockReadFailure;
            }
            gp::ApproachF(value, piece.S(0), piece.S(1), piece.S(2), rate, k.first, k.second);
            break;
        case 0x36FC20:
            if (!ReadConstants(piece, 0x36FCA0, 0x36FCA4, &k)) {
                return kBlockReadFailure;
            }
            piece.SetS(0, gp::ApproachZeroF(value, piece.S(0), piece.S(1), rate, k.first, k.second));
            break;
        case 0x36E168:
            if (!ReadConstants(piece, 0x36E280, 0x36E284, &k)) {
                return kBlockReadFailure;
            }
            piece.SetS(0, gp::SmoothStepToF(value, piece.S(0), piece.S(1), piece.S(2), piece.S(3), rate, k.first,
                                            k.second));
            break;
        default:
            return kBlockDecline;
    }
    if (std::bit_cast<std::uint32_t>(value) != std::bit_cast<std::uint32_t>(before)) {
        piece.WriteFloat(at, 0, value);
    }
    return ReturnMath(piece, result, pc);
}

// The s16 routines: the value at r0, target r1, step or scale r2.
std::uint8_t IntegerStep(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                         const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t at = r.r[0];
    std::int16_t value = 0;
    if (at == 0 || !piece.Read<std::int16_t>(at, 0, &value)) {
        return kBlockReadFailure;
    }
    const std::int16_t before = value;
    const float rate = context.updateRate;
    const auto target = static_cast<std::int16_t>(r.r[1]);
    const auto step = static_cast<std::int16_t>(r.r[2]);
    Constants k;
    switch (pc) {
        case 0x370378:
            if (!piece.ReadFinite(0x37040C, 0, &k.first)) {
                return kBlockReadFailure;
            }
            r.r[0] = gp::ScaledStepToS(value, target, step, rate, k.first) ? 1 : 0;
            break;
        case 0x372AA8:
            if (!ReadConstants(piece, 0x372B48, 0x372B4C, &k)) {
                return kBlockReadFailure;
            }
            r.r[0] = gp::StepToS(value, target, step, rate, k.first, k.second) ? 1 : 0;
            break;
        case 0x3529D4:
            if (!ReadConstants(piece, 0x352AA0, 0x352AA4, &k)) {
                return kBlockReadFailure;
            }
            r.r[0] = gp::StepToAngleS(value, target, step, rate, k.first, k.second) ? 1 : 0;
            break;
        case 0x370084:
            if (!ReadConstants(piece, 0x370168, 0x37016C, &k)) {
                return kBlockReadFailure;
            }
            value = static_cast<std::int16_t>(gp::SmoothStepToSUpdateRate(value, target, static_cast<std::int32_t>(r.r[2]),
                                                                         static_cast<std::int32_t>(r.r[3]), rate,
                                                                         k.first, k.second) &
                                              0xFFFF);
            break;
        case 0x375A18: {
            std::int32_t minStep = 0;
            if (!ReadConstants(piece, 0x375B68, 0x375B6C, &k) || !piece.Read<std::int32_t>(r.r[13], 0, &minStep)) {
                return kBlockReadFailure;
            }
            r.r[0] = SignExtend16(gp::SmoothStepToS(value, target, static_cast<std::int32_t>(r.r[2]),
                                              static_cast<std::int32_t>(r.r[3]), minStep, rate, k.first, k.second));
            break;
        }
        default:
            return kBlockDecline;
    }
    if (value != before) {
        piece.Write16(at, 0, static_cast<std::uint16_t>(value));
    }
    return ReturnMath(piece, result, pc);
}

}  // namespace

// Reads the sine-table row of a binary angle through the title's table pointer and scale words.
bool ReadAngleRow(const Piece& piece, std::uint32_t tableWord, std::uint32_t scaleWord, std::uint16_t angle,
                  gp::AngleTableEntry* row, float* scale) {
    std::uint32_t table = 0;
    if (!piece.Read<std::uint32_t>(tableWord, 0, &table) || !piece.ReadFinite(scaleWord, 0, scale)) {
        return false;
    }
    const std::uint32_t offset = 16u * (angle >> 8);
    return piece.ReadFinite(table, offset, &row->sin) && piece.ReadFinite(table, offset + 4, &row->cos) &&
           piece.ReadFinite(table, offset + 8, &row->sinDelta) && piece.ReadFinite(table, offset + 12, &row->cosDelta);
}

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

std::uint8_t Angle(std::uint32_t pc, Piece& piece, ExecutionResult* result, const TavroTypedGameplayContext&) {
    float value = 0.0f;
    if (!TitleAngleValue(piece, pc == 0x2CFCA0, static_cast<std::uint16_t>(piece.regs.r[0]), &value)) {
        return kBlockReadFailure;
    }
    piece.SetS(0, value);
    const std::uint8_t code = FinishBlock(piece, result, pc, piece.regs.r[14]);
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().angle_calls;
    }
    return code;
}

}  // namespace

TypedBlockRoutine MathRoutineFor(std::uint32_t pc) {
    switch (pc) {
        case 0x3705A0:
        case 0x373500:
        case 0x36FC20:
        case 0x36E168:
            return FloatStep;
        case 0x370378:
        case 0x372AA8:
        case 0x3529D4:
        case 0x370084:
        case 0x375A18:
            return IntegerStep;
        case 0x2CFCA0:
        case 0x338F60:
            return Angle;
        default:
            return nullptr;
    }
}

}  // namespace TavroNativeGame

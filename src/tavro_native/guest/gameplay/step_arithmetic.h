#pragma once

// Host forms of the title's step, approach and interpolation arithmetic and its skeleton-morph
// blends. Continuous amounts are scaled by updateRate times the title routine's own rate factor.
// Invalid parameters or an overflow throw std::invalid_argument; a throwing routine has not
// written its value argument.

#include <cstdint>

namespace tavro::gameplay {

// One row of the title's sine table (16 bytes in guest memory).
struct AngleTableEntry {
    float sin = 0.0f;
    float cos = 0.0f;
    float sinDelta = 0.0f;
    float cosDelta = 0.0f;
};

struct AngleSample {
    float sin = 0.0f;
    float cos = 0.0f;
};

bool StepToF(float& value, float target, float step, float updateRate, float rateFactor, float zero);
void ApproachF(float& value, float target, float fraction, float maxStep, float updateRate,
               float rateFactor, float snapDistance);
float ApproachZeroF(float& value, float fraction, float maxStep, float updateRate, float rateFactor,
                    float snapDistance);
// Returns the remaining distance.
float SmoothStepToF(float& value, float target, float fraction, float maxStep, float minStep,
                    float updateRate, float rateFactor, float snapDistance);

bool ScaledStepToS(std::int16_t& value, std::int16_t target, std::int16_t step, float updateRate,
                   float rateFactor);
bool StepToS(std::int16_t& value, std::int16_t target, std::int16_t step, float updateRate,
             float rateFactor, float bias);
bool StepToAngleS(std::int16_t& value, std::int16_t target, std::int16_t step, float updateRate,
                  float rateFactor, float bias);
// The caller keeps the low 16 bits of the result.
std::int32_t SmoothStepToSUpdateRate(std::int16_t value, std::int16_t target, std::int32_t scale,
                                     std::int32_t maxStep, float updateRate, float rateFactor,
                                     float bias);
// Returns target - value before the step.
std::int16_t SmoothStepToS(std::int16_t& value, std::int16_t target, std::int32_t scale,
                           std::int32_t maxStep, std::int32_t minStep, float updateRate,
                           float rateFactor, float bias);

float InterpolateAngleSin(std::uint16_t angle, float scale, const AngleTableEntry& row);
float InterpolateAngleCos(std::uint16_t angle, float scale, const AngleTableEntry& row);

struct SkelAnimeMorphStep {
    bool valid = false;
    bool stepped = false;
    bool stillMorphing = false;
    bool steppedAgain = false;  // the title's routine reports the step twice
};

SkelAnimeMorphStep AdvanceSkelAnimeMorphWeight(float& weight, float morphRate, float updateRate,
                                               float rateFactor, float endWeight);
float ResolveLinearMorphBlend(float a, float b, float c);
std::int32_t ResolveTaperAngle(float a, float b);
float ResolveTaperedMorphBlend(float a, float b, float c, float d);
float ResolveTaperedMorphRatio(float a, float b, float c);
std::uint8_t ResolveSkelAnimeUpdateMode(std::uint8_t animationMode);

}  // namespace tavro::gameplay

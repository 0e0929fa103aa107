/*
 * Feeds the GI record validators one altered record at a time and compares the returned message,
 * where an empty string means valid. A test hands RunCases a valid base, the validator and a table
 * of cases, and each case is applied to a fresh copy of the base. Single changes probe one rule or
 * its boundary, while cases with two faults fix the order of the checks, because the first failure
 * is the one reported. Messages are compared in full, so rewording one in a validator means
 * changing it here too.
 */
#include "fast/tavro/gi/diffuse_gi_validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"
#include "gi_test_numbers.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

using gi_test::kInf;
using gi_test::kNaN;

// One row of a test table. Rows do not depend on each other, but a rule that applies under a
// condition needs that condition set in the same change.
template <typename Record>
struct Case {
    const char* what;
    std::function<void(Record&)> change;
    std::string message;  // empty: valid
};

// A failed ASSERT leaves this function and skips its remaining cases, while a failed EXPECT lets
// the loop go on, so one wrong message does not hide others.
template <typename Record>
void RunCases(const Record& base, const char* (*validate)(const Record&), std::initializer_list<Case<Record>> cases) {
    // The base has to pass first, or a fault already in it could produce the expected message and
    // let a case pass for the wrong reason.
    ASSERT_STREQ(validate(base), "");
    for (const Case<Record>& c : cases) {
        Record record = base;
        c.change(record);
        const char* message = validate(record);
        // A null message has to stop here, because building a std::string from a null pointer in
        // the next check is undefined.
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_EQ(std::string(message), c.message) << c.what;
    }
}

DepthCamera ValidCamera() {
    DepthCamera camera;
    camera.encoding = DepthEncoding::Perspective;
    camera.near = 0.1;
    camera.far = 100.0;
    // Two rows of three, scale entries 0, 1 and 3, 4 with offsets 2 and 5. The first row gives -1
    // at u = 0 and 2 - 1 = 1 at u = 1; the second falls from 1 to -1 as v grows. The determinant
    // is 2 * -2 - 0 * 0 = -4, and a negative one is valid.
    camera.uvToRay = {2.0, 0.0, -1.0, 0.0, -2.0, 1.0};
    return camera;
}

// The near plane is judged before the far plane: with near infinite, far = 100 does not lie beyond
// it either, yet the near message is expected. Encoding 7 passes because the check refuses
// Undeclared rather than listing known values.
TEST(DiffuseGiValidation, DepthCameraChecksInOrder) {
    using C = Case<DepthCamera>;
    // Reversed depth admits +infinity as far plane but not -infinity. NaN is not infinite, so it
    // reaches the check on plane order, which must reject when a comparison is false. The singular
    // map has determinant 1 * 4 - 2 * 2 = 0. Infinity or NaN in a scale entry gets the same
    // message, while the offsets take no part in the determinant.
    RunCases<DepthCamera>(ValidCamera(), ValidateDepthCamera, {
        C{"undeclared", [](DepthCamera& c) { c.encoding = DepthEncoding::Undeclared; }, "depth encoding is undeclared"},
        C{"undeclared before near", [](DepthCamera& c) { c.encoding = DepthEncoding::Undeclared; c.near = kNaN; },
          "depth encoding is undeclared"},
        C{"encoding 7 is declared", [](DepthCamera& c) { c.encoding = static_cast<DepthEncoding>(7); }, ""},
        C{"near 0", [](DepthCamera& c) { c.near = 0.0; }, "near plane must be finite and positive"},
        C{"near -0", [](DepthCamera& c) { c.near = -0.0; }, "near plane must be finite and positive"},
        C{"near NaN", [](DepthCamera& c) { c.near = kNaN; }, "near plane must be finite and positive"},
        C{"near infinite", [](DepthCamera& c) { c.near = kInf; }, "near plane must be finite and positive"},
        C{"near subnormal", [](DepthCamera& c) { c.near = std::numeric_limits<double>::denorm_min(); }, ""},
        C{"infinite far, reversed", [](DepthCamera& c) { c.encoding = DepthEncoding::ReversedPerspective; c.far = kInf; }, ""},
        C{"infinite far, perspective", [](DepthCamera& c) { c.far = kInf; },
          "an infinite far plane needs reversed perspective depth"},
        C{"-infinite far, reversed", [](DepthCamera& c) { c.encoding = DepthEncoding::ReversedPerspective; c.far = -kInf; },
          "an infinite far plane needs reversed perspective depth"},
        C{"infinite far on linear depth", [](DepthCamera& c) { c.encoding = DepthEncoding::Linear; c.far = kInf; },
          "an infinite far plane needs reversed perspective depth"},
        C{"far before near", [](DepthCamera& c) { c.far = 0.05; }, "far plane must lie beyond the near plane"},
        C{"far at near", [](DepthCamera& c) { c.far = 0.1; }, "far plane must lie beyond the near plane"},
        C{"far NaN", [](DepthCamera& c) { c.far = kNaN; }, "far plane must lie beyond the near plane"},
        C{"far before map", [](DepthCamera& c) { c.far = 0.05; c.uvToRay = {}; }, "far plane must lie beyond the near plane"},
        C{"singular map", [](DepthCamera& c) { c.uvToRay = {1.0, 2.0, 0.0, 2.0, 4.0, 0.0}; }, "UV to ray map is singular"},
        C{"infinite map", [](DepthCamera& c) { c.uvToRay[0] = kInf; }, "UV to ray map is singular"},
        C{"NaN map", [](DepthCamera& c) { c.uvToRay[4] = kNaN; }, "UV to ray map is singular"},
        C{"offsets do not count", [](DepthCamera& c) { c.uvToRay[2] = kNaN; c.uvToRay[5] = kInf; }, ""},
    });
}

// The 3 x 2 viewport at (1, 1) ends exactly at the edges of the 4 x 3 buffers, 1 + 3 = 4 and 1 + 2
// = 3, so shifting or growing it by one texel is enough to leave them.
GatherInput ValidInput() {
    GatherInput input;
    input.bufferWidth = 4;
    input.bufferHeight = 3;
    input.viewportX = 1;
    input.viewportY = 1;
    input.viewportWidth = 3;
    input.viewportHeight = 2;
    input.camera = ValidCamera();
    // The sizes follow the buffers and not the viewport: 4 * 3 = 12 texels, with one value each
    // for depth and class and three for radiance, 12 * 3 = 36. Changing the extent above means
    // changing these counts.
    input.depth.assign(12, 0.5f);
    input.classes.assign(12, 1);
    input.radiance.assign(36, 0.0f);
    return input;
}

// A buffer height of 0 also puts the viewport outside and makes the sizes wrong, so that case
// fixes the empty-buffer check ahead of both. The camera comes after the sizes, and its message is
// passed through unchanged.
TEST(DiffuseGiValidation, GatherInputChecksInOrder) {
    using C = Case<GatherInput>;
    // The wrapping origin guards the sum: 0xFFFFFFFF + 3 is 2 in 32-bit arithmetic, which would
    // seem to fit a width of 4. Face normals are examined when normalSource declares them, so five
    // stray floats pass without that. Shading normals have no such switch: an empty array is
    // accepted, and a non-empty one must hold 36 values.
    RunCases<GatherInput>(ValidInput(), ValidateGatherInput, {
        C{"empty buffers", [](GatherInput& i) { i.bufferHeight = 0; }, "empty buffers"},
        C{"empty viewport", [](GatherInput& i) { i.viewportWidth = 0; }, "empty viewport"},
        C{"viewport past the right edge", [](GatherInput& i) { i.viewportX = 2; }, "viewport outside the buffers"},
        C{"viewport past the bottom", [](GatherInput& i) { i.viewportHeight = 3; }, "viewport outside the buffers"},
        C{"viewport origin that wraps", [](GatherInput& i) { i.viewportX = 0xFFFFFFFFu; }, "viewport outside the buffers"},
        C{"short depth", [](GatherInput& i) { i.depth.pop_back(); }, "buffer sizes do not match the declared extent"},
        C{"long classes", [](GatherInput& i) { i.classes.push_back(0); }, "buffer sizes do not match the declared extent"},
        C{"radiance per texel, not per channel", [](GatherInput& i) { i.radiance.resize(12); },
          "buffer sizes do not match the declared extent"},
        C{"face normals declared", [](GatherInput& i) { i.normalSource = GeometricNormalSource::FaceNormals; },
          "renderer face normals declared but not provided"},
        C{"face normals given", [](GatherInput& i) {
              // The declaration and the array have to go together. Zero vectors pass, so the
              // validator judges the array's size and not the length of the normals.
              i.normalSource = GeometricNormalSource::FaceNormals;
              i.faceNormals.assign(36, 0.0f);
          }, ""},
        C{"face normals without the declaration", [](GatherInput& i) { i.faceNormals.assign(5, 0.0f); }, ""},
        C{"shading normals short", [](GatherInput& i) { i.shadingNormals.assign(35, 0.0f); },
          "shading normals do not match the declared extent"},
        C{"shading normals given", [](GatherInput& i) { i.shadingNormals.assign(36, 0.0f); }, ""},
        C{"camera last", [](GatherInput& i) { i.camera.encoding = DepthEncoding::Undeclared; }, "depth encoding is undeclared"},
        C{"sizes before camera", [](GatherInput& i) { i.camera.near = 0.0; i.depth.clear(); },
          "buffer sizes do not match the declared extent"},
    });
}

// The defaults are the base, so a default that breaks a rule fails the whole table at once. They
// must also keep the texel walk as schedule, because the cases for hierarchy and cache on that
// walk do not set radialSchedule.
TEST(DiffuseGiValidation, GatherSettingsChecksInOrder) {
    using C = Case<GatherSettings>;
    // Candidates, exponent and jitter matter on radial schedules, and the cycle limit applies in
    // rotation mode 1. Footprint level is checked with the cache on, spacing scale with the
    // hierarchy on, and neither with both off. Signed zero depends on the bound: -0.0 > 0 is
    // false, so radius -0 fails, while -0.0 >= 0 is true, so thickness and rotation -0 pass. NaN
    // compares false with everything, so a range must be tested as a condition that has to hold.
    RunCases<GatherSettings>(GatherSettings{}, ValidateGatherSettings, {
        C{"radius -0", [](GatherSettings& s) { s.radius = -0.0; }, "radius R must be finite and positive"},
        C{"radius NaN", [](GatherSettings& s) { s.radius = kNaN; }, "radius R must be finite and positive"},
        C{"radius infinite", [](GatherSettings& s) { s.radius = kInf; }, "radius R must be finite and positive"},
        C{"thickness -0", [](GatherSettings& s) { s.thickness = -0.0; }, ""},
        C{"thickness 0", [](GatherSettings& s) { s.thickness = 0.0; }, ""},
        C{"thickness negative", [](GatherSettings& s) { s.thickness = -1e-300; }, "thickness must be finite and non-negative"},
        C{"thickness NaN", [](GatherSettings& s) { s.thickness = kNaN; }, "thickness must be finite and non-negative"},
        C{"no sections", [](GatherSettings& s) { s.sections = 0; }, "at least one section"},
        C{"no sectors", [](GatherSettings& s) { s.sectors = 0; }, "sector count outside [1, 256]"},
        C{"256 sectors", [](GatherSettings& s) { s.sectors = 256; }, ""},
        C{"257 sectors", [](GatherSettings& s) { s.sectors = 257; }, "sector count outside [1, 256]"},
        C{"rotation 1", [](GatherSettings& s) { s.rotation = 1.0; }, "rotation outside [0, 1)"},
        C{"rotation NaN", [](GatherSettings& s) { s.rotation = kNaN; }, "rotation outside [0, 1)"},
        C{"rotation -0", [](GatherSettings& s) { s.rotation = -0.0; }, ""},
        C{"radial without candidates", [](GatherSettings& s) { s.radialSchedule = 1; s.candidatesPerSide = 0; },
          "radial schedule needs candidates"},
        C{"texel walk ignores candidates", [](GatherSettings& s) { s.candidatesPerSide = 0; s.radialExponent = kNaN; }, ""},
        C{"radial exponent below 1", [](GatherSettings& s) { s.radialSchedule = 2; s.radialExponent = 0.999; },
          "radial exponent must be >= 1"},
        C{"radial exponent infinite", [](GatherSettings& s) { s.radialSchedule = 1; s.radialExponent = kInf; },
          "radial exponent must be >= 1"},
        C{"radial jitter 1", [](GatherSettings& s) { s.radialSchedule = 1; s.radialJitter = 1.0; },
          "radial jitter outside [0, 1)"},
        C{"hierarchy on the texel walk", [](GatherSettings& s) { s.hierarchyFootprint = 1; },
          "hierarchy and cache act on radial schedules (EveryTexel is the reference)"},
        C{"cache on the texel walk", [](GatherSettings& s) { s.cache = 2; },
          "hierarchy and cache act on radial schedules (EveryTexel is the reference)"},
        C{"300 candidates, hierarchy, Power", [](GatherSettings& s) {
              // The hierarchy brings in the cap here. Without it the same 300 candidates are valid
              // on schedule 1, as the next case shows.
              s.radialSchedule = 1; s.hierarchyFootprint = 1; s.candidatesPerSide = 300;
          }, "M4 radial schedules take at most 256 candidates per side"},
        C{"300 candidates, Power, no hierarchy or cache", [](GatherSettings& s) {
              s.radialSchedule = 1; s.candidatesPerSide = 300;
          }, ""},
        C{"300 candidates, M4, no hierarchy or cache", [](GatherSettings& s) {
              // Schedule 2 is capped even without hierarchy or cache. The limit is inclusive, so
              // 256 passes in the next case.
              s.radialSchedule = 2; s.candidatesPerSide = 300;
          }, "M4 radial schedules take at most 256 candidates per side"},
        C{"256 candidates, M4", [](GatherSettings& s) { s.radialSchedule = 2; s.candidatesPerSide = 256; }, ""},
        C{"footprint level 0", [](GatherSettings& s) { s.radialSchedule = 2; s.cache = 1; s.footprintLevel = 0; },
          "hierarchy footprint level outside [1, 7]"},
        C{"footprint level 8", [](GatherSettings& s) { s.radialSchedule = 2; s.cache = 1; s.footprintLevel = 8; },
          "hierarchy footprint level outside [1, 7]"},
        C{"footprint level unchecked without hierarchy", [](GatherSettings& s) { s.footprintLevel = 0; s.spacingScale = 9; }, ""},
        C{"spacing scale 4.5", [](GatherSettings& s) { s.radialSchedule = 1; s.hierarchyFootprint = 1; s.spacingScale = 4.5; },
          "hierarchy spacing scale outside [0.5, 4]"},
        C{"spacing scale NaN", [](GatherSettings& s) { s.radialSchedule = 1; s.hierarchyFootprint = 1; s.spacingScale = kNaN; },
          "hierarchy spacing scale outside [0.5, 4]"},
        C{"negative self tolerance", [](GatherSettings& s) { s.selfTolerance = -1e-9; }, "negative self tolerance"},
        C{"NaN depth tolerance", [](GatherSettings& s) { s.depthTolerance = kNaN; }, "negative self tolerance"},
        C{"chord epsilon 0.5", [](GatherSettings& s) { s.chordEpsilon = 0.5; }, "chord epsilon outside [0, 0.5)"},
        C{"chord epsilon 0", [](GatherSettings& s) { s.chordEpsilon = 0.0; }, ""},
        C{"own-surface cosine beyond 1", [](GatherSettings& s) { s.ownSurfaceCosine = -1.0000001; },
          "own-surface cosine outside [-1, 1]"},
        C{"own-surface cosine NaN", [](GatherSettings& s) { s.ownSurfaceCosine = kNaN; }, "own-surface cosine outside [-1, 1]"},
        C{"hard-edge ratio above 1", [](GatherSettings& s) { s.hardEdgeRatio = 1.5; }, "hard-edge ratio outside [0, 1]"},
        C{"tile 4 in mode 1", [](GatherSettings& s) { s.rotationSequence.mode = 1; s.rotationSequence.tileLog2 = 4; },
          "rotation tile larger than 8 x 8"},
        C{"cycle 0 in mode 1", [](GatherSettings& s) { s.rotationSequence.mode = 1; s.rotationSequence.cycle = 0; },
          "rotation cycle outside [1, 64]"},
        C{"cycle 65 in mode 1", [](GatherSettings& s) { s.rotationSequence.mode = 1; s.rotationSequence.cycle = 65; },
          "rotation cycle outside [1, 64]"},
        C{"cycle 64 in mode 1", [](GatherSettings& s) { s.rotationSequence.mode = 1; s.rotationSequence.cycle = 64; }, ""},
        C{"cycle 0 and tile 9 in mode 0", [](GatherSettings& s) { s.rotationSequence.cycle = 0; s.rotationSequence.tileLog2 = 9; }, ""},
        C{"cycle 65 in mode 2", [](GatherSettings& s) { s.rotationSequence.mode = 2; s.rotationSequence.cycle = 65; }, ""},
        C{"first failure wins", [](GatherSettings& s) { s.sectors = 257; s.rotation = 1.0; s.chordEpsilon = 0.5; },
          "sector count outside [1, 256]"},
        C{"rotation before chord", [](GatherSettings& s) { s.rotation = 1.0; s.chordEpsilon = 0.5; }, "rotation outside [0, 1)"},
    });
}

// With 0 levels and SH order 3 both broken, the levels message is expected, so that check runs
// first. SH order 0 is a valid choice and not a missing value. The plane tolerance accepts -0.0,
// since that satisfies >= 0, but infinity is refused.
TEST(DiffuseGiValidation, HierarchySettingsChecksInOrder) {
    HierarchySettings base;
    using C = Case<HierarchySettings>;
    RunCases<HierarchySettings>(base, ValidateHierarchySettings, {
        C{"one level", [](HierarchySettings& h) { h.levels = 1; }, "hierarchy levels outside [2, 8]"},
        C{"nine levels", [](HierarchySettings& h) { h.levels = 9; }, "hierarchy levels outside [2, 8]"},
        C{"eight levels", [](HierarchySettings& h) { h.levels = 8; }, ""},
        C{"plane tolerance -0", [](HierarchySettings& h) { h.planeTolerance = -0.0; }, ""},
        C{"plane tolerance infinite", [](HierarchySettings& h) { h.planeTolerance = kInf; },
          "plane tolerance must be finite and >= 0"},
        C{"normal cosine NaN", [](HierarchySettings& h) { h.normalCosine = kNaN; }, "normal cosine outside [-1, 1]"},
        C{"SH order 3", [](HierarchySettings& h) { h.shOrder = 3; }, "SH order above 2"},
        C{"SH order 0", [](HierarchySettings& h) { h.shOrder = 0; }, ""},
        C{"levels first", [](HierarchySettings& h) { h.levels = 0; h.shOrder = 3; }, "hierarchy levels outside [2, 8]"},
    });
}

// A new rule that refuses a field's default needs a valid value set here, or the base check in
// RunCases fails before a single case runs.
TemporalFrameState ValidFrame() {
    TemporalFrameState f;
    f.width = 64;
    f.height = 32;
    f.preExposure = 1.0;
    f.uvToRay = {2.0, 0.0, -1.0, 0.0, -2.0, 1.0};
    f.currentToPrevious.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Zero means undeclared in these three fields, and one zero among them is enough to be
    // refused. Other numbers are not compared with a list, as direction 7 shows in the cases.
    f.motionDirection = 1;
    f.motionUnits = 1;
    f.jitterInMotion = 1;
    return f;
}

TEST(DiffuseGiValidation, TemporalFrameStateChecksInOrder) {
    using C = Case<TemporalFrameState>;
    // A height of 0 makes the viewport empty although the width stays 64. The bad values sit in
    // rotation entry 8 and translation entry 2, so a loop that stops one entry short is caught.
    // With NaN in both jitter and translation the transform message is expected, which fixes that
    // order.
    RunCases<TemporalFrameState>(ValidFrame(), ValidateTemporalFrameState, {
        C{"no height", [](TemporalFrameState& f) { f.height = 0; }, "empty viewport"},
        C{"motion direction undeclared", [](TemporalFrameState& f) { f.motionDirection = 0; }, "motion convention is undeclared"},
        C{"motion units undeclared", [](TemporalFrameState& f) { f.motionUnits = 0; }, "motion convention is undeclared"},
        C{"jitter convention undeclared", [](TemporalFrameState& f) { f.jitterInMotion = 0; }, "motion convention is undeclared"},
        C{"other conventions", [](TemporalFrameState& f) { f.motionDirection = 7; f.motionUnits = 2; f.jitterInMotion = 2; }, ""},
        C{"pre-exposure 0", [](TemporalFrameState& f) { f.preExposure = 0.0; }, "pre-exposure must be finite and positive"},
        C{"pre-exposure infinite", [](TemporalFrameState& f) { f.preExposure = kInf; }, "pre-exposure must be finite and positive"},
        C{"singular map", [](TemporalFrameState& f) { f.uvToRay = {}; }, "UV to ray map is singular"},
        C{"rotation NaN", [](TemporalFrameState& f) { f.currentToPrevious.rotation[8] = kNaN; }, "camera transform is not finite"},
        C{"translation infinite", [](TemporalFrameState& f) { f.currentToPrevious.translation[2] = -kInf; },
          "camera transform is not finite"},
        C{"jitter NaN", [](TemporalFrameState& f) { f.jitter[1] = kNaN; }, "jitter is not finite"},
        C{"transform before jitter", [](TemporalFrameState& f) { f.jitter[0] = kNaN; f.currentToPrevious.translation[0] = kNaN; },
          "camera transform is not finite"},
    });
}

// The tile side is a power of two: tileLog2 = 3 gives 8 and 4 gives 16, the first size over the
// limit. Some messages cover more than they say, such as infinite variance frames being reported
// as below 1.
TEST(DiffuseGiValidation, TemporalSettingsChecksInOrder) {
    using C = Case<TemporalSettings>;
    // Alpha min and moving confidence exclude 0 and include 1. The case with low = 6 leaves the
    // high threshold alone, so it relies on the default high being at most 6; raising that default
    // would turn the case valid. Infinity is accepted for movingFlow but refused for
    // varianceFrames and changeHigh.
    RunCases<TemporalSettings>(TemporalSettings{}, ValidateTemporalSettings, {
        C{"tile 4", [](TemporalSettings& s) { s.tileLog2 = 4; }, "tile larger than 8 x 8"},
        C{"alpha min 0", [](TemporalSettings& s) { s.alphaMin = 0.0; }, "alpha min outside (0, 1]"},
        C{"alpha min 1", [](TemporalSettings& s) { s.alphaMin = 1.0; }, ""},
        C{"alpha min NaN", [](TemporalSettings& s) { s.alphaMin = kNaN; }, "alpha min outside (0, 1]"},
        C{"variance frames 0.5", [](TemporalSettings& s) { s.varianceFrames = 0.5; }, "variance frames below 1"},
        C{"variance frames infinite", [](TemporalSettings& s) { s.varianceFrames = kInf; }, "variance frames below 1"},
        C{"low negative", [](TemporalSettings& s) { s.changeLow = -1.0; }, "change thresholds must satisfy 0 <= low < high"},
        C{"low equals high", [](TemporalSettings& s) { s.changeLow = 6.0; }, "change thresholds must satisfy 0 <= low < high"},
        C{"high infinite", [](TemporalSettings& s) { s.changeHigh = kInf; }, "change thresholds must satisfy 0 <= low < high"},
        C{"low NaN", [](TemporalSettings& s) { s.changeLow = kNaN; }, "change thresholds must satisfy 0 <= low < high"},
        C{"negative floor", [](TemporalSettings& s) { s.changeFloorA = -0.1; }, "negative change floor"},
        C{"plane depth NaN", [](TemporalSettings& s) { s.planeDepth = kNaN; }, "surface tolerances out of range"},
        C{"normal cosine 2", [](TemporalSettings& s) { s.normalCos = 2.0; }, "surface tolerances out of range"},
        C{"infinite flow tolerance", [](TemporalSettings& s) { s.movingFlow = kInf; }, ""},
        C{"negative moving depth", [](TemporalSettings& s) { s.movingDepth = -0.5; }, "moving-surface tolerances out of range"},
        C{"moving confidence 0", [](TemporalSettings& s) { s.movingConfidence = 0.0; }, "moving-surface tolerances out of range"},
        C{"moving confidence 1", [](TemporalSettings& s) { s.movingConfidence = 1.0; }, ""},
        C{"hard-edge ratio negative", [](TemporalSettings& s) { s.hardEdgeRatio = -0.1; }, "hard-edge ratio outside [0, 1]"},
        C{"tile first", [](TemporalSettings& s) { s.tileLog2 = 9; s.alphaMin = 0.0; }, "tile larger than 8 x 8"},
    });
}

// Zero levels is valid here, unlike in HierarchySettings, where fewer than two are refused.
TEST(DiffuseGiValidation, FilterSettingsChecksInOrder) {
    using C = Case<FilterSettings>;
    // Sigma must be above 0 and finite. Epsilon may be 0 or -0.0, and infinity shares the message
    // about being negative. With sigma NaN and epsilon -1 the sigma message is expected, so sigma
    // is checked first.
    RunCases<FilterSettings>(FilterSettings{}, ValidateFilterSettings, {
        C{"nine levels", [](FilterSettings& s) { s.levels = 9; }, "more than 8 filter levels"},
        C{"no levels", [](FilterSettings& s) { s.levels = 0; }, ""},
        C{"sigma 0", [](FilterSettings& s) { s.luminanceSigma = 0.0; }, "luminance sigma must be positive"},
        C{"sigma infinite", [](FilterSettings& s) { s.luminanceSigma = kInf; }, "luminance sigma must be positive"},
        C{"epsilon -0", [](FilterSettings& s) { s.relativeEpsilon = -0.0; }, ""},
        C{"epsilon infinite", [](FilterSettings& s) { s.relativeEpsilon = kInf; }, "negative relative epsilon"},
        C{"plane sine negative", [](FilterSettings& s) { s.planeSine = -1.0; }, "surface tolerances out of range"},
        C{"hard-edge ratio NaN", [](FilterSettings& s) { s.hardEdgeRatio = kNaN; }, "hard-edge ratio outside [0, 1]"},
        C{"sigma before epsilon", [](FilterSettings& s) { s.luminanceSigma = kNaN; s.relativeEpsilon = -1.0; },
          "luminance sigma must be positive"},
    });
}

}  // namespace

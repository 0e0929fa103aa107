/*
 * Tests the motion math from its parts up to the functions that write uniforms. The first groups
 * cover the rigid part of a matrix, the rotation logarithm and the screw that carries out a
 * fraction of a motion. The next ones pick the motion that best explains a set of pose pairs and
 * interpolate a palette of matrices along it. The last ones interpolate a camera matrix and
 * measure how far a camera moved between two frames. Throughout, endpoints must return the input
 * floats bit for bit, and a refused interpolation must leave its output untouched.
 */
#include "tavro_native/planning/pica_temporal_motion.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "motion_test_support.h"

namespace {

using namespace tavro_test::motion;
using Fast::Renderer3ds::PicaAffineUniformGroup;
using Fast::Renderer3ds::PicaMotionPair;
namespace Detail = Fast::Renderer3ds::PicaFactoredDetail;

constexpr double kPi = std::numbers::pi;
constexpr float kMotionNaN = std::numeric_limits<float>::quiet_NaN();

using Rotation = std::array<std::array<double, 3>, 3>;
constexpr Rotation kIdentity{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

// --- Rigid part, rotation logarithm, screw ---------------------------------------------------

double ColumnDot(const PicaMotionMatrix& m, std::size_t a, std::size_t b) {
    return m[0][a] * m[0][b] + m[1][a] * m[1][b] + m[2][a] * m[2][b];
}

TEST(PicaRigidPart, AcceptsScaledRotationsAndRefusesEverythingElse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The two shears lie on either side of the accepted limit: 0.0009 passes and 0.002 is refused.
    // In both cases the second axis is given unit length, so the only deviation is its dot product
    // with the first axis.
    const double off = 0.002;
    const double near = 0.0009;
    struct Case {
        std::string name;
        PicaMotionMatrix input;
        std::optional<Rotation> rotation;  // the expected result's rotation; none = refused
        double tolerance = 0.0;
    };
    const Rotation turned = RotationZ(0.3);
    Rotation scaled = turned;
    // Multiplies each column by its own factor, which scales the axes before the rotation. The
    // rigid part has to divide all three factors out again.
    for (std::size_t i = 0; i < 3; ++i) {
        scaled[i][0] *= 2.0;
        scaled[i][1] *= 0.5;
        scaled[i][2] *= 3.0;
    }
    // The refused cases cover a left-handed basis, an axis without length, which has no direction,
    // and entries that are not finite, including one in the translation alone.
    const std::vector<Case> cases{
        {"scaled rotation", Affine(scaled, {4.0, -5.0, 6.0}), turned, 1e-15},
        // The first axis keeps its direction; the second is straightened.
        {"sheared by 0.0009",
         Affine({{{1.0, near, 0.0}, {0.0, std::sqrt(1.0 - near * near), 0.0}, {0.0, 0.0, 1.0}}}, {1.0, 2.0, 3.0}),
         kIdentity, 1e-3},
        {"sheared by 0.002",
         Affine({{{1.0, off, 0.0}, {0.0, std::sqrt(1.0 - off * off), 0.0}, {0.0, 0.0, 1.0}}}, {1.0, 2.0, 3.0}),
         std::nullopt},
        {"mirror", Affine({{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, -1.0}}}, {}), std::nullopt},
        {"zero axis", Affine({{{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}}, {}), std::nullopt},
        {"NaN translation", Affine(kIdentity, {0.0, nan, 0.0}), std::nullopt},
        {"infinite entry", Affine({{{inf, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}}, {}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PicaMotionMatrix> rigid = Detail::RigidPart(c.input);
        ASSERT_EQ(rigid.has_value(), c.rotation.has_value());
        if (!rigid) continue;
        // The expected matrix borrows the input's translation, so the tolerance covers the
        // rotation only. The translation is compared exactly in the next check.
        EXPECT_LE(MaxDifference(*rigid, Affine(*c.rotation, {c.input[0][3], c.input[1][3], c.input[2][3]})),
                  c.tolerance);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*rigid)[i][3], c.input[i][3]);
        // A tolerance of 1e-3 would let a remaining shear of 0.0009 through. Testing the axes for
        // unit length and right angles to 1e-15 proves that the second axis really was
        // straightened.
        for (std::size_t a = 0; a < 3; ++a) {
            for (std::size_t b = 0; b < 3; ++b) EXPECT_NEAR(ColumnDot(*rigid, a, b), a == b ? 1.0 : 0.0, 1e-15);
        }
        // The first axis is only divided by its length and never turned, so it matches this
        // quotient exactly.
        EXPECT_EQ((*rigid)[0][0], c.input[0][0] / std::sqrt(ColumnDot(c.input, 0, 0)));
    }
}

TEST(PicaRotationLog, IdentityHalfTurnAndNearIdentity) {
    EXPECT_EQ(Detail::RotationLog(Affine(kIdentity, {})), (std::array<double, 3>{0.0, 0.0, 0.0}));
    // At a half turn the antisymmetric part of the matrix almost vanishes, as sin(kPi) is about
    // 1.2e-16. The axis must still come out along x with length pi.
    const std::array<double, 3> half = Detail::RotationLog(Affine(RotationX(kPi), {}));
    EXPECT_NEAR(half[0], kPi, 1e-15);
    EXPECT_EQ(half[1], 0.0);
    EXPECT_NEAR(half[2], 0.0, 1e-15);
    // Near the identity the vector is twice the quaternion's.
    const double angle = 2e-9;
    const std::array<double, 3> small = Detail::RotationLog(Affine(RotationZ(angle), {}));
    EXPECT_EQ(small[0], 0.0);
    EXPECT_EQ(small[1], 0.0);
    EXPECT_NEAR(small[2], 2.0 * std::sin(angle / 2.0), 1e-24);
}

TEST(PicaScrew, EndpointsPureTranslationAndSeriesContinuity) {
    // The motions cover an angle close to a half turn, one below the switch to the series at 1e-4,
    // a turn without translation and a translation without turn.
    const std::vector<PicaMotionMatrix> motions{
        Affine(RotationZ(3.1), {1.0, -2.0, 0.5}), Affine(RotationX(0.5e-4), {3.0, 0.0, -1.0}),
        Affine(RotationX(1.5), {0.0, 0.0, 0.0}), Affine(kIdentity, {7.0, -8.0, 9.0})};
    for (const PicaMotionMatrix& motion : motions) {
        // At t = 0 the result must equal the identity exactly, while t = 1 may differ from the
        // motion by rounding.
        EXPECT_EQ(Detail::Screw(motion, 0.0), Affine(kIdentity, {}));
        EXPECT_LE(MaxDifference(Detail::Screw(motion, 1.0), motion), 1e-14);
    }
    EXPECT_LE(MaxDifference(Detail::Screw(Affine(kIdentity, {7.0, -8.0, 9.0}), 0.25),
                            Affine(kIdentity, {1.75, -2.0, 2.25})),
              1e-15);
    // A screw about z: half the turn, half the advance along the axis.
    EXPECT_LE(MaxDifference(Detail::Screw(Affine(RotationZ(2.0), {0.0, 0.0, 4.0}), 0.5),
                            Affine(RotationZ(1.0), {0.0, 0.0, 2.0})),
              1e-15);
    // The closed form and the series meet at an angle of 1e-4.
    for (const double t : {0.3, 0.7}) {
        // The factors put the angle just below and just above the switch. The two inputs differ by
        // only 2e-13 in angle, so a larger gap in the results would come from the two formulas
        // disagreeing.
        const PicaMotionMatrix below = Detail::Screw(Affine(RotationX(1e-4 * (1.0 - 1e-9)), {2.0, 5.0, -3.0}), t);
        const PicaMotionMatrix above = Detail::Screw(Affine(RotationX(1e-4 * (1.0 + 1e-9)), {2.0, 5.0, -3.0}), t);
        EXPECT_LE(MaxDifference(below, above), 1e-11);
    }
}

// --- Least-residual motion ----------------------------------------------------------------------

TEST(PicaLeastResidualMotion, OneRigidPairGivesItsMotion) {
    // The previous pose is scaled; its rigid part is the rotation alone.
    Rotation scaled = RotationZ(0.4);
    // Doubles all nine entries, which scales each axis by 2 and leaves the direction unchanged.
    for (auto& row : scaled) {
        for (double& v : row) v *= 2.0;
    }
    const PicaMotionMatrix rigid_previous = Affine(RotationZ(0.4), {1.0, 2.0, 3.0});
    const PicaMotionMatrix current = Affine(RotationZ(1.1), {-1.0, 0.5, 2.0});
    const std::array<PicaMotionPair, 1> pairs{PicaMotionPair{Affine(scaled, {1.0, 2.0, 3.0}), current}};
    const auto motion = Fast::Renderer3ds::PicaLeastResidualMotion(pairs);
    ASSERT_TRUE(motion.has_value());
    // Checks that the motion, applied from the left, carries the unscaled previous pose onto the
    // current one. The motion's turn is 1.1 - 0.4 = 0.7.
    EXPECT_LE(MaxDifference(Multiply(*motion, rigid_previous), current), 1e-15);
}

TEST(PicaLeastResidualMotion, TiesKeepTheFirstPairAndNonRigidPairsGiveNothing) {
    const PicaMotionMatrix origin = Affine(kIdentity, {});
    const PicaMotionMatrix right = Affine(kIdentity, {1.0, 0.0, 0.0});
    const PicaMotionMatrix left = Affine(kIdentity, {-1.0, 0.0, 0.0});
    // Each candidate explains its own pair and misses the other by 2.
    const std::array<PicaMotionPair, 2> tie{PicaMotionPair{origin, right}, PicaMotionPair{origin, left}};
    // Both candidates have the same residual, so the order of the pairs decides. Swapping them
    // below has to swap the answer, which keeps the choice deterministic.
    EXPECT_EQ(Fast::Renderer3ds::PicaLeastResidualMotion(tie), right);
    const std::array<PicaMotionPair, 2> swapped{tie[1], tie[0]};
    EXPECT_EQ(Fast::Renderer3ds::PicaLeastResidualMotion(swapped), left);

    // The better explanation wins whatever its position.
    const std::array<PicaMotionPair, 3> majority{PicaMotionPair{origin, left}, PicaMotionPair{origin, right},
                                                 PicaMotionPair{right, Affine(kIdentity, {2.0, 0.0, 0.0})}};
    // Moving right by 1 explains the second and third pair and misses the first by 2. Moving left
    // explains only the first and misses the other two by 2 each.
    EXPECT_EQ(Fast::Renderer3ds::PicaLeastResidualMotion(majority), right);

    const PicaMotionMatrix mirror = Affine({{{-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}}, {});
    const PicaMotionMatrix flat = Affine({{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 0.0}}}, {});
    // One pair fails on its previous pose and the other on its current pose: both sides must be
    // rigid before a pair can offer a motion.
    const std::array<PicaMotionPair, 2> none{PicaMotionPair{mirror, origin}, PicaMotionPair{origin, flat}};
    EXPECT_FALSE(Fast::Renderer3ds::PicaLeastResidualMotion(none).has_value());
    EXPECT_FALSE(Fast::Renderer3ds::PicaLeastResidualMotion({}).has_value());
    // A non-rigid pair is no candidate, though the residual still measures it.
    const std::array<PicaMotionPair, 2> mixed{PicaMotionPair{mirror, origin}, PicaMotionPair{origin, right}};
    EXPECT_EQ(Fast::Renderer3ds::PicaLeastResidualMotion(mixed), right);
}

// --- Factored group interpolation ---------------------------------------------------------------

constexpr PicaAffineUniformGroup kPalette{20, 10};
// Bits 0 to 9, one for each of the ten slots of kPalette, which fill registers 20 to 49.
constexpr unsigned kAllSlots = 0x3FF;

// A slot takes three consecutive registers, one per matrix row. The values are narrowed to float
// here, so comparisons with the original doubles need a tolerance.
void WriteSlot(Uniforms& uniforms, std::size_t first_register, const PicaMotionMatrix& m) {
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) uniforms[first_register + i][j] = static_cast<float>(m[i][j]);
    }
}

PicaMotionMatrix ReadSlot(const Uniforms& uniforms, std::size_t first_register) {
    PicaMotionMatrix m{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) m[i][j] = uniforms[first_register + i][j];
    }
    return m;
}

// A screw about z: turn by 0.8 and advance 1.5 along the axis.
const PicaMotionMatrix kSharedMotion = Affine(RotationZ(0.8), {0.0, 0.0, 1.5});
// The turn axis runs through the origin and the advance follows it, so half the screw is simply
// half the angle and half the advance. A motion with an offset axis could not be halved entry by
// entry like this.
const PicaMotionMatrix kHalfSharedMotion = Affine(RotationZ(0.4), {0.0, 0.0, 0.75});

// Gives each slot a different pose, so that swapped or shifted slots would show in the results.
PicaMotionMatrix Bone(std::size_t slot) {
    return Affine(RotationX(0.2 * static_cast<double>(slot)),
                  {static_cast<double>(slot), 0.5 * static_cast<double>(slot), -1.0});
}

// Every bone carried by the shared motion; `detail` adds a slot's own change on top.
struct Palette {
    Uniforms previous{};
    Uniforms current{};
};

// Fills only the registers of the group and leaves the others zero. With `detail` 0 each slot
// follows the shared motion exactly. With 0.01, slot 4 is shifted by a further 0.04 in x.
Palette MakePalette(double detail, PicaAffineUniformGroup group = kPalette) {
    Palette palette;
    for (std::size_t slot = 0; slot < group.matrix_count; ++slot) {
        const std::size_t base = group.first_uniform + 3 * slot;
        WriteSlot(palette.previous, base, Bone(slot));
        PicaMotionMatrix moved = Multiply(kSharedMotion, Bone(slot));
        moved[0][3] += detail * static_cast<double>(slot);
        // Scales a single entry, so with a nonzero `detail` the current poses are no longer
        // exactly rigid, slot 0 included.
        moved[1][1] *= 1.0 + detail;
        WriteSlot(palette.current, base, moved);
    }
    return palette;
}

// A pattern that reveals stray writes: the register number shows misplaced ones, and the NaN and
// the subnormal 1e-40 change if a value is recomputed or flushed to zero. Compare it with
// SameBytes, since the NaN makes == fail.
Uniforms Sentinel() {
    Uniforms out{};
    for (std::size_t r = 0; r < out.size(); ++r) out[r] = {-7.0f, static_cast<float>(r), kMotionNaN, 1e-40f};
    return out;
}

// Follows the slots to the halfway point, once with the reference motion given and once with the
// function finding it from the palette. Both must land on the same half screw.
TEST(PicaFactoredUniformGroup, FollowsTheSharedScrewWithAndWithoutAReference) {
    const Palette palette = MakePalette(0.0);
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "given reference" : "own reference");
        Uniforms out = Sentinel();
        ASSERT_TRUE(Fast::Renderer3ds::InterpolatePicaFactoredUniformGroup(palette.previous, palette.current, kPalette,
                                                                           kAllSlots, 0.5f, out,
                                                                           given ? &kSharedMotion : nullptr));
        for (std::size_t slot = 0; slot < kPalette.matrix_count; ++slot) {
            const std::size_t base = kPalette.first_uniform + 3 * slot;
            // The expected pose starts from the previous slot as stored in floats, so the
            // tolerance need not absorb the rounding of the start pose.
            EXPECT_LE(MaxDifference(ReadSlot(out, base), Multiply(kHalfSharedMotion, ReadSlot(palette.previous, base))),
                      2e-5)
                << "slot " << slot;
        }
    }
    // Asks for the reference motion directly. It has to recover the motion the palette was built
    // with, up to float rounding.
    const auto reference =
        Fast::Renderer3ds::PicaFactoredReferenceMotion(palette.previous, palette.current, kPalette, kAllSlots);
    ASSERT_TRUE(reference.has_value());
    EXPECT_LE(MaxDifference(*reference, kSharedMotion), 1e-5);
}

TEST(PicaFactoredUniformGroup, EndpointsWriteTheInputFloatsOnlyIntoSelectedSlots) {
    Palette palette = MakePalette(0.01);
    // Values a computed blend would not reproduce bit for bit.
    palette.previous[20][0] = 0.1f;
    palette.previous[21][3] = -0.0f;
    palette.current[22][3] = 1e-39f;
    // Bits 2, 5 and 8 are clear, so registers 26 to 28, 35 to 37 and 44 to 46 must keep their
    // sentinel values.
    const unsigned mask = 0b1011011011;
    // -0.0f compares equal to 0 and has to be treated as the start point, not as a negative t.
    for (const float t : {0.0f, -0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        const Uniforms& source = t == 1.0f ? palette.current : palette.previous;
        const Uniforms before = Sentinel();
        Uniforms out = before;
        ASSERT_TRUE(Fast::Renderer3ds::InterpolatePicaFactoredUniformGroup(palette.previous, palette.current, kPalette,
                                                                           mask, t, out, nullptr));
        for (std::size_t r = 0; r < 96; ++r) {
            // The range test must come first, because r - 20 wraps round for registers below 20.
            // Register 27, for example, belongs to slot (27 - 20) / 3 = 2, which the mask leaves
            // out.
            const bool in_group = r >= 20 && r < 50;
            const bool selected = in_group && ((mask >> ((r - 20) / 3)) & 1u) != 0;
            EXPECT_TRUE(SameBytes(out[r], selected ? source[r] : before[r])) << "register " << r;
        }
    }
}

// One call with arguments that are accepted as they stand, so a test changes just the member it is
// about. The sizes are separate from the arrays so that a span can be shortened without rebuilding
// the palette.
struct GroupCall {
    Palette palette = MakePalette(0.01);
    PicaAffineUniformGroup group = kPalette;
    unsigned mask = kAllSlots;
    float t = 0.5f;
    std::size_t previous_size = 96;
    std::size_t current_size = 96;
    std::size_t out_size = 96;
    std::optional<PicaMotionMatrix> reference;

    // The call's result; `out` must be left exactly as it was on a refusal.
    bool Run(Uniforms& out) const {
        // An empty `reference` becomes a null pointer, which makes the function work out the
        // motion from the selected slots.
        return Fast::Renderer3ds::InterpolatePicaFactoredUniformGroup(
            std::span(palette.previous.data(), previous_size), std::span(palette.current.data(), current_size), group,
            mask, t, std::span(out.data(), out_size), reference ? &*reference : nullptr);
    }
};

// Each case breaks one condition of a call that otherwise succeeds, then checks both the refusal
// and that no byte of the output changed.
TEST(PicaFactoredUniformGroup, RefusalsLeaveTheOutputUntouched) {
    struct Case {
        std::string name;
        std::function<void(GroupCall&)> change;
    };
    // Several cases sit right on a limit. Group {67, 10} would end at register 96, one too far;
    // {0, 33} needs 99 registers; bit 10 is the first one past ten slots; and a size of 49 misses
    // the last register of a group that ends at 49.
    const std::vector<Case> cases{
        {"t NaN", [](GroupCall& c) { c.t = kMotionNaN; }},
        {"t -0.5", [](GroupCall& c) { c.t = -0.5f; }},
        {"t 1.5", [](GroupCall& c) { c.t = 1.5f; }},
        {"t infinite", [](GroupCall& c) { c.t = std::numeric_limits<float>::infinity(); }},
        {"NaN in a selected previous slot", [](GroupCall& c) { c.palette.previous[20 + 3 * 4 + 1][2] = kMotionNaN; }},
        {"NaN in a selected current slot", [](GroupCall& c) { c.palette.current[49][3] = kMotionNaN; }},
        {"NaN in the given reference",
         [](GroupCall& c) {
             c.reference = kSharedMotion;
             (*c.reference)[2][1] = std::numeric_limits<double>::quiet_NaN();
         }},
        {"no rigid slot",
         [](GroupCall& c) {
             // Selecting slot 0 alone and zeroing its axes leaves no pair from which a reference
             // motion could be taken.
             c.mask = 1;
             WriteSlot(c.palette.previous, 20, Affine({}, {1.0, 2.0, 3.0}));
         }},
        {"result beyond float range",
         [](GroupCall& c) {
             // Half of a quarter turn takes (3e38, 3e38) to (0, 4.2e38).
             const PicaMotionMatrix quarter = Affine(RotationZ(kPi / 2.0), {});
             // 3e38 still fits in a float, whose largest value is about 3.4e38. Both endpoints are
             // therefore valid input, and only the point halfway along the arc is too large.
             const PicaMotionMatrix far = Affine(kIdentity, {3e38, 3e38, 0.0});
             c.mask = 1;
             WriteSlot(c.palette.previous, 20, far);
             WriteSlot(c.palette.current, 20, Multiply(quarter, far));
             // Handing in the reference keeps its search out of this case, so the refusal depends
             // on the interpolated result.
             c.reference = quarter;
         }},
        {"first uniform 96", [](GroupCall& c) { c.group = {96, 0}; }},
        {"first uniform 255", [](GroupCall& c) { c.group = {255, 1}; }},
        {"no slots", [](GroupCall& c) { c.group = {20, 0}; }},
        {"empty mask", [](GroupCall& c) { c.mask = 0; }},
        {"33 slots", [](GroupCall& c) { c.group = {0, 33}; }},
        {"group past register 95", [](GroupCall& c) { c.group = {67, 10}; }},
        {"mask bit at the slot count", [](GroupCall& c) { c.mask = kAllSlots | (1u << 10); }},
        {"mask bit 31 for ten slots", [](GroupCall& c) { c.mask = 1u << 31; }},
        {"previous shorter than the group", [](GroupCall& c) { c.previous_size = c.current_size = c.out_size = 49; }},
        {"current shorter than previous", [](GroupCall& c) { c.current_size = 95; }},
        {"out shorter than previous", [](GroupCall& c) { c.out_size = 95; }},
    };
    {
        // Runs the unmodified call first. If it failed, the refusals below would prove nothing.
        Uniforms out = Sentinel();
        ASSERT_TRUE(GroupCall{}.Run(out)) << "the unchanged call succeeds";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupCall call;
        c.change(call);
        const Uniforms before = Sentinel();
        Uniforms out = before;
        EXPECT_FALSE(call.Run(out));
        // Compares the whole register file, so a refusal found late, such as a result too large
        // for a float, must not leave a partly written slot behind.
        EXPECT_TRUE(SameBytes(out, before));
    }
}

TEST(PicaFactoredUniformGroup, AcceptsFullWidthGroupsAndIgnoresUnselectedSlots) {
    GroupCall whole;
    // 32 slots use all 96 registers and all 32 mask bits. This is the edge where a range check
    // written as a 32-bit shift by the slot count would be undefined.
    whole.group = {0, 32};
    // The default palette fills only registers 20 to 49, so it has to be rebuilt to give all 32
    // slots a real pose.
    whole.palette = MakePalette(0.01, whole.group);
    whole.mask = 0xFFFFFFFFu;
    Uniforms out = Sentinel();
    EXPECT_TRUE(whole.Run(out));

    GroupCall partial;
    // Slot 3 covers registers 29 to 31. The NaN goes into register 29 and the infinity into 30,
    // values that would be refused in a selected slot.
    partial.mask = kAllSlots & ~(1u << 3);
    partial.palette.previous[20 + 9][1] = kMotionNaN;
    partial.palette.current[20 + 10][0] = std::numeric_limits<float>::infinity();
    const Uniforms before = Sentinel();
    out = before;
    ASSERT_TRUE(partial.Run(out));
    // The skipped slot keeps the output's earlier values; neither its bad input nor a computed
    // pose is copied.
    for (std::size_t r = 29; r < 32; ++r) EXPECT_TRUE(SameBytes(out[r], before[r])) << "register " << r;
}

// --- Rigid camera matrix ----------------------------------------------------------------------

std::array<float, 16> ColumnOrder(const PicaMotionMatrix& m) {
    // Stores the matrix column by column: the translation lands in entries 12 to 14 and the bottom
    // row in 3, 7, 11 and 15. Only entry 15 of that row is nonzero.
    std::array<float, 16> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) out[4 * j + i] = static_cast<float>(m[i][j]);
    }
    out[15] = 1.0f;
    return out;
}

TEST(PicaRigidCameraMatrix, EndpointsMidpointAndRefusals) {
    const PicaMotionMatrix start = Affine(RotationX(0.3), {1.0, 2.0, 3.0});
    std::array<float, 16> previous = ColumnOrder(start);
    previous[3] = -0.0f;  // still a bottom row of (0, 0, 0, 1)
    const std::array<float, 16> current = ColumnOrder(Multiply(kSharedMotion, start));

    std::array<float, 16> out{};
    ASSERT_TRUE(Fast::Renderer3ds::InterpolatePicaRigidCameraMatrix(previous, current, 0.0f, out));
    // At t = 0 the three upper rows are the previous floats, but the bottom row comes from the
    // current matrix. The -0.0 in entry 3 therefore turns into the current 0.
    for (std::size_t k = 0; k < 16; ++k) EXPECT_TRUE(SameBytes(out[k], k % 4 == 3 ? current[k] : previous[k])) << k;
    ASSERT_TRUE(Fast::Renderer3ds::InterpolatePicaRigidCameraMatrix(previous, current, 1.0f, out));
    EXPECT_TRUE(SameBytes(out, current));

    ASSERT_TRUE(Fast::Renderer3ds::InterpolatePicaRigidCameraMatrix(previous, current, 0.5f, out));
    const std::array<float, 16> expected = ColumnOrder(Multiply(kHalfSharedMotion, start));
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(out[k], expected[k], 1e-5) << k;

    std::array<float, 16> projection = current;
    // Together with the 0 in entry 15 this makes the bottom row (0, 0, -1, 0), a perspective row
    // that a rigid matrix cannot have.
    projection[11] = -1.0f;
    projection[15] = 0.0f;
    std::array<float, 16> nan_entry = current;
    nan_entry[13] = kMotionNaN;
    std::array<float, 16> sheared = current;
    // Entry 4 starts the second column. Adding 0.01 gives it a dot product of about 0.007 with the
    // first, beyond the shear that the rigid part accepts.
    sheared[4] += 0.01f;
    struct Case {
        const char* name;
        std::array<float, 16> previous;
        std::array<float, 16> current;
        float t;
    };
    // Bad input is placed on either side: the NaN is in the previous matrix, the shear and the
    // projection row are in the current one.
    const std::vector<Case> cases{
        {"projection bottom row", previous, projection, 0.5f}, {"NaN entry", nan_entry, current, 0.5f},
        {"not rigid", previous, sheared, 0.5f},               {"t NaN", previous, current, kMotionNaN},
        {"t -0.5", previous, current, -0.5f},                  {"t 1.5", previous, current, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<float, 16> untouched{};
        untouched.fill(42.0f);
        const std::array<float, 16> before = untouched;
        EXPECT_FALSE(Fast::Renderer3ds::InterpolatePicaRigidCameraMatrix(c.previous, c.current, c.t, untouched));
        EXPECT_TRUE(SameBytes(untouched, before));
    }
}

// --- Camera temporal delta ----------------------------------------------------------------------

// Projection at c0, view at c4, model at c8.
const Fast::Renderer3ds::PicaVertexTransformLayout kLayout{{1, 0, 4, 4, 3, 8, 3, 0, 1}};

// Builds a fixed projection in c0 to c3 and puts the given view behind it. The model registers
// stay zero because the camera measurement does not need them.
Uniforms Camera(const std::array<std::array<float, 4>, 3>& view) {
    Uniforms u{};
    u[0] = {1.5f, 0.0f, 0.0f, 0.0f};
    u[1] = {0.0f, 2.0f, 0.0f, 0.0f};
    // Depth plus w is -2.5 z - 0.25, which is zero at z = -0.1. That distance of 0.1 is the unit
    // in which the eye's translation is expressed below.
    u[2] = {0.0f, 0.0f, -1.5f, -0.25f};  // near plane 0.25 / 2.5
    u[3] = {0.0f, 0.0f, -1.0f, 0.0f};
    for (std::size_t i = 0; i < 3; ++i) u[4 + i] = view[i];
    return u;
}

TEST(PicaCameraTemporalDelta, IdenticalFramesAndAQuarterTurn) {
    const Rotation turned = RotationZ(0.3);
    std::array<std::array<float, 4>, 3> view{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The view is scaled by 1.7 on purpose: a view that is not purely rigid must still be
        // measured, and equal frames must give exact zeros.
        for (std::size_t j = 0; j < 3; ++j) view[i][j] = static_cast<float>(1.7 * turned[i][j]);
        view[i][3] = static_cast<float>(i) * 3.3f - 2.0f;
    }
    const auto same = Fast::Renderer3ds::MeasurePicaCameraTemporalDelta(kLayout, Camera(view), Camera(view));
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->rotation, 0.0);
    EXPECT_EQ(same->translation, 0.0);
    EXPECT_EQ(same->projection, 0.0);

    // A quarter turn about y with the eye 5 in front of the origin: the eye moves from z to x.
    const auto turn = Fast::Renderer3ds::MeasurePicaCameraTemporalDelta(
        kLayout, Camera({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -5}}}),
        Camera({{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, -5}}}));
    ASSERT_TRUE(turn.has_value());
    // The view's first row goes from (1, 0, 0) to (0, 0, 1), a distance of sqrt(2).
    EXPECT_EQ(turn->rotation, std::sqrt(2.0));
    // The eye moves from (0, 0, 5) to (-5, 0, 0), which is sqrt(50) apart. Divided by the near
    // distance of 0.1 that is about 70.7.
    EXPECT_NEAR(turn->translation, std::sqrt(50.0) / 0.1, 1e-12);
    EXPECT_EQ(turn->projection, 0.0);
}

TEST(PicaCameraTemporalDelta, NearPlaneAndProjectionChange) {
    const std::array<std::array<float, 4>, 3> here{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -5}}};
    // Puts the eye 3 to the side. With the usual near distance of 0.1 this would measure as 30, so
    // the 0 expected below comes from the missing near plane alone.
    const std::array<std::array<float, 4>, 3> moved{{{1, 0, 0, 3}, {0, 1, 0, 0}, {0, 0, 1, -5}}};
    Uniforms previous = Camera(here);
    Uniforms current = Camera(moved);
    // Without m22 and m32 no near plane is known: the eye's step is not measured.
    previous[2][2] = current[2][2] = 0.0f;
    previous[3][2] = current[3][2] = 0.0f;
    const auto flat = Fast::Renderer3ds::MeasurePicaCameraTemporalDelta(kLayout, previous, current);
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(flat->translation, 0.0);

    previous = Camera(here);
    current = Camera(here);
    current[0][0] = 1.8f;   // 0.3 relative to 1.8
    previous[1][3] = 0.2f;  // 0.3 relative to the floor of 1
    current[1][3] = 0.5f;
    const auto changed = Fast::Renderer3ds::MeasurePicaCameraTemporalDelta(kLayout, previous, current);
    ASSERT_TRUE(changed.has_value());
    // The first change is 0.3 / 1.8, about 0.167, and the second is 0.3 / 1. The result is the
    // larger of the two, not their sum.
    EXPECT_NEAR(changed->projection, 0.3, 1e-7);
}

// A frame that cannot be measured gives an empty result and not a zero delta, which would read as
// a still camera.
TEST(PicaCameraTemporalDelta, Refusals) {
    const std::array<std::array<float, 4>, 3> view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -5}}};
    struct Case {
        const char* name;
        Fast::Renderer3ds::PicaVertexTransformLayout layout;
        std::function<void(Uniforms&)> change;
    };
    // A repeated row makes the view singular, so no eye position can be solved from it. The value
    // 1e30 is a finite float but its square is far beyond float range, and that is refused as
    // well.
    const std::vector<Case> cases{
        {"singular view", kLayout, [](Uniforms& u) { u[6] = u[4]; }},
        {"zero view", kLayout, [](Uniforms& u) { u[4] = u[5] = u[6] = {}; }},
        {"NaN in view", kLayout, [](Uniforms& u) { u[5][3] = kMotionNaN; }},
        {"NaN in projection", kLayout, [](Uniforms& u) { u[1][0] = kMotionNaN; }},
        {"overflowing view row", kLayout, [](Uniforms& u) { u[4][0] = 1e30f; }},
        {"no transform layout", Fast::Renderer3ds::PicaVertexTransformLayout::Absent(), [](Uniforms&) {}},
        {"three projection rows", {{1, 0, 3, 4, 3, 8, 3, 0, 1}}, [](Uniforms&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Uniforms current = Camera(view);
        // Only the current frame is damaged while the previous one stays valid, so one bad frame
        // is enough for a refusal.
        c.change(current);
        EXPECT_FALSE(Fast::Renderer3ds::MeasurePicaCameraTemporalDelta(c.layout, Camera(view), current).has_value());
    }
}

}  // namespace

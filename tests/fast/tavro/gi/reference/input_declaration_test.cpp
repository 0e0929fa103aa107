/*
 * Pins down two things: which unmet requirement the declaration validator reports, and the
 * arithmetic of the radiance conversions. Most checks start from a declaration that passes, spoil
 * part of it and compare the returned text. One test instead begins with a nearly blank
 * declaration and repairs it step by step, which fixes the order of the requirements. Validation
 * and the calibrated-radiance query are checked side by side, because the second depends on the
 * first passing. The conversion test stands apart and uses plain numbers whose products can be
 * worked out by hand.
 */
#include "fast/tavro/gi/reference/input_declaration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Fast::Renderer::DiffuseGi;

// Baseline that passes validation, so a test can spoil one field and know that the resulting
// message comes from that change. Several codes differ from 1 on purpose of coverage: they show
// that the checks accept more than a single value. The reserved byte is left at its default.
InputDeclaration Valid(std::uint8_t radianceProfile = 1) {
    InputDeclaration d;
    d.depthEncoding = 3;
    d.viewForwardAxis = 2;
    d.geometricNormalSpace = 1;
    d.motionDirection = 1;
    d.motionUnits = 4;
    d.jitterInMotion = 2;
    d.radianceProfile = radianceProfile;
    d.sourceEncoding = 1;
    d.sourceQuantity = 1;
    d.receiverAlbedoEncoding = 5;
    d.exposurePolicy = 1;
    d.skyDistinguishable = true;
    d.unavailableDistinguishable = true;
    return d;
}

// One mutation of the baseline with the text it must produce. The change may touch several fields
// or replace the whole struct.
struct DeclarationCase {
    const char* name;
    std::function<void(InputDeclaration&)> change;
    std::string message;  // empty: validates
};

// Where a case breaks several requirements, the expected text is the one that comes first in the
// validation order. Clearing the whole struct therefore reports the depth encoding.
std::vector<DeclarationCase> DeclarationCases() {
    return {
        {"valid calibrated", [](InputDeclaration&) {}, ""},
        {"depth", [](InputDeclaration& d) { d.depthEncoding = 0; }, "depth encoding is undeclared"},
        {"forward axis", [](InputDeclaration& d) { d.viewForwardAxis = 0; }, "view forward axis is undeclared"},
        {"normal space 0", [](InputDeclaration& d) { d.geometricNormalSpace = 0; },
         "the geometric normal must be declared in view space, the space of the reconstructed positions"},
        // Named before any motion field is looked at.
        {"normal space 2, motion undeclared",
         [](InputDeclaration& d) {
             // A nonzero code is refused here too, so this field is compared with one required
             // value, unlike fields where zero alone means undeclared.
             d.geometricNormalSpace = 2;
             d.motionDirection = d.motionUnits = d.jitterInMotion = 0;
         },
         "the geometric normal must be declared in view space, the space of the reconstructed positions"},
        {"motion direction", [](InputDeclaration& d) { d.motionDirection = 0; }, "motion direction is undeclared"},
        {"motion units", [](InputDeclaration& d) { d.motionUnits = 0; }, "motion units are undeclared"},
        {"jitter", [](InputDeclaration& d) { d.jitterInMotion = 0; }, "jitter in motion is undeclared"},
        {"profile", [](InputDeclaration& d) { d.radianceProfile = 0; }, "radiance profile is undeclared"},
        {"encoding", [](InputDeclaration& d) { d.sourceEncoding = 0; }, "source encoding is undeclared"},
        {"calibrated non-linear", [](InputDeclaration& d) { d.sourceEncoding = 2; },
         "a calibrated HDR source must be linear"},
        {"uncalibrated non-linear passes",
         [](InputDeclaration& d) {
             // Linearity is tied to the calibrated profile: encoding 2 fails under profile 1 in
             // the case above and passes under profile 2.
             d.radianceProfile = 2;
             d.sourceEncoding = 2;
         },
         ""},
        {"irradiance source", [](InputDeclaration& d) { d.sourceQuantity = 0; },
         "the source must be outgoing radiance: convert irradiance first"},
        {"albedo", [](InputDeclaration& d) { d.receiverAlbedoEncoding = 0; },
         "receiver albedo encoding is undeclared"},
        {"exposure", [](InputDeclaration& d) { d.exposurePolicy = 0; }, "exposure policy is undeclared"},
        {"sky", [](InputDeclaration& d) { d.skyDistinguishable = false; },
         "sky must be distinguishable from geometry"},
        {"unavailable", [](InputDeclaration& d) { d.unavailableDistinguishable = false; },
         "unavailable pixels must be distinguishable"},
        {"all zero", [](InputDeclaration& d) { d = InputDeclaration{}; }, "depth encoding is undeclared"},
    };
}

TEST(InputDeclaration, FirstUnmetRequirementIsNamedInFullWithItsLength) {
    for (const DeclarationCase& c : DeclarationCases()) {
        // The reserved byte never changes either result.
        for (int reserved : {0, 1, 0x7f, 0xff}) {
            // Rebuilt for each reserved value, since the change mutates it.
            InputDeclaration d = Valid();
            c.change(d);
            // Must follow the change: the case that assigns a fresh struct would otherwise wipe
            // the reserved value under test.
            d.reserved = static_cast<std::uint8_t>(reserved);
            const std::string_view got = ValidateInputDeclaration(d);
            EXPECT_EQ(std::string(got), c.message) << c.name << " reserved " << reserved;
            EXPECT_EQ(got.size(), c.message.size()) << c.name;
            if (c.message.empty()) {
                // Success is a view with a null pointer, not a view of an empty literal, whose
                // data pointer would be non-null.
                EXPECT_EQ(got.data(), nullptr) << c.name;
            }
            // Passing validation is not enough to be calibrated: the uncalibrated non-linear case
            // validates with profile 2 and must still give false.
            const bool calibrated = c.message.empty() && d.radianceProfile == 1;
            EXPECT_EQ(IsCalibratedRadiance(d), calibrated) << c.name << " reserved " << reserved;
        }
    }
}

TEST(InputDeclaration, MessageLengthsOfFirstThirdAndTenth) {
    // A default-constructed declaration counts as undeclared and stops at the first requirement,
    // whose text has 28 characters.
    InputDeclaration d;
    EXPECT_EQ(ValidateInputDeclaration(d).size(), 28u);
    d = Valid();
    d.geometricNormalSpace = 7;
    EXPECT_EQ(ValidateInputDeclaration(d).size(), 93u);
    d = Valid();
    d.sourceQuantity = 0;
    EXPECT_EQ(ValidateInputDeclaration(d).size(), 62u);
}

// A host that fixes each failure in turn meets every requirement once, in order.
TEST(InputDeclaration, FixingEachFailureMeetsTheNextInOrder) {
    const InputDeclaration target = Valid();
    InputDeclaration d;
    // Because of this preset, the message for an undeclared source encoding does not arise in this
    // walk; the case table covers it.
    d.sourceEncoding = 2;  // so that the calibrated-linear requirement is met after the profile is set
    // The lambdas capture by reference, so running one edits the declaration being validated.
    // Reordering the entries breaks the test, as each message is expected before its own repair.
    // Some repairs use other codes than the baseline, such as 9 for the source quantity, which is
    // accepted as declared.
    const std::vector<std::pair<std::string_view, std::function<void()>>> steps = {
        {"depth encoding is undeclared", [&] { d.depthEncoding = target.depthEncoding; }},
        {"view forward axis is undeclared", [&] { d.viewForwardAxis = target.viewForwardAxis; }},
        {"the geometric normal must be declared in view space, the space of the reconstructed positions",
         [&] { d.geometricNormalSpace = 1; }},
        {"motion direction is undeclared", [&] { d.motionDirection = 1; }},
        {"motion units are undeclared", [&] { d.motionUnits = 1; }},
        {"jitter in motion is undeclared", [&] { d.jitterInMotion = 1; }},
        {"radiance profile is undeclared", [&] { d.radianceProfile = 1; }},
        {"a calibrated HDR source must be linear", [&] { d.sourceEncoding = 1; }},
        {"the source must be outgoing radiance: convert irradiance first", [&] { d.sourceQuantity = 9; }},
        {"receiver albedo encoding is undeclared", [&] { d.receiverAlbedoEncoding = 1; }},
        {"exposure policy is undeclared", [&] { d.exposurePolicy = 1; }},
        {"sky must be distinguishable from geometry", [&] { d.skyDistinguishable = true; }},
        {"unavailable pixels must be distinguishable", [&] { d.unavailableDistinguishable = true; }},
    };
    for (const auto& [message, fix] : steps) {
        EXPECT_EQ(ValidateInputDeclaration(d), message);
        EXPECT_FALSE(IsCalibratedRadiance(d)) << message;
        fix();
    }
    EXPECT_TRUE(ValidateInputDeclaration(d).empty());
    EXPECT_TRUE(IsCalibratedRadiance(d));
}

TEST(InputDeclaration, ConversionsArePerChannelProducts) {
    constexpr double kPi = 3.141592653589793;
    const Rgb irradiance{kPi, 2.0 * kPi, 0.0};
    const Rgb albedo{0.5, 0.25, 0.75};
    // Irradiance times albedo over pi: red gives pi * 0.5 / pi = 0.5, green gives 2 pi * 0.25 / pi
    // = 0.5.
    const Rgb source = SourceRadianceFromIrradiance(irradiance, albedo);
    EXPECT_DOUBLE_EQ(source.r, 0.5);
    EXPECT_DOUBLE_EQ(source.g, 0.5);
    EXPECT_EQ(source.b, 0.0);

    // Negative input passes through unclamped: 0.75 * -1 = -0.75.
    const Rgb indirect = ComposeIndirect(albedo, Rgb{2.0, 4.0, -1.0});
    EXPECT_EQ(indirect.r, 1.0);
    EXPECT_EQ(indirect.g, 1.0);
    EXPECT_EQ(indirect.b, -0.75);

    // The terms left at their defaults must add nothing, so the result is 1 * 0.5 in each channel.
    NativeCompositionTerms scaledOnly;
    scaledOnly.scaledTerm = {1.0, 1.0, 1.0};
    scaledOnly.scale = 0.5;
    const Rgb half = ComposeNative(scaledOnly);
    EXPECT_EQ(half.r, 0.5);
    EXPECT_EQ(half.g, 0.5);
    EXPECT_EQ(half.b, 0.5);

    // Every term in a distinct power of two per channel, so that a dropped or swapped term shows.
    NativeCompositionTerms all;
    all.added0 = {1.0, 2.0, 4.0};
    all.added1 = {8.0, 16.0, 32.0};
    all.added2 = {64.0, 128.0, 256.0};
    all.scaledTerm = {512.0, 1024.0, 2048.0};
    all.scale = 2.0;
    all.productLeft = {3.0, 5.0, 7.0};
    all.productRight = {4096.0, 8192.0, 16384.0};
    const Rgb sum = ComposeNative(all);
    // Red is 1 + 8 + 64 + 512 * 2 + 3 * 4096 = 13385. These integers are exact in a double, which
    // allows exact comparison.
    EXPECT_EQ(sum.r, 1.0 + 8.0 + 64.0 + 1024.0 + 3.0 * 4096.0);
    EXPECT_EQ(sum.g, 2.0 + 16.0 + 128.0 + 2048.0 + 5.0 * 8192.0);
    EXPECT_EQ(sum.b, 4.0 + 32.0 + 256.0 + 4096.0 + 7.0 * 16384.0);
}

}  // namespace

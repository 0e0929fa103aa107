/*
 * Checks how scene data is published per frame, looked up and matched against the needs of a
 * geometry provider. Publications form a table for one frame, a resolver walks a list of
 * requirements over that table, and an authorization plan adds a stage and a scene-target check on
 * top. Invalid input at one level must show as a definite refusal at the next, never as a partial
 * result. A last test covers the surface digest, whose zero result is reserved, by running the
 * hash backwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "fast/tavro/effects/scene/extension_scene_capability.h"
#include "fast/tavro/effects/scene/extension_surface_digest.h"
#include "fast/tavro/effects/scene/pica_geometry_provider_authorization.h"
#include "fast/tavro/effects/scene/pica_scene_capability.h"

namespace {

using namespace Fast::Renderer;
using namespace Fast::Renderer3ds;
using Cap = PicaSceneCapability;
using Status = ExtensionSceneCapabilityStatus;
using Decision = PicaGeometryProviderDecision;

// Static storage keeps the address valid for the whole run; the tests compare the pointer and
// never read through it.
const int kObject = 0;  // any address will do as published data

// Passing 0 selects the capability's current schema version, so this helper can't make an entry
// with schema 0. The generation is fixed at 5.
ExtensionSceneCapabilityPublication Entry(Cap capability, std::uint64_t frame, std::uint32_t schema = 0) {
    return BuildPicaSceneCapabilityPublication(capability, &kObject,
                                               schema ? schema : PicaSceneCapabilitySchemaVersion(capability), 5, frame);
}

// Checks nothing, so that tests can build ranges which the code under test must refuse, such as 9
// to 8.
ExtensionSceneCapabilityRequirement Need(Cap capability, std::uint32_t minimum, std::uint32_t maximum) {
    return {PicaSceneCapabilityIdentity(capability), minimum, maximum};
}

// The three capabilities, published for frame 7.
std::vector<ExtensionSceneCapabilityPublication> FullTable() {
    // The order matters to the tests: they replace or look up the semantic view at index 1 and the
    // camera at index 2.
    return {Entry(Cap::ResolvedDrawStream, 7), Entry(Cap::SemanticSceneView, 7), Entry(Cap::PerspectiveCamera, 7)};
}

// Reads the word from its top byte down, so the first character of the text is the most
// significant byte.
std::string Spell(std::uint64_t word) {
    std::string text;
    for (int shift = 56; shift >= 0; shift -= 8) text += static_cast<char>((word >> shift) & 0xFF);
    return text;
}

TEST(PicaSceneCapability, IdentitiesNamesAndSchemas) {
    EXPECT_EQ(Spell(kPicaSceneCapabilitySpace), "3DSPICAC");
    EXPECT_EQ(Spell(kPicaSceneProducerSpace), "3DSPICAO");
    // The identity value is the enum value plus one, which leaves 0 free to mean no identity.
    // Values 3 and 200 lie past the last capability and must give the name "Unknown", an empty
    // identity and schema 0.
    const struct {
        std::uint8_t value;
        const char* name;
        std::uint64_t member;
        std::uint32_t schema;
    } cases[] = {
        {0, "ResolvedDrawStream", 1, 9}, {1, "SemanticSceneView", 2, 1}, {2, "PerspectiveCamera", 3, 3},
        {3, "Unknown", 0, 0},            {200, "Unknown", 0, 0},
    };
    for (const auto& c : cases) {
        const auto capability = static_cast<Cap>(c.value);
        EXPECT_EQ(PicaSceneCapabilityName(capability), c.name);
        // For an unknown capability the space has to be zero as well, not only the value.
        const ExtensionSceneCapabilityIdentity expected =
            c.member ? ExtensionSceneCapabilityIdentity{kPicaSceneCapabilitySpace, c.member}
                     : ExtensionSceneCapabilityIdentity{};
        EXPECT_EQ(PicaSceneCapabilityIdentity(capability), expected) << c.name;
        EXPECT_EQ(PicaSceneCapabilitySchemaVersion(capability), c.schema) << c.name;
    }
}

TEST(PicaSceneCapability, PublicationNamesItsObjectAsProducer) {
    const auto entry = BuildPicaSceneCapabilityPublication(Cap::SemanticSceneView, &kObject, 1, 4, 7);
    EXPECT_TRUE(entry.Published());
    EXPECT_EQ(entry.capability, PicaSceneCapabilityIdentity(Cap::SemanticSceneView));
    EXPECT_EQ(entry.producer_space, kPicaSceneProducerSpace);
    EXPECT_EQ(entry.producer_value, reinterpret_cast<std::uintptr_t>(&kObject));
    EXPECT_EQ(entry.producer_version, 1u);
    EXPECT_EQ(entry.data, &kObject);
    EXPECT_EQ(entry.schema_version, 1u);
    EXPECT_EQ(entry.generation, 4u);
    EXPECT_EQ(entry.frame_id, 7u);

    // Null data yields a wholly empty entry, which a table accepts as a gap.
    EXPECT_TRUE(BuildPicaSceneCapabilityPublication(Cap::SemanticSceneView, nullptr, 1, 4, 7).Empty());
    // Without an identity the entry is neither: it spoils any table it is in.
    const auto anonymous = BuildPicaSceneCapabilityPublication(Cap::None, &kObject, 1, 4, 7);
    EXPECT_FALSE(anonymous.Empty());
    EXPECT_FALSE(anonymous.Published());
}

// A table is valid when each entry is either empty or complete, carries the table's frame and
// names a capability no other entry names. Frame 0 is no real frame: such a table may hold empty
// entries only. One bad entry brings the published count to 0, even when the entry beside it is
// complete.
TEST(ExtensionScenePublicationTableView, ValidOnlyWithWholeEntriesOfItsFrameNamedOnce) {
    using Entries = std::vector<ExtensionSceneCapabilityPublication>;
    const ExtensionSceneCapabilityPublication empty{};
    const struct {
        const char* name;
        std::uint64_t frame;
        Entries entries;
        bool valid;
        std::size_t published;
    } cases[] = {
        {"no entries, frame 0", 0, {}, true, 0},
        {"only empty entries, frame 0", 0, {empty, empty, empty}, true, 0},
        {"only empty entries, frame 7", 7, {empty, empty}, true, 0},
        {"all three", 7, FullTable(), true, 3},
        {"gaps", 7, {empty, Entry(Cap::PerspectiveCamera, 7), empty}, true, 1},
        {"entry of another frame", 7, {Entry(Cap::ResolvedDrawStream, 7), Entry(Cap::SemanticSceneView, 8)}, false, 0},
        {"published entry in a frame-0 table", 0, {Entry(Cap::ResolvedDrawStream, 7)}, false, 0},
        {"same capability twice", 7, {Entry(Cap::ResolvedDrawStream, 7), empty, Entry(Cap::ResolvedDrawStream, 7)},
         false, 0},
    };
    for (const auto& c : cases) {
        const ExtensionScenePublicationTableView table(c.frame, c.entries);
        EXPECT_EQ(table.Valid(), c.valid) << c.name;
        EXPECT_EQ(table.PublishedCount(), c.published) << c.name;
        EXPECT_EQ(table.FrameId(), c.frame) << c.name;
    }
}

// An entry is empty only with all nine fields clear and published only with all of them set. Each
// field is tried both ways: cleared in a full entry, and set alone in an empty one, which makes 18
// entries that are neither.
TEST(ExtensionScenePublicationTableView, AHalfFilledEntrySpoilsTheTable) {
    using E = ExtensionSceneCapabilityPublication;
    // Each copies one field from the second entry into the first.
    using Copy = std::function<void(E&, const E&)>;
    const std::vector<std::pair<const char*, Copy>> fields = {
        {"capability space", [](E& e, const E& s) { e.capability.space = s.capability.space; }},
        {"capability value", [](E& e, const E& s) { e.capability.value = s.capability.value; }},
        {"producer space", [](E& e, const E& s) { e.producer_space = s.producer_space; }},
        {"producer value", [](E& e, const E& s) { e.producer_value = s.producer_value; }},
        {"producer version", [](E& e, const E& s) { e.producer_version = s.producer_version; }},
        {"data", [](E& e, const E& s) { e.data = s.data; }},
        {"schema", [](E& e, const E& s) { e.schema_version = s.schema_version; }},
        {"generation", [](E& e, const E& s) { e.generation = s.generation; }},
        {"frame", [](E& e, const E& s) { e.frame_id = s.frame_id; }},
    };
    const E full = Entry(Cap::SemanticSceneView, 7);
    for (const auto& [name, copy] : fields) {
        E cleared = full;
        copy(cleared, E{});
        E alone{};
        copy(alone, full);
        for (const E& entry : {cleared, alone}) {
            EXPECT_FALSE(entry.Empty()) << name;
            EXPECT_FALSE(entry.Published()) << name;
            std::vector<E> entries = FullTable();
            // Replaces the middle entry and leaves the one at index 0 complete, so the failed
            // lookup below shows that a spoiled table hides its good entries too.
            entries[1] = entry;
            const ExtensionScenePublicationTableView table(7, entries);
            EXPECT_FALSE(table.Valid()) << name;
            EXPECT_EQ(table.PublishedCount(), 0u) << name;
            EXPECT_EQ(table.Find(PicaSceneCapabilityIdentity(Cap::ResolvedDrawStream)), nullptr) << name;
        }
    }
}

TEST(ExtensionScenePublicationTableView, FindNeedsAValidIdentityAndTable) {
    const auto entries = FullTable();
    const ExtensionScenePublicationTableView table(7, entries);
    // The result points into the caller's vector: the view copies nothing, and the entries must
    // outlive both the view and the pointers it returns.
    EXPECT_EQ(table.Find(PicaSceneCapabilityIdentity(Cap::SemanticSceneView)), &entries[1]);
    EXPECT_EQ(table.Find({kPicaSceneCapabilitySpace, 0}), nullptr);
    EXPECT_EQ(table.Find({0, 2}), nullptr);
    // A well-formed identity that nobody published gives the same null as a malformed one.
    EXPECT_EQ(table.Find({kPicaSceneCapabilitySpace, 4}), nullptr);
    EXPECT_EQ(ExtensionScenePublicationTableView(8, entries).Find(PicaSceneCapabilityIdentity(Cap::SemanticSceneView)),
              nullptr);
}

// Requirements are taken in order, and the first failure decides the status and capability
// reported. The index is that of the failing requirement, or equals the requirement count when all
// pass. An invalid table is refused before any requirement is looked at, so even the count stays
// 0.
TEST(ResolveExtensionSceneCapabilities, StopsAtTheFirstFailingRequirement) {
    using Needs = std::vector<ExtensionSceneCapabilityRequirement>;
    const auto camera = PicaSceneCapabilityIdentity(Cap::PerspectiveCamera);
    const auto stream = PicaSceneCapabilityIdentity(Cap::ResolvedDrawStream);
    auto oldCamera = FullTable();
    // Schema 2 lies just below the required range of 3 to 3.
    oldCamera[2] = Entry(Cap::PerspectiveCamera, 7, 2);
    const std::vector<ExtensionSceneCapabilityPublication> streamOnly = {Entry(Cap::ResolvedDrawStream, 7)};
    // Placed after a failing requirement, it shows that the walk stops early: reaching it would
    // change the status to InvalidRequirement.
    const ExtensionSceneCapabilityRequirement broken{{kPicaSceneCapabilitySpace, 0}, 1, 1};
    const auto scene = BuildPicaGeometryProviderSceneRequirements();
    const struct {
        const char* name;
        std::vector<ExtensionSceneCapabilityPublication> entries;
        Needs needs;
        // Order: status, capability, requirement count, index, published version. The version is
        // filled in only for a rejected version, for instance 9 against the range 1 to 8. A
        // repeated capability is invalid even if its second range would accept what is published.
        ExtensionSceneCapabilityResolution expected;
    } cases[] = {
        {"no requirements", FullTable(), {}, {Status::Resolved, {}, 0, 0, 0}},
        {"all three", FullTable(), Needs(scene.begin(), scene.end()), {Status::Resolved, {}, 3, 3, 0}},
        {"range around the version", FullTable(), {Need(Cap::ResolvedDrawStream, 1, 12)}, {Status::Resolved, {}, 1, 1, 0}},
        {"version rejected stops there", oldCamera, {Need(Cap::PerspectiveCamera, 3, 3), broken},
         {Status::VersionRejected, camera, 2, 0, 2}},
        {"too new for the range", FullTable(), {Need(Cap::ResolvedDrawStream, 1, 8)},
         {Status::VersionRejected, stream, 1, 0, 9}},
        {"missing", streamOnly, {Need(Cap::ResolvedDrawStream, 9, 9), Need(Cap::PerspectiveCamera, 3, 3)},
         {Status::MissingCapability, camera, 2, 1, 0}},
        {"repeated", FullTable(), {Need(Cap::ResolvedDrawStream, 9, 9), Need(Cap::ResolvedDrawStream, 1, 9)},
         {Status::InvalidRequirement, stream, 2, 1, 0}},
        {"zero minimum", FullTable(), {Need(Cap::ResolvedDrawStream, 0, 9)}, {Status::InvalidRequirement, stream, 1, 0, 0}},
        {"maximum below minimum", FullTable(), {Need(Cap::ResolvedDrawStream, 9, 8)},
         {Status::InvalidRequirement, stream, 1, 0, 0}},
        {"zero identity word", FullTable(), {broken}, {Status::InvalidRequirement, broken.capability, 1, 0, 0}},
        {"invalid table", {Entry(Cap::ResolvedDrawStream, 8)}, {Need(Cap::ResolvedDrawStream, 9, 9)},
         {Status::InvalidTable, {}, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto r = ResolveExtensionSceneCapabilities(ExtensionScenePublicationTableView(7, c.entries), c.needs);
        EXPECT_EQ(r.status, c.expected.status) << c.name;
        EXPECT_EQ(r.capability, c.expected.capability) << c.name;
        EXPECT_EQ(r.requirement_count, c.expected.requirement_count) << c.name;
        EXPECT_EQ(r.index, c.expected.index) << c.name;
        EXPECT_EQ(r.published_version, c.expected.published_version) << c.name;
    }
}

// Both ends of the range are included. An invalid requirement accepts nothing: with a minimum of 0
// even version 0 is refused, though it lies inside 0 to 5.
TEST(ExtensionSceneCapabilityRequirement, AcceptsVersionsInsideItsRange) {
    const auto requirement = Need(Cap::ResolvedDrawStream, 3, 5);
    EXPECT_FALSE(requirement.Accepts(2));
    EXPECT_TRUE(requirement.Accepts(3));
    EXPECT_TRUE(requirement.Accepts(5));
    EXPECT_FALSE(requirement.Accepts(6));
    EXPECT_FALSE(Need(Cap::ResolvedDrawStream, 0, 5).Accepts(0));
    EXPECT_FALSE(Need(Cap::None, 1, 5).Accepts(3));
}

// The scene requirements have a fixed order, and each pins one exact version, so raising a schema
// version means changing its requirement too. A plan may have no requirements at all, but every
// one it has must be valid and name a different capability.
TEST(PicaGeometryProviderAuthorizationPlan, BuildRefusesUnsoundPlansAtLateGeometry) {
    using Needs = std::vector<ExtensionSceneCapabilityRequirement>;
    const auto scene = BuildPicaGeometryProviderSceneRequirements();
    EXPECT_EQ(scene[0].capability, PicaSceneCapabilityIdentity(Cap::ResolvedDrawStream));
    EXPECT_EQ(scene[1].capability, PicaSceneCapabilityIdentity(Cap::SemanticSceneView));
    EXPECT_EQ(scene[2].capability, PicaSceneCapabilityIdentity(Cap::PerspectiveCamera));
    EXPECT_EQ(std::make_pair(scene[0].minimum_version, scene[0].maximum_version), std::make_pair(9u, 9u));
    EXPECT_EQ(std::make_pair(scene[1].minimum_version, scene[1].maximum_version), std::make_pair(1u, 1u));
    EXPECT_EQ(std::make_pair(scene[2].minimum_version, scene[2].maximum_version), std::make_pair(3u, 3u));

    const Needs all(scene.begin(), scene.end());
    const struct {
        const char* name;
        // Kept as a number so that a stage past the last valid one, 11, can be tried.
        std::uint8_t stage;
        Needs needs;
        bool valid;
    } cases[] = {
        {"three at composition", 7, all, true},
        {"none at scanout", 10, {}, true},
        {"stage 11", 11, all, false},
        {"four requirements", 7, {scene[0], scene[1], scene[2], Need(Cap::ResolvedDrawStream, 1, 9)}, false},
        {"same capability twice", 7, {scene[0], Need(Cap::ResolvedDrawStream, 1, 9)}, false},
        {"invalid requirement", 7, {scene[0], Need(Cap::SemanticSceneView, 2, 1)}, false},
    };
    for (const auto& c : cases) {
        const auto plan = BuildPicaGeometryProviderAuthorizationPlan(static_cast<ExtensionStage>(c.stage), c.needs);
        EXPECT_EQ(plan.Valid(), c.valid) << c.name;
        // A refused plan keeps neither the stage nor the requirements it was given: it falls back
        // to stage 6, LateGeometry, with an empty list, the same state as a default-constructed
        // plan.
        EXPECT_EQ(static_cast<int>(plan.Stage()), c.valid ? c.stage : 6) << c.name;
        EXPECT_EQ(plan.Requirements().size(), c.valid ? c.needs.size() : 0u) << c.name;
    }
    EXPECT_FALSE(PicaGeometryProviderAuthorizationPlan{}.Valid());
    EXPECT_EQ(PicaGeometryProviderAuthorizationPlan{}.Stage(), ExtensionStage::LateGeometry);
}

// When several checks fail, the earliest names the decision. The last case fails on capabilities,
// stage and target at once and must report the capabilities; the second fails on stage and target
// and must report the stage. A stage or target refusal still carries a resolution marked Resolved.
TEST(PicaGeometryProviderAuthorizationPlan, InvocationChecksInputsThenStageThenTarget) {
    const auto scene = BuildPicaGeometryProviderSceneRequirements();
    const auto plan = BuildPicaGeometryProviderAuthorizationPlan(ExtensionStage::LateGeometry, scene);
    // Kept in a named variable because the table below only refers to the entries; a temporary
    // would be gone before the cases run.
    const auto full = FullTable();
    const std::vector<ExtensionSceneCapabilityPublication> streamOnly = {Entry(Cap::ResolvedDrawStream, 7)};
    const ExtensionScenePublicationTableView fullTable(7, full);
    const ExtensionScenePublicationTableView streamTable(7, streamOnly);
    const auto late = ExtensionStage::LateGeometry;
    const auto other = ExtensionStage::Composition;
    const struct {
        const char* name;
        const PicaGeometryProviderAuthorizationPlan* plan;
        ExtensionScenePublicationTableView table;
        ExtensionStage stage;
        bool sceneTarget;
        Decision expected;
        Status status;
    } cases[] = {
        {"authorised", &plan, fullTable, late, true, Decision::Authorized, Status::Resolved},
        {"another stage, off the scene targets too", &plan, fullTable, other, false, Decision::StageMismatch,
         Status::Resolved},
        {"another stage", &plan, fullTable, other, true, Decision::StageMismatch, Status::Resolved},
        {"not a scene target", &plan, fullTable, late, false, Decision::NotSceneTarget, Status::Resolved},
        {"no camera published", &plan, streamTable, other, false, Decision::CapabilitiesUnresolved,
         Status::MissingCapability},
    };
    for (const auto& c : cases) {
        const auto result = c.plan->ResolveInvocation(c.table, c.stage, c.sceneTarget);
        EXPECT_EQ(result.decision, c.expected) << c.name;
        EXPECT_EQ(result.resolution.status, c.status) << c.name;
    }
    EXPECT_EQ(plan.ResolveInputs(fullTable).decision, Decision::Authorized);
    // An index of 3 means that all three requirements passed.
    EXPECT_EQ(plan.ResolveInputs(fullTable).resolution.index, 3u);

    const PicaGeometryProviderAuthorizationPlan invalid;
    // The table is valid here. InvalidTable with a count of 0 is what an invalid plan reports,
    // since it never gets as far as resolving; the decision tells the two situations apart.
    for (const auto& result : {invalid.ResolveInputs(fullTable), invalid.ResolveInvocation(fullTable, late, true)}) {
        EXPECT_EQ(result.decision, Decision::PlanInvalid);
        EXPECT_EQ(result.resolution.status, Status::InvalidTable);
        EXPECT_EQ(result.resolution.requirement_count, 0u);
    }
}

// Runs FNV-1a back over the words from `hash`: the basis from which the words hash to `hash`.
std::uint64_t BasisReaching(std::uint64_t hash, const std::vector<std::uint64_t>& words) {
    // FNV-1a takes each byte as hash = (hash ^ byte) * prime. Undoing a step multiplies by the
    // inverse of the prime and then applies the same xor. The inverse exists because the prime is
    // odd, and unsigned arithmetic wraps modulo 2^64 as the method needs.
    constexpr std::uint64_t prime = 0x100000001b3ull;
    std::uint64_t inverse = prime;  // Newton's iteration for the inverse modulo 2^64
    // An odd number times itself is 1 modulo 8, so the starting value is right in 3 bits. Each
    // round doubles that: 6, 12, 24, 48, 96. Five rounds already cover 64 bits, and the sixth
    // changes nothing.
    for (int i = 0; i < 6; ++i) inverse *= 2 - prime * inverse;
    // Words and bytes are undone in reverse order. The digest takes the low byte of a word first,
    // so byte 7 comes off first here.
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
        for (int byte = 7; byte >= 0; --byte) hash = (hash * inverse) ^ ((*word >> (8 * byte)) & 0xFF);
    }
    return hash;
}

// An input whose hash is 0 is hard to find, so the test fixes the words and computes the starting
// basis that leads to the wanted hash.
TEST(ExtensionSurfaceDigest, AZeroHashBecomesOne) {
    const std::vector<std::uint64_t> words = {2, 0x18000000, 0x18400000, 240, 400, 0, 0};
    const std::uint64_t digest = ExtensionSurfaceDigest(words);
    EXPECT_EQ(BasisReaching(digest, words), kExtensionSurfaceDigestBasis);  // the inversion is sound

    // Raw hashes 0 and 1 share the digest 1, while 2 passes unchanged, so only zero is replaced.
    EXPECT_EQ(ExtensionSurfaceDigest(words, BasisReaching(0, words)), 1u);
    EXPECT_EQ(ExtensionSurfaceDigest(words, BasisReaching(1, words)), 1u);
    EXPECT_EQ(ExtensionSurfaceDigest(words, BasisReaching(2, words)), 2u);
    // With no words the hash is the basis itself, and the replacement of zero applies to it as
    // well. Without a second argument the standard basis is used.
    EXPECT_EQ(ExtensionSurfaceDigest({}, 0), 1u);
    EXPECT_EQ(ExtensionSurfaceDigest({}), kExtensionSurfaceDigestBasis);
}

}  // namespace

/*
 * Pins the rules of one graphics pipeline manifest entry: which field values Valid() accepts,
 * which fields reach StructuralId() and StructurallyEquivalent(), when an entry matches a prewarm
 * profile, and how two entries' statistics merge. The tests start from fresh copies of PlainEntry
 * or InstrumentedEntry, change a field or a few, and compare the answer with the one expected.
 * Equivalence is stricter than the id, so two entries can share an id and still differ in
 * structure; the two tests before the prewarm one fix where that happens. No state passes from one
 * test to another, but all of them depend on the exact values in the two shared entries.
 */
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "manifest_test_support.h"

namespace Fast::Tavro {
namespace {

using Entry = PicaGraphicsPipelineManifestEntry;
using Change = std::function<void(Entry&)>;
using manifest_test::InstrumentedEntry;
using manifest_test::PlainEntry;

// One row of the validity table. The base is a plain function pointer, so it can be PlainEntry,
// InstrumentedEntry or a lambda without captures, and calling it gives the row an entry of its own
// to change.
struct ValidityCase {
    const char* what;
    Entry (*base)();
    Change change;
    bool valid;
};

// Builds attributes with distinct locations 0 to count - 1 that all read binding 0 with format 3,
// four components and offset 0. Binding 0 is the one PlainEntry lists, so a row that uses these
// can be refused only for their number. Attributes(16) ends at location 15 and is accepted.
std::vector<PicaGraphicsPipelineVertexAttribute> Attributes(int count) {
    std::vector<PicaGraphicsPipelineVertexAttribute> attributes;
    for (int i = 0; i < count; ++i) {
        attributes.push_back({static_cast<std::uint8_t>(i), 0, 3, 4, 0});
    }
    return attributes;
}

// Builds per-vertex bindings numbered 0 to count - 1 with a stride of 4. Binding 0 is among them
// for any positive count, so the attributes PlainEntry already has still find the binding they
// read.
std::vector<PicaGraphicsPipelineVertexBinding> Bindings(int count) {
    std::vector<PicaGraphicsPipelineVertexBinding> bindings;
    for (int i = 0; i < count; ++i) {
        bindings.push_back({static_cast<std::uint8_t>(i), 4, false});
    }
    return bindings;
}

// Scene domain with only the baseline material guide applied, which needs no request.
void BaselineOnly(Entry& e) {
    e.domain = 1;
    e.requested_instrumentation_features = 0;
    // This is bit 14. The table accepts it without a request in domain 1 and refuses 0x8000, the
    // next bit, in the same position, so the exemption must not grow into a range of bits.
    e.applied_instrumentation_features = 0x4000;
}

// Each row changes a valid entry just enough to touch one rule, so the expected answer can be
// traced to that rule. Limits are mostly shown from the side that fails, and several from both
// sides: attachment key 127 passes and 128 fails, 16 bindings pass and 17 fail. Sample counts are
// not a plain range, since 2 and 8 pass while 3 between them fails.
TEST(PicaGraphicsPipelineManifestEntry, ValidityRules) {
    const ValidityCase cases[] = {
        {"default entry", [] { return Entry{}; }, [](Entry&) {}, false},
        {"plain entry", PlainEntry, [](Entry&) {}, true},
        {"instrumented entry", InstrumentedEntry, [](Entry&) {}, true},
        {"schema 1", PlainEntry, [](Entry& e) { e.schema_version = 1; }, false},
        {"descriptor schema 0", PlainEntry, [](Entry& e) { e.descriptor_schema_version = 0; }, false},
        {"vertex key 0", PlainEntry, [](Entry& e) { e.vertex_shader_key = 0; }, false},
        {"fragment key 0", PlainEntry, [](Entry& e) { e.fragment_shader_key = 0; }, false},
        {"vertex primary hash 0", PlainEntry, [](Entry& e) { e.vertex_source.hash_a = 0; }, false},
        {"fragment secondary hash 0", PlainEntry, [](Entry& e) { e.fragment_source.hash_b = 0; }, false},
        {"fragment size 0", PlainEntry, [](Entry& e) { e.fragment_source.source_length = 0; }, false},
        {"no NRI form, zero NRI source", PlainEntry, [](Entry& e) { e.nri_fragment_source = {}; }, true},
        {"NRI form with a zero size", InstrumentedEntry, [](Entry& e) { e.nri_fragment_source.source_length = 0; },
         false},
        {"NRI form with a zero hash", InstrumentedEntry, [](Entry& e) { e.nri_fragment_source.hash_a = 0; }, false},
        {"attachment key 127", InstrumentedEntry, [](Entry& e) { e.attachment_requirements_key = 127; }, true},
        {"attachment key 128", InstrumentedEntry, [](Entry& e) { e.attachment_requirements_key = 128; }, false},
        {"requested above bit 17", InstrumentedEntry,
         [](Entry& e) { e.requested_instrumentation_features = 0x40118; }, false},
        {"baseline applied unrequested", PlainEntry, BaselineOnly, true},
        {"texture relief applied unrequested", PlainEntry,
         [](Entry& e) {
             // Puts the entry in domain 1 with nothing requested first, so the domain cannot be
             // the reason for the refusal. The next line then overwrites the applied bits, which
             // has to come second because the helper sets them too.
             BaselineOnly(e);
             e.applied_instrumentation_features = 0x8000;
         },
         false},
        {"applied bit not requested", InstrumentedEntry,
         [](Entry& e) { e.applied_instrumentation_features |= 0x20; }, false},
        {"domain 0 with applied bits", InstrumentedEntry, [](Entry& e) { e.domain = 0; }, false},
        {"domain 0 with the baseline only", PlainEntry,
         [](Entry& e) { e.applied_instrumentation_features = 0x4000; }, false},
        {"domain 1 with nothing applied", InstrumentedEntry,
         [](Entry& e) {
             e.applied_instrumentation_features = 0;
             // Outline-only carries conditions of its own, tested further down. With the flag off,
             // the refusal comes from domain 1 having no applied bit.
             e.outline_occlusion_only = false;
         },
         false},
        {"domain 2", InstrumentedEntry, [](Entry& e) { e.domain = 2; }, false},
        {"outline-only outside the scene domain", PlainEntry,
         [](Entry& e) {
             // The attachment bit and the transparent depth overlay that outline-only needs are
             // both supplied here, which leaves PlainEntry's domain 0 as the unmet condition.
             e.outline_occlusion_only = true;
             e.attachment_requirements_key = 4;
             e.shader_outputs.scene_domain_transparent_depth_overlay = 1;
         },
         false},
        {"outline-only without attachment bit 4", InstrumentedEntry,
         [](Entry& e) { e.attachment_requirements_key = 0x41; }, false},
        {"outline-only without the transparent depth overlay", InstrumentedEntry,
         [](Entry& e) { e.shader_outputs.scene_domain_transparent_depth_overlay = 0; }, false},
        {"sample count 0", PlainEntry, [](Entry& e) { e.sample_count = 0; }, false},
        {"sample count 2", PlainEntry, [](Entry& e) { e.sample_count = 2; }, true},
        {"sample count 3", PlainEntry, [](Entry& e) { e.sample_count = 3; }, false},
        {"sample count 8", PlainEntry, [](Entry& e) { e.sample_count = 8; }, true},
        {"sample count 16", PlainEntry, [](Entry& e) { e.sample_count = 16; }, false},
        {"topology 3", PlainEntry, [](Entry& e) { e.topology = 3; }, true},
        {"topology 4", PlainEntry, [](Entry& e) { e.topology = 4; }, false},
        {"cull mode 3", PlainEntry, [](Entry& e) { e.cull_mode = 3; }, false},
        {"logic operation 16", PlainEntry, [](Entry& e) { e.logic_operation = 16; }, false},
        {"blend equation 5", PlainEntry, [](Entry& e) { e.blend.equation_alpha = 5; }, false},
        {"blend factor 15", PlainEntry, [](Entry& e) { e.blend.dest_alpha = 15; }, false},
        {"depth compare 8", PlainEntry, [](Entry& e) { e.depth_compare = 8; }, false},
        {"stencil compare 8", PlainEntry, [](Entry& e) { e.stencil.compare = 8; }, false},
        {"stencil pass action 8", PlainEntry, [](Entry& e) { e.stencil.pass = 8; }, false},
        {"free bytes at their maximum", PlainEntry,
         [](Entry& e) {
             // These bytes have no upper limit below 0xFF, unlike the enumerated fields in the
             // rows above, so a range check added to one of them would make this row fail.
             e.color_write_mask = 0xFF;
             e.fragment_operation_mode = 0xFF;
             e.stencil.reference = e.stencil.compare_mask = e.stencil.write_mask = 0xFF;
         },
         true},
        {"no bindings", PlainEntry, [](Entry& e) { e.vertex_bindings.clear(); }, false},
        {"16 bindings", PlainEntry, [](Entry& e) { e.vertex_bindings = Bindings(16); }, true},
        {"17 bindings", PlainEntry, [](Entry& e) { e.vertex_bindings = Bindings(17); }, false},
        {"no attributes", PlainEntry, [](Entry& e) { e.vertex_attributes.clear(); }, false},
        {"16 attributes", PlainEntry, [](Entry& e) { e.vertex_attributes = Attributes(16); }, true},
        {"17 attributes", PlainEntry, [](Entry& e) { e.vertex_attributes = Attributes(17); }, false},
        {"duplicate location", PlainEntry,
         [](Entry& e) { e.vertex_attributes = {{2, 0, 3, 4, 0}, {2, 0, 3, 4, 8}}; }, false},
        {"duplicate binding number", PlainEntry,
         [](Entry& e) { e.vertex_bindings = {{1, 8, false}, {1, 16, true}}; }, false},
        {"stride 0", PlainEntry, [](Entry& e) { e.vertex_bindings[0].byte_stride = 0; }, false},
        {"unlisted binding", PlainEntry, [](Entry& e) { e.vertex_attributes[0].binding = 1; }, false},
        {"binding 255 listed and read", PlainEntry,
         [](Entry& e) {
             // Binding numbers are labels and not positions: the list has one element, yet its
             // number is 255, the largest a byte holds. An attribute must therefore be matched by
             // searching the numbers. Format 0 and one component are also the lowest values
             // accepted.
             e.vertex_bindings = {{255, 4, false}};
             e.vertex_attributes = {{255, 255, 0, 1, 0}};
         },
         true},
        {"component count 0", PlainEntry, [](Entry& e) { e.vertex_attributes[0].component_count = 0; }, false},
        {"component count 5", PlainEntry, [](Entry& e) { e.vertex_attributes[0].component_count = 5; }, false},
        {"format 4", PlainEntry, [](Entry& e) { e.vertex_attributes[0].format = 4; }, false},
    };
    for (const ValidityCase& c : cases) {
        // A new entry for each row keeps one row's change from reaching the next, so rows can be
        // added or reordered freely.
        Entry entry = c.base();
        c.change(entry);
        // EXPECT lets the loop go on after a mismatch, so one run reports all failing rows, each
        // by its text.
        EXPECT_EQ(entry.Valid(), c.valid) << c.what;
    }
}

// Pinned because ids are stored in manifests: a change here orphans every written file. The manifest
// tests also recompute the ids of written documents independently (manifest_reference.py).
TEST(PicaGraphicsPipelineManifestEntry, StructuralIdIsStable) {
    // The constants depend on the shared entries as well as on the hash. Editing a structural
    // field of PlainEntry or InstrumentedEntry moves them too, without any stored id having
    // changed its meaning.
    EXPECT_EQ(PlainEntry().StructuralId(), 0x2c1a5aaad80fdabbull);
    EXPECT_EQ(InstrumentedEntry().StructuralId(), 0xb9d57e0982ef77ceull);
}

// Statistics record how often and under which settings a pipeline was seen, so they must stay out
// of its identity. If they entered the id, entries for the same pipeline could no longer be found
// and merged.
TEST(PicaGraphicsPipelineManifestEntry, StatisticsChangeNeitherIdNorEquivalence) {
    const Entry base = InstrumentedEntry();
    Entry other = base;
    other.observation_count = 1;
    other.canonical_pipeline_ids = {1, 2, 3};
    // An empty set is covered as well as a changed one, so not even the number of revisions may
    // reach the hash.
    other.settings_revisions.clear();
    EXPECT_EQ(other.StructuralId(), base.StructuralId());
    EXPECT_TRUE(other.StructurallyEquivalent(base));
    // Asked in both directions, because the comparison has to be symmetric whichever entry a
    // caller holds.
    EXPECT_TRUE(base.StructurallyEquivalent(other));
}

// A structural field must reach both the hash and the comparison; a new one needs a row here. Each
// change must give a value InstrumentedEntry does not already have, or the row fails for no fault
// of the hash. The entry need not stay valid: domain 0 with applied bits is refused by Valid(),
// yet is still hashed and compared. The fragment key row flips bit 63, which a hash of only the
// low half would miss, and the two swap rows make list order part of the identity.
TEST(PicaGraphicsPipelineManifestEntry, EveryStructuralFieldChangesIdAndEquivalence) {
    const std::pair<const char*, Change> changes[] = {
        {"descriptor schema", [](Entry& e) { e.descriptor_schema_version = 4; }},
        {"domain", [](Entry& e) { e.domain = 0; }},
        {"vertex key", [](Entry& e) { e.vertex_shader_key ^= 1; }},
        {"fragment key", [](Entry& e) { e.fragment_shader_key ^= 1ull << 63; }},
        {"vertex source", [](Entry& e) { e.vertex_source.source_length += 1; }},
        {"fragment source", [](Entry& e) { e.fragment_source.hash_b += 1; }},
        {"NRI source while available", [](Entry& e) { e.nri_fragment_source.hash_a += 1; }},
        {"NRI availability", [](Entry& e) { e.nri_fragment_available = false; }},
        {"requested", [](Entry& e) { e.requested_instrumentation_features |= 0x1; }},
        {"applied", [](Entry& e) { e.applied_instrumentation_features &= ~0x4000u; }},
        {"attachment key", [](Entry& e) { e.attachment_requirements_key = 0x05; }},
        {"sample count", [](Entry& e) { e.sample_count = 8; }},
        {"reactive mask", [](Entry& e) { e.writes_reactive_mask = false; }},
        {"outline-only", [](Entry& e) { e.outline_occlusion_only = false; }},
        {"topology", [](Entry& e) { e.topology = 2; }},
        {"cull mode", [](Entry& e) { e.cull_mode = 1; }},
        {"flip", [](Entry& e) { e.framebuffer_flipped = false; }},
        {"binding stride", [](Entry& e) { e.vertex_bindings[1].byte_stride = 4; }},
        {"binding rate", [](Entry& e) { e.vertex_bindings[0].per_instance = true; }},
        {"binding order", [](Entry& e) { std::swap(e.vertex_bindings[0], e.vertex_bindings[1]); }},
        {"attribute offset", [](Entry& e) { e.vertex_attributes[0].byte_offset = 2; }},
        {"attribute order", [](Entry& e) { std::swap(e.vertex_attributes[0], e.vertex_attributes[1]); }},
        {"colour mask", [](Entry& e) { e.color_write_mask = 0x7; }},
        {"operation mode", [](Entry& e) { e.fragment_operation_mode = 0; }},
        {"logic operation", [](Entry& e) { e.logic_operation = 3; }},
        {"blend factor", [](Entry& e) { e.blend.source_alpha = 1; }},
        {"alpha test", [](Entry& e) { e.alpha_test_enabled = false; }},
        {"depth test", [](Entry& e) { e.depth_test_enabled = false; }},
        {"depth write", [](Entry& e) { e.depth_write_enabled = false; }},
        {"depth compare", [](Entry& e) { e.depth_compare = 6; }},
        {"stencil reference", [](Entry& e) { e.stencil.reference = 0; }},
        {"stencil action", [](Entry& e) { e.stencil.depth_fail = 3; }},
        {"blended overlay", [](Entry& e) { e.shader_outputs.scene_domain_blended_overlay = 0; }},
        {"normal overlay", [](Entry& e) { e.shader_outputs.scene_domain_normal_overlay = 1; }},
        {"ambient overlay", [](Entry& e) { e.shader_outputs.scene_domain_ambient_overlay = 1; }},
        {"transparent depth overlay", [](Entry& e) { e.shader_outputs.scene_domain_transparent_depth_overlay = 0; }},
        {"ambient guide", [](Entry& e) { e.shader_outputs.writes_ambient_guide = 0; }},
        {"fog guide", [](Entry& e) { e.shader_outputs.writes_fog_guide = 1; }},
        {"diffuse albedo guide", [](Entry& e) { e.shader_outputs.writes_diffuse_albedo_guide = 0; }},
    };
    const Entry base = InstrumentedEntry();
    for (const auto& [what, change] : changes) {
        // The copy limits each difference to one row's change, so a failure names the field that
        // was left out.
        Entry changed = base;
        change(changed);
        // The two checks catch different omissions: a field missing from the hash fails here, and
        // one missing from the comparison fails on the next line.
        EXPECT_NE(changed.StructuralId(), base.StructuralId()) << what;
        EXPECT_FALSE(changed.StructurallyEquivalent(base)) << what;
    }
}

// The optional flags add one byte of value 1 when set and nothing otherwise, so which one of them is
// set does not reach the id: such entries collide, and every store refuses them.
TEST(PicaGraphicsPipelineManifestEntry, SingleOptionalFlagsHashAlike) {
    // Pointers to members let the loop below set a different flag on each pass while the rest of
    // the entry stays the same. An optional flag that is hashed in the same way belongs in this
    // list.
    std::uint8_t PicaFragmentInstrumentationOutputLayout::*const kTrailingFlags[] = {
        &PicaFragmentInstrumentationOutputLayout::writes_fog_guide,
        &PicaFragmentInstrumentationOutputLayout::writes_outline_geometry_guide,
        &PicaFragmentInstrumentationOutputLayout::writes_face_normal_guide,
        &PicaFragmentInstrumentationOutputLayout::writes_diffuse_albedo_guide,
        &PicaFragmentInstrumentationOutputLayout::scene_domain_albedo_overlay,
    };
    Entry first = PlainEntry();
    // The subscript binds more tightly than the member access, so this sets the flag named by the
    // first pointer, writes_fog_guide.
    first.shader_outputs.*kTrailingFlags[0] = 1;
    for (auto flag : kTrailingFlags) {
        Entry other = PlainEntry();
        other.shader_outputs.*flag = 1;
        EXPECT_EQ(other.StructuralId(), first.StructuralId());
        // The loop also visits the first flag itself. That pass rebuilds the same entry and must
        // be equivalent; the other four share the id but must not be.
        EXPECT_EQ(other.StructurallyEquivalent(first), flag == kTrailingFlags[0]);
    }
    // Shows that a set flag does reach the hash. Without this, a hash that ignored the optional
    // flags altogether would pass the loop.
    EXPECT_NE(first.StructuralId(), PlainEntry().StructuralId());
}

// While NRI is unavailable its source is left out of the id, but the comparison still sees it.
// Compare the row for the NRI source in the structural table, where the form is available and
// changing one hash moves the id.
TEST(PicaGraphicsPipelineManifestEntry, AnUnavailableNriSourceIsComparedButNotHashed) {
    const Entry base = PlainEntry();
    Entry other = base;
    other.nri_fragment_source = {1, 2, 3};
    EXPECT_EQ(other.StructuralId(), base.StructuralId());
    EXPECT_FALSE(other.StructurallyEquivalent(base));
}

// An entry matches only if the profile offers all the features it requests: 0x118 fits in 0x118
// and in 0x3FFFF, but not in 0x110, which lacks 0x8. With the faithful flag set, baseline and
// instrumented, both in domain 1 with applied bits, are refused even when all 18 bits are offered.
// The requesting entry has neither and still matches.
TEST(PicaGraphicsPipelineManifestEntry, PrewarmProfileMatching) {
    Entry plain = PlainEntry();
    Entry requesting = PlainEntry();
    requesting.requested_instrumentation_features = 0x8;
    Entry baseline = PlainEntry();
    BaselineOnly(baseline);
    const Entry instrumented = InstrumentedEntry();  // requests 0x118
    struct Case {
        // Points at the entries declared above, so they must outlive the table; being locals of
        // the same test, they do.
        const Entry* entry;
        std::uint32_t features;
        bool faithful;
        bool matches;
    };
    const Case cases[] = {
        {&plain, 0, false, true},          {&plain, 0, true, true},
        {&requesting, 0, false, false},    {&requesting, 0x8, false, true},
        {&requesting, 0x8, true, true},    {&baseline, 0, false, true},
        {&baseline, 0x3FFFF, true, false}, {&instrumented, 0x118, false, true},
        {&instrumented, 0x3FFFF, false, true}, {&instrumented, 0x110, false, false},
        {&instrumented, 0x3FFFF, true, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The rows have no text of their own, so the index, counted from 0 along the list,
        // identifies a failing one.
        EXPECT_EQ(c.entry->MatchesPrewarmProfile(c.features, c.faithful), c.matches) << "case " << i;
    }
}

// Both entries are built alike, so they have the same structure and differ only in statistics,
// which is the situation in which stores merge them.
TEST(PicaGraphicsPipelineManifestEntry, MergingAddsCountsAndUnitesSets) {
    Entry into = InstrumentedEntry();
    Entry from = InstrumentedEntry();
    from.observation_count = 3;
    from.canonical_pipeline_ids = {0xAB, 5};
    from.settings_revisions = {9};
    MergePicaGraphicsPipelineObservations(into, from);
    // InstrumentedEntry starts with 7 observations, and 7 + 3 = 10.
    EXPECT_EQ(into.observation_count, 10u);
    // 0xAB is in both sets and must appear once, beside the value that came from each side alone.
    EXPECT_EQ(into.canonical_pipeline_ids, (std::set<std::uint64_t>{5, 0xAB, 0xFFFFFFFFFFFFFFFFull}));
    EXPECT_EQ(into.settings_revisions, (std::set<std::uint64_t>{0, 9, 18446744073709551615ull}));

    // A count cannot wrap round to a small number.
    from.observation_count = UINT64_MAX;
    // The count is 10 by now, so plain unsigned addition would give 10 + (2^64 - 1) = 9 after
    // wrapping. The sum must stop at the maximum instead.
    MergePicaGraphicsPipelineObservations(into, from);
    EXPECT_EQ(into.observation_count, UINT64_MAX);
}

}  // namespace
}  // namespace Fast::Tavro

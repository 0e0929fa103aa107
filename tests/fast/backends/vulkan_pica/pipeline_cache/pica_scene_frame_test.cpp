/*
 * Tests the per-frame recorder that checks draw descriptions, stores the accepted ones and shares
 * shader programs and vertex layouts through catalogues. A test opens a frame with BeginFrame,
 * passes a DrawFixture description to Record, then reads the result back through Draws, the
 * resolved stream and Stats. Draws and the temporal sample last for one frame, while catalogue
 * entries survive BeginFrame until they go unused for too long or Reset drops them. No Vulkan
 * device is involved; handles are made-up numbers.
 */
#include "fast/backends/vulkan_pica/pica_scene_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Fast::Tavro;
using namespace Fast::Renderer3ds;
using Status = PicaSceneRecordStatus;

// Makes a handle out of a number so that tests can tell handles apart. It points at no object and
// must not be dereferenced.
VkBuffer_T* FakeBuffer(std::uintptr_t value) { return reinterpret_cast<VkBuffer_T*>(value); }
VkImage_T* FakeImage(std::uintptr_t value) { return reinterpret_cast<VkImage_T*>(value); }

// These strings live at namespace scope because fixture descriptions view them instead of owning a
// copy. The pipeline variants are built from the native texts, so the native ones must be defined
// first.
const std::string kNativeVertex = "void main() { gl_Position = vec4(0.0); }\n";
const std::string kNativeFragment = "void main() { pica_color = vec4(1.0); }\n";
const std::string kPipelineVertex = kNativeVertex + "// variant\n";
const std::string kPipelineFragment = kNativeFragment + "// variant\n";

// Offsets follow the order rules for vertex hooks: the first two are equal, none goes backwards,
// and the last may equal the text length. The default flags 0x47 lack bit 0x10, the one the shadow
// caster test needs for a transform.
PicaVertexShaderHookLayout ValidVertexHooks(const std::string& text, std::uint32_t flags = 0x47) {
    PicaVertexShaderHookLayout layout;
    layout.text_length = text.size();
    layout.offsets = {0, 0, 0, 5, text.size()};
    layout.flags = flags;
    return layout;
}

// The image handle encodes the unit, so unit 1 gets 0x101 and a test can see which texture landed
// in which slot. With `bound` at 0 the description is otherwise complete.
PicaSceneTextureBinding Texture(std::uint8_t unit, std::uint8_t bound = 1) {
    PicaSceneTextureBinding texture;
    texture.image = FakeImage(0x100 + unit);
    texture.width = 64;
    texture.height = 64;
    texture.mip_levels = 1;
    texture.unit = unit;
    texture.bound = bound;
    return texture;
}

// A draw every check accepts; the spans point into the fixture.
struct DrawFixture {
    // Member initialisers run before this body, so the vectors are filled by the time spans are
    // taken. The spans refer to this very object: a copied fixture would still point into its
    // source, and replacing a vector means setting its span again.
    DrawFixture() {
        desc.draw_identity = 42;
        desc.submission_id = 43;
        // The uniform ranges follow one another in the 1024-byte buffer: vertex 0 to 256, fragment
        // 256 to 384, lighting 384 to 896.
        desc.fragment_lighting_uniforms = {384, 512};
        desc.composition_domain = 1;
        desc.composition_layer = 1;
        desc.composition_provenance = 1;
        desc.raster.resolved = 1;
        desc.target.resolved = 1;
        desc.target.color_address = 0x18000000;
        desc.material.resolved = 1;
        desc.canonical.pipeline = 0x77;
        desc.canonical.full_register_state = 0x88;
        // Each of the four programs has its own identity, which is why one accepted draw creates
        // four shader catalogue entries.
        desc.native_vertex = {1, kNativeVertex};
        desc.native_fragment = {2, kNativeFragment};
        desc.pipeline_vertex = {3, kPipelineVertex};
        desc.pipeline_fragment = {4, kPipelineFragment};
        desc.packed_bindings = bindings;
        desc.packed_attributes = attributes;
        desc.uniform_buffer = FakeBuffer(0x10);
        desc.uniform_buffer_size = 1024;
        desc.vertex_uniforms = {0, 256};
        desc.fragment_uniforms = {256, 128};
        desc.vertex_buffer = FakeBuffer(0x20);
        desc.vertex_buffer_size = 4096;
        desc.vertex_bindings = vertexBindings;
        desc.indexed = 1;
        desc.index_offset = 4000;
        desc.draw_count = 48;  // 96 index bytes: ends exactly at the buffer's end
        desc.textures = textures;
        desc.perspective = 1;
        desc.vertex_uniform_bytes = vertexUniforms;
        desc.fragment_uniform_bytes = fragmentUniforms;
    }

    std::vector<PicaNriPackedVertexBinding> bindings{{0, 32, false}};
    std::vector<PicaNriPackedVertexAttribute> attributes{{0, 0, 0, 0, 4, 0}, {1, 0, 16, 0, 3, 12}};
    std::vector<PicaSceneVertexBufferBinding> vertexBindings{{0, 0, 2048, 32}};
    // Unit 1 comes first and unit 0 is unbound, so the list order differs from the unit order and
    // the bound mask differs from the number of textures.
    std::vector<PicaSceneTextureBinding> textures{Texture(1), Texture(0, 0)};
    // The byte counts, 256 here and 128 below, match the lengths of the uniform ranges in the
    // description.
    std::vector<std::uint8_t> vertexUniforms = std::vector<std::uint8_t>(256, 0);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(128, 0);
    // Stays empty unless a test supplies uniforms from an earlier frame.
    std::vector<std::uint8_t> previousUniforms;
    PicaSceneDrawRecordDesc desc;
};

TEST(PicaSceneFrame, RecordsAnAcceptedDraw) {
    PicaSceneFrame frame;
    frame.BeginFrame(1, 900);
    DrawFixture fixture;
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    ASSERT_EQ(frame.Draws().size(), 1u);
    const PicaResolvedDrawRecord& record = frame.Draws()[0];
    EXPECT_EQ(record.draw_identity, 42u);
    // What the surface lighting pass matches and binds.
    EXPECT_EQ(record.submission_id, 43u);
    // The expected type is spelled out in parentheses because the commas in the template arguments
    // and braces would otherwise split the macro's arguments.
    EXPECT_EQ(record.translation_status, (std::array<std::uint8_t, 2>{1, 0}));
    EXPECT_EQ(record.fragment_lighting_uniforms.offset, 384u);
    EXPECT_EQ(record.fragment_lighting_uniforms.length, 512u);
    EXPECT_EQ(record.native_lighting_response_available, 0);
    EXPECT_EQ(record.native_vertex_program->source, kNativeVertex);
    EXPECT_EQ(record.pipeline_fragment_program->source, kPipelineFragment);
    EXPECT_EQ(record.pipeline_fragment_program->stage, PicaSceneShaderStage::Fragment);
    EXPECT_EQ(record.vertex_layout->attributes.size(), 2u);
    // Only unit 1 is bound, so the mask is 1 << 1 = 0x2. The unbound unit 0 still keeps its image,
    // as the check of slot 0 shows.
    EXPECT_EQ(record.bound_unit_mask, 0x2);
    // Textures are stored by unit number, not by their position in the description, where unit 1
    // came first.
    EXPECT_EQ(record.textures[1].image, FakeImage(0x101));
    EXPECT_EQ(record.textures[0].image, FakeImage(0x100));
    EXPECT_NE(record.vertex_uniform_hash, 0u);
    EXPECT_EQ(record.previous_vertex_uniforms_present, 0);
    EXPECT_EQ(frame.VertexBindings(record).size(), 1u);
    EXPECT_FALSE(frame.DirectionalShadowCaster(0));
    // An index past the last draw answers false; callers get no error for it.
    EXPECT_FALSE(frame.DirectionalShadowCaster(5));
    EXPECT_TRUE(frame.HasSceneDrawOnColorTarget(0x18000000));
    EXPECT_FALSE(frame.HasSceneDrawOnColorTarget(0x18100000));

    const PicaSceneFrameStats stats = frame.Stats();
    EXPECT_EQ(stats.draws, 1u);
    EXPECT_EQ(stats.scene_domain_draws, 1u);
    // Layers and provenances count from 1 in the description but from 0 in these arrays, so layer
    // 1 lands in element 0.
    EXPECT_EQ(stats.layer_draws[0], 1u);
    EXPECT_EQ(stats.provenance_draws[0], 1u);
    EXPECT_EQ(stats.resolved_target_states, 1u);
    EXPECT_EQ(stats.resolved_target_gpu_resources, 0u);
    EXPECT_EQ(stats.counters[static_cast<std::size_t>(PicaSceneFrameCounter::BoundTextures)], 1u);
    EXPECT_EQ(stats.shader_catalog_entries, 4u);
    EXPECT_EQ(stats.vertex_layout_catalog_entries, 1u);
    EXPECT_EQ(stats.canonical_pipeline_entries, 1u);
    EXPECT_EQ(stats.canonical_full_register_state_entries, 1u);
    // A lower bound is enough here, since the byte count may include more than the four texts.
    EXPECT_GE(stats.shader_catalog_bytes, kNativeVertex.size() + kNativeFragment.size() + kPipelineVertex.size() +
                                              kPipelineFragment.size());
}

// Every case spoils one accepted fixture and expects a specific status. The frame is new each
// time, so the counters can be compared exactly: one rejected draw, and no draw, vertex binding or
// bound texture left behind.
TEST(PicaSceneFrame, EveryRefusalKeepsNothing) {
    struct Case {
        const char* name;
        std::function<void(DrawFixture&)> mutate;
        Status expected;
    };
    // Range rows miss by the smallest step where possible. Vertex uniforms 1000 + 25 end at 1025
    // in a 1024-byte buffer, and indices at 4001 + 96 end at 4097 in a 4096-byte one. The wrapping
    // range starts at 2^64 - 9, so adding 16 gives 7; a plain check of the sum would let it
    // through. A target with `resolved` at 2 shows that being non-zero is not enough.
    const std::vector<Case> cases = {
        {"empty pipeline fragment text", [](DrawFixture& f) { f.desc.pipeline_fragment.source = {}; },
         Status::MissingShaderSource},
        {"same unit twice",
         [](DrawFixture& f) {
             // The second entry is unbound and still clashes, so a unit may appear once whether or
             // not it is bound.
             f.textures = {Texture(1), Texture(1, 0)};
             f.desc.textures = f.textures;
         },
         Status::InvalidTextureBinding},
        {"unit 3",
         [](DrawFixture& f) {
             f.textures = {Texture(3)};
             f.desc.textures = f.textures;
         },
         Status::InvalidTextureBinding},
        {"texture without mips",
         [](DrawFixture& f) {
             f.textures = {Texture(0)};
             f.textures[0].mip_levels = 0;
             f.desc.textures = f.textures;
         },
         Status::InvalidTextureBinding},
        {"bound lookup table in a colour format",
         [](DrawFixture& f) {
             // The lookup table starts as an ordinary valid texture, which leaves the cleared
             // integer format as the reason for the refusal.
             f.desc.lookup_table = Texture(0);
             f.desc.lookup_table.integer_format = 0;
         },
         Status::InvalidTextureBinding},
        {"no packed attribute", [](DrawFixture& f) { f.desc.packed_attributes = {}; }, Status::MissingVertexLayout},
        {"no uniform buffer", [](DrawFixture& f) { f.desc.uniform_buffer = nullptr; }, Status::InvalidUniformRange},
        {"empty vertex uniforms", [](DrawFixture& f) { f.desc.vertex_uniforms = {0, 0}; }, Status::InvalidUniformRange},
        {"vertex uniforms past the end", [](DrawFixture& f) { f.desc.vertex_uniforms = {1000, 25}; },
         Status::InvalidUniformRange},
        {"uniform range that wraps", [](DrawFixture& f) { f.desc.fragment_uniforms = {~0ull - 8, 16}; },
         Status::InvalidUniformRange},
        {"previous uniform bytes shorter than their range",
         [](DrawFixture& f) {
             // The range 512 to 768 fits the uniform buffer. What fails is the 128 bytes supplied
             // for a range of 256.
             f.previousUniforms.assign(128, 0);
             f.desc.previous_vertex_uniforms_present = 1;
             f.desc.previous_vertex_uniforms = {512, 256};
             f.desc.previous_vertex_uniform_bytes = f.previousUniforms;
         },
         Status::InvalidUniformRange},
        {"effect range past the end", [](DrawFixture& f) { f.desc.effect_uniforms = {1024, 1}; },
         Status::InvalidUniformRange},
        {"lighting block past the end", [](DrawFixture& f) { f.desc.fragment_lighting_uniforms = {512, 513}; },
         Status::InvalidUniformRange},
        {"no vertex buffer", [](DrawFixture& f) { f.desc.vertex_buffer = nullptr; }, Status::InvalidGeometryRange},
        {"no draw count", [](DrawFixture& f) { f.desc.draw_count = 0; }, Status::InvalidGeometryRange},
        {"binding with stride 0",
         [](DrawFixture& f) {
             f.vertexBindings[0].stride = 0;
             f.desc.vertex_bindings = f.vertexBindings;
         },
         Status::InvalidGeometryRange},
        {"binding past the buffer",
         [](DrawFixture& f) {
             // The binding covers 2048 bytes, so starting at 4000 it would end at 6048, beyond the
             // 4096-byte vertex buffer.
             f.vertexBindings[0].offset = 4000;
             f.desc.vertex_bindings = f.vertexBindings;
         },
         Status::InvalidGeometryRange},
        {"index range one byte past the buffer", [](DrawFixture& f) { f.desc.index_offset = 4001; },
         Status::InvalidGeometryRange},
        {"raster state unresolved", [](DrawFixture& f) { f.desc.raster.resolved = 0; }, Status::UnresolvedRasterState},
        {"target state unresolved", [](DrawFixture& f) { f.desc.target.resolved = 2; }, Status::UnresolvedTargetState},
        {"material state unresolved", [](DrawFixture& f) { f.desc.material.resolved = 0; },
         Status::UnresolvedMaterialState},
        {"native vertex identity contradicting its text",
         [](DrawFixture& f) { f.desc.native_vertex_identity = {1, 2, kNativeVertex.size()}; },
         Status::ShaderIdentityConflict},
    };
    for (const Case& c : cases) {
        PicaSceneFrame frame;
        frame.BeginFrame(0, 1);
        // The fixture is built in place and then changed, which keeps its spans pointing at its
        // own vectors.
        DrawFixture fixture;
        c.mutate(fixture);
        EXPECT_EQ(frame.Record(fixture.desc), c.expected) << c.name;
        const PicaSceneFrameStats stats = frame.Stats();
        EXPECT_EQ(stats.draws, 0u) << c.name;
        // A refused draw must not leave its bindings in the shared list, or they would sit there
        // without a draw that refers to them.
        EXPECT_TRUE(frame.ResolvedDrawStream().vertex_bindings.empty()) << c.name;
        EXPECT_EQ(stats.counters[static_cast<std::size_t>(PicaSceneFrameCounter::RejectedDraws)], 1u) << c.name;
        EXPECT_EQ(stats.counters[static_cast<std::size_t>(PicaSceneFrameCounter::BoundTextures)], 0u) << c.name;
    }
}

TEST(PicaSceneFrame, InactiveFrameRefusesEverything) {
    PicaSceneFrame frame;
    DrawFixture fixture;
    // A new frame object is inactive until BeginFrame. The refusal is counted as a rejected draw,
    // yet no shader enters the catalogue.
    EXPECT_EQ(frame.Record(fixture.desc), Status::FrameInactive);
    EXPECT_EQ(frame.Stats().counters[static_cast<std::size_t>(PicaSceneFrameCounter::RejectedDraws)], 1u);
    EXPECT_EQ(frame.Stats().shader_catalog_entries, 0u);
    frame.BeginFrame(0, 1);
    // The same description is accepted once a frame is open, so the earlier refusal was due to the
    // frame's state alone.
    EXPECT_EQ(frame.Record(fixture.desc), Status::Recorded);
    frame.Reset();
    EXPECT_FALSE(frame.Active());
    EXPECT_EQ(frame.Record(fixture.desc), Status::FrameInactive);
    EXPECT_EQ(frame.Stats().shader_catalog_entries, 0u);
    EXPECT_EQ(frame.Stats().vertex_layout_catalog_entries, 0u);
}

TEST(PicaSceneFrame, IndexedDrawMayEndExactlyAtTheBufferEnd) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    DrawFixture fixture;
    // Indices take two bytes each: 4096 - 2 * 48 = 4000. The count is widened to 64 bits before
    // the multiplication.
    fixture.desc.index_offset = fixture.desc.vertex_buffer_size - 2 * std::uint64_t{fixture.desc.draw_count};
    EXPECT_EQ(frame.Record(fixture.desc), Status::Recorded);
    fixture.desc.index_offset += 1;
    EXPECT_EQ(frame.Record(fixture.desc), Status::InvalidGeometryRange);
}

TEST(PicaSceneFrame, VertexBindingLimitRefusesFurtherDraws) {
    // The constructor argument caps the vertex bindings of a whole frame at 3, summed over its
    // draws.
    PicaSceneFrame frame(3);
    frame.BeginFrame(0, 1);
    DrawFixture fixture;
    fixture.vertexBindings = {{0, 0, 1024, 32}, {1, 1024, 1024, 16}};
    fixture.desc.vertex_bindings = fixture.vertexBindings;
    EXPECT_EQ(frame.Record(fixture.desc), Status::Recorded);
    // Two bindings are held already, so two more would make 4 and exceed the cap of 3. The refused
    // draw takes no room, which lets the next draw with a single binding fill the last place.
    EXPECT_EQ(frame.Record(fixture.desc), Status::VertexBindingOverflow);
    fixture.desc.vertex_bindings = std::span(fixture.vertexBindings).first(1);
    EXPECT_EQ(frame.Record(fixture.desc), Status::Recorded);
    ASSERT_EQ(frame.Draws().size(), 2u);
    // The first accepted draw owns bindings 0 and 1, so this one starts at 2. An offset of 4 would
    // mean that the refused draw had left its bindings behind.
    EXPECT_EQ(frame.Draws()[1].vertex_binding_first, 2u);
    EXPECT_EQ(frame.VertexBindings(frame.Draws()[1]).size(), 1u);
}

TEST(PicaSceneFrame, ShaderCatalogueKeepsTheFirstTextAcrossFrames) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    DrawFixture fixture;
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    // Keeping the pointer lets the test check that the entry neither moves nor changes when a
    // later record conflicts or a new frame begins.
    const PicaSceneShaderProgram* first = frame.Draws()[0].native_fragment_program;

    // This text has the same length as the native fragment text, so a comparison of lengths alone
    // could not notice the conflict.
    const std::string other = "void main() { pica_color = vec4(0.0); }\n";
    const std::string newPipelineVertex = kPipelineVertex + "// new\n";
    DrawFixture conflicting;
    conflicting.desc.native_fragment.source = other;
    conflicting.desc.pipeline_vertex = {30, newPipelineVertex};
    EXPECT_EQ(frame.Record(conflicting.desc), Status::ShaderIdentityConflict);
    EXPECT_EQ(first->source, kNativeFragment);
    // The programs resolved before the conflict was judged stay.
    EXPECT_EQ(frame.Stats().shader_catalog_entries, 5u);

    frame.BeginFrame(1, 2);
    EXPECT_TRUE(frame.Draws().empty());
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    // BeginFrame drops the draws but keeps the entry, so recording the same program again yields
    // the same pointer.
    EXPECT_EQ(frame.Draws()[0].native_fragment_program, first);
    EXPECT_EQ(frame.Stats().vertex_layout_catalog_entries, 1u);
}

// An entry goes at the start of a frame when its last use lies more than the window behind. With a
// window of 3, an entry used in frame 8 goes when frame 12 starts, while one used in frame 9
// stays.
TEST(PicaSceneFrame, CatalogueEntriesUnusedPastTheWindowGoAtFrameStartWhileUsedOnesStay) {
    constexpr std::uint64_t kWindow = 3;
    EXPECT_EQ(PicaSceneFrame::kDefaultCatalogEvictionFrames, 240u);
    PicaSceneFrame frame;
    frame.SetCatalogEvictionFrames(kWindow);
    DrawFixture kept;
    // Every frame draws the kept draw and one with programs and a layout of its own.
    constexpr std::uint64_t kFrames = 12;
    std::vector<std::string> texts;
    // Room for all strings is reserved first, so push_back never reallocates and views of earlier
    // texts stay valid.
    texts.reserve(kFrames);
    const PicaSceneShaderProgram* keptProgram = nullptr;
    const PicaResolvedVertexLayout* keptLayout = nullptr;
    for (std::uint64_t id = 1; id <= kFrames; ++id) {
        frame.BeginFrame(static_cast<std::uint32_t>(id & 1), id);
        ASSERT_EQ(frame.Record(kept.desc), Status::Recorded);
        // The pointers are taken in the first frame and compared in all later ones. The kept
        // entries must hold their addresses while others around them are added and evicted.
        if (keptProgram == nullptr) {
            keptProgram = frame.Draws()[0].native_vertex_program;
            keptLayout = frame.Draws()[0].vertex_layout;
        }
        EXPECT_EQ(frame.Draws()[0].native_vertex_program, keptProgram);
        EXPECT_EQ(frame.Draws()[0].vertex_layout, keptLayout);
        EXPECT_EQ(keptProgram->source, kNativeVertex);

        DrawFixture fresh;
        texts.push_back("// frame " + std::to_string(id) + "\n" + kNativeVertex);
        fresh.desc.native_vertex = {100 + id, texts.back()};
        // The stride runs from 36 to 80 and never equals the kept draw's 32, so each frame gets a
        // layout of its own. The shader identity 100 + id likewise avoids the fixture's 1 to 4.
        fresh.bindings[0].packed_stride = static_cast<std::uint32_t>(32 + 4 * id);
        fresh.desc.packed_bindings = fresh.bindings;
        ASSERT_EQ(frame.Record(fresh.desc), Status::Recorded);
        EXPECT_EQ(frame.Draws()[1].native_vertex_program->source, texts.back());
    }
    // The four kept programs, the kept layout, and the fresh entries of the last window + 1 frames.
    const std::uint64_t freshResident = kWindow + 1;
    const PicaSceneFrameStats stats = frame.Stats();
    EXPECT_EQ(stats.shader_catalog_entries, 4 + freshResident);
    EXPECT_EQ(stats.vertex_layout_catalog_entries, 1 + freshResident);
    // Evictions add up across frames: 12 fresh entries less the 4 still resident give 8 for each
    // catalogue.
    EXPECT_EQ(stats.shader_catalog_evictions, kFrames - freshResident);
    EXPECT_EQ(stats.vertex_layout_catalog_evictions, kFrames - freshResident);

    // The bytes follow the entries: a frame with only the kept draw leaves what it started with.
    PicaSceneFrame alone;
    alone.BeginFrame(0, 1);
    ASSERT_EQ(alone.Record(kept.desc), Status::Recorded);
    const PicaSceneFrameStats base = alone.Stats();
    // Frames 13 to 17 record the kept draw alone. The last fresh entry was used in frame 12 and
    // goes when frame 16 starts, so the loop runs one frame longer than needed.
    for (std::uint64_t id = kFrames + 1; id <= kFrames + kWindow + 2; ++id) {
        frame.BeginFrame(0, id);
        ASSERT_EQ(frame.Record(kept.desc), Status::Recorded);
    }
    EXPECT_EQ(frame.Stats().shader_catalog_bytes, base.shader_catalog_bytes);
    EXPECT_EQ(frame.Stats().vertex_layout_catalog_bytes, base.vertex_layout_catalog_bytes);
    EXPECT_EQ(frame.Stats().shader_catalog_entries, 4u);
}

// Hooks may arrive after a program is already in the catalogue. The first valid layout is then
// stored in the existing entry, a different valid one is a conflict, and an invalid one changes
// nothing.
TEST(PicaSceneFrame, VertexProgramAdoptsTheFirstValidHooksOnly) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    DrawFixture fixture;
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    const PicaSceneShaderProgram* program = frame.Draws()[0].native_vertex_program;
    EXPECT_FALSE(program->VertexHooksAvailable());

    fixture.desc.vertex_hooks = ValidVertexHooks(kNativeVertex);
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    // The pointer dates from the first record, so this shows that the existing entry was completed
    // and not replaced by a new one.
    EXPECT_TRUE(program->VertexHooksAvailable());
    EXPECT_EQ(program->vertex_hooks.flags, 0x47u);

    // Both layouts are valid for the text and differ in their flags, 0x07 against 0x47. Since
    // neither can be preferred, the draw is refused.
    fixture.desc.vertex_hooks = ValidVertexHooks(kNativeVertex, 0x07);
    EXPECT_EQ(frame.Record(fixture.desc), Status::ShaderIdentityConflict);
    // An invalid layout is ignored rather than refused.
    fixture.desc.vertex_hooks.text_length += 1;
    EXPECT_EQ(frame.Record(fixture.desc), Status::Recorded);
    EXPECT_EQ(program->vertex_hooks.flags, 0x47u);
}

// An analysed fragment layout describing `text`: one colour output at location 0, depth left alone.
PicaShaderHookLayout UsableFragmentHooks(const std::string& text, std::uint32_t flags = 0x300) {
    PicaShaderHookLayout layout;
    layout.version = 10;
    layout.source_size = text.size();
    layout.main_offset = 0;
    layout.body_offset = 5;
    layout.main_end_offset = text.size();
    layout.flags = flags;
    layout.output_contract.status = 1;
    layout.output_contract.output_locations = 1;
    layout.output_contract.color_location = 0;
    layout.output_contract.depth_output = 1;
    return layout;
}

TEST(PicaSceneFrame, FragmentProgramAdoptsTheFirstUsableHooksOnly) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    DrawFixture fixture;
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    const PicaSceneShaderProgram* program = frame.Draws()[0].native_fragment_program;
    // Version 0 marks a program without adopted hooks; the loop below relies on this to see that
    // nothing was taken over.
    EXPECT_EQ(program->fragment_hooks.version, 0u);

    // Layouts the catalogue passes over: the program keeps none and the draw is still recorded.
    struct Case {
        const char* what;
        std::function<void(PicaShaderHookLayout&)> spoil;
    };
    // Each row spoils one condition for adoption. The colour row, for instance, asks for location
    // 1 while the mask 1 holds only location 0.
    const Case ignored[] = {
        {"older version", [](PicaShaderHookLayout& l) { l.version = 9; }},
        {"not analysed", [](PicaShaderHookLayout& l) { l.output_contract.status = 0; }},
        {"no output", [](PicaShaderHookLayout& l) { l.output_contract.output_locations = 0; }},
        {"colour outside the mask", [](PicaShaderHookLayout& l) { l.output_contract.color_location = 1; }},
        {"depth not analysed", [](PicaShaderHookLayout& l) { l.output_contract.depth_output = 0; }},
        {"an output past location 31", [](PicaShaderHookLayout& l) { l.output_contract.location_overflow = 1; }},
        {"a duplicate location", [](PicaShaderHookLayout& l) { l.output_contract.conflicting_outputs = 1; }},
        {"another text length", [](PicaShaderHookLayout& l) { l.source_size += 1; }},
        {"main absent", [](PicaShaderHookLayout& l) { l.main_offset = kPicaShaderOffsetNone; }},
        {"main ending before it starts", [](PicaShaderHookLayout& l) { l.main_offset = l.main_end_offset + 1; }},
    };
    // All rows share one program and adoption is lasting, so the spoiled layouts have to come
    // before the usable one. Had a row been adopted, its version would show up in this check.
    for (const Case& c : ignored) {
        fixture.desc.fragment_hooks = UsableFragmentHooks(kNativeFragment);
        c.spoil(fixture.desc.fragment_hooks);
        EXPECT_EQ(frame.Record(fixture.desc), Status::Recorded) << c.what;
        EXPECT_EQ(program->fragment_hooks.version, 0u) << c.what;
    }

    fixture.desc.fragment_hooks = UsableFragmentHooks(kNativeFragment);
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    EXPECT_EQ(program->fragment_hooks.flags, 0x300u);
    // The same layout again agrees; a different usable one contradicts the adopted one.
    EXPECT_EQ(frame.Record(fixture.desc), Status::Recorded);
    fixture.desc.fragment_hooks = UsableFragmentHooks(kNativeFragment, 0x100);
    EXPECT_EQ(frame.Record(fixture.desc), Status::ShaderIdentityConflict);
    // A spoiled one after adoption is passed over, not a conflict.
    fixture.desc.fragment_hooks.output_contract.location_overflow = 1;
    EXPECT_EQ(frame.Record(fixture.desc), Status::Recorded);
    EXPECT_EQ(program->fragment_hooks.flags, 0x300u);
}

// A draw casts only if it is marked eligible, uses perspective and has both hook bits, 0x40 for
// the view vector and 0x10 for the transform. The first row meets all of this, and each other row
// takes one condition away.
TEST(PicaSceneFrame, DirectionalCasterNeedsViewHooksAndADecodedTransform) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint8_t eligible;
        std::uint8_t perspective;
        bool caster;
    };
    const std::vector<Case> cases = {
        {"caster", 0x57, 1, 1, true},
        {"not eligible", 0x57, 0, 1, false},
        {"orthographic", 0x57, 1, 0, false},
        {"no view-vector hook", 0x17, 1, 1, false},
        {"no transform hook", 0x47, 1, 1, false},
    };
    for (const Case& c : cases) {
        PicaSceneFrame frame;
        frame.BeginFrame(0, 1);
        DrawFixture fixture;
        // This gives 80 + 1536 = 1616 bytes, and assign may move the vector's storage, so the span
        // has to be set again on the next line.
        fixture.vertexUniforms.assign(80 + 16 * 96, 0);
        fixture.desc.vertex_uniform_bytes = fixture.vertexUniforms;
        fixture.desc.vertex_hooks = ValidVertexHooks(kNativeVertex, c.flags);
        // The transform is filled in for every row, including the one whose flags lack 0x10, so
        // the flag and not the data decides there.
        fixture.desc.vertex_hooks.transform.bytes = {1, 0, 4, 4, 3, 8, 3, 0, 1};
        fixture.desc.directional_caster_eligible = c.eligible;
        fixture.desc.perspective = c.perspective;
        // Both values are bait: the recorder has to work them out itself and ignore what the
        // description says.
        fixture.desc.shadowEligible = 1;
        fixture.desc.geometryWeight = 7;
        ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded) << c.name;
        EXPECT_EQ(frame.DirectionalShadowCaster(0), c.caster) << c.name;
        // The record says so too, weighted by its 48 corners, even when a desc claims otherwise.
        EXPECT_EQ(frame.Draws()[0].shadowEligible, c.caster ? 1 : 0) << c.name;
        EXPECT_EQ(frame.Draws()[0].geometryWeight, c.caster ? 48u : 0u) << c.name;
        const PicaSceneFrameStats stats = frame.Stats();
        EXPECT_EQ(stats.counters[static_cast<std::size_t>(PicaSceneFrameCounter::CasterDraws)], c.caster ? 1u : 0u)
            << c.name;
        // This count follows the transform bit alone, so ineligible and orthographic draws are
        // counted too even though they cast no shadow.
        EXPECT_EQ(stats.counters[static_cast<std::size_t>(PicaSceneFrameCounter::NativeTransformStates)],
                  (c.flags & 0x10) != 0 ? 1u : 0u)
            << c.name;
    }
}

TEST(PicaSceneFrame, ColourAddressZeroNeverMatches) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    DrawFixture fixture;
    // The draw is accepted with address 0 and is present in the frame, so the false answer below
    // comes from the lookup treating 0 as no target.
    fixture.desc.target.color_address = 0;
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    EXPECT_FALSE(frame.HasSceneDrawOnColorTarget(0));
}

TEST(PicaSceneFrame, EmptyFrameStream) {
    PicaSceneFrame frame;
    frame.BeginFrame(1, 1234);
    // An open frame without draws still hands out a usable stream that carries its layout version
    // and frame id.
    const PicaResolvedDrawStreamView stream = frame.ResolvedDrawStream();
    EXPECT_EQ(stream.layout_version, 9u);
    EXPECT_EQ(stream.frame_id, 1234u);
    EXPECT_TRUE(stream.draws.empty());
    EXPECT_TRUE(stream.vertex_bindings.empty());
}

TEST(PicaSceneFrame, TemporalSampleNeedsAnActiveFrameAndAnAvailableSample) {
    PicaSceneFrame frame;
    PicaFrameTemporalSample unavailable;
    // The frame is active at the first attempt, so the sample itself is what gets refused. A
    // refused sample is not counted either.
    unavailable.version = 0;
    frame.BeginFrame(0, 1);
    EXPECT_FALSE(frame.SetTemporalSample(unavailable));
    EXPECT_EQ(frame.Stats().temporal_samples, 0u);
    frame.Reset();
    EXPECT_FALSE(frame.SetTemporalSample(PicaFrameTemporalSample{}));
}

// A sample that Available() accepts, so that a stored one is told apart from the reset value.
PicaFrameTemporalSample AvailableSample() {
    PicaFrameTemporalSample sample;
    sample.version = 1;
    sample.currentSequence = 5;
    sample.historyEpoch = 1;
    sample.simulationRateHz = 60;
    sample.subframes = 1;
    sample.alpha = 0.5f;
    sample.frameSeconds = 1.0f / 60.0f;
    return sample;
}

// The reset value: every field zero but the multiplier (1) and the blend factor (1.0).
void ExpectResetSample(const PicaFrameTemporalSample& sample) {
    EXPECT_EQ(sample.version, 0u);
    EXPECT_EQ(sample.compositionMode, 0u);
    EXPECT_EQ(sample.currentSequence, 0u);
    EXPECT_EQ(sample.historyEpoch, 0u);
    EXPECT_EQ(sample.simulationRateHz, 0u);
    EXPECT_EQ(sample.subframes, 1u);
    EXPECT_EQ(sample.subframeIndex, 0u);
    EXPECT_EQ(sample.alpha, 1.0f);
    EXPECT_EQ(sample.frameSeconds, 0.0f);
    EXPECT_FALSE(sample.Available());
}

// Construction, BeginFrame and Reset must all lead to the same value. A sample therefore belongs
// to one frame and has to be set again after each BeginFrame.
TEST(PicaSceneFrame, ConstructionFrameStartAndResetGiveTheResetTemporalSample) {
    PicaSceneFrame frame;
    ExpectResetSample(frame.TemporalSample());
    frame.BeginFrame(0, 1);
    ExpectResetSample(frame.TemporalSample());
    ASSERT_TRUE(frame.SetTemporalSample(AvailableSample()));
    EXPECT_EQ(frame.TemporalSample().currentSequence, 5u);
    EXPECT_EQ(frame.Stats().temporal_samples, 1u);
    frame.BeginFrame(1, 2);
    ExpectResetSample(frame.TemporalSample());
    // Setting a sample again gives Reset something to clear; the BeginFrame above has already
    // removed the first one.
    ASSERT_TRUE(frame.SetTemporalSample(AvailableSample()));
    frame.Reset();
    ExpectResetSample(frame.TemporalSample());
}

TEST(PicaSceneFrame, ResetEmptiesBothCataloguesWhileFrameStartKeepsThem) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    DrawFixture fixture;
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    // The new frame uses slot 1 and id 2, so the zeros read after Reset cannot be left over from
    // it.
    frame.BeginFrame(1, 2);
    EXPECT_EQ(frame.Stats().shader_catalog_entries, 4u);
    EXPECT_EQ(frame.Stats().vertex_layout_catalog_entries, 1u);

    frame.Reset();
    EXPECT_FALSE(frame.Active());
    EXPECT_EQ(frame.FrameSlot(), 0u);
    EXPECT_EQ(frame.FrameId(), 0u);
    EXPECT_EQ(frame.Stats().shader_catalog_entries, 0u);
    EXPECT_EQ(frame.Stats().vertex_layout_catalog_entries, 0u);
    EXPECT_EQ(frame.Record(fixture.desc), Status::FrameInactive);

    // The catalogues fill again from nothing.
    frame.BeginFrame(0, 3);
    // One draw brings back the same counts, four programs and one layout, so Reset leaves the
    // recorder ready for use.
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    EXPECT_EQ(frame.Stats().shader_catalog_entries, 4u);
    EXPECT_EQ(frame.Stats().vertex_layout_catalog_entries, 1u);
}

// The key covers 61 bytes for this fixture: 8 + 9 for the single binding and 8 + 2 * 18 for the
// two attributes. Changing the fixture's packed layout, a field's width or the order of hashing
// changes the expected constant.
TEST(PicaSceneFrame, VertexLayoutKeyIsTheFnvOfItsFieldsInOrder) {
    // Computed apart from the code: binding count (8 bytes), each binding's binding and stride (4 bytes
    // each) and per-instance byte, attribute count (8 bytes), each attribute's location, binding and
    // packed offset (4 bytes each), format and component count (a byte each) and source offset (4 bytes).
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    DrawFixture fixture;
    ASSERT_EQ(frame.Record(fixture.desc), Status::Recorded);
    EXPECT_EQ(frame.Draws()[0].vertex_layout->key, 0x9480549cd20d70c4ull);
}

TEST(PicaSceneFrame, StatKeysMatchTheDiagnosticsReport) {
    const auto keys = PicaSceneFrameStatKeys();
    // The size is asserted first because the checks below index into the list. Position 21 is
    // tested along with both ends, so a key inserted or moved in between is more likely to be
    // noticed.
    ASSERT_EQ(keys.size(), 35u);
    // EXPECT_STREQ compares the characters; comparing the pointers would depend on where the
    // literals are stored.
    EXPECT_STREQ(keys.front(), "pica_scene_frame_draw_count");
    EXPECT_STREQ(keys[21], "pica_scene_frame_native_lighting_state_count");
    EXPECT_STREQ(keys.back(), "pica_scene_frame_canonical_full_register_state_entries");
}

}  // namespace

// The texture stages of a native draw over stand-in records and a fake texture-pack runtime: slot
// refusals and formats, the lookup table, the material search, binding, base-colour rebinding and the
// seam status report.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_textures.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"

namespace Fast {
namespace {

using Renderer3ds::PicaDrawView;
using Renderer3ds::PicaPbrMaterialParameters;
using Renderer3ds::PicaTextureView;
using ::Tavro::Renderer::RaziziMaterialResolveResult;
using ::Tavro::Renderer::RaziziPbrMaterial;
using ::Tavro::Renderer::RaziziTextureReplacement;

// Plays the texture record for the templates under test. The tests tell records apart by address
// or by id: 1 marks the default texture in most tests, and records made by Creator count up from
// 100.
struct FakeTexture {
    int id = 0;
    // Stays zero here, since no test sets it.
    std::uint64_t packRequestId = 0;
};

// Five maps per bundle. The binding tests expect indices 0 to 3 to serve the material's auxiliary
// maps and index 4 its base colour.
struct FakeBundle {
    std::array<FakeTexture, 5> maps{};
};

using Slots = NativePicaTextureSlots<FakeTexture>;
using Material = NativePicaDrawMaterial<FakeTexture, FakeBundle>;

// Builds the smallest unit the slot stage accepts: everything but slot and type keeps its default,
// so copy_references is empty and the unit counts as an ordinary texture. Type 2 is the shadow
// type in the cases below.
PicaTextureView SlotUnit(std::uint8_t slot, std::uint8_t type = 0) {
    PicaTextureView unit;
    unit.slot = slot;
    unit.type = type;
    return unit;
}

// Creates a numbered record per unit, or fails the unit whose slot is `failing`.
struct Creator {
    // Sized once and never resized, because the slots keep pointers into it. Eight records also
    // bound the number of successful creations per Creator.
    std::vector<FakeTexture> records = std::vector<FakeTexture>(8);
    int created = 0;
    // A slot number is never negative, so -1 lets each unit succeed.
    int failing = -1;

    // Hands out the records in call order, so the id tells which creation filled a slot: the first
    // gives 100, the third 102. The stage has to call this object itself and not a copy, as the
    // tests read created afterwards.
    FakeTexture* operator()(const PicaTextureView& unit, std::string* error) {
        // A failing unit writes the message and returns before created is raised, so created
        // counts successes alone. The error pointer must not be null on this path; the tests that
        // pass nullptr leave failing at -1.
        if (unit.slot == failing) {
            *error = "native PICA texture decode failed";
            return nullptr;
        }
        FakeTexture& record = records[created];
        record.id = 100 + created;
        ++created;
        return &record;
    }
};

// One unit and its outcome. When refusal is set, the test returns before it reads format and
// shadow, so those two are fillers in the refused rows.
struct SlotCase {
    const char* name;
    std::uint8_t slot;
    std::uint8_t type;
    const char* refusal;  // null: accepted
    std::uint32_t format;
    bool shadow;
};

class NativePicaTextureSlotRules : public testing::TestWithParam<SlotCase> {};

// Keeps apart the two ways the stage can end early: a unit with a bad slot or type throws
// std::runtime_error, whereas a texture that cannot be created makes it return false, as a later
// test shows.
TEST_P(NativePicaTextureSlotRules, RefuseOrFillTheSlot) {
    const SlotCase& c = GetParam();
    FakeTexture fallback{1};
    Creator create;
    Slots slots;
    NativePicaTextureTimings timings;
    const std::array units{SlotUnit(c.slot, c.type)};
    std::string error;
    if (c.refusal != nullptr) {
        try {
            ResolveNativePicaTextureSlots(std::span(units), fallback, create, slots, timings, &error);
            // Reached when nothing was thrown. FAIL returns from the test body, so the check on
            // created below is skipped in that case.
            FAIL() << "accepted";
        } catch (const std::runtime_error& refusal) {
            EXPECT_STREQ(refusal.what(), c.refusal);
        }
        // The unit is judged before its texture is made, so a refused unit costs no creation.
        EXPECT_EQ(create.created, 0);
        return;
    }
    ASSERT_TRUE(ResolveNativePicaTextureSlots(std::span(units), fallback, create, slots, timings, &error));
    // Creator numbers from 100, so this id proves that the slot holds the new record and not the
    // default texture with id 1.
    EXPECT_EQ(slots[c.slot].texture->id, 100);
    EXPECT_EQ(slots[c.slot].format, c.format);
    EXPECT_EQ(slots[c.slot].shadow, c.shadow);
}

// The rows pin the order of the checks and the special place of slot 0. Slot 7 with type 2 breaks
// both rules and gets the slot message, so the slot is checked first. Types 2 and 3 pass on slot 0
// but are refused on slots 1 and 2, and type 1 is refused even on slot 0. Of the accepted rows,
// just the shadow type changes the format and sets the flag.
INSTANTIATE_TEST_SUITE_P(
    Units, NativePicaTextureSlotRules,
    testing::Values(SlotCase{"slot3", 3, 0, "native PICA texture slot is invalid", 0, false},
                    SlotCase{"slot7shadow", 7, 2, "native PICA texture slot is invalid", 0, false},
                    SlotCase{"shadowOnSlot1", 1, 2, "native PICA texture type is unsupported by sampler2D", 0, false},
                    SlotCase{"type1OnSlot0", 0, 1, "native PICA texture type is unsupported by sampler2D", 0, false},
                    SlotCase{"type3OnSlot2", 2, 3, "native PICA texture type is unsupported by sampler2D", 0, false},
                    SlotCase{"plainSlot2", 2, 0, nullptr, kNativePicaColorSlotFormat, false},
                    SlotCase{"type3OnSlot0", 0, 3, nullptr, kNativePicaColorSlotFormat, false},
                    SlotCase{"shadowOnSlot0", 0, 2, nullptr, kNativePicaShadowSlotFormat, true}),
    [](const auto& info) { return info.param.name; });

// The caller may reuse a slot array between draws, so the stage must reset the slots that no unit
// fills. Otherwise slot 1 would keep the shadow format and the texture of the earlier draw.
TEST(NativePicaTextureSlots, NoUnitsBindTheDefaultTextureOnEverySlot) {
    FakeTexture fallback{1};
    Creator create;
    Slots slots;
    slots[1] = {&create.records[0], kNativePicaShadowSlotFormat, true};  // left over from another draw
    NativePicaTextureTimings timings;
    ASSERT_TRUE(ResolveNativePicaTextureSlots(std::span<const PicaTextureView>(), fallback, create, slots, timings,
                                              nullptr));
    for (const auto& slot : slots) {
        EXPECT_EQ(slot.texture, &fallback);
        // The number is written out, so the test also fails if the format of an unfilled slot
        // changes along with its named constant.
        EXPECT_EQ(slot.format, 37u);
        EXPECT_FALSE(slot.shadow);
    }
}

// Creation failure is reported by the return value plus the text from the creator, which replaces
// what the string held before.
TEST(NativePicaTextureSlots, AFailingTextureEndsTheStageWithTheServicesMessage) {
    FakeTexture fallback{1};
    Creator create;
    create.failing = 1;
    Slots slots;
    NativePicaTextureTimings timings;
    const std::array units{SlotUnit(0), SlotUnit(1), SlotUnit(2)};
    std::string error = "stale";
    EXPECT_FALSE(ResolveNativePicaTextureSlots(std::span(units), fallback, create, slots, timings, &error));
    EXPECT_EQ(error, "native PICA texture decode failed");
    // Unit 0 succeeds and counts, and unit 1 fails without counting. Had the stage gone on to unit
    // 2, the count would be 2.
    EXPECT_EQ(create.created, 1);  // the third unit is never created
}

// Units are checked and created one at a time, not validated as a whole first. A refusal in the
// middle therefore leaves earlier textures created, and callers can't treat the throw as if
// nothing had happened.
TEST(NativePicaTextureSlots, UnitsBeforeARefusedUnitStayCreatedAndLaterUnitsReplaceEarlier) {
    FakeTexture fallback{1};
    Creator create;
    Slots slots;
    NativePicaTextureTimings timings;
    const std::array refused{SlotUnit(0), SlotUnit(3)};
    EXPECT_THROW(ResolveNativePicaTextureSlots(std::span(refused), fallback, create, slots, timings, nullptr),
                 std::runtime_error);
    // Slot 0 was created before slot 3 was refused.
    EXPECT_EQ(create.created, 1);

    // The same Creator goes on from one record, so these three units get ids 101, 102 and 103.
    // Slot 1 is filled by the first and again by the third, which is why 103 is expected below;
    // slot 2 has no unit and falls back.
    const std::array twice{SlotUnit(1, 0), SlotUnit(0, 2), SlotUnit(1, 0)};
    ASSERT_TRUE(ResolveNativePicaTextureSlots(std::span(twice), fallback, create, slots, timings, nullptr));
    EXPECT_EQ(slots[0].format, kNativePicaShadowSlotFormat);
    EXPECT_EQ(slots[1].texture->id, 103);
    EXPECT_EQ(slots[2].texture, &fallback);
}

// A unit with copy references is charged to bind time and an ordinary one to resolve time, so the
// two timings can be read separately.
TEST(NativePicaTextureSlots, CopyProducedUnitsAreTimedAsBinds) {
    FakeTexture fallback{1};
    Creator create;
    Slots slots;
    NativePicaTextureTimings timings;
    const Renderer3ds::PicaTextureCopyReference reference{};
    PicaTextureView copied = SlotUnit(0);
    // The span only points at the local reference, which must outlive the call.
    copied.copy_references = std::span(&reference, 1);
    const std::array units{copied};
    ASSERT_TRUE(ResolveNativePicaTextureSlots(std::span(units), fallback, create, slots, timings, nullptr));
    // Exact equality works because the resolve timer must not be touched at all. The bind time
    // below may be zero if the clock does not advance during the call.
    EXPECT_EQ(timings.resolve_seconds, 0.0);
    EXPECT_GE(timings.bind_seconds, 0.0);
}

// Covers the three results of the lookup: the default texture with present cleared, the created
// table with present set, and null when the creator fails.
TEST(NativePicaLookupTable, TheDefaultStandsInForNoTableAndAFailureGivesNull) {
    FakeTexture fallback{1};
    FakeTexture table{2};
    int calls = 0;
    // Starts as true so that the first check shows the function writes false, rather than leaving
    // the flag alone.
    bool present = true;
    const auto create = [&](const Renderer3ds::PicaLightingLutView&, std::string* error) -> FakeTexture* {
        ++calls;
        // A non-null error pointer doubles as the switch for failure: the comma expression stores
        // the message and then yields null. The calls that pass nullptr therefore succeed.
        if (error != nullptr) return (*error = "native PICA lighting LUT is truncated", nullptr);
        return &table;
    };
    // An empty view carries no words, so the default is returned without asking the creator, as
    // the zero call count confirms.
    EXPECT_EQ(ResolveNativePicaLookupTable(Renderer3ds::PicaLightingLutView{}, fallback, create, present, nullptr),
              &fallback);
    EXPECT_FALSE(present);
    EXPECT_EQ(calls, 0);

    const std::vector<std::uint32_t> words(6144, 7);
    Renderer3ds::PicaLightingLutView lut;
    // The view refers to the vector, so words must live through both calls below.
    lut.words = words;
    EXPECT_EQ(ResolveNativePicaLookupTable(lut, fallback, create, present, nullptr), &table);
    EXPECT_TRUE(present);
    std::string error;
    EXPECT_EQ(ResolveNativePicaLookupTable(lut, fallback, create, present, &error), nullptr);
    EXPECT_EQ(error, "native PICA lighting LUT is truncated");
}

// --- materials ---

constexpr std::uint32_t Sources(std::uint32_t a, std::uint32_t b) { return a | b << 4 | a << 16 | b << 20; }

// Fragment uniforms whose combiner multiplies texture `a` with texture `b` (or the primary colour).
std::vector<std::uint8_t> Uniforms(std::uint32_t a, std::uint32_t b = 0, std::size_t size = 6112) {
    // The program is copied in at byte 2112, so size must reach at least that far plus the
    // program's own size. The smallest buffer used here, 2224 bytes, leaves 112 bytes for it.
    std::vector<std::uint8_t> bytes(size, 0);
    Renderer3ds::PicaTevProgram program;
    // Texture n is source 3 + n and the primary colour is source 0. Uniforms(0, 1) gives
    // Sources(3, 4), which is 0x430043: the low half holds one pair of sources and the high half
    // repeats it. Because b == 0 means the primary colour, texture 0 can be named through a but
    // not through b.
    program.stages[5] = {Sources(3 + a, b == 0 ? 0 : 3 + b), 0, 1u | 1u << 16, 0};
    std::memcpy(bytes.data() + 2112, &program, sizeof(program));
    return bytes;
}

// Builds a layout that the eligibility check accepts. source_size has to equal the length of the
// fragment source it describes, and the tests spoil one field at a time to get a refusal.
Renderer3ds::PicaShaderHookLayout CurrentHooks(std::size_t sourceLength) {
    Renderer3ds::PicaShaderHookLayout hooks;
    hooks.version = 10;
    hooks.source_size = sourceLength;
    hooks.main_offset = 4;
    hooks.body_offset = 10;
    hooks.lighting_offset = 20;
    hooks.output_contract = {1, 1, 0, 1, 0, 0};
    // Routes each unit to the coordinate of its own number with mode 1. The search tests use 0xFF
    // as an unrouted coordinate and 3 as a mode out of range.
    for (std::uint8_t unit = 0; unit < 3; ++unit) hooks.texture_coordinates[unit] = {unit, 1};
    return hooks;
}

// A draw that passes the eligibility check and whose combiner reads units 0 and 1 but not 2. The
// source and uniforms are declared before the view, so they exist when the constructor hands them
// over. A test that replaces uniforms has to assign fragment_uniform_bytes again.
struct MaterialDraw {
    std::string fragment = std::string(64, 'f');
    std::vector<std::uint8_t> uniforms = Uniforms(0, 1);
    PicaDrawView view;

    MaterialDraw() {
        view.fragment_source = fragment;
        view.fragment_uniform_bytes = uniforms;
        view.fragment_hook_layout = CurrentHooks(fragment.size());
    }
};

// Bit n of maps gives the material an empty replacement for map n, so 0b1001 sets maps 0 and 3. A
// textureSlot of 0xFF means automatic. The generation is always 5, the number the search tests
// pass and FakeRuntime expects.
std::shared_ptr<const RaziziPbrMaterial> MakeMaterial(std::uint64_t hash, std::uint8_t textureSlot,
                                                     std::uint8_t maps = 0, bool baseColor = false) {
    auto material = std::make_shared<RaziziPbrMaterial>();
    material->hash = hash;
    material->generation = 5;
    material->parameters.textureSlot = textureSlot;
    for (std::size_t map = 0; map < 4; ++map) {
        if ((maps >> map & 1u) != 0) material->maps[map] = std::make_shared<RaziziTextureReplacement>();
    }
    if (baseColor) material->baseColor = std::make_shared<RaziziTextureReplacement>();
    return material;
}

// The runtime's two calls over a table of materials by texture hash.
struct FakeRuntime {
    // Keyed by texture hash and filled through Add.
    std::map<std::uint64_t, RaziziMaterialResolveResult> materials;
    // Hashes in the order they were asked for, which lets a test prove that a unit was skipped and
    // not merely left unmatched.
    std::vector<std::uint64_t> asked;
    std::vector<std::string> reports;

    // Both callbacks capture this object, so it must stay in place for as long as the returned
    // runtime is used.
    NativePicaMaterialRuntime Runtime() {
        return {[this](std::uint64_t hash, std::uint64_t generation) {
                    asked.push_back(hash);
                    EXPECT_EQ(generation, 5u);
                    const auto found = materials.find(hash);
                    // A hash without an entry yields a default result, which holds no material.
                    return found != materials.end() ? found->second : RaziziMaterialResolveResult{};
                },
                [this](std::uint64_t hash, std::uint64_t generation, std::string text) {
                    // One string per report, made of the decimal hash, the generation and the
                    // text: hash 0xA0 with generation 5 starts with "160@5 ".
                    reports.push_back(std::to_string(hash) + "@" + std::to_string(generation) + " " + text);
                }};
    }
    // Stores a ready result under the hash and replaces an earlier one. The key is given apart
    // from the material's own hash, so callers keep the two equal.
    void Add(std::uint64_t hash, std::shared_ptr<const RaziziPbrMaterial> material,
             std::optional<PicaPbrMaterialParameters> preview = std::nullopt) {
        RaziziMaterialResolveResult result;
        result.status = ::Tavro::Renderer::RaziziResolveStatus::Ready;
        result.material = std::move(material);
        result.preview = preview;
        materials[hash] = result;
    }
};

// The index is the texture slot, so a material added under 0xA1 is found through unit 1.
constexpr std::array<std::uint64_t, 3> kHashes{0xA0, 0xA1, 0xA2};
constexpr std::array<bool, 3> kNoShadows{false, false, false};

// The search asks for a material for each unit the combiner reads and accepts the draw when
// exactly one candidate remains. Hash 0xA2 is never asked, because the default combiner reads
// units 0 and 1.
TEST(NativePicaMaterialSearch, UnitsOfTheCombinerFindOneMaterialOrNone) {
    MaterialDraw draw;
    {
        // Both units carry automatic-slot materials and the reduced mask holds both: no material.
        FakeRuntime runtime;
        runtime.Add(0xA0, MakeMaterial(0xA0, 0xFF));
        runtime.Add(0xA1, MakeMaterial(0xA1, 0xFF));
        EXPECT_FALSE(FindNativePicaMaterial(draw.view, std::nullopt, kHashes, kNoShadows, 5, runtime.Runtime()));
        EXPECT_EQ(runtime.asked, (std::vector<std::uint64_t>{0xA0, 0xA1}));
        // The same draw with unit 1 excluded binds the material of unit 0.
        const auto found = FindNativePicaMaterial(draw.view, std::uint8_t{1}, kHashes, kNoShadows, 5, runtime.Runtime());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->slot, 0);
        EXPECT_EQ(found->material->hash, 0xA0u);
    }
    {
        // Two explicit matches leave the draw without one.
        FakeRuntime runtime;
        runtime.Add(0xA0, MakeMaterial(0xA0, 0));
        runtime.Add(0xA1, MakeMaterial(0xA1, 1));
        EXPECT_FALSE(FindNativePicaMaterial(draw.view, std::nullopt, kHashes, kNoShadows, 5, runtime.Runtime()));
    }
    {
        // A material naming another unit than the one it was found on is ignored.
        FakeRuntime runtime;
        runtime.Add(0xA0, MakeMaterial(0xA0, 2));
        runtime.Add(0xA1, MakeMaterial(0xA1, 1));
        const auto found = FindNativePicaMaterial(draw.view, std::nullopt, kHashes, kNoShadows, 5, runtime.Runtime());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->slot, 1);
    }
    {
        // The preview's slot overrides the material's own.
        FakeRuntime runtime;
        // The material names unit 2 and would be ignored on unit 0, but the preview says 0, so the
        // match succeeds and the preview is passed on with it.
        PicaPbrMaterialParameters preview;
        preview.textureSlot = 0;
        runtime.Add(0xA0, MakeMaterial(0xA0, 2), preview);
        const auto found = FindNativePicaMaterial(draw.view, std::nullopt, kHashes, kNoShadows, 5, runtime.Runtime());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->slot, 0);
        ASSERT_TRUE(found->preview);
    }
}

// Three separate reasons keep a unit out: it is bound as a shadow, its coordinate is unrouted, or
// the combiner does not read it. Units 0, 1 and 2 each show one in the first search. The check on
// asked matters because a unit dropped after the query would also give no material.
TEST(NativePicaMaterialSearch, UnroutedShadowAndUnreadUnitsAreNeverAsked) {
    MaterialDraw draw;
    draw.view.fragment_hook_layout.texture_coordinates[1] = {0xFF, 1};
    FakeRuntime runtime;
    runtime.Add(0xA0, MakeMaterial(0xA0, 0));
    runtime.Add(0xA1, MakeMaterial(0xA1, 1));
    auto found = FindNativePicaMaterial(draw.view, std::nullopt, kHashes, {true, false, false}, 5, runtime.Runtime());
    EXPECT_FALSE(found);
    EXPECT_TRUE(runtime.asked.empty());

    draw.uniforms = Uniforms(2);  // only unit 2 reaches the output
    // The draw's view was filled from the old vector, so it is pointed at the new contents before
    // the next search.
    draw.view.fragment_uniform_bytes = draw.uniforms;
    // Unit 2 is now the one unit read, and its bad mode alone keeps it from being asked.
    draw.view.fragment_hook_layout.texture_coordinates[2] = {2, 3};  // kind 3 is out of range
    found = FindNativePicaMaterial(draw.view, std::nullopt, kHashes, kNoShadows, 5, runtime.Runtime());
    EXPECT_FALSE(found);
    EXPECT_TRUE(runtime.asked.empty());
}

// Starts from a draw that qualifies and breaks one condition at a time, so each refusal has a
// single cause.
TEST(NativePicaMaterialEligibility, NeedsAPbrModeCurrentHooksAndTheUniformsItReads) {
    MaterialDraw draw;
    using Mode = Tavro::SurfaceLightingMode;
    EXPECT_TRUE(NativePicaMaterialEligible(draw.view, true, Mode::NativePBR));
    EXPECT_TRUE(NativePicaMaterialEligible(draw.view, true, Mode::PerPixelPBR));
    EXPECT_FALSE(NativePicaMaterialEligible(draw.view, true, Mode::PerPixel));
    EXPECT_FALSE(NativePicaMaterialEligible(draw.view, false, Mode::NativePBR));

    // A fresh copy of the view for each spoiled field; without it the earlier damage would carry
    // over and hide what the later check does.
    PicaDrawView stale = draw.view;
    stale.fragment_hook_layout.source_size += 1;
    EXPECT_FALSE(NativePicaMaterialEligible(stale, true, Mode::NativePBR));
    stale = draw.view;
    stale.fragment_hook_layout.lighting_offset = Renderer3ds::kPicaShaderOffsetNone;
    EXPECT_FALSE(NativePicaMaterialEligible(stale, true, Mode::NativePBR));
    stale = draw.view;
    stale.fragment_hook_layout.output_contract.output_locations = 2;  // colour location 0 not in the mask
    EXPECT_FALSE(NativePicaMaterialEligible(stale, true, Mode::NativePBR));

    // 2224 bytes hold enough for an unlit draw, while the same buffer is refused once fragment
    // lighting is on.
    const std::vector<std::uint8_t> shortUniforms = Uniforms(0, 0, 2224);
    PicaDrawView lit = draw.view;
    lit.fragment_uniform_bytes = shortUniforms;
    EXPECT_TRUE(NativePicaMaterialEligible(lit, true, Mode::NativePBR));
    lit.fragment_features.fragment_lighting = true;  // lit draws need the lighting program and a valid layout
    EXPECT_FALSE(NativePicaMaterialEligible(lit, true, Mode::NativePBR));
}

// A found material is not enough: without a bundle for it the whole state falls back to that of a
// draw with no material, even though this candidate has all four maps.
TEST(NativePicaMaterialBinding, AMissingEntryLeavesTheDrawWithoutAMaterial) {
    MaterialDraw draw;
    FakeTexture fallback{1};
    Slots slots;
    for (auto& slot : slots) slot.texture = &fallback;
    const NativePicaMaterialCandidate candidate{MakeMaterial(0xA0, 0, 0xF), std::nullopt, 0};
    const Material state = BindNativePicaMaterial<FakeTexture, FakeBundle>(
        draw.view, candidate, slots, fallback, true, [](const auto&) -> FakeBundle* { return nullptr; });
    EXPECT_FALSE(state.Bound());
    // The first byte is the slot, and 0xFF says that there is none.
    EXPECT_EQ(state.Word(), (std::array<std::uint8_t, 4>{0xFF, 0, 0, 0}));
    for (FakeTexture* map : state.maps) EXPECT_EQ(map, &fallback);
    EXPECT_FALSE(state.sampler_present);
    EXPECT_FALSE(state.uniforms);
}

// A full binding on slot 1, followed from the candidate to the packed word.
TEST(NativePicaMaterialBinding, BindsTheMapsItHasWithTheSlotsSamplerAndLightBits) {
    MaterialDraw draw;
    draw.view.fragment_features.fragment_lighting = true;
    auto& layout = draw.view.fragment_features.fragment_lighting_layout;
    layout.active_light_count = 2;
    // Active lights are looked up through the permutation. With two active, lights 3 and 5 are
    // used, and the attenuation set on light 5 is found as the second entry; testing lights 0 and
    // 1 directly would miss it.
    layout.light_permutation = {3, 5};
    layout.lights[5].distance_attenuation = true;
    FakeTexture fallback{1};
    FakeTexture guest{7};
    Slots slots;
    for (auto& slot : slots) slot.texture = &fallback;
    slots[1].texture = &guest;
    FakeBundle bundle;
    // MakeMaterial returns a pointer to const, so the material is copied to set the seam fields.
    auto material = std::make_shared<RaziziPbrMaterial>(*MakeMaterial(0xA1, 1, 0b1001));
    material->parameters.seamSofteningEnabled = true;
    material->parameters.seamStrength = 0.5f;
    const NativePicaMaterialCandidate candidate{material, std::nullopt, 1};
    const Material state = BindNativePicaMaterial<FakeTexture, FakeBundle>(
        draw.view, candidate, slots, fallback, true, [&](const auto&) { return &bundle; });
    ASSERT_TRUE(state.Bound());
    EXPECT_EQ(state.map_bits, 0b1001);
    EXPECT_EQ(state.maps[0], &bundle.maps[0]);
    // Maps 1 and 2 are not in 0b1001, so they show the default texture even though the bundle has
    // records for them.
    EXPECT_EQ(state.maps[1], &fallback);
    EXPECT_EQ(state.maps[2], &fallback);
    EXPECT_EQ(state.maps[3], &bundle.maps[3]);
    // The maps are sampled with the sampler of the guest texture in the material's slot, not with
    // one of their own.
    EXPECT_EQ(state.sampler_source, &guest);
    EXPECT_TRUE(state.sampler_present);
    // Slot 1, lit, one attenuated light, seams softened: strength, primitive IDs, channels and kind-1 routing.
    EXPECT_EQ(state.Word(), (std::array<std::uint8_t, 4>{1, 1, 1, 1}));
    ASSERT_TRUE(state.uniforms);
    EXPECT_EQ(state.uniforms->seam_settings[0], 0.5f);
    // Compared as bits, since this float carries an integer and a comparison as floats would also
    // accept negative zero.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(state.uniforms->seam_settings[3]), 0u);  // the seam step writes it
}

// The first call meets all the conditions and each later call changes one argument, so a false
// result points to that condition.
TEST(NativePicaMaterialBinding, SeamSofteningNeedsStrengthPrimitiveIdsChannelsAndPlainRouting) {
    MaterialDraw draw;
    FakeTexture fallback{1};
    Slots slots;
    for (auto& slot : slots) slot.texture = &fallback;
    FakeBundle bundle;
    const auto bind = [&](float strength, bool primitiveIds, std::uint8_t maps, std::uint8_t kind) {
        auto material = std::make_shared<RaziziPbrMaterial>(*MakeMaterial(0xA0, 0, maps));
        material->parameters.seamSofteningEnabled = true;
        material->parameters.seamStrength = strength;
        // Works on a copy so that the changed mode does not leak into the next call.
        PicaDrawView view = draw.view;
        view.fragment_hook_layout.texture_coordinates[0].mode = kind;
        return BindNativePicaMaterial<FakeTexture, FakeBundle>(view, {material, std::nullopt, 0}, slots, fallback,
                                                               primitiveIds, [&](const auto&) { return &bundle; })
            .seam;
    };
    EXPECT_TRUE(bind(1.0f, true, 0b0001, 1));
    EXPECT_FALSE(bind(0.0f, true, 0b0001, 1));
    // NaN compares false with everything, so the strength test has to be written so that NaN
    // counts as no strength.
    EXPECT_FALSE(bind(std::numeric_limits<float>::quiet_NaN(), true, 0b0001, 1));
    EXPECT_FALSE(bind(1.0f, false, 0b0001, 1));
    EXPECT_FALSE(bind(1.0f, true, 0b0000, 1));  // no map serves a channel
    EXPECT_FALSE(bind(1.0f, true, 0b0001, 2));
}

// Two conditions must hold together: the material has a base colour, and the caller's flag says
// that the result applies the maps. The first two calls break one each and leave the slot alone,
// which is why the same array can be used for the third.
TEST(NativePicaMaterialBinding, BaseColourReplacesTheSlotTextureOnlyWhenTheResultAppliesTheMaps) {
    MaterialDraw draw;
    FakeTexture fallback{1};
    FakeTexture guest{7};
    Slots slots;
    for (auto& slot : slots) slot = {&fallback, kNativePicaColorSlotFormat, false};
    slots[0] = {&guest, kNativePicaColorSlotFormat, false};
    FakeBundle bundle;
    const auto bound = [&](bool baseColor) {
        return BindNativePicaMaterial<FakeTexture, FakeBundle>(draw.view, {MakeMaterial(0xA0, 0, 1, baseColor), {}, 0},
                                                               slots, fallback, true, [&](const auto&) { return &bundle; });
    };
    Slots rebound = slots;
    RebindNativePicaMaterialBaseColor(bound(true), false, rebound);
    EXPECT_EQ(rebound[0].texture, &guest);
    RebindNativePicaMaterialBaseColor(bound(false), true, rebound);
    EXPECT_EQ(rebound[0].texture, &guest);
    RebindNativePicaMaterialBaseColor(bound(true), true, rebound);
    // Index 4 of the bundle is the base colour. The slot keeps the colour format.
    EXPECT_EQ(rebound[0].texture, &bundle.maps[4]);
    EXPECT_EQ(rebound[0].format, kNativePicaColorSlotFormat);
    RebindNativePicaMaterialBaseColor(NativePicaNoMaterial<FakeTexture, FakeBundle>(fallback), true, slots);
    EXPECT_EQ(slots[0].texture, &guest);
}

// NativePBR depends on a bound material, whereas PerPixelPBR keeps its surface lighting without
// one.
TEST(NativePicaMaterialBinding, NativePbrWithoutAMaterialLosesItsSurfaceLighting) {
    using Mode = Tavro::SurfaceLightingMode;
    EXPECT_FALSE(NativePicaKeepsSurfaceLighting(Mode::NativePBR, false));
    EXPECT_TRUE(NativePicaKeepsSurfaceLighting(Mode::NativePBR, true));
    EXPECT_TRUE(NativePicaKeepsSurfaceLighting(Mode::PerPixelPBR, false));
}

// The rows are in order of precedence. The first row also has zero strength and no channels, yet
// the primitive ID text wins. A resolution text is passed through unchanged once the earlier
// checks pass, and a null one gives the incompatibility text.
TEST(NativePicaSeamStatus, TheFirstApplyingTextIsReported) {
    PicaPbrMaterialParameters preview;
    preview.seamSofteningEnabled = true;
    const std::string resolved = "Active: 12 seam edges";
    struct Case {
        bool primitiveIds;
        float strength;
        std::uint32_t channels;
        std::uint32_t effective;
        const std::string* resolution;
        const char* text;
    } cases[] = {
        {false, 0.0f, 0, 0, &resolved, "Unavailable: GPU fragment primitive IDs are not supported"},
        {true, 0.0f, 1, 1, &resolved, "Inactive: seam strength is zero"},
        {true, 1.0f, 0, 1, &resolved, "Inactive: no seam channels selected"},
        {true, 1.0f, 1, 0, &resolved, "Inactive: selected channels have no loaded auxiliary maps"},
        {true, 1.0f, 1, 1, &resolved, "Active: 12 seam edges"},
        {true, 1.0f, 1, 1, nullptr, "Unavailable: native geometry or shader contract is incompatible"},
    };
    for (const Case& c : cases) {
        preview.seamStrength = c.strength;
        preview.seamChannels = c.channels;
        EXPECT_EQ(NativePicaSeamStatusText(preview, c.effective, c.primitiveIds, c.resolution), c.text);
    }
}

// Four states are reported and one line comes out. The others lack a preview, have softening
// turned off in the preview, or have no material at all.
TEST(NativePicaSeamStatus, OnlyAPreviewedMaterialWithSeamSofteningIsReported) {
    MaterialDraw draw;
    FakeTexture fallback{1};
    Slots slots;
    for (auto& slot : slots) slot.texture = &fallback;
    FakeBundle bundle;
    FakeRuntime runtime;
    PicaPbrMaterialParameters preview;
    preview.seamSofteningEnabled = true;
    preview.seamStrength = 0.0f;
    const auto bind = [&](std::optional<PicaPbrMaterialParameters> parameters) {
        return BindNativePicaMaterial<FakeTexture, FakeBundle>(draw.view, {MakeMaterial(0xA0, 0, 1), parameters, 0},
                                                               slots, fallback, true, [&](const auto&) { return &bundle; });
    };
    const Material previewed = bind(preview);
    EXPECT_FALSE(previewed.seam);  // strength 0 asks for no seam data
    ReportNativePicaMaterialSeams(previewed, true, nullptr, runtime.Runtime());
    ReportNativePicaMaterialSeams(bind(std::nullopt), true, nullptr, runtime.Runtime());
    preview.seamSofteningEnabled = false;
    ReportNativePicaMaterialSeams(bind(preview), true, nullptr, runtime.Runtime());
    ReportNativePicaMaterialSeams(NativePicaNoMaterial<FakeTexture, FakeBundle>(fallback), true, nullptr,
                                  runtime.Runtime());
    // 160 is the decimal form of hash 0xA0, and 5 is the generation set by MakeMaterial.
    EXPECT_EQ(runtime.reports, (std::vector<std::string>{"160@5 Inactive: seam strength is zero"}));
}

}  // namespace
}  // namespace Fast

/*
 * Derives the vertex input layout of a plan and the hashes that identify its geometry.
 * BuildTavroPicaPlanVertexInputs fills a table with one slot per shader location: loaders claim
 * slots first, fixed attributes take those still free, and the default record fills the rest. The
 * table is then written out in location order. FinalizeGeometryContract hashes the finished
 * bindings, attributes and index data, so it must run after them.
 * ResolveTavroCmbVertexSemanticLocations stands apart and reads only the decoded draw state.
 */
#include "tavro_native/planning/tavro_pica_draw_plan_geometry.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>

#include "tavro_native/pica/decode/tavro_pica_canonical_hash_builder.h"
#include "tavro_native/pica/decode/tavro_pica_hash_span_memo.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "tavro_native/planning/tavro_pica_plan_snapshots.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

namespace {

constexpr std::size_t kLocationCount = 16;
constexpr std::size_t kLoaderCount = 12;
// Loader components 0 to 11 name an attribute and 12 to 15 are padding of one to four 4-byte
// words; larger values are refused.
constexpr std::uint8_t kLastAttributeComponent = 11;
constexpr std::uint8_t kLastPaddingComponent = 15;
constexpr std::uint8_t kFloatFormat = 3;
// Bytes per component, indexed by the attribute format; the float format 3 takes 4.
constexpr std::array<std::uint32_t, 4> kComponentSizes{1, 1, 2, 4};
constexpr TavroPicaVec4 kDefaultRecord{0.0f, 0.0f, 0.0f, 1.0f};

// The present flag tells a claimed location from a free one, since an all-zero attribute is also a
// valid description.
struct AttributeSlot {
    TavroPicaVulkanVertexAttribute attribute;
    bool present = false;
};
using AttributeSlots = std::array<AttributeSlot, kLocationCount>;

// An attribute is hashed as its five fields in order, which on a little-endian host are its six bytes.
constexpr bool kAttributesAreTheirHashedBytes =
    sizeof(TavroPicaVulkanVertexAttribute) == 6 && offsetof(TavroPicaVulkanVertexAttribute, location) == 0 &&
    offsetof(TavroPicaVulkanVertexAttribute, binding) == 1 && offsetof(TavroPicaVulkanVertexAttribute, format) == 2 &&
    offsetof(TavroPicaVulkanVertexAttribute, component_count) == 3 &&
    offsetof(TavroPicaVulkanVertexAttribute, byte_offset) == 4;

// The multiple must not be 0. RoundUp(5, 4) gives 8 and RoundUp(8, 4) stays 8.
constexpr std::uint32_t RoundUp(std::uint32_t value, std::uint32_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Writes the lowest byte first whatever the host's byte order, so 1.0f becomes 00 00 80 3F. A
// record is 16 bytes.
void AppendRecord(std::vector<std::uint8_t>& buffer, const TavroPicaVec4& record) {
    for (const float component : record) {
        const auto bits = std::bit_cast<std::uint32_t>(component);
        for (int shift = 0; shift < 32; shift += 8) {
            buffer.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
    }
}

// One loader's components, laid out with the alignment each format needs.
bool PlaceLoader(const TavroPicaDecodedDrawState& state, const TavroPicaDecodedVertexLoader& loader,
                 std::uint8_t binding, AttributeSlots& slots, bool& placed, std::string* error) {
    std::uint32_t offset = 0;
    const std::size_t count = std::min<std::size_t>(loader.component_count, loader.components.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t component = loader.components[i];
        if (component > kLastPaddingComponent) {
            SetError(error, "native PICA vertex attribute is invalid");
            return false;
        }
        if (component > kLastAttributeComponent) {
            // Padding starts on a 4-byte boundary: at offset 6, component 13 rounds up to 8 and
            // adds 8, so the next component starts at 16.
            offset = RoundUp(offset, 4) + 4u * (component - kLastAttributeComponent);
            continue;
        }
        const TavroPicaDecodedVertexAttribute& attribute = state.attributes[component];
        if (attribute.format >= kComponentSizes.size()) {
            SetError(error, "native PICA vertex format is invalid");
            return false;
        }
        const std::uint8_t location = state.vertex_shader_input_permutation[component];
        if (location >= kLocationCount) {
            SetError(error, "native PICA vertex attribute is invalid");
            return false;
        }
        const std::uint32_t size = kComponentSizes[attribute.format];
        // Each attribute is aligned to its component size. Three floats end at 12, three bytes
        // after them at 15, and two 16-bit values then start at 16 and end at 20.
        offset = RoundUp(offset, size);
        // A later component for the same location takes the slot over.
        slots[location] = {{location, binding, attribute.format, attribute.component_count,
                            static_cast<std::uint16_t>(offset)},
                           true};
        offset += size * attribute.component_count;
        // Stays true even if a later loader takes the location over; this loader's binding is kept
        // all the same.
        placed = true;
    }
    // Checked once the whole record is laid out, trailing padding included. A stride larger than
    // the components need is accepted.
    if (loader.stride < offset) {
        SetError(error, "native PICA vertex loader exceeds its stride");
        return false;
    }
    return true;
}

bool BuildLoaderBindings(TavroPicaPlanSnapshots* snapshots, TavroPicaVulkanDrawPlan& plan, AttributeSlots& slots,
                         std::string* error) {
    for (std::size_t j = 0; j < kLoaderCount; ++j) {
        const TavroPicaDecodedVertexLoader& loader = plan.draw_state.loaders[j];
        if (loader.component_count == 0 || loader.stride == 0) {
            continue;
        }
        // Stays null for a pipeline plan, where a missing snapshot is no error. Otherwise the
        // lookup comes before the layout, so a loader of padding alone needs its snapshot too.
        const TavroPicaResourceSnapshot* snapshot = nullptr;
        if (snapshots != nullptr) {
            snapshot = snapshots->Find(TavroPicaResourceKind::VertexLoader, static_cast<std::uint8_t>(j));
            if (snapshot == nullptr) {
                SetError(error, "native PICA Vulkan draw has no vertex snapshot");
                return false;
            }
        }
        // The number equals the index the binding will have in the vector. A loader that is
        // skipped leaves it to the next one, so the numbers have no gaps.
        const auto binding = static_cast<std::uint8_t>(plan.vertex_bindings.size());
        bool placed = false;
        if (!PlaceLoader(plan.draw_state, loader, binding, slots, placed, error)) {
            return false;
        }
        // A loader of padding alone feeds nothing and takes no binding.
        if (!placed) {
            continue;
        }
        TavroPicaVulkanVertexBinding& out = plan.vertex_bindings.emplace_back();
        out.binding = binding;
        out.stride = loader.stride;
        out.input_rate = 0;
        if (snapshot != nullptr) {
            out.source_physical_address = snapshot->physical_address;
            out.content_version = snapshot->content_version;
            snapshots->TakeBytes(*snapshot, out.bytes, out.shared_bytes);
        }
    }
    return true;
}

bool BuildDefaultAttributeBinding(const TavroPicaDefaultAttributes& default_attributes, TavroPicaVulkanDrawPlan& plan,
                                  AttributeSlots& slots, std::string* error) {
    const TavroPicaDecodedDrawState& state = plan.draw_state;
    const auto binding = static_cast<std::uint8_t>(plan.vertex_bindings.size());
    const std::size_t attribute_count = std::min<std::size_t>(state.attribute_count, kLocationCount);
    std::vector<std::uint8_t> buffer;
    // Room for the default record and one per attribute, at most 17 records or 272 bytes, so the
    // offsets and the stride fit in 16 bits.
    buffer.reserve(sizeof(TavroPicaVec4) * (1 + attribute_count));
    // Must be the first record, because locations without a source point at offset 0.
    AppendRecord(buffer, kDefaultRecord);
    for (std::size_t k = 0; k < attribute_count; ++k) {
        if (!state.attributes[k].fixed) {
            continue;
        }
        const std::uint8_t location = state.vertex_shader_input_permutation[k];
        if (location >= kLocationCount) {
            SetError(error, "native PICA default attribute location is invalid");
            return false;
        }
        // Loader data wins over a fixed value. Among fixed attributes for the same location the
        // first one wins, whereas among loader components the last one does.
        if (slots[location].present) {
            continue;
        }
        // The buffer's size before appending is the new record's offset: the first fixed attribute
        // lands at 16, the second at 32.
        slots[location] = {{location, binding, kFloatFormat, 4, static_cast<std::uint16_t>(buffer.size())}, true};
        AppendRecord(buffer, default_attributes[k]);
    }
    // Every location nothing feeds reads the default record (0, 0, 0, 1).
    for (std::size_t l = 0; l < kLocationCount; ++l) {
        if (!slots[l].present) {
            slots[l] = {{static_cast<std::uint8_t>(l), binding, kFloatFormat, 4, 0}, true};
        }
        // Gives sixteen attributes in which the index equals the location, whatever order the
        // loaders had.
        plan.attributes.push_back(slots[l].attribute);
    }
    TavroPicaVulkanVertexBinding& out = plan.vertex_bindings.emplace_back();
    out.binding = binding;
    out.stride = static_cast<std::uint16_t>(buffer.size());
    // Rate 1, where loaders have 0, is Vulkan's per-instance rate, so the vertices of an instance
    // share one record instead of stepping through the buffer.
    out.input_rate = 1;
    out.source_physical_address = 0;
    // Stride and hash are taken before the buffer is moved out. The version comes from the bytes
    // themselves because these records have no snapshot to supply one.
    out.content_version = NonZeroTavroPicaHash(TavroPicaContentHash(buffer));
    out.bytes = std::move(buffer);
    return true;
}

}  // namespace

void SetError(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
}

bool BuildTavroPicaPlanVertexInputs(const TavroPicaDefaultAttributes& default_attributes,
                                    TavroPicaPlanSnapshots* snapshots, TavroPicaVulkanDrawPlan& plan,
                                    std::string* error) {
    AttributeSlots slots{};
    return BuildLoaderBindings(snapshots, plan, slots, error) &&
           BuildDefaultAttributeBinding(default_attributes, plan, slots, error);
}

// Keeps two hashes apart. The identity covers the draw's shape: index width, counts, topology,
// bindings, attributes, addresses and sizes. The content version covers the versions of the bytes.
// New bytes of the same size at the same address therefore change only the content version. The
// order in which fields are fed is part of both values.
bool FinalizeGeometryContract(TavroPicaVulkanDrawPlan& plan) {
    CanonicalHashBuilder content(kTavroPicaContentHashBasis);
    content.Bool(plan.indexed);
    // Seeded while the content hash holds just the indexed flag, so no content version gets into
    // the identity.
    CanonicalHashBuilder identity(content.Value());
    identity.Bool(plan.indices_are_16_bit);
    identity.U32(static_cast<std::uint32_t>(plan.base_vertex));
    identity.U32(plan.vertex_count);
    identity.U8(plan.draw_state.topology);
    bool complete = true;
    for (const TavroPicaVulkanVertexBinding& binding : plan.vertex_bindings) {
        if (binding.content_version) {
            content.U64(*binding.content_version);
        } else {
            // A missing version does not stop the hashing; both values are still stored, but the
            // plan is marked as having no usable identity.
            complete = false;
        }
        identity.U8(binding.binding);
        identity.U16(binding.stride);
        identity.U8(binding.input_rate);
        identity.U32(binding.source_physical_address);
        identity.U64(binding.Bytes().size());
    }
    std::uint64_t layout = identity.Value();
    if constexpr (std::endian::native == std::endian::little && kAttributesAreTheirHashedBytes) {
        // The layout mostly repeats from draw to draw while the state before it does not: its bytes in
        // memory are the bytes hashed, so the hash continues through a memo of the last layout.
        thread_local TavroPicaHashSpanMemo memo;
        const std::span<const TavroPicaVulkanVertexAttribute> attributes = plan.attributes;
        layout = memo.Continue({reinterpret_cast<const std::uint8_t*>(attributes.data()), attributes.size_bytes()},
                               layout);
    } else {
        // The field order has to match the struct's byte order, so that both branches give the
        // same value.
        CanonicalHashBuilder values(layout);
        for (const TavroPicaVulkanVertexAttribute& attribute : plan.attributes) {
            values.U8(attribute.location);
            values.U8(attribute.binding);
            values.U8(attribute.format);
            values.U8(attribute.component_count);
            values.U16(attribute.byte_offset);
        }
        layout = values.Value();
    }
    // Carries on from the layout hash, so the index fields are chained after everything hashed so
    // far.
    identity = CanonicalHashBuilder(layout);
    if (plan.indexed) {
        identity.U32(plan.index_physical_address);
        identity.U64(plan.IndexBytes().size());
        if (plan.index_content_version) {
            content.U64(*plan.index_content_version);
        } else {
            complete = false;
        }
    }
    plan.geometry_identity = NonZeroTavroPicaHash(identity.Value());
    plan.geometry_content_version = NonZeroTavroPicaHash(content.Value());
    plan.geometry_identity_available = complete;
    return complete;
}

// Packs the position's location into the low byte and the texture coordinate's into the high byte,
// with 0xFF there when none is found. Position 0 and coordinate 3 give 0x0300. A found position is
// at most 15, so no such result equals 0xFFFF, the value for no position.
std::uint16_t ResolveTavroCmbVertexSemanticLocations(const TavroPicaDecodedDrawState& state) {
    constexpr std::uint16_t kNoPosition = 0xFFFF;
    // Attribute 0 counts as the position only if it has at least three components.
    if (state.attribute_count == 0 || state.attributes[0].component_count < 3) {
        return kNoPosition;
    }
    const std::uint8_t position = state.vertex_shader_input_permutation[0];
    if (position >= kLocationCount) {
        return kNoPosition;
    }
    std::uint16_t texture_coordinate = 0xFF;
    const std::size_t attribute_count = std::min<std::size_t>(state.attribute_count, kLocationCount);
    for (std::size_t k = 1; k < attribute_count; ++k) {
        // The first later attribute with exactly two components decides. If its location is out of
        // range the answer is 0xFF, and the search does not go on.
        if (state.attributes[k].component_count == 2) {
            const std::uint8_t t = state.vertex_shader_input_permutation[k];
            texture_coordinate = t < kLocationCount ? t : 0xFF;
            break;
        }
    }
    return static_cast<std::uint16_t>(texture_coordinate << 8 | position);
}

}  // namespace TavroNativeGame

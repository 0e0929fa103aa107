// The vertex-input step of a native draw: streamed per-binding buffers, or one buffer per prepared
// persistent geometry, and the attribute pointers of the one vertex array.

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_native_pica_state.h"

namespace Fast {

namespace {

using State = GfxRenderingAPIOGL::NativePicaState;

// Both tables are indexed by an attribute's format, so they are valid for formats 0 to 3 only and
// must keep the same order. RequiredBindingBytes skips a higher format before indexing, and
// SetUpPicaGlVertexInput throws on one.
constexpr GLenum kComponentTypes[4] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_FLOAT};
constexpr std::uint32_t kComponentBytes[4] = {1, 1, 2, 4};

[[noreturn]] void Throw(const char* message) { throw std::runtime_error(message); }

// The highest vertex element the draw reads, by the geometry registry's rule (indices plus the base
// vertex, or the vertex count), in 64 bits; none when there is nothing to read.
std::optional<std::int64_t> HighestElement(const Renderer3ds::PicaDrawView& draw) {
    if (!draw.indexed) {
        if (draw.vertex_count == 0) return std::nullopt;
        return std::int64_t{draw.vertex_count} - 1;
    }
    const std::span<const std::uint8_t> data = draw.index_bytes;
    // Sixteen-bit index data of odd length counts as nothing to read, like empty data.
    // StreamingSource then uploads each binding exactly as given, with no size check.
    if (data.empty() || (draw.indices_are_16_bit && data.size() % 2 != 0)) return std::nullopt;
    std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t highest = 0;
    if (draw.indices_are_16_bit) {
        for (std::size_t i = 0; i < data.size(); i += 2) {
            // Indices are assembled low byte first, so bytes 0x34 0x12 give 0x1234 whatever the
            // host's byte order, and the data needs no 16-bit alignment.
            const std::uint32_t index = data[i] | (std::uint32_t{data[i + 1]} << 8);
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
    } else {
        for (const std::uint8_t index : data) {
            lowest = std::min<std::uint32_t>(lowest, index);
            highest = std::max<std::uint32_t>(highest, index);
        }
    }
    // A base vertex of -3 with a lowest index of 2 reaches element -1 and throws; with a lowest
    // index of 3 it reaches element 0 and passes. Past this check the result cannot be negative,
    // which RequiredBindingBytes relies on when it casts to unsigned.
    if (std::int64_t{draw.base_vertex} + lowest < 0) Throw("PICA draw reads before its vertex data");
    return std::int64_t{draw.base_vertex} + highest;
}

// Bytes the binding must hold: whole vertices up to the highest element, and the attribute ends of
// the last one; a per-instance binding is read at element 0 only.
std::uint64_t RequiredBindingBytes(const Renderer3ds::PicaDrawView& draw, const Renderer3ds::PicaVertexBindingView& b,
                                   std::int64_t highest) {
    const std::uint64_t last = b.per_instance ? 0 : static_cast<std::uint64_t>(highest);
    // Starting from the stride counts the last vertex as whole even if its attributes end early.
    // An attribute may also run past the stride: with stride 12, highest element 9 and three
    // floats at offset 8, the end is 20 and the binding needs 9 * 12 + 20 = 128 bytes, not 120.
    std::uint64_t attributeEnd = b.stride;
    for (const Renderer3ds::PicaVertexAttributeView& a : draw.vertex_attributes) {
        if (a.binding != b.binding || a.format > 3) continue;
        attributeEnd = std::max<std::uint64_t>(
            attributeEnd, std::uint64_t{a.byte_offset} + kComponentBytes[a.format] * a.component_count);
    }
    return last * b.stride + attributeEnd;
}

void InvalidateBinding(PicaGlAttributeBinding& binding) {
    binding = {};
    binding.componentType = GL_FLOAT;
}

// Copies the draw's layout into a registry request, lets the registry resolve it, then brings the
// matching GL buffer up to date. The returned source points at the resolved geometry instead of
// copying it, and the caller reads its binding offsets from there.
PicaGlGeometrySource PersistentSource(State& state, const Renderer3ds::PicaDrawView& draw, std::uint64_t frame) {
    state.streamScratch.clear();
    for (const Renderer3ds::PicaVertexBindingView& b : draw.vertex_bindings) {
        state.streamScratch.push_back({{b.binding, b.stride, b.per_instance}, b.bytes});
    }
    state.attributeScratch.clear();
    for (const Renderer3ds::PicaVertexAttributeView& a : draw.vertex_attributes) {
        state.attributeScratch.push_back({a.location, a.binding, a.format, a.component_count, a.byte_offset});
    }
    Tavro::PicaGeometryRequest request;
    request.identityKey = draw.geometry_identity;
    request.identityVersion = draw.geometry_content_version;
    request.identityKind = 1;
    request.frame = frame;
    request.streams = state.streamScratch;
    request.attributes = state.attributeScratch;
    request.indexData = draw.index_bytes;
    request.indexed = draw.indexed;
    request.indices16 = draw.indices_are_16_bit;
    request.vertexCount = draw.vertex_count;
    // The draw applies a base vertex to indices only, so the registry must pad for it only there.
    request.baseVertex = draw.indexed ? draw.base_vertex : 0;
    request.packedRequested = false;
    const Tavro::PicaGeometryResolveResult resolved = state.geometryRegistry.Resolve(request);
    if (resolved.geometry == nullptr) Throw("PICA OpenGL geometry preparation failed");

    for (const std::uint64_t evicted : state.geometryRegistry.TakeEvictedIdentities()) {
        const auto entry = state.geometryBuffers.find(evicted);
        if (entry == state.geometryBuffers.end()) continue;
        // GL may hand a deleted buffer name out again, even to the glGenBuffers call below. A
        // remembered pointer that still held the old name would then look current and its
        // glVertexAttribPointer call would be skipped, so such entries are reset before the buffer
        // is deleted.
        for (PicaGlAttributeBinding& binding : state.attributeBindings) {
            if (binding.buffer == entry->second.buffer) InvalidateBinding(binding);
        }
        if (entry->second.buffer != 0) glDeleteBuffers(1, &entry->second.buffer);
        state.geometryBuffers.erase(entry);
    }

    const Tavro::PicaPreparedGeometry& geometry = *resolved.geometry;
    // The first use of an identity creates its map entry here, and a name of 0 means that no GL
    // buffer has been generated for it yet.
    PicaGlGeometryBuffer& buffer = state.geometryBuffers[geometry.identityKey];
    if (buffer.buffer == 0) glGenBuffers(1, &buffer.buffer);
    if (buffer.buffer == 0) Throw("PICA OpenGL geometry buffer allocation failed");
    // The upload is skipped only when both the version and the content hash match what the buffer
    // holds. A new hash under an unchanged version therefore still uploads.
    if (buffer.contentVersion != geometry.identityVersion || buffer.layoutHash != geometry.contentHash) {
        const std::uint64_t size = geometry.bytes.size();
        if (size > static_cast<std::uint64_t>(std::numeric_limits<GLsizeiptr>::max())) {
            Throw("PICA OpenGL geometry payload is too large");
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffer.buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), geometry.bytes.data(), GL_STATIC_DRAW);
        // These are recorded after the upload, so the size check above can throw without marking
        // the buffer as current.
        buffer.contentVersion = geometry.identityVersion;
        buffer.layoutHash = geometry.contentHash;
        ++state.persistentUploads;
        state.persistentUploadBytes += size;
    }
    ++state.persistentDraws;
    return {&geometry, buffer.buffer};
}

// Refills one buffer per binding on every draw. The data starts at offset 0 of its own buffer, so
// an attribute's byte offset needs no adjustment later.
void StreamingSource(State& state, const Renderer3ds::PicaDrawView& draw) {
    const std::optional<std::int64_t> highest = HighestElement(draw);
    for (const Renderer3ds::PicaVertexBindingView& b : draw.vertex_bindings) {
        std::span<const std::uint8_t> bytes = b.bytes;
        if (highest) {
            // With stride 16, highest element 2 and attributes that fit the stride, 2 * 16 + 16 =
            // 48 bytes are required; a 40-byte stream gets 8 zero bytes appended.
            const std::uint64_t required = RequiredBindingBytes(draw, b, *highest);
            if (required > bytes.size()) {
                // A short stream is padded with zero vertices, as the persistent path does, so
                // that no read leaves the draw's bytes.
                if (required > (std::uint64_t{1} << 30)) Throw("PICA draw reads past its vertex data");
                // The padded copy lives in the state, so the span taken from it is still valid at
                // the upload below. glBufferData copies the data before it returns, which lets the
                // next draw overwrite the vector.
                std::vector<std::uint8_t>& padded = state.paddedStreams[b.binding];
                padded.assign(bytes.begin(), bytes.end());
                padded.resize(static_cast<std::size_t>(required), 0);
                bytes = padded;
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, state.streamingVertexBuffers[b.binding]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STREAM_DRAW);
        ++state.streamingUploads;
        state.streamingUploadBytes += bytes.size();
    }
    ++state.streamingDraws;
}

}  // namespace

// Checks the draw, disables arrays it does not use, gets its vertex data into GL buffers and then
// sets up each attribute. Bad input throws. The code below takes a null geometry in the source to
// mean the streaming buffers.
PicaGlGeometrySource SetUpPicaGlVertexInput(State& state, const Renderer3ds::PicaDrawView& draw, std::uint64_t frame) {
    std::uint16_t used = 0;
    for (const Renderer3ds::PicaVertexBindingView& b : draw.vertex_bindings) {
        // The binding number indexes the streaming buffers and padded streams, so it is checked
        // before either is touched. A zero stride is refused because GL would read it as tightly
        // packed rather than as no advance.
        if (b.binding > 15 || b.stride == 0 || b.bytes.empty()) Throw("PICA vertex binding is invalid");
    }
    for (const Renderer3ds::PicaVertexAttributeView& a : draw.vertex_attributes) {
        if (a.location > 15 || a.binding > 15 || a.component_count < 1 || a.component_count > 4) {
            Throw("PICA vertex attribute is invalid");
        }
        // One bit per location: attributes at locations 0, 2 and 3 give a mask of 13.
        used = static_cast<std::uint16_t>(used | (1u << a.location));
    }
    // The mask follows every enable and disable as it is made, so a draw that fails part-way leaves
    // it in agreement with GL.
    for (std::uint32_t location = 0; location < 16; ++location) {
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << location);
        if ((state.enabledAttributeMask & bit) != 0 && (used & bit) == 0) {
            glDisableVertexAttribArray(location);
            state.enabledAttributeMask = static_cast<std::uint16_t>(state.enabledAttributeMask & ~bit);
        }
    }

    PicaGlGeometrySource source;
    // Zero as identity or version counts as having none, so such a draw streams its data even
    // while the cache is enabled.
    const bool persistent = state.geometryCacheEnabled && draw.geometry_identity_available &&
                            draw.geometry_identity != 0 && draw.geometry_content_version != 0;
    if (persistent) {
        source = PersistentSource(state, draw, frame);
    } else {
        StreamingSource(state, draw);
    }

    for (const Renderer3ds::PicaVertexAttributeView& a : draw.vertex_attributes) {
        const Renderer3ds::PicaVertexBindingView* binding = nullptr;
        for (const Renderer3ds::PicaVertexBindingView& b : draw.vertex_bindings) {
            if (b.binding == a.binding) {
                binding = &b;
                break;
            }
        }
        if (binding == nullptr) Throw("PICA vertex attribute has no binding");
        // Persistent geometry keeps all its bindings in one buffer, while streamed data has a
        // buffer for each binding number.
        const std::uint32_t buffer =
            source.geometry != nullptr ? source.buffer : state.streamingVertexBuffers[a.binding];
        if (a.format > 3) Throw("invalid PICA vertex format");
        const GLenum type = kComponentTypes[a.format];
        std::uint64_t offset = a.byte_offset;
        if (source.geometry != nullptr) {
            const Tavro::PicaPreparedGeometryBinding* placed = nullptr;
            for (const Tavro::PicaPreparedGeometryBinding& p : source.geometry->bindings) {
                if (p.binding == a.binding) {
                    placed = &p;
                    break;
                }
            }
            if (placed == nullptr) Throw("PICA prepared geometry has no vertex binding");
            if (placed->offset > std::numeric_limits<std::uint64_t>::max() - offset) {
                Throw("PICA OpenGL vertex offset overflow");
            }
            // A binding placed at byte 4096 with an attribute at byte 12 is read from 4108.
            offset += placed->offset;
        }
        PicaGlAttributeBinding& current = state.attributeBindings[a.location];
        // The pointer is set again only when something in it differs from the last call for this
        // location. The buffer must be bound first, because glVertexAttribPointer captures
        // whatever is bound to GL_ARRAY_BUFFER at that moment.
        if (!current.valid || current.buffer != buffer || current.stride != binding->stride ||
            current.offset != offset || current.componentType != type || current.componentCount != a.component_count) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            // GL_FALSE leaves integer components unnormalized, so a byte of 127 reaches the shader
            // as 127.0.
            glVertexAttribPointer(a.location, a.component_count, type, GL_FALSE, binding->stride,
                                  reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)));
            current = {buffer, binding->stride, offset, type, a.component_count, true};
        }
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << a.location);
        if ((state.enabledAttributeMask & bit) == 0) {
            glEnableVertexAttribArray(a.location);
            state.enabledAttributeMask = static_cast<std::uint16_t>(state.enabledAttributeMask | bit);
        }
        // Divisor 1 advances the attribute once per instance and 0 once per vertex. GL keeps it
        // per location even while the array is disabled, so the remembered value is compared
        // whenever the location is used again.
        const std::uint8_t divisor = binding->per_instance ? 1 : 0;
        if (state.attributeDivisors[a.location] != divisor) {
            glVertexAttribDivisor(a.location, divisor);
            state.attributeDivisors[a.location] = divisor;
        }
    }
    return source;
}

}  // namespace Fast

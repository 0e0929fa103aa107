/*
 * Turns a draw into a key of three digests plus identities and versions, under which GrassDrawMemo
 * keeps the answer, rejections included. A remembered mesh is then passed through
 * RefreshGrassMemoDraw, which rebuilds its transforms with ComputeGrassDrawTransforms and refuses
 * it when the object has moved. Both accept the inverse that CameraInverse caches, so draws
 * sharing a camera need not invert it again. A uniform that affects the answer has to be either
 * hashed into the key or recomputed by the refresh; otherwise a stale mesh would be used.
 */
#include "fast/tavro/grass/grass_draw_memo.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "fast/directional_shadow_matrix.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_mask_level.h"
#include "fast/tavro/grass/grass_shading_environment.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

namespace {

using Matrix = std::array<float, 16>;

constexpr std::size_t kFloatRegistersOffset = 80;
// Covers registers 0 to 22, the last one ComputeGrassDrawTransforms reads: 80 + 23 * 16 = 448
// bytes.
constexpr std::size_t kTransformUniformBytes = kFloatRegistersOffset + 23 * 16;
constexpr std::size_t kRegisterBytes = 16;
// Fragment uniforms: constant colours, the combiner buffer colour, then the
// stage and control words.
constexpr std::size_t kConstantColorBytes = 96;
constexpr std::size_t kBufferColorEnd = 112;
constexpr std::size_t kCombinerWordsEnd = 2224;
// The last 112 bytes before the end, so the range starts at byte 2112.
constexpr std::size_t kCombinerWordsBegin = kCombinerWordsEnd - 112;

// Register 20, for example, starts at 80 + 16 * 20 = byte 400.
std::uint64_t RegisterOffset(std::uint32_t reg) { return kFloatRegistersOffset + kRegisterBytes * reg; }

// Row-major row `row` of register `reg`.
void ReadRow(std::span<const std::uint8_t> uniforms, std::uint32_t reg, Matrix& m, int row) {
    // Copies without a bounds check, so the caller must first have compared the uniform size with
    // kTransformUniformBytes.
    std::memcpy(&m[static_cast<std::size_t>(row) * 4], uniforms.data() + RegisterOffset(reg), kRegisterBytes);
}

// Row-major product a * b: applied to a column vector, b acts first. Both inputs must already be
// row-major, which is why the camera inverse is transposed before it comes here.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    }
    return out;
}

bool AllFinite(const Matrix& m) {
    for (const float v : m) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

const std::optional<std::array<float, 16>>& CapturedCamera(const Renderer3ds::PicaDrawView& view) {
    return view.light_binding.worldToView;
}

// The uniform size is hashed once by the caller; a register past the end adds nothing.
void HashRegister(GrassFnvHasher& hash, std::span<const std::uint8_t> uniforms, std::uint32_t reg) {
    // Register numbers can come from layout bytes, so they may lie past the uniforms: number 255
    // would start at byte 4160. The size test keeps subspan within its bounds.
    const std::uint64_t offset = RegisterOffset(reg);
    if (offset + kRegisterBytes <= uniforms.size()) hash.Bytes(uniforms.subspan(offset, kRegisterBytes));
}

void HashIdentity(GrassFnvHasher& hash, std::uint64_t key, const Renderer3ds::PicaShaderSourceIdentity& identity) {
    hash.Value(key);
    hash.Value(identity.hash_a);
    hash.Value(identity.hash_b);
    hash.Value(identity.source_length);
}

}  // namespace

// Two kinds of empty result must be told apart: a null pointer means the key is not held, while a
// pointer to an empty optional is a remembered rejection, which saves recognising the draw again.
std::optional<GrassSceneMesh>* GrassDrawMemo::Find(const GrassDrawMemoKey& key, std::uint64_t frame) {
    const auto found = entries.find(key);
    if (found == entries.end()) return nullptr;
    found->second.lastUsedFrame = frame;
    return &found->second.mesh;
}

void GrassDrawMemo::Store(const GrassDrawMemoKey& key, std::optional<GrassSceneMesh> answer, std::uint64_t frame) {
    // The contains test lets a full map replace an existing answer without evicting another. With
    // 4096 entries and a new key, one entry goes and the size ends at 4096 again.
    if (entries.size() >= kEntryCapacity && !entries.contains(key)) {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // A linear scan over the whole map, run for each new key once it is full. On equal
            // frames the first entry met wins, and the map's iteration order is unspecified.
            if (it->second.lastUsedFrame < oldest->second.lastUsedFrame) oldest = it;
        }
        // Pointers that Find returned for the evicted entry dangle from here on. Replacing the
        // answer of an existing key also changes the mesh behind its pointer.
        entries.erase(oldest);
    }
    Entry& entry = entries[key];
    entry.mesh = std::move(answer);
    entry.lastUsedFrame = frame;
}

// Looks for an exactly equal matrix and inverts only on a miss. A singular camera is not cached,
// so each call with it tries the inversion again.
const std::array<float, 16>* GrassDrawMemo::CameraInverse(const Renderer3ds::PicaDrawView& view) {
    const auto& camera = CapturedCamera(view);
    if (!camera) return nullptr;
    for (const Camera& cached : cameras) {
        if (cached.camera == *camera) return &cached.inverse;  // float ==: a NaN never matches
    }
    Matrix inverse{};
    if (!InvertDirectionalShadowMatrix(*camera, inverse)) return nullptr;
    // Drops the camera inserted first, even if it was matched a moment ago, since a hit does not
    // reorder the list. Erasing and appending move elements, so pointers from earlier calls must
    // not be kept.
    if (cameras.size() >= kCameraCapacity) cameras.erase(cameras.begin());
    cameras.push_back(Camera{*camera, inverse});
    return &cameras.back().inverse;
}

// Digests the settings that decide recognition, so a changed rule leads to new keys and the old
// entries simply stop matching until they are evicted. Rule order counts, because the hash depends
// on the order of its input.
std::uint64_t GrassDrawRulesVersion(const InteractiveGrassSettings& settings) {
    GrassFnvHasher hash(kGrassFnvStandardBasis);
    hash.Value(static_cast<std::uint8_t>(settings.Quality));
    // Both counts go in ahead of the rules, so the boundary between sources and masks is part of
    // the digest.
    hash.Value(static_cast<std::uint64_t>(settings.Sources.size()));
    hash.Value(static_cast<std::uint64_t>(settings.Masks.size()));
    for (const GrassPlacementRule& rule : settings.Sources) {
        hash.Value(GrassPlacementRuleVersion(rule, settings.Generation));
    }
    for (const GrassMaskRule& mask : settings.Masks) {
        hash.Value(static_cast<std::uint8_t>(mask.Mode));
        hash.Value(mask.Strength);
        hash.Value(GrassPlacementRuleVersion(mask.Rule, settings.Generation));
    }
    return hash.Digest();
}

// Builds the key from separate digests for textures, state and program. The order of the hashed
// values is part of each digest, and a new input that can change recognition must be added here.
std::optional<GrassDrawMemoKey> BuildGrassDrawMemoKey(const Renderer3ds::PicaDrawView& view, std::uint64_t rulesVersion,
                                                      std::uint64_t sourceGeneration, bool world, bool sample0,
                                                      bool perspective, bool overlay) {
    // Zero counts as no identity and no version, since unrelated draws could otherwise share an
    // entry.
    if (!view.geometry_identity_available || view.geometry_identity == 0 || view.geometry_content_version == 0) {
        return std::nullopt;
    }
    GrassDrawMemoKey key;
    key.geometryIdentity = view.geometry_identity;
    key.geometryContentVersion = view.geometry_content_version;
    key.rulesVersion = rulesVersion;
    key.sourceGeneration = sourceGeneration;
    key.overlay = overlay ? 1 : 0;

    GrassFnvHasher textures(kGrassFnvStandardBasis);
    textures.Value(static_cast<std::uint64_t>(view.textures.size()));
    for (const Renderer3ds::PicaTextureView& texture : view.textures) {
        // Textures in other slots count only through the list size hashed above; their contents do
        // not affect the key.
        if (texture.slot != 0) continue;
        // Only a texture with a stable identity that no GPU copy wrote can stand
        // for its texels.
        if ((!texture.content_hash_available && !texture.content_identity_available) ||
            !texture.copy_references.empty()) {
            return std::nullopt;
        }
        // The flag says which of the two numbers follows, so an identity and a hash of equal value
        // still give different input.
        textures.Value(static_cast<std::uint8_t>(texture.content_identity_available));
        textures.Value(texture.content_identity_available ? texture.content_identity : texture.content_hash);
        textures.Value(static_cast<std::uint64_t>(texture.bytes.size()));
        textures.Value(texture.width);
        textures.Value(texture.height);
        textures.Value(texture.type);
        textures.Value(texture.format);
        textures.Value(texture.wrap_s);
        textures.Value(texture.wrap_t);
        textures.Value(static_cast<std::uint8_t>(texture.min_linear));
        textures.Value(static_cast<std::uint8_t>(texture.mag_linear));
    }
    key.texturesHash = textures.Digest();

    GrassFnvHasher state(kGrassFnvStandardBasis);
    // Keeps just the low 8 bits, so 256 would hash like 0. Fields that can exceed a byte must go
    // through state.Value instead.
    const auto byte = [&state](auto value) { state.Value(static_cast<std::uint8_t>(value)); };
    byte(world);
    byte(sample0);
    byte(perspective);
    byte(view.native_actor_geometry);
    byte(view.native_projected_shadow);
    byte(view.stencil_enabled);
    byte(view.fragment_operation_mode);
    byte(view.color_write_mask);
    byte(view.depth_test_enabled);
    byte(view.depth_write_enabled);
    byte(view.depth_compare);
    byte(view.blend_enabled);
    byte(view.blend_color_equation);
    byte(view.blend_source_color);
    byte(view.blend_destination_color);
    // The translucency test reads the alpha blend as well.
    byte(view.blend_alpha_equation);
    byte(view.blend_source_alpha);
    byte(view.blend_destination_alpha);
    byte(view.alpha_test_enabled);
    byte(view.alpha_test_function);
    byte(view.alpha_test_reference);
    state.Value(view.cmb_vertex_semantic_locations);
    byte(view.topology);
    byte(view.indexed);
    byte(view.indices_are_16_bit);
    state.Value(view.base_vertex);
    state.Value(view.vertex_count);
    state.Value(static_cast<std::uint64_t>(view.index_bytes.size()));
    // The place in the command list is part of the key, so the same geometry drawn from another
    // place gets an entry of its own.
    state.Value(view.command_list_address);
    state.Value(view.command_list_offset_words);
    state.Value(view.target_namespace);
    state.Value(view.color_physical_address);
    for (const Renderer3ds::PicaVertexAttributeView& attribute : view.vertex_attributes) {
        byte(attribute.location);
        byte(attribute.binding);
        byte(attribute.component_count);
        state.Value(attribute.byte_offset);
        byte(attribute.format);
    }
    for (const Renderer3ds::PicaVertexBindingView& binding : view.vertex_bindings) {
        byte(binding.binding);
        state.Value(binding.stride);
        byte(binding.per_instance);
        // Only the stream's size is hashed, not its bytes. A change of contents at the same size
        // has to show up in geometry_content_version, or the old answer is found again.
        state.Value(static_cast<std::uint64_t>(binding.bytes.size()));
    }
    key.stateHash = state.Digest();

    GrassFnvHasher program(kGrassFnvStandardBasis);
    HashIdentity(program, view.vertex_shader_key, view.vertex_source_identity);
    HashIdentity(program, view.fragment_shader_key, view.fragment_source_identity);
    const Renderer3ds::PicaVertexShaderHookLayout& vertexLayout = view.temporal_vertex_program.hook_layout;
    program.Value(vertexLayout.version);
    program.Value(vertexLayout.flags);
    program.Value(vertexLayout.text_length);
    const Renderer3ds::PicaShaderHookLayout& fragmentLayout = view.fragment_hook_layout;
    program.Value(fragmentLayout.version);
    program.Value(fragmentLayout.source_size);
    program.Value(fragmentLayout.flags);
    program.Value(fragmentLayout.sampled_textures);
    for (const Renderer3ds::PicaShaderTextureCoordinate& coordinate : fragmentLayout.texture_coordinates) {
        program.Bytes(&coordinate, sizeof coordinate);
    }
    const std::span<const std::uint8_t> vertexUniforms = view.vertex_uniform_bytes;
    program.Value(static_cast<std::uint64_t>(vertexUniforms.size()));
    // The first four bytes are the boolean word in which ComputeGrassDrawTransforms tests bit 2
    // for skinning. With it in the key, draws that share an entry agree on that bit.
    if (vertexUniforms.size() > 3) program.Bytes(vertexUniforms.first(4));
    const Renderer3ds::PicaVertexTextureCoordinateLayout& coordinates = vertexLayout.texture_coordinates[0];
    if (coordinates.Available()) {
        program.Bytes(coordinates.bytes);
        // Every register the layout selects a component of, whole.
        for (const std::size_t at : {2u, 4u, 7u, 9u, 12u, 13u, 14u, 17u, 21u, 25u}) {
            HashRegister(program, vertexUniforms, coordinates.bytes[at]);
        }
    } else {
        // Without a layout a fixed set of registers stands in. It holds none of the transform
        // rows, 0 to 6 and 20 to 22, whose hashing would give a moving camera a new key each
        // frame.
        for (const std::uint32_t reg : {10u, 11u, 89u, 91u, 92u, 93u, 95u}) HashRegister(program, vertexUniforms, reg);
    }
    // Fragment uniforms enter the key for overlays alone. For other draws a change in them keeps
    // the entry, and the refresh decodes the shading anew.
    if (overlay) {
        // The primary alpha's scale comes from uniforms the surface layout names: a decal faded
        // through them is a new answer.
        const Renderer3ds::PicaVertexSurfaceLayout& surface = vertexLayout.surface;
        if (surface.Available()) {
            const std::array<std::uint8_t, 27>& b = surface.bytes;
            // The bytes are widened before 1 is added, so 255 + 1 gives register 256 instead of
            // wrapping to 0; HashRegister then skips it if it lies past the end.
            for (const std::uint32_t reg : {std::uint32_t{b[2]}, std::uint32_t{b[6]}, std::uint32_t{b[8]},
                                            std::uint32_t{b[10]}, std::uint32_t{b[10]} + 1, std::uint32_t{b[11]},
                                            std::uint32_t{b[11]} + 1, std::uint32_t{b[12]}, std::uint32_t{b[12]} + 1}) {
                HashRegister(program, vertexUniforms, reg);
            }
        }
        const std::span<const std::uint8_t> fragmentUniforms = view.fragment_uniform_bytes;
        program.Value(static_cast<std::uint64_t>(fragmentUniforms.size()));
        // Each range has its own size test, so a shorter block is hashed as far as it reaches:
        // 1000 bytes cover both colour ranges but not the combiner words.
        if (fragmentUniforms.size() >= kConstantColorBytes) program.Bytes(fragmentUniforms.first(kConstantColorBytes));
        if (fragmentUniforms.size() >= kBufferColorEnd) {
            program.Bytes(fragmentUniforms.subspan(kConstantColorBytes, kBufferColorEnd - kConstantColorBytes));
        }
        if (fragmentUniforms.size() >= kCombinerWordsEnd) {
            program.Bytes(fragmentUniforms.subspan(kCombinerWordsBegin, kCombinerWordsEnd - kCombinerWordsBegin));
        }
    }
    key.programHash = program.Digest();
    return key;
}

// Reads projection, view and model matrices from the uniforms and multiplies view by model. The
// inverse camera then takes that product back to world space, and the projection takes it to clip
// space. `out` is written only on success.
std::uint8_t ComputeGrassDrawTransforms(const Renderer3ds::PicaDrawView& view,
                                        const std::array<float, 16>* cameraInverse, bool skinningMatters,
                                        GrassDrawTransforms& out) {
    const std::span<const std::uint8_t> uniforms = view.vertex_uniform_bytes;
    // Has to come first, because the reads below do not check their bounds.
    if (uniforms.size() < kTransformUniformBytes) return 1;
    std::uint32_t booleans = 0;
    std::memcpy(&booleans, uniforms.data(), sizeof booleans);
    if (skinningMatters && (booleans & (1u << 2)) != 0) return 2;
    Matrix p{};
    Matrix v{};
    Matrix m{};
    for (int row = 0; row < 4; ++row) ReadRow(uniforms, static_cast<std::uint32_t>(row), p, row);
    for (int row = 0; row < 3; ++row) ReadRow(uniforms, 4u + static_cast<std::uint32_t>(row), v, row);
    for (int row = 0; row < 3; ++row) ReadRow(uniforms, 20u + static_cast<std::uint32_t>(row), m, row);
    // Only three rows of these two matrices come from the uniforms; this completes the last row as
    // 0, 0, 0, 1.
    v[15] = 1.0f;
    m[15] = 1.0f;
    // Checks the inputs only. Products of large finite values can still overflow, so the refresh
    // tests the results again.
    if (!AllFinite(p) || !AllFinite(v) || !AllFinite(m)) return 3;
    const Matrix object = Multiply(v, m);

    Matrix inverse{};
    if (cameraInverse != nullptr) {
        inverse = *cameraInverse;
    } else {
        const auto& camera = CapturedCamera(view);
        if (!camera || !InvertDirectionalShadowMatrix(*camera, inverse)) return 4;
    }
    // A captured camera is required even when the caller supplies the inverse.
    if (!CapturedCamera(view)) return 4;
    // The inverse is column-major; the world transform wants it row-major.
    Matrix inverseRows{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) inverseRows[row * 4 + column] = inverse[column * 4 + row];
    }
    out.world = Multiply(inverseRows, object);
    const Matrix clip = Multiply(p, object);
    for (int row = 0; row < 4; ++row) {
        const float sign = row == 1 && view.flipped ? -1.0f : 1.0f;
        // Transposes while copying: the y translation, row 1 and column 3, lands in element 13.
        // For a flipped draw the whole y row changes sign, which mirrors clip y.
        for (int column = 0; column < 4; ++column) out.clip[column * 4 + row] = sign * clip[row * 4 + column];
    }
    return 0;
}

// Makes all its checks before the first write, so a mesh that is refused keeps its former
// transforms and shading.
bool RefreshGrassMemoDraw(GrassSceneMesh& mesh, const Renderer3ds::PicaDrawView& view,
                          const std::array<float, 16>* cameraInverse) {
    if (view.vertex_uniform_bytes.size() < kTransformUniformBytes || !CapturedCamera(view)) return false;
    // One local inverse serves both the transforms and the shading decode, so the two agree on the
    // camera.
    Matrix inverse{};
    if (cameraInverse != nullptr) {
        inverse = *cameraInverse;
    } else if (!InvertDirectionalShadowMatrix(*CapturedCamera(view), inverse)) {
        return false;
    }
    GrassDrawTransforms transforms;
    // The skinning test is skipped here; the boolean word it reads is already part of the memo
    // key.
    if (ComputeGrassDrawTransforms(view, &inverse, false, transforms) != 0) return false;
    for (int i = 0; i < 16; ++i) {
        const float now = transforms.world[static_cast<std::size_t>(i)];
        // In a row-major matrix i % 4 == 3 picks the fourth column, the translation. The other
        // elements hold rotation and scale, whose error grows with the distance of a vertex from
        // the origin, hence the tighter limit.
        const float limit = i % 4 == 3 ? 0.05f : 0.0001f;
        // Phrased as !(difference <= limit) so that a NaN in the remembered matrix also refuses
        // the mesh.
        if (!std::isfinite(now) || !(std::fabs(now - mesh.worldFromLocal[static_cast<std::size_t>(i)]) <= limit)) {
            return false;
        }
    }
    if (!AllFinite(transforms.clip)) return false;
    mesh.positionToClip = transforms.clip;
    // Becomes the reference for the next comparison: an x of 10.00 that is now 10.04 passes, and
    // the next draw is measured against 10.04.
    mesh.worldFromLocal = transforms.world;
    // A mesh with overlayAlpha set keeps the shading it was stored with.
    if (!mesh.overlayAlpha) {
        mesh.shading = DecodeGrassShadingEnvironment(view.vertex_uniform_bytes, view.fragment_uniform_bytes,
                                                     view.fragment_features, inverse);
    }
    return true;
}

}  // namespace Fast::Tavro

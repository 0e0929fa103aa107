/*
 * Condenses a request and its result into plain hashes, keys and flags that can be recorded
 * without the shader texts. The canonical identities and typed flags come from the request; the
 * chosen programs, keys and feature bits come from the result. Nothing in the witness points back
 * into either argument.
 */
#include "fast/tavro/shaders/recording/pica_variant_request_witness.h"

#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"

namespace Fast::Tavro {
namespace {

// Filled by position, so the order must follow the members of PicaVariantShaderIdentity: primary
// hash, secondary hash, size.
PicaVariantShaderIdentity FromSource(const Renderer3ds::PicaShaderSourceIdentity& identity) {
    return {identity.hash_a, identity.hash_b, identity.source_length};
}

// A supplied identity counts only when all three members are set; otherwise the text names itself.
PicaVariantShaderIdentity CanonicalIdentity(const Renderer3ds::PicaShaderSourceIdentity& supplied,
                                            std::string_view text) {
    // One zero member is enough to discard the supplied identity, so a partly filled one is never
    // mixed with values taken from the text.
    if (supplied.hash_a != 0 && supplied.hash_b != 0 && supplied.source_length != 0) return FromSource(supplied);
    return FromSource(IdentifyPicaAotShaderSource(text));
}

// The test the temporal vertex variant applies before it takes the typed path.
bool TypedTemporalVertex(const PicaShaderPipelineRequest& request) {
    const Renderer3ds::PicaTemporalVertexProgramView& view = request.temporal_vertex;
    constexpr std::uint32_t required = Renderer3ds::PicaVertexHookFlag::kRequired;
    // Comparing with the full mask demands every required bit; a plain non-zero test would accept
    // a layout with just some of them. The layout must also be valid for this request's own vertex
    // source, and both previous-frame texts must be present.
    return view.hook_layout.ValidFor(request.vertex_source) && (view.hook_layout.flags & required) == required &&
           !view.previous_declarations.empty() && !view.previous_body.empty();
}

}  // namespace

PicaVariantRequestWitness WitnessPicaVariantRequest(const PicaShaderPipelineRequest& request,
                                                    const PicaShaderPipelineResult& result) {
    const Renderer3ds::PicaVertexShaderHookLayout& layout = request.temporal_vertex.hook_layout;
    PicaVariantRequestWitness witness;
    witness.canonical_vertex = CanonicalIdentity(request.vertex_source_identity, request.vertex_source);
    witness.canonical_fragment = CanonicalIdentity(request.fragment_source_identity, request.fragment_source);
    witness.typed_temporal_vertex = TypedTemporalVertex(request);
    witness.typed_surface_vertex = layout.SurfaceProgram() != nullptr;
    // The transform program is present exactly when its sub-layout is available.
    witness.typed_transform_vertex = layout.transform.Available();
    witness.vertex = FromSource(result.vertex_source_identity);
    witness.fragment = FromSource(result.fragment_source_identity);
    // These keys are the result's shader identities, not the request's members of the same name,
    // which go into the request key instead.
    witness.vertex_key = result.vertex_shader_identity;
    witness.fragment_key = result.fragment_shader_identity;
    witness.requested_features = result.requested_features;
    witness.applied_features = result.applied_features;
    return witness;
}

}  // namespace Fast::Tavro

/*
 * Translates one guest draw's fixed-function state into Vulkan enums and assembles a graphics
 * pipeline description from it. The ToNative functions each map one raw byte and throw
 * std::runtime_error outside their range, so BuildPicaNriPipelineState returns no description for
 * state they reject. It derives depth, stencil, culling and logic settings from the view, and the
 * blend state of eight attachments from the view and the fragment program's output layout. No
 * state is kept between calls.
 */
#include "fast/backends/vulkan_pica/pica_fixed_function_state.h"

#include <array>
#include <stdexcept>

#include "fast/records/pica_draw_view.h"

namespace Fast::Tavro {
namespace {

// ADD with factors ONE and ZERO gives source * 1 + destination * 0, the source itself, so such a
// draw counts as opaque although blending is on.
bool IsReplaceBlend(std::uint8_t colorEquation, std::uint8_t alphaEquation, std::uint8_t sourceColor,
                    std::uint8_t destinationColor, std::uint8_t sourceAlpha, std::uint8_t destinationAlpha) {
    return colorEquation == VK_BLEND_OP_ADD && alphaEquation == VK_BLEND_OP_ADD && sourceColor == VK_BLEND_FACTOR_ONE &&
           destinationColor == VK_BLEND_FACTOR_ZERO && sourceAlpha == VK_BLEND_FACTOR_ONE &&
           destinationAlpha == VK_BLEND_FACTOR_ZERO;
}

constexpr std::uint32_t kRed = VK_COLOR_COMPONENT_R_BIT;
constexpr std::uint32_t kGreen = VK_COLOR_COMPONENT_G_BIT;
constexpr std::uint32_t kBlue = VK_COLOR_COMPONENT_B_BIT;
constexpr std::uint32_t kAlpha = VK_COLOR_COMPONENT_A_BIT;
constexpr std::uint32_t kRgba = kRed | kGreen | kBlue | kAlpha;
constexpr std::uint8_t kShadowOperationMode = 3;

// A scene-domain overlay with blended coverage fades the guide's alpha by the guest's destination factor;
// the guide's colour is left to the write mask.
VkPipelineColorBlendAttachmentState OverlayAlpha(bool overlay, bool blended, VkBlendFactor guestDestination,
                                                 std::uint32_t writeMask) {
    // Fields not set stay zero, which means factor ZERO and operation ADD. With blending on, alpha
    // becomes the stored value times the factor: for ONE_MINUS_SRC_ALPHA, source alpha 0.25 over a
    // stored 0.8 gives 0.8 * 0.75 = 0.6. Colour would come out as 0, so a blended overlay must
    // leave colour out of writeMask.
    VkPipelineColorBlendAttachmentState state{};
    const bool blend = overlay && blended;
    state.blendEnable = blend ? VK_TRUE : VK_FALSE;
    state.dstAlphaBlendFactor = blend ? guestDestination : VK_BLEND_FACTOR_ZERO;
    state.colorWriteMask = writeMask;
    return state;
}

// An overlay writes only the alpha; otherwise the guide is written whole when the program writes it.
std::uint32_t OverlayOrGuideMask(std::uint8_t overlay, std::uint8_t written) {
    if (overlay != 0) return kAlpha;
    return written != 0 ? kRgba : 0;
}

// The running maximum of the alpha channel, colour as the caller asks.
VkPipelineColorBlendAttachmentState MaxAlpha(VkBlendFactor sourceColor, std::uint32_t writeMask) {
    // Vulkan ignores the factors for MAX, so 0.3 over a stored alpha of 0.7 leaves 0.7. Colour
    // still uses ADD with a zero destination factor: sourceColor ONE replaces it, ZERO yields 0.
    VkPipelineColorBlendAttachmentState state{};
    state.blendEnable = VK_TRUE;
    state.srcColorBlendFactor = sourceColor;
    state.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    state.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    state.alphaBlendOp = VK_BLEND_OP_MAX;
    state.colorWriteMask = writeMask;
    return state;
}

}  // namespace

VkCompareOp ToNativeVkCompare(std::uint8_t function) {
    // Indexed by the guest's number, whose order is not Vulkan's: 1 is ALWAYS and 4 is LESS, where
    // a plain cast would give LESS and GREATER.
    static constexpr std::array<VkCompareOp, 8> kCompare = {
        VK_COMPARE_OP_NEVER, VK_COMPARE_OP_ALWAYS,        VK_COMPARE_OP_EQUAL,   VK_COMPARE_OP_NOT_EQUAL,
        VK_COMPARE_OP_LESS,  VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_GREATER_OR_EQUAL,
    };
    if (function >= kCompare.size()) throw std::runtime_error("invalid native PICA compare function");
    return kCompare[function];
}

VkStencilOp ToNativeVkStencil(std::uint8_t action) {
    // Actions are taken in Vulkan's own numbering, 0 to 7, so a range check and a cast are enough.
    if (action > VK_STENCIL_OP_DECREMENT_AND_WRAP) throw std::runtime_error("invalid native PICA stencil action");
    return static_cast<VkStencilOp>(action);
}

VkLogicOp ToNativeVkLogic(std::uint8_t operation) {
    // The order differs from VkLogicOp here too: 4 is SET, while a cast would give AND_INVERTED.
    static constexpr std::array<VkLogicOp, 16> kLogic = {
        VK_LOGIC_OP_CLEAR,       VK_LOGIC_OP_AND,          VK_LOGIC_OP_AND_REVERSE,
        VK_LOGIC_OP_COPY,        VK_LOGIC_OP_SET,          VK_LOGIC_OP_COPY_INVERTED,
        VK_LOGIC_OP_NO_OP,       VK_LOGIC_OP_INVERT,       VK_LOGIC_OP_NAND,
        VK_LOGIC_OP_OR,          VK_LOGIC_OP_NOR,          VK_LOGIC_OP_XOR,
        VK_LOGIC_OP_EQUIVALENT,  VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE,
        VK_LOGIC_OP_OR_INVERTED,
    };
    if (operation >= kLogic.size()) throw std::runtime_error("invalid native PICA logic operation");
    return kLogic[operation];
}

// Values 0 and 3 both become a triangle list. A fan throws, so the caller has to expand its
// indices and pass another topology value first.
VkPrimitiveTopology ToNativeVkTopology(std::uint8_t topology) {
    switch (topology) {
        case 0:
        case 3:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        case 1:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case 2:
            throw std::runtime_error("native PICA triangle fan requires index expansion");
        default:
            throw std::runtime_error("invalid native PICA topology");
    }
}

VkBlendOp ToNativeVkBlendOperation(std::uint8_t equation) {
    if (equation > VK_BLEND_OP_MAX) throw std::runtime_error("invalid native PICA blend equation");
    return static_cast<VkBlendOp>(equation);
}

VkBlendFactor ToNativeVkBlendFactor(std::uint8_t factor) {
    if (factor > VK_BLEND_FACTOR_SRC_ALPHA_SATURATE) throw std::runtime_error("invalid native PICA blend factor");
    return static_cast<VkBlendFactor>(factor);
}

// Blending that is switched on but merely replaces the target does not count, which keeps such
// draws eligible for alpha to coverage below.
bool UsesTranslucentBlend(const Renderer3ds::NativeBlendState& blend) {
    return blend.enabled == 1 &&
           !IsReplaceBlend(blend.color_equation, blend.alpha_equation, blend.source_color_factor,
                           blend.destination_color_factor, blend.source_alpha_factor, blend.destination_alpha_factor);
}

Renderer3ds::NriPicaGraphicsPipelineDesc BuildPicaNriPipelineState(
    const Renderer3ds::PicaDrawView& view, const PicaFragmentInstrumentationOutputLayout& layout,
    Renderer3ds::PicaAttachmentRequirements requirements, VkSampleCountFlagBits samples, VkFormat depthFormat,
    bool writesReactiveMask, bool outlineOcclusionOnly) {
    // Everything is checked before anything is used, stencil actions and blend factors even when their
    // stage is off.
    const VkCompareOp depthCompare =
        view.depth_test_enabled ? ToNativeVkCompare(view.depth_compare) : VK_COMPARE_OP_ALWAYS;
    const VkStencilOp stencilFail = ToNativeVkStencil(view.stencil_fail_operation);
    const VkStencilOp stencilPass = ToNativeVkStencil(view.stencil_pass_operation);
    const VkStencilOp stencilDepthFail = ToNativeVkStencil(view.stencil_depth_fail_operation);
    const VkCompareOp stencilCompare = ToNativeVkCompare(view.stencil_compare);
    const VkBlendOp colorEquation = ToNativeVkBlendOperation(view.blend_color_equation);
    const VkBlendOp alphaEquation = ToNativeVkBlendOperation(view.blend_alpha_equation);
    const VkBlendFactor sourceColor = ToNativeVkBlendFactor(view.blend_source_color);
    const VkBlendFactor destinationColor = ToNativeVkBlendFactor(view.blend_destination_color);
    const VkBlendFactor sourceAlpha = ToNativeVkBlendFactor(view.blend_source_alpha);
    const VkBlendFactor destinationAlpha = ToNativeVkBlendFactor(view.blend_destination_alpha);

    Renderer3ds::NriPicaGraphicsPipelineDesc desc;
    desc.topology = ToNativeVkTopology(view.topology);
    desc.logic_op = ToNativeVkLogic(view.logic_operation);

    const bool shadow = view.fragment_operation_mode == kShadowOperationMode;
    const bool writesColor = (view.color_write_mask & (kRed | kGreen | kBlue)) != 0;
    const std::uint32_t drawMask = shadow ? 0 : view.color_write_mask & kRgba;
    // The guides take this mask only from a draw that tests and writes depth and writes at least
    // one of red, green and blue; an alpha-only colour mask gives 0.
    const std::uint32_t guideMask =
        !shadow && view.depth_test_enabled && view.depth_write_enabled && writesColor ? kRgba : 0;
    const bool guestBlend = !shadow && view.blend_enabled;

    // Mode 0 turns culling off. For other modes `flipped` swaps the culled side, and mode 2 also
    // makes clockwise the front: mode 2 unflipped culls back faces with clockwise as front.
    desc.cull_mode = view.cull_mode == 0 ? VK_CULL_MODE_NONE
                     : view.flipped      ? VK_CULL_MODE_FRONT_BIT
                                         : VK_CULL_MODE_BACK_BIT;
    desc.front_face = view.cull_mode == 2 ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    desc.samples = samples;

    const Renderer3ds::NativeBlendState guest{
        view.blend_enabled,           view.blend_color_equation, view.blend_alpha_equation,    view.blend_source_color,
        view.blend_destination_color, view.blend_source_alpha,   view.blend_destination_alpha, {}};
    // Coverage needs more than one sample to act on. Translucent draws are kept out because their
    // alpha would count twice, in coverage and in blending.
    desc.alpha_to_coverage = view.alpha_test_enabled && view.depth_test_enabled && view.depth_write_enabled &&
                             !UsesTranslucentBlend(guest) && writesColor && samples != VK_SAMPLE_COUNT_1_BIT;

    // A draw that writes depth without testing it tests with ALWAYS.
    desc.depth_test = view.depth_test_enabled || view.depth_write_enabled;
    // Vulkan writes no depth while the depth test is disabled, so a write alone has to turn the
    // test on.
    desc.depth_write = view.depth_write_enabled;
    // With the guest's test off, view.depth_compare was not translated, so an out-of-range value
    // there does not throw.
    desc.depth_compare = depthCompare;

    desc.stencil_test = view.stencil_enabled;
    desc.stencil_front = {stencilFail,
                          stencilPass,
                          stencilDepthFail,
                          stencilCompare,
                          view.stencil_compare_mask,
                          view.stencil_write_mask,
                          view.stencil_reference};
    desc.stencil_back = desc.stencil_front;

    // The logic operation and guest blending exclude each other, and a shadow draw uses neither.
    desc.logic_op_enable = !shadow && !view.blend_enabled;
    for (std::size_t i = 0; i < desc.color_formats.size(); ++i) {
        desc.color_formats[i] = Renderer3ds::kPicaColorAttachments[i].format;
    }
    desc.color_count = Renderer3ds::PicaColorAttachmentCount(requirements);
    desc.depth_stencil_format = depthFormat;

    const bool blended = layout.scene_domain_blended_overlay != 0;
    const bool normalOverlay = layout.scene_domain_normal_overlay != 0;
    const bool ambientOverlay = layout.scene_domain_ambient_overlay != 0;
    const bool depthOverlay = layout.scene_domain_transparent_depth_overlay != 0;
    const bool albedoOverlay = layout.scene_domain_albedo_overlay != 0;
    auto& blend = desc.blend;
    blend[0] = {guestBlend,  sourceColor,      destinationColor, colorEquation,
                sourceAlpha, destinationAlpha, alphaEquation,    drawMask};
    // The guest's colour factor is used in the alpha equation here, where Vulkan takes the alpha
    // component of a colour factor.
    blend[1] = OverlayAlpha(normalOverlay, blended, destinationColor, normalOverlay ? kAlpha : guideMask);
    // Alpha must be writable for the running maximum even when guideMask is 0, as for a draw that
    // writes no depth; colour still follows guideMask.
    if (writesReactiveMask) {
        blend[2] = MaxAlpha(VK_BLEND_FACTOR_ONE, guideMask | kAlpha);
    } else {
        blend[2].colorWriteMask = guideMask;
    }
    if (depthOverlay) {
        blend[3] = MaxAlpha(VK_BLEND_FACTOR_ZERO, kAlpha);
    } else {
        blend[3].colorWriteMask = guideMask;
    }
    blend[4] = OverlayAlpha(ambientOverlay, blended, destinationColor,
                            OverlayOrGuideMask(layout.scene_domain_ambient_overlay, layout.writes_ambient_guide));
    blend[5].colorWriteMask = layout.writes_fog_guide ? kRgba : 0;
    // Two guides share this attachment, outline geometry in red and alpha, face normal in green
    // and blue. With the channel bits 1, 2, 4 and 8, outline alone gives 9, face normal alone 6
    // and both 15.
    blend[6].colorWriteMask = (layout.writes_outline_geometry_guide ? kRed | kAlpha : 0) |
                              (layout.writes_face_normal_guide ? kGreen | kBlue : 0);
    blend[7] = OverlayAlpha(albedoOverlay, blended, destinationColor,
                            OverlayOrGuideMask(layout.scene_domain_albedo_overlay, layout.writes_diffuse_albedo_guide));

    if (outlineOcclusionOnly) {
        // Only the outline occlusion mask in attachment 3's alpha is written; depth and stencil stay as they are.
        desc.depth_test = 0;
        desc.depth_write = 0;
        // The stencil test stays as the guest set it and can still reject fragments; KEEP and a
        // zero write mask only stop updates.
        for (VkStencilOpState* stencil : {&desc.stencil_front, &desc.stencil_back}) {
            stencil->failOp = stencil->passOp = stencil->depthFailOp = VK_STENCIL_OP_KEEP;
            stencil->writeMask = 0;
        }
        // Masks are cleared before attachment 3 is rebuilt; the reverse order would wipe the alpha
        // mask it needs.
        for (auto& attachment : blend) attachment.colorWriteMask = 0;
        blend[3] = MaxAlpha(VK_BLEND_FACTOR_ONE, kAlpha);
    }
    return desc;
}

}  // namespace Fast::Tavro

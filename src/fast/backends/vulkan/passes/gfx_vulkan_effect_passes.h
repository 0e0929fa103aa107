#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "fast/tavro/effects/temporal/temporal_history_manager.h"
#include "fast/tavro/gi/screen_space_gi_provider.h"
#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/interop/passes/ambient_occlusion_pass.h"
#include "fast/tavro/interop/passes/brixelizer_gi_pass.h"
#include "fast/tavro/interop/passes/brixelizer_scene.h"
#include "fast/tavro/interop/passes/cacao_pass.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/fidelityfx_sssr_pass.h"
#include "fast/tavro/interop/passes/hiz_depth_pyramid_pass.h"
#include "fast/tavro/interop/passes/hiz_reflection_pass.h"
#include "fast/tavro/interop/passes/linear_scene_color_pass.h"
#include "fast/tavro/interop/passes/motion_vector_pass.h"
#include "fast/tavro/interop/passes/mxao_pass.h"
#include "fast/tavro/interop/passes/native_ui_overlay_pass.h"
#include "fast/tavro/interop/passes/nri_upscaler_pass.h"
#include "fast/tavro/interop/passes/reflection_ibl_pass.h"
#include "fast/tavro/interop/passes/reflection_material_resolve_pass.h"
#include "fast/tavro/interop/passes/scene_composite_pass.h"
#include "fast/tavro/interop/passes/smaa1x_pass.h"
#include "fast/tavro/interop/passes/temporal_aa_pass.h"
#include "fast/tavro/interop/passes/upscaler_guide_pass.h"
#include "fast/tavro/interop/passes/world_debug_line_pass.h"

namespace Fast {

// The effect passes over the render-interface interop context (which outlives them), the transient
// image arena and temporal histories they share, and the global illumination scene and providers.
class VulkanEffectPasses {
public:
    // Global illumination.
    Tavro::BrixelizerScene mBrixelizerScene;
    Tavro::BrixelizerGiPass mBrixelizerGi;
    Tavro::ScreenSpaceGiProvider mScreenSpaceGi;


    Tavro::AmbientOcclusionPass mAmbientOcclusion;
    Tavro::CacaoPass mCacao;
    Tavro::MxaoPass mMxao;
    Tavro::FidelityFxSssrPass mFidelityFxSssr;
    Tavro::HiZDepthPyramidPass mHiZDepthPyramid;
    Tavro::HiZReflectionPass mHiZReflection;
    Tavro::InteractiveGrassPass mInteractiveGrass;
    bool mInteractiveGrassReady = false;
    Tavro::WorldDebugLinePass mWorldDebugLines;
    Tavro::LinearSceneColorPass mLinearSceneColor;
    Tavro::MotionVectorPass mMotionVectors;
    Tavro::NriDirectionalShadowPass mDirectionalShadows;
    Tavro::NriEffectGraphTransientImageArena mTransientImageArena;

    Tavro::NriUpscalerPass mUpscaler;
    Tavro::UpscalerGuidePass mUpscalerGuides;
    Tavro::NativeUiOverlayPass mNativeUiOverlay;
    Tavro::TemporalHistoryManager mTemporalHistory;
    Tavro::SceneCompositePass mSceneComposite;
    Tavro::Smaa1xPass mSmaa1x;
    Tavro::ReflectionIblPass mReflectionIbl;
    Tavro::ReflectionMaterialResolvePass mReflectionMaterialResolve;
    Tavro::TemporalAaPass mTemporalAa;
};

}  // namespace Fast

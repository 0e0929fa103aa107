/*
 * Rewrites the guest's frustum arguments in its VFP registers just as the projection routine is
 * entered. A call that passes the early tests is logged under its call site; an orthographic one
 * ends there, while a perspective one goes through ResolvePerspectiveFov with the scene's scales
 * and aspects. The resulting sides go back into the registers and on to the scene view probe.
 */
#include "tavro_native/session/native_widescreen_frustum_policy.h"

#include <array>
#include <bit>

#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/scene/perspective_fov.h"
#include "tavro_native/session/native_widescreen_projection_state.h"

namespace TavroA32Window {
namespace {

// Infinity or NaN: the exponent is all ones.
bool NotFinite(std::uint32_t bits) { return (bits << 1) >= 0xFF000000u; }

float Register(const tavro::recomp::a32::GuestState& state, int index) {
    return std::bit_cast<float>(state.vfp[index]);
}

}  // namespace

void ApplyNativeWidescreenFrustumPolicy(NativeWidescreenProjectionState& observer, std::uint32_t pc,
                                        tavro::recomp::a32::GuestState& state) {
    if (pc != kNativeFrustumPc && pc != kNativeOrthographicPc) return;
    // Calls dropped here or by the equality test below leave the registers, the call-site table
    // and the counters as they were.
    if (NotFinite(state.vfp[0]) || NotFinite(state.vfp[1])) return;
    const float left = Register(state, 0);
    const float right = Register(state, 1);
    if (left == right) return;

    NativeSceneProjectionState& scene = observer.scene;
    // Keyed by entry point and link register, so calls from different places in the guest are kept
    // apart. The lookup creates a missing entry, which the test for 0 calls then recognises.
    NativeSceneProjectionState::CallsiteStats& site = scene.callsites[{pc, state.r[14]}];
    if (site.calls == 0) {
        site.firstLeft = left;
        site.firstRight = right;
    }
    ++site.calls;
    if (pc == kNativeOrthographicPc) {
        ++scene.orthographicCalls;
        return;
    }

    // Copied before any register is written, so lastFrustum keeps the guest's own planes and not
    // the adjusted ones.
    std::array<float, 6> planes{};
    for (int i = 0; i < 6; ++i) planes[static_cast<std::size_t>(i)] = Register(state, i);
    site.lastFrustum = planes;

    Fast::Tavro::PerspectiveFovInput input;
    input.left = planes[0];
    input.right = planes[1];
    input.bottom = planes[2];
    input.top = planes[3];
    input.nearPlane = planes[4];
    input.farPlane = planes[5];
    input.verticalFovScale = scene.fovMultiplier;
    input.policyWidth = scene.nativeAspect;
    input.policyHeight = scene.outputAspect;
    input.horizontalScale = scene.horizontalExpansion;
    input.verticalScale = scene.verticalExpansion;
    input.policyAspect = scene.outputAspect;
    // The shift binds tighter than the or: outputAspectValid starts at bit 8 above
    // aspectExtension, so 1 and 1 give 0x101.
    input.policyFlags = static_cast<std::uint16_t>(scene.aspectExtension | scene.outputAspectValid << 8);
    input.enabled = true;
    const Fast::Tavro::PerspectiveFovResult result = Fast::Tavro::ResolvePerspectiveFov(input);

    const std::array<float, 4> sides{result.left, result.right, result.bottom, result.top};
    bool differs = false;
    // Written as a negated equality so that a NaN counts as a change.
    for (int i = 0; i < 4; ++i) differs = differs || !(sides[static_cast<std::size_t>(i)] == planes[static_cast<std::size_t>(i)]);
    // Counts changed calls only, so frustumCalls can be lower than the sum of the perspective call
    // sites. Near and far are never written back.
    if (differs) {
        for (int i = 0; i < 4; ++i) state.vfp[i] = std::bit_cast<std::uint32_t>(sides[static_cast<std::size_t>(i)]);
        ++scene.frustumCalls;
    }
    // The probe hears of unchanged calls too.
    if (observer.sceneViewProbe) {
        observer.sceneViewProbe->ObservePerspective(pc, state.r[14], sides[0], sides[1], sides[2], sides[3], planes[4],
                                                    planes[5]);
    }
}

}  // namespace TavroA32Window

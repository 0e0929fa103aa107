/*
 * Relates the reduced work image to the full output image: its size, its validity, and the camera
 * and motion factors that follow from it. These rest on one mapping, in which work pixel i stands
 * for output pixel workPhase + i * workScale, so a change to the rounding or the phase has to be
 * made in all of them. A scale below 2 means that work and output pixels coincide.
 */
#include "fast/tavro/gi/diffuse_gi_pass_extent.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr std::uint32_t kMaxAxis = 16384;

// Counts the i for which phase + i * scale is still below size. For size 1921, scale 4 and phase 1
// that is (1921 + 4 - 1 - 1) / 4 = 480: the last work pixel stands for 1 + 479 * 4 = 1917, and the
// next would be 1921, outside the image.
std::uint32_t WorkSize(std::uint32_t size, std::uint32_t scale, std::uint32_t phase) {
    if (phase >= size) return 0;
    // 64 bits: size + scale can pass 2^32 for large inputs.
    return static_cast<std::uint32_t>((std::uint64_t{size} + scale - 1 - phase) / scale);
}

}  // namespace

const char* ValidatePassExtent(const PassExtent& e) {
    if (e.bufferWidth == 0 || e.bufferHeight == 0) return "empty buffers";
    if (e.bufferWidth > kMaxAxis || e.bufferHeight > kMaxAxis) return "buffers larger than 16384 per axis";
    if (e.viewportWidth == 0 || e.viewportHeight == 0) return "empty viewport";
    // Summed in 64 bits, so a huge viewport offset cannot wrap around and pass.
    if (std::uint64_t{e.viewportX} + e.viewportWidth > e.bufferWidth ||
        std::uint64_t{e.viewportY} + e.viewportHeight > e.bufferHeight)
        return "viewport outside the buffers";
    // Output sizes may stay 0 here, as MakeWorkScaleExtent leaves them.
    if (e.workScale == 1) {
        const bool widthOk = e.outputWidth == 0 || e.outputWidth == e.bufferWidth;
        const bool heightOk = e.outputHeight == 0 || e.outputHeight == e.bufferHeight;
        if (e.workPhase != 0 || !widthOk || !heightOk)
            return "a pass without a work scale writes its outputs at the buffer extent";
        return "";
    }
    if (e.workScale == 2 || e.workScale == 4) {
        if (e.workPhase >= e.workScale) return "work phase outside the block";
        // An output no larger than the phase would have no work pixel at all.
        if (e.outputWidth <= e.workPhase || e.outputWidth > kMaxAxis || e.outputHeight <= e.workPhase ||
            e.outputHeight > kMaxAxis)
            return "work-scale output extent out of range";
        if (e.viewportX != 0 || e.viewportY != 0 || e.viewportWidth != e.bufferWidth ||
            e.viewportHeight != e.bufferHeight)
            return "a work-scale pass runs on its whole buffer";
        if (e.bufferWidth != WorkSize(e.outputWidth, e.workScale, e.workPhase) ||
            e.bufferHeight != WorkSize(e.outputHeight, e.workScale, e.workPhase))
            return "work extent does not subsample the output";
        return "";
    }
    return "work scale must be 1, 2 or 4";
}

PassExtent MakeWorkScaleExtent(std::uint32_t outputWidth, std::uint32_t outputHeight, std::uint32_t workScale) {
    PassExtent e;
    if (workScale <= 1) {
        e.bufferWidth = e.viewportWidth = outputWidth;
        e.bufferHeight = e.viewportHeight = outputHeight;
        e.workScale = 1;
        return e;
    }
    e.workScale = workScale;
    // Scale 2 gives phase 0 and scale 4 gives phase 1, the pixel just before the block's centre.
    // An output of 1920 x 1080 at scale 4 becomes 480 x 270.
    e.workPhase = (workScale - 1) / 2;
    e.outputWidth = outputWidth;
    e.outputHeight = outputHeight;
    e.bufferWidth = e.viewportWidth = WorkSize(outputWidth, workScale, e.workPhase);
    e.bufferHeight = e.viewportHeight = WorkSize(outputHeight, workScale, e.workPhase);
    return e;
}

std::pair<std::uint32_t, std::uint32_t> PassOutputExtent(const PassExtent& e) {
    if (e.workScale < 2) return {e.bufferWidth, e.bufferHeight};
    return {e.outputWidth, e.outputHeight};
}

DepthCamera WorkScaleCamera(const DepthCamera& camera, const PassExtent& e) {
    if (e.workScale < 2 || e.outputWidth == 0 || e.outputHeight == 0) return camera;
    const double s = e.workScale;
    const double w = e.bufferWidth, h = e.bufferHeight;
    const double wo = e.outputWidth, ho = e.outputHeight;
    // Offset in output pixels between the scaled work position and the pixel it stands for, -0.5
    // for the phases chosen above. At scale 4 the centre of work pixel 0 maps to 0.5 * 4 - 0.5 =
    // 1.5, the centre of output pixel 1.
    const double o = e.workPhase + 0.5 - 0.5 * s;
    const auto& m = camera.uvToRay;  // a, b, c, d, e, f
    DepthCamera out = camera;
    out.uvToRay[0] = m[0] * s * w / wo;
    out.uvToRay[1] = m[1] * s * h / ho;
    out.uvToRay[2] = m[2] + m[0] * o / wo + m[1] * o / ho;
    out.uvToRay[3] = m[3] * s * w / wo;
    out.uvToRay[4] = m[4] * s * h / ho;
    out.uvToRay[5] = m[5] + m[3] * o / wo + m[4] * o / ho;
    return out;
}

std::pair<double, double> WorkMotionScale(const PassExtent& e) {
    if (e.workScale < 2 || e.bufferWidth == 0 || e.bufferHeight == 0) return {1.0, 1.0};
    const double s = e.workScale;
    // The inverse of the scaling in WorkScaleCamera, without its offset because motion is a
    // difference. It is exactly 1 for 1920 over 4 * 480, but 1921 / 1920 for an output of 1921.
    return {e.outputWidth / (s * e.bufferWidth), e.outputHeight / (s * e.bufferHeight)};
}

}  // namespace Fast::Renderer::DiffuseGi

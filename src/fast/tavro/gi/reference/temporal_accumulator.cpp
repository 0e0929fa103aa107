/*
 * Runs temporal accumulation for one frame on the CPU and keeps the state the next frame is
 * compared with. Process validates its input, asks the stored history state for a plan, derives
 * the constants of the chosen precision and applies the per-pixel rule to the rows. History
 * records and surface identifiers sit in two slots: a pass reads the slot written last and fills
 * the other, and the index flips once the pass is over. The camera, extent, exposure and keys are
 * stored last, because the plan must still see those of the frame that wrote the history.
 */
#include "fast/tavro/gi/reference/temporal_accumulator.h"

#include <type_traits>

#include "fast/tavro/gi/diffuse_gi_temporal_history.h"
#include "fast/tavro/gi/diffuse_gi_validation.h"
#include "fast/tavro/gi/reference/parallel_rows.h"
#include "fast/tavro/gi/reference/temporal_pixel_rule.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

TemporalHistoryState HistoryStateOf(const TemporalAccumulator::Impl& s) {
    TemporalHistoryState h;
    h.valid = s.valid ? 1 : 0;
    h.invalidated = s.invalidated ? 1 : 0;
    h.width = s.width;
    h.height = s.height;
    h.viewId = s.viewId;
    h.transportKey = s.transportKey;
    h.preExposure = s.preExposure;
    h.uvToRay = s.uvToRay;
    h.jitter = s.jitter;
    return h;
}

template <typename Real>
std::vector<Real> Converted(const std::vector<double>& values) {
    return std::vector<Real>(values.begin(), values.end());
}

// Runs the rule over every row with the frame's arrays in the rule's precision.
template <typename Real>
void RunFrame(const TemporalConstants<Real>& k, const TemporalFrame& frame, const TemporalSettings& settings,
              std::array<std::vector<Real>, 2>& history, const std::array<std::vector<std::uint32_t>, 2>& ids,
              const std::uint32_t* frameIds, int write, TemporalPixel* pixels, std::uint32_t* idsOut) {
    const std::uint64_t n = static_cast<std::uint64_t>(frame.width) * frame.height;
    TemporalBuffers<Real> b;
    // Single precision converts its inputs once, before any worker starts.
    std::vector<Real> depth, normals, raw, motion, previous, shading;
    // Frame validation does not test this array's size, so any size but 3n counts as no shading
    // normals here.
    const bool shadingPresent = frame.shadingNormals.size() == 3 * n;
    if constexpr (std::is_same_v<Real, double>) {
        // Double precision reads the frame's own arrays in place; the other branch points into the
        // local vectors above, which must stay alive until the rows are done.
        b.depth = frame.depth.data();
        b.normals = frame.normals.data();
        b.raw = frame.raw.data();
        b.motion = frame.motion.data();
        b.previous = frame.previousPositions.empty() ? nullptr : frame.previousPositions.data();
        b.shading = shadingPresent ? frame.shadingNormals.data() : nullptr;
    } else {
        depth = Converted<Real>(frame.depth);
        normals = Converted<Real>(frame.normals);
        raw = Converted<Real>(frame.raw);
        motion = Converted<Real>(frame.motion);
        if (!frame.previousPositions.empty()) previous = Converted<Real>(frame.previousPositions);
        if (shadingPresent) shading = Converted<Real>(frame.shadingNormals);
        b.depth = depth.data();
        b.normals = normals.data();
        b.raw = raw.data();
        b.motion = motion.data();
        b.previous = previous.empty() ? nullptr : previous.data();
        b.shading = shading.empty() ? nullptr : shading.data();
    }
    b.ids = frameIds;
    // The write index is 0 or 1, so input and output are different slots and a worker can read any
    // old record while others write new ones.
    b.historyIn = history[1 - write].data();
    b.idsIn = ids[1 - write].data();
    b.historyOut = history[write].data();
    b.idsOut = idsOut;
    b.pixels = pixels;
    // A pixel writes just its own record, identifier and result, so the rows can run in any order.
    ParallelRows(frame.height, settings.threads, [&](std::uint32_t, std::uint32_t y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) AccumulatePixel(k, b, x, y);
    });
}

// Every pixel rewrites all of its record, so a buffer of the right size keeps its storage unfilled.
template <typename Real>
void PrepareHistory(std::array<std::vector<Real>, 2>& history, int write, std::uint64_t n) {
    // Both slots need 16 values per pixel before the pass, since the old one is indexed by the new
    // extent. A freshly zeroed record has depth 0, which the rule refuses as a history tap.
    if (history[write].size() != 16 * n) history[write].assign(16 * n, Real(0));
    if (history[1 - write].size() != 16 * n) history[1 - write].assign(16 * n, Real(0));
}

}  // namespace

TemporalAccumulator::TemporalAccumulator(Precision precision) : impl_(std::make_unique<Impl>()) {
    impl_->precision = precision;
}

TemporalAccumulator::TemporalAccumulator(TemporalAccumulator&& other) noexcept = default;
TemporalAccumulator& TemporalAccumulator::operator=(TemporalAccumulator&& other) noexcept = default;
TemporalAccumulator::~TemporalAccumulator() = default;

TemporalResult TemporalAccumulator::Process(const TemporalFrame& frame, const TemporalSettings& settings) {
    TemporalResult result;
    if (!impl_) return result;
    // The validators return an empty string for good input, hence the test of the first character.
    // Returning here leaves all state alone, so a pending invalidation still waits for the next
    // accepted frame.
    if (*ValidateTemporalFrame(frame) != '\0' || *ValidateTemporalSettings(settings) != '\0') return result;
    Impl& s = *impl_;
    const TemporalFrameState state = TemporalStateOf(frame);
    // The plan has to be made before the end of this method overwrites the stored view, extent and
    // exposure.
    const TemporalHistoryState::Plan plan = HistoryStateOf(s).Prepare(state, settings);
    result.reasons = plan.resetFlags;
    s.lastShaderParams = MakeTemporalShaderParams(state, settings, plan);

    const std::uint64_t n = static_cast<std::uint64_t>(frame.width) * frame.height;
    const int write = 1 - s.current;
    if (s.surfaceIds[write].size() != n) s.surfaceIds[write].assign(n, 0);
    if (s.surfaceIds[s.current].size() != n) s.surfaceIds[s.current].assign(n, 0);
    // Zero means no identifier. This local array stands in when the frame brings none and must
    // outlive the pass that reads it.
    std::vector<std::uint32_t> noIds;
    if (frame.surfaceIds.empty()) noIds.assign(n, 0);
    const std::uint32_t* frameIds = frame.surfaceIds.empty() ? noIds.data() : frame.surfaceIds.data();
    result.pixels.assign(n, TemporalPixel{});

    if (s.precision == Precision::F64) {
        PrepareHistory(s.historyF64, write, n);
        RunFrame(TemporalConstantsF64(frame, settings, plan), frame, settings, s.historyF64, s.surfaceIds, frameIds,
                 write, result.pixels.data(), s.surfaceIds[write].data());
    } else {
        PrepareHistory(s.historyF32, write, n);
        // The single-precision constants are unpacked from the parameter block, so the block must
        // be filled before this point; double precision takes them unrounded from the frame and
        // settings.
        RunFrame(TemporalConstantsF32(s.lastShaderParams), frame, settings, s.historyF32, s.surfaceIds, frameIds,
                 write, result.pixels.data(), s.surfaceIds[write].data());
    }

    // Counting after the pass spares the workers shared counters. Accepted and rejected add up to
    // the receivers, and on a reset frame every receiver counts as rejected.
    for (const TemporalPixel& p : result.pixels) {
        if (!p.receiver) continue;
        ++result.receivers;
        if (p.historyAccepted) {
            ++result.accepted;
        } else {
            ++result.rejected;
        }
        if (p.moving) ++result.moving;
        if (!p.currentValid) ++result.currentInvalid;
        if (p.changeDriven) ++result.changeDriven;
    }

    s.current = write;
    s.valid = true;
    // The request is used up by this frame, so one Invalidate affects one accepted frame.
    s.invalidated = false;
    s.width = frame.width;
    s.height = frame.height;
    s.viewId = frame.viewId;
    s.transportKey = frame.transportKey;
    s.preExposure = frame.preExposure;
    s.uvToRay = frame.uvToRay;
    s.jitter = frame.jitter;
    return result;
}

void TemporalAccumulator::Invalidate() {
    if (impl_) impl_->invalidated = true;
}

// Stays true after Invalidate, which only marks the history and does not drop it.
bool TemporalAccumulator::HasHistory() const { return impl_ && impl_->valid; }

const TemporalShaderParams& TemporalAccumulator::LastShaderParams() const {
    // A static block gives the returned reference something to refer to when the object has been
    // moved from.
    static const TemporalShaderParams none{};
    return impl_ ? impl_->lastShaderParams : none;
}

std::vector<double> TemporalAccumulator::History() const {
    if (!impl_ || !impl_->valid) return {};
    const Impl& s = *impl_;
    // Returns a copy. Slot 11 differs between the precisions: identifier 1 reads as 1.0 in double
    // precision, but in single precision it is the float with bit pattern 1, about 1.4e-45,
    // widened.
    if (s.precision == Precision::F64) return s.historyF64[s.current];
    const std::vector<float>& h = s.historyF32[s.current];
    return std::vector<double>(h.begin(), h.end());
}

}  // namespace Fast::Renderer::DiffuseGi

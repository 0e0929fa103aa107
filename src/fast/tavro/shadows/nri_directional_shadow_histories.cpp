/*
 * Keeps one shadow history per render target, keyed by surface namespace and value, and decides
 * when its images are created, replaced and destroyed. EnsureTarget finds or builds the entry, and
 * ResizeAtlas then widens its atlas. A replaced image goes to the retired list with its frame id,
 * and a later sweep destroys it once the frames that may still read it have passed.
 * FindLatestHistory hands out unowned handles for reading, while InvalidateHistory forgets the
 * contents but keeps the images.
 */
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"

namespace Fast::Tavro {

namespace {

using Impl = NriDirectionalShadowPass::Impl;

// A fresh keyframe sequence with the tuning of `tuned`.
Renderer3ds::VirtualShadowKeyframes RestartedKeyframes(const Renderer3ds::VirtualShadowKeyframes& tuned) {
    // Members not copied below return to their defaults, so a tuning member added to the type must
    // be added here too, or each invalidation resets it.
    Renderer3ds::VirtualShadowKeyframes fresh;
    // EnsureTarget derives this flag from the device limit only when it builds a history, so it
    // has to survive a restart.
    fresh.keyframed = tuned.keyframed;
    fresh.cutDegrees = tuned.cutDegrees;
    fresh.keyframeDegrees = tuned.keyframeDegrees;
    fresh.budgetReferenceDegrees = tuned.budgetReferenceDegrees;
    fresh.maximumStepDegrees = tuned.maximumStepDegrees;
    fresh.minimumPagesPerFrame = tuned.minimumPagesPerFrame;
    fresh.maximumPagesPerFrame = tuned.maximumPagesPerFrame;
    fresh.budgetScale = tuned.budgetScale;
    fresh.unboundedFactor = tuned.unboundedFactor;
    return fresh;
}

}  // namespace

// On failure `out` is left empty, so callers can test the image pointer alone.
bool Impl::CreateDepthImage(std::uint32_t width, std::uint32_t height, std::uint32_t usage, NriOwnedTexture2D& out) {
    out = {};
    if (interop == nullptr) return false;
    NriOwnedTexture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = kShadowAtlasFormat;
    desc.usage = usage;
    if (interop->CreateOwnedTexture2D(desc, out) && out.image != nullptr) return true;
    out = {};
    return false;
}

// The tracked state goes at once, though the image lives on in the list: it is keyed by the
// handle's value, which a later image could receive again.
void Impl::RetireTexture(NriOwnedTexture2D& texture, std::uint64_t frameId) {
    if (texture.image != nullptr) {
        states.Forget(reinterpret_cast<std::uint64_t>(texture.image));
        retired.push_back({texture, frameId});
    }
    texture = {};
}

// Resets the whole record after its images are queued, so an evicted or replaced entry holds no
// handle that the sweep will destroy.
void Impl::Retire(TargetHistory& history, std::uint64_t frameId) {
    RetireTexture(history.atlas, frameId);
    RetireTexture(history.contactDepth, frameId);
    RetireTexture(history.contactMask, frameId);
    for (KeyframeSlot& slot : history.slots) RetireTexture(slot.texture, frameId);
    history = TargetHistory{};
}

void Impl::SweepRetired(std::uint64_t frameId) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < retired.size(); ++i) {
        const std::uint64_t at = retired[i].retiredFrame;
        // An image retired in frame 10 survives the sweep of frame 11 and is destroyed in that of
        // frame 12. The first test keeps the unsigned subtraction from wrapping when a smaller
        // frame id arrives.
        if (at <= frameId && frameId - at >= 2) {
            if (interop != nullptr) interop->DestroyOwnedTexture(retired[i].texture.image);
        } else {
            // Compacts in place; `kept` never passes `i`, so no unread entry is overwritten.
            retired[kept++] = retired[i];
        }
    }
    retired.resize(kept);
}

Impl::TargetHistory* Impl::EnsureTarget(const ShadowTargetKey& key, std::uint32_t resolution, std::uint64_t frameId) {
    SweepRetired(frameId);
    const auto found = histories.find(key);
    if (found != histories.end() && found->second.resolution == resolution && found->second.atlas.image != nullptr) {
        found->second.lastUsedFrame = frameId;
        return &found->second;
    }

    TargetHistory fresh;
    // Created before anything is evicted or retired, so a failure leaves the existing histories as
    // they were.
    if (!CreateDepthImage(resolution, resolution, kShadowAtlasUsage, fresh.atlas)) return nullptr;
    fresh.resolution = resolution;
    // Starts one tile wide. Keyframing needs room for three tiles side by side: with a limit of
    // 16384, a resolution of 4096 needs 12288 and qualifies, while 8192 needs 24576 and does not.
    fresh.atlasTiles = 1;
    fresh.lastUsedFrame = frameId;
    // Computed in 64 bits: a resolution near the top of u32 must not wrap into "fits".
    fresh.keyframes.keyframed = std::uint64_t{maxImageDimension2D} >= 3 * std::uint64_t{resolution};

    if (found == histories.end()) {
        // At the cap, the entry with the smallest last used frame makes room; a pointer returned
        // earlier for that entry ends here.
        if (histories.size() >= kShadowMaximumHistories) {
            auto oldest = histories.begin();
            for (auto it = histories.begin(); it != histories.end(); ++it) {
                if (it->second.lastUsedFrame < oldest->second.lastUsedFrame) oldest = it;
            }
            Retire(oldest->second, frameId);
            histories.erase(oldest);
        }
        return &histories.emplace(key, std::move(fresh)).first->second;
    }
    Retire(found->second, frameId);
    found->second = std::move(fresh);
    return &found->second;
}

// Tiles lie side by side: resolution 2048 with 3 tiles gives a 6144 by 2048 image. Nothing is
// copied from the old atlas, and `changed` tells the caller so. On failure the old atlas stays in
// place.
bool Impl::ResizeAtlas(TargetHistory& history, std::uint32_t tiles, std::uint64_t frameId, bool& changed) {
    changed = false;
    if (tiles == history.atlasTiles) return true;
    NriOwnedTexture2D atlas;
    if (!CreateDepthImage(history.resolution * tiles, history.resolution, kShadowAtlasUsage, atlas)) return false;
    RetireTexture(history.atlas, frameId);
    history.atlas = atlas;
    history.atlasTiles = tiles;
    changed = true;
    return true;
}

// Destroys retired images too, without the two-frame delay, so the device must be idle first;
// Shutdown and InvalidateScreenResources both wait before calling.
void Impl::DestroyOwnedTextures() {
    if (interop != nullptr) {
        const auto destroy = [this](const NriOwnedTexture2D& texture) {
            if (texture.image != nullptr) interop->DestroyOwnedTexture(texture.image);
        };
        for (const auto& [key, history] : histories) {
            destroy(history.atlas);
            destroy(history.contactDepth);
            destroy(history.contactMask);
            for (const KeyframeSlot& slot : history.slots) destroy(slot.texture);
        }
        for (const auto& [key, target] : pointTargets) destroy(target.texture);
        for (const RetiredTexture& entry : retired) destroy(entry.texture);
    }
    histories.clear();
    pointTargets.clear();
    retired.clear();
    states.Clear();
}

NriDirectionalShadowHistorySnapshot NriDirectionalShadowPass::FindLatestHistory(std::uint64_t surfaceNamespace,
                                                                                std::uint32_t surfaceValue,
                                                                                std::uint64_t frameId) const {
    const Impl& impl = *impl_;
    NriDirectionalShadowHistorySnapshot snapshot;
    if (!impl.Available() || frameId == 0) return snapshot;
    const auto found = impl.histories.find({surfaceNamespace, surfaceValue});
    if (found == impl.histories.end()) return snapshot;
    const Impl::TargetHistory& history = found->second;
    const std::uint64_t produced = history.state.frameId;
    // A produced frame of 0 means nothing was drawn, and a history newer than the asking frame is
    // refused.
    if (history.state.layout.levelCount == 0 || produced == 0 || produced > frameId) return snapshot;
    if (history.atlas.image == nullptr || history.atlas.sampledView == nullptr) return snapshot;

    snapshot.atlasImage = history.atlas.image;
    snapshot.atlasView = history.atlas.sampledView;
    snapshot.sampler = impl.receiverSampler;
    snapshot.state = history.state;
    // The contact mask counts only in the frame that produced it: a history from frame 41 read in
    // frame 42 still gives its atlas, but no mask.
    snapshot.state.contactValid = history.state.contactValid && produced == frameId;
    if (snapshot.state.contactValid) {
        snapshot.contactMaskImage = history.contactMask.image;
        snapshot.contactMaskWidth = history.contactWidth;
        snapshot.contactMaskHeight = history.contactHeight;
    }
    // An index outside 0 to 2 leaves the keyframe view at its default.
    if (history.currentSlot >= 0 && history.currentSlot < 3) {
        snapshot.currentKeyframeView = history.slots[static_cast<std::size_t>(history.currentSlot)].texture.sampledView;
    }
    if (history.previousSlot >= 0 && history.previousSlot < 3) {
        snapshot.previousKeyframeView =
            history.slots[static_cast<std::size_t>(history.previousSlot)].texture.sampledView;
    }
    return snapshot;
}

void NriDirectionalShadowPass::InvalidateHistory() {
    for (auto& [key, history] : impl_->histories) {
        history.state = PicaDirectionalShadowHistoryState{};
        // Slot textures stay allocated; only their cached contents are declared stale.
        for (Impl::KeyframeSlot& slot : history.slots) slot.cache.Invalidate();
        history.keyframes = RestartedKeyframes(history.keyframes);
        history.steadyFrames = 0;
    }
    // Point atlases keep their images; every row is drawn again after a full clear.
    for (auto& [key, target] : impl_->pointTargets) {
        target.lastRenderedFrame = 0;
        target.slotHashes.fill(0);
    }
}

}  // namespace Fast::Tavro

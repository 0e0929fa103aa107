// The provider's asynchronous pipeline creation.

#include <chrono>
#include <cstdio>
#include <exception>
#include <future>

#include "fast/tavro/gi/diffuse_gi_kernels.h"
#include "fast/tavro/gi/screen_space_gi_provider_impl.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

namespace DG = Renderer::DiffuseGi;

// Goes from not started to running to ready or failed. Execute calls it every frame and gives up
// for that frame while it returns false, so the first frames pass without a result.
bool ScreenSpaceGiProvider::Prepare() {
    if (ready_) return true;
    // A failure sticks until Shutdown clears failed_, so a broken compile is not repeated each
    // frame.
    if (failed_ || interop_ == nullptr) return false;

    if (!preparationStarted_) {
        preparationStarted_ = true;
        const auto start = std::chrono::steady_clock::now();
        std::string reason;
        if (!DG::DiffuseGiPassSupported(physicalDevice_, reason)) {
            failed_ = true;
            unavailableReason_ = reason;
            return false;
        }
        // Both shaders are resolved on the calling thread, which keeps interop_ out of the worker;
        // only the Create calls run there. An empty reason afterwards means success.
        DG::PassSpirv kernelSpirv = DG::DiffuseGiKernels::Resolve(interop_->shaderCompiler, reason);
        std::vector<std::uint32_t> adapterSpirv;
        if (reason.empty()) {
            try {
                adapterSpirv = interop_->shaderCompiler.Resolve(BuildDiffuseGiAdapterShader(),
                                                                Renderer::SpirvStage::Compute,
                                                                "tavro_diffuse_gi_inputs.comp", {});
            } catch (const std::exception& e) {
                reason = e.what();
                // An exception with an empty message would otherwise pass for success in the check
                // below.
                if (reason.empty()) reason = "adapter shader compilation failed";
            }
        }
        if (!reason.empty()) {
            failed_ = true;
            unavailableReason_ = "kernels unavailable: " + reason;
            return false;
        }
        kernels_ = std::make_shared<DG::DiffuseGiKernels>();
        adapterKernel_ = std::make_shared<DiffuseGiAdapterKernel>();
        const DG::PassDevice passDevice{physicalDevice_, device_, VK_NULL_HANDLE};
        // The worker owns its copies; Shutdown waits for it.
        preparation_ = std::async(
            std::launch::async,
            [kernels = kernels_, adapter = adapterKernel_, passDevice, kernelSpirv = std::move(kernelSpirv),
             adapterSpirv = std::move(adapterSpirv)]() {
                if (!kernels->Create(passDevice, kernelSpirv)) return false;
                return adapter->Create(passDevice.device, adapterSpirv);
            });
        unavailableReason_ = "creating pipelines";
        // Covers only the calling thread's share: the support check, the shader resolves and the
        // launch. The worker's time goes to workerMs.
        stats_.prepareMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    if (preparation_.valid()) {
        // A zero timeout polls without blocking the frame.
        if (preparation_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return ready_;
        bool ok = false;
        std::string failure;
        try {
            // Rethrows whatever the worker threw. The kernel objects' fields are read only after
            // this point, when the worker has finished writing them.
            ok = preparation_.get();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown error";
        }
        preparation_ = {};
        if (ok) {
            ready_ = true;
            unavailableReason_.clear();
            stats_.pipelinesReady = true;
            stats_.workerMs = kernels_->createMilliseconds + adapterKernel_->createMs;
            const auto gather = static_cast<std::size_t>(DG::PassKernel::Gather);
            const auto upsample = static_cast<std::size_t>(DG::PassKernel::Upsample);
            std::fprintf(stderr,
                         "CORVANE_SCREEN_SPACE_GI pipelines_ready=1 worker_ms=%.1f gather_ms=%.1f upsample_ms=%.1f "
                         "adapter_ms=%.1f frame_ms=%.2f\n",
                         stats_.workerMs, kernels_->kernelMilliseconds[gather], kernels_->kernelMilliseconds[upsample],
                         adapterKernel_->createMs, stats_.prepareMs);
            return true;
        }
        failed_ = true;
        // No text means a Create returned false. The worker builds the kernels first, so
        // kernels_->ready being true puts the failure in the adapter.
        if (failure.empty()) failure = kernels_->ready ? std::string("adapter kernel") : kernels_->reason;
        unavailableReason_ = "pipeline creation failed: " + failure;
        return false;
    }
    return ready_;
}

}  // namespace Fast::Tavro

#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan_pica/gfx_vulkan_pica_programs.h"
#include "fast/backends/vulkan_pica/native_pica_render_target.h"
#include "fast/backends/vulkan_pica/native_pica_texture_key.h"
#include "fast/backends/vulkan_pica/pica_device_pipeline_record.h"
#include "fast/backends/vulkan_pica/pica_guide_attachments.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"
#include "fast/renderer_validation_telemetry.h"
#include "fast/rendering/gfx_rendering_api.h"
#include "fast/rendering/imgui_host_renderer.h"
#include "fast/rendering/pica_program_preparation_backend.h"
#include "fast/rendering/title_render_backend.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics_records.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_stage.h"
#include "fast/pica/pica_water_ripples.h"

struct ImDrawData;

namespace Tavro::Renderer {
struct RaziziPbrMaterial;
struct RaziziTextureReplacement;
}  // namespace Tavro::Renderer
namespace Fast::Tavro {
class NriSwapchain;
struct DisplayEffectPlanInput;
enum class DisplayEffectPass : std::uint8_t;
struct PicaDisplayTransferPlan;
struct PicaEffectDecisions;
struct PicaGuideBarrierSet;
struct PicaShaderPipelineResult;
enum class ReflectionMode : std::uint8_t;
struct PicaGeometryResolveResult;
class SceneSurfaceRegistry;
class ResourceStateTracker;
enum class PicaSceneRecordStatus : std::uint8_t;
struct PicaGraphicsPipelineManifestEntry;
struct PicaDynamicRenderingTarget;
enum class PicaShaderDomain : std::uint8_t;
enum class PicaShaderInstrumentationFeature : std::uint32_t;
enum class GlobalIlluminationMode : std::uint8_t;
enum class UpscalerProvider : std::uint8_t;
struct GraphicsSettings;
}  // namespace Fast::Tavro
namespace Fast::Renderer {
class ExtensionPassSchedulePlan;
}  // namespace Fast::Renderer
namespace Fast::Renderer3ds {
struct PicaScanoutFacts;
struct PicaCanvasSurround;
struct PicaPointShadowAssignment;
struct PicaSurfaceLightingUniforms;
struct PicaCompositionStageAnchor;
struct PicaShadowCasterAnchor;
class PicaWaterTextureCatalog;
struct PicaCompositionTargetReference;
struct PicaTemporalIdentity;
class PicaCompositionSchedule;
struct PicaSurfaceCalibrationRenderer;
}  // namespace Fast::Renderer3ds

namespace Fast {

// The components' own records, declared in their headers.
class FrameSettingsStep;
struct FrameDeviceFacts;
struct LegacyPipelineKey;
class TavroVulkanValidation;
struct NativePicaScissorRects;
struct NativePicaTemporalState;
struct NativePicaSceneRecordInputs;
struct NativePicaShaderDrawInputs;
struct NativePicaPipelineChoice;
struct NativePicaPipelineCounters;
struct NativePicaPipelineServices;
struct NativePicaDrawUniformInputs;
struct NativePicaDrawUniformSegments;
struct NativePicaDrawDescriptorInputs;
struct PicaDrawClassificationContext;
struct PicaDrawClassification;
struct PicaDrawReflectionProfile;
struct PicaAoReliefResult;
struct PicaDrawDiagnosticOutcome;
struct PicaDrawEffectsBlock;

class GfxWindowBackendSDL2;
class VulkanPicaTargetState;
class VulkanPicaDrawState;
class VulkanEffectPasses;
class VulkanPicaGeometryState;
class VulkanPicaSequenceState;
class VulkanGpuTextureCopyTables;
struct VulkanGpuTextureCopySurface;
struct VulkanGpuTextureCopyDerivation;
struct VulkanPicaCopyCounters;
// Why a texture could not be derived from copies.
enum class VulkanGpuTextureCopyFallback : std::uint8_t { None = 0, Unknown = 1, Uncaptured = 2, Layout = 3, Mips = 4 };
class VulkanDisplayPathState;
struct VulkanDisplayGraphSteps;
class VulkanLegacyDrawState;
class VulkanShadow2dState;
class VulkanShaderStores;
class VulkanRawCopyEncodeResources;
class VulkanPicaTextureCache;
class VulkanPresentWorker;
class VulkanPresentationState;
struct VulkanPicaStateSteps;
struct VulkanLegacySteps;
struct VulkanPicaDrawSteps;
struct VulkanPicaDrawStages;
struct VulkanPicaSequenceSteps;
struct VulkanGpuTextureCopySteps;
struct VulkanPicaPipelineSteps;
struct VulkanPicaTargetSteps;
struct VulkanEffectPassSteps;
struct VulkanSwapchainSteps;
struct VulkanFrameSteps;
struct VulkanPicaTextureSteps;
class VulkanFrameSlots;
class VulkanFrameRecording;
struct VulkanTextureRecord;
class VulkanTextureTables;
class TavroVulkanDiagnostics;
class VulkanPicaPipelineTables;
class VulkanPicaSceneState;
class VulkanPreparationState;
class VulkanDlssFeatureState;
class VulkanScanoutProbe;
class TavroVulkanGpuProfiler;
struct VulkanAdapterFacts;
class VulkanDeviceCore;
class VulkanSwapchainState;
struct VulkanTextureDescriptorKey;
struct VulkanFrameResources;
struct VulkanPresentRequest;
struct VulkanShaderProgram;
struct PicaDrawVertexInput;

// The renderer cache directory: "CORVANE_RENDERER_CACHE_DIR" when set and not empty (it must be
// absolute; used unchanged), else the per-user folder "tavro_native_vulkan" with "shader_cache", else
// the empty path (callers then skip their files). Throws std::runtime_error for a relative directory.
std::filesystem::path VulkanShaderCacheDirectory();
// The Windows form of "absolute" for that directory: a drive letter with a colon and a root
// directory, or a network path (two separators, each / or \, opening a root name of three or more
// characters).
bool IsAbsoluteWindowsCacheDirectory(std::wstring_view directory);

// The sampler of a texture in `state` whose levels 0 to uploadedLevels-1 hold data: its level range
// never reaches past the uploaded levels.
VkSamplerCreateInfo TextureSamplerCreateInfo(const Renderer3ds::NativeSamplerState& state,
                                             std::uint32_t uploadedLevels);

// The Vulkan rendering backend. Construction makes no Vulkan object and starts no thread; Init brings
// the device up and Shutdown (also run by the destructor) releases everything.
class GfxRenderingAPIVulkan : public GfxRenderingAPI,
                              public ImGuiHostRenderer,
                              public Tavro::TitleRenderBackend,
                              public Renderer3ds::PicaProgramPreparationBackend {
public:
    static constexpr const char* kNotBuiltReason = "not built in this version";

    // Device queries' records (device/gfx_vulkan_device_queries.h).
    struct QueueFamilies;
    struct SwapchainSupport;

    // A host-visible buffer mapped for its whole life (device/gfx_vulkan_buffer_allocation.h).
    using BufferAllocation = VulkanBufferAllocation;

    // A sampled RGBA8 image with its view and sampler (legacy/gfx_vulkan_texture_record.h).
    using TextureRecord = VulkanTextureRecord;

    // A compatibility descriptor set's key and a frame slot's streaming arena
    // (frame/gfx_vulkan_frame_recording.h).
    using TextureDescriptorKey = VulkanTextureDescriptorKey;
    using FrameResources = VulkanFrameResources;

    using AotShaderKey = std::pair<Tavro::PicaAotShaderStage, std::uint64_t>;  // (stage, hash A)

    // One image for the present worker to present (device/gfx_vulkan_present_worker.h).
    using PresentRequest = VulkanPresentRequest;

    using QueuePresentFunction = std::function<VkResult(VkQueue, const VkPresentInfoKHR*)>;
    using AcquireNextImageFunction =
        std::function<VkResult(VkDevice, VkSwapchainKHR, std::uint64_t, VkSemaphore, VkFence, std::uint32_t*)>;
    using BuiltinFragmentLookup = std::span<const std::uint32_t> (*)(const Renderer3ds::PicaShaderSourceIdentity&,
                                                                     bool renderInterfaceForm);

    // Shader preparation modes, in the byte Init stores.
    enum class ShaderPreparationMode : std::uint8_t { Sync = 0, Complete = 1, Hybrid = 2, Uber = 3 };
    // "CORVANE_SHADER_PREPARATION" (null: unset): exactly "uber", "hybrid" or "complete", unset
    // "hybrid", anything else "sync".
    static ShaderPreparationMode ParseShaderPreparationMode(const char* value);
    static const char* ShaderPreparationModeName(ShaderPreparationMode mode);
    // The PICA dynamic rendering wanted: the device's support, unless "TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING"
    // (null: unset) is the one-character value "0".
    static bool PicaDynamicRenderingWanted(bool deviceSupports, const char* value);

    // The DLSS features a run recorded (passes/gfx_vulkan_dlss_feature_state.h).
    struct DlssFeatureRecord;

    // The native texture-copy path's run counters (copies/gfx_vulkan_gpu_texture_copy_tables.h).
    using PicaCopyCounters = VulkanPicaCopyCounters;

    // The window must outlive the object.
    explicit GfxRenderingAPIVulkan(GfxWindowBackendSDL2* window);
    ~GfxRenderingAPIVulkan() override;

    bool SubmitPicaDraw(const Renderer3ds::PicaDrawView& draw, std::string* error) override;
    bool SubmitPicaDisplayTransfer(const Renderer3ds::PicaDisplayTransferView& transfer, std::string* error) override;
    bool ClearPicaRenderTarget(std::uint64_t targetKey, std::uint32_t targetKeyWord, std::string* error) override;
    bool SubmitPicaMemoryFill(const Renderer3ds::PicaMemoryFillView& fill, std::string* error) override;

    const char* GetName() override;
    int GetMaxTextureSize() override;
    std::pair<bool, bool> GetClipParameters() override;
    void UnloadShader(ShaderProgram* program) override;
    void LoadShader(ShaderProgram* program) override;
    void ClearShaderCache() override;
    ShaderProgram* CreateAndLoadNewShader(std::uint64_t shaderId0, std::uint64_t shaderId1) override;
    ShaderProgram* LookupShader(std::uint64_t shaderId0, std::uint64_t shaderId1) override;
    void ShaderGetInfo(ShaderProgram* program, std::uint8_t* inputCount, bool usedTextures[2]) override;
    std::uint32_t NewTexture() override;
    void SelectTexture(int unit, std::uint32_t texture) override;
    void UploadTexture(const std::uint8_t* rgba8, std::uint32_t width, std::uint32_t height) override;
    void SetSamplerParameters(int unit, bool linear, std::uint32_t wrapS, std::uint32_t wrapT) override;
    bool UploadTextureMipLevel(std::uint32_t level, const std::uint8_t* rgba8, std::uint32_t width,
                               std::uint32_t height) override;
    bool SetNativeSamplerParameters(int unit, const Renderer3ds::NativeSamplerState& sampler) override;
    void SetDepthTestAndMask(bool depthTest, bool depthMask) override;
    void SetZmodeDecal(bool decal) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetScissor(int x, int y, int width, int height) override;
    void SetUseAlpha(bool useAlpha) override;
    bool SetNativeBlendState(const Renderer3ds::NativeBlendState& blend) override;
    bool SetNativeCullMode(Renderer3ds::NativeCullMode cullMode) override;
    bool SetTavroNativeTransform(const float* columnMajor4x4) override;
    bool DrawTrianglesCached(std::uint64_t key, std::uint64_t revision, const float* vertices, std::uint64_t floatCount,
                             std::uint64_t triangleCount) override;
    void DrawTriangles(float* vertices, std::uint64_t floatCount, std::uint64_t triangleCount) override;
    // Throws std::runtime_error on a fatal failure; does nothing once initialised.
    void Init() override;
    // Never throws; safe in any state and more than once.
    void Shutdown() override;
    // Frame start, frame end and present.
    void OnResize() override;
    void StartFrame() override;
    bool HasActiveFrame() const override;
    void EndFrame() override;
    void FinishRender() override;
    void WaitForIdle() override;
    void ResumeFromBackground() override;
    bool PublishPicaFrameTemporalSample(const Renderer3ds::PicaFrameTemporalSample& sample) override;
    bool QueuePicaCompletion(std::uint64_t completion, std::string* error) override;
    std::vector<std::uint64_t> TakePicaCompletions() override;
    // Renderer state for savestates (gfx_vulkan_pica_state.cpp, gfx_vulkan_pica_reset.cpp).
    bool CapturePicaColorTargets(std::vector<Renderer3ds::PicaRenderTargetColorSnapshot>& targets,
                                 std::string* error) override;
    bool RestorePicaColorTargets(std::span<const Renderer3ds::PicaRenderTargetColorSnapshot> targets,
                                 std::string* error) override;
    bool CapturePicaPresentationState(Renderer3ds::PicaPresentationStateSnapshot& state, std::string* error) override;
    bool RestorePicaPresentationState(const Renderer3ds::PicaPresentationStateSnapshot& state,
                                      std::string* error) override;
    bool CapturePicaTextureCache(std::vector<Renderer3ds::PicaTextureCacheEntrySnapshot>& entries,
                                 std::string* error) override;
    bool RestorePicaTextureCache(std::span<const Renderer3ds::PicaTextureCacheEntrySnapshot> entries,
                                 std::string* error) override;
    bool ResetPicaState(std::string* error) override;
    int CreateFramebuffer() override;
    void UpdateFramebufferParameters(int framebuffer, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t msaaLevel, bool invertY, bool renderTarget, bool hasDepth,
                                     bool canExtractDepth) override;
    bool UpdateFramebufferParametersWithColorFormat(int framebuffer, std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t msaaLevel, bool invertY, bool renderTarget,
                                                    bool hasDepth, bool canExtractDepth,
                                                    GfxFramebufferColorFormat colorFormat) override;
    bool SupportsTavroShadow2dR32uiPipeline() const override;
    bool BindTavroShadow2dTexture(int framebuffer, std::uint32_t unit) override;
    bool SetTavroShadow2dShaderParameters(std::uint32_t parameter, bool first, bool second) override;
    bool SupportsTavroPicaFogLut() const override;
    bool SetTavroPicaFogShaderParameters(const std::uint32_t* lut, std::uint64_t count, bool enabled,
                                         std::uint64_t revision) override;
    bool SetTavroPicaAlphaTestShaderParameters(bool enabled, std::uint32_t function, std::uint8_t reference) override;
    bool SupportsTavroPicaTexture2() const override;
    bool StartTavroShadow2dDepthEncodePass(int framebuffer, std::uint32_t parameter) override;
    void EndTavroShadow2dDepthEncodePass() override;
    bool DrawTavroShadow2dDepthEncodedTriangles(float* vertices, std::uint64_t floatCount,
                                                std::uint64_t triangleCount) override;
    void StartDrawToFramebuffer(int framebuffer, float noiseScale) override;
    void CopyFramebuffer(int destination, int source, int sourceX0, int sourceY0, int sourceX1, int sourceY1,
                         int destinationX0, int destinationY0, int destinationX1, int destinationY1) override;
    void ClearFramebuffer(bool color, bool depth) override;
    void ReadFramebufferToCPU(int framebuffer, std::uint32_t width, std::uint32_t height,
                              std::uint16_t* pixels) override;
    void ResolveMSAAColorBuffer(int target, int source) override;
    PixelDepthMap GetPixelDepth(int framebuffer, const std::set<std::pair<float, float>>& points) override;
    void* GetFramebufferTextureId(int framebuffer) override;
    void SelectTextureFb(int framebuffer) override;
    void DeleteTexture(std::uint32_t texture) override;
    void SetTextureFilter(FilteringMode mode) override;
    FilteringMode GetTextureFilter() override;
    void SetSrgbMode() override;
    void* GetTextureById(int texture) override;
    void SetCurrentPrimDepth(float depth) override;

    void PrepareNativePicaPrograms(std::span<const Renderer3ds::PicaVertexArtifact> programs) override;
    bool UsesAlwaysAvailablePrograms() const override;
    void RegisterTitlePassPrograms(std::span<const Renderer::PassShaderArtifact> programs) override;
    Renderer3ds::PicaPreparationStatus PreparationStatus() const override;

    // The swap-chain extent; (0, 0) before the swap chain exists.
    std::pair<std::uint32_t, std::uint32_t> OverlayOutputSize() const override;
    bool PrepareOverlay(std::string* error) override;
    bool ApplyPresentationSettings(const Tavro::TitlePresentationSettingsView& settings, std::string* error) override;
    void SetPresentationSettingsHeld(bool held) override;
    bool PublishSceneView(const Tavro::TitleSceneViewSubmission& submission) override;
    bool ResetTitleState(std::string* error) override;

    // Joins the start-up preparation threads in order and leaves their list empty.
    void JoinStartupPreparation();

    // Pipeline cache files (the renderer cache directory joined with the file name; empty without a
    // directory). Throws for a relative "CORVANE_RENDERER_CACHE_DIR".
    static std::filesystem::path VulkanPipelineCachePath(bool nri);
    void CreatePipelineCache();
    void StorePipelineCache();

    // DLSS feature record: loaded by Init, prepared at frame start, stored at frame end.
    static std::filesystem::path DlssFeatureRecordPath();
    void LoadDlssFeatureRecord();
    void PrepareRecordedDlssFeature();
    void StoreDlssFeatureRecord();

    // Device queries; the two that need the surface run only once it exists.
    QueueFamilies FindQueueFamilies(VkPhysicalDevice device) const;
    bool DeviceSupportsSwapchain(VkPhysicalDevice device) const;
    SwapchainSupport QuerySwapchainSupport(VkPhysicalDevice device) const;
    // The adapter and queue facts device creation hands to the diagnostics.
    TavroVulkanAdapterDiagnostics AdapterDiagnostics() const;
    const Tavro::RendererValidationTelemetry& ValidationTelemetry() const { return mValidationTelemetry; }
    bool ValidationEnabled() const;

    // Frame command buffers, synchronisation and submission.
    void SubmitFrameCommandBuffer(VkCommandBuffer commandBuffer, VkFence fence, VkSemaphore signal,
                                  std::uint64_t signalValue);
    // The command buffer to go on recording in after the frame's work so far was submitted, signalling
    // `prefixValue`; the rest of the frame waits for `resumeValue`. Null, changing nothing, when the
    // frame cannot be split.
    VkCommandBuffer SplitFrameForExternalCompute(VkSemaphore timeline, std::uint64_t prefixValue,
                                                 std::uint64_t resumeValue);
    // Throw std::runtime_error when no memory type qualifies.
    std::uint32_t FindMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required) const;
    std::uint32_t FindReadbackMemoryType(std::uint32_t typeBits) const;
    // One device-local image and the texts its check is told (device/gfx_vulkan_device_image.h).
    struct NativePicaDeviceImageDesc;
    struct NativePicaDeviceImageTexts;
    // `image` and `memory` are written only once each is made, so what a failure leaves is destroyed with
    // its owner as usual.
    void CreateNativePicaDeviceImage(const NativePicaDeviceImageDesc& desc, const NativePicaDeviceImageTexts& texts,
                           void (*check)(VkResult, const char*), VkImage& image, VkDeviceMemory& memory);
    // `coherent`, when given, tells whether reads need no invalidation.
    BufferAllocation CreateReadbackBuffer(VkDeviceSize size, bool* coherent);

    // Swap chain.
    VkSurfaceFormatKHR ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) const;
    VkPresentModeKHR ChoosePresentMode(const std::vector<VkPresentModeKHR>& modes) const;
    VkExtent2D ChooseExtent(const VkSurfaceCapabilitiesKHR& capabilities) const;
    VkFormat FindDepthFormat() const;
    // True when a rebuild would give a different swap chain.
    bool SwapchainSurfaceChanged() const;
    void RecreateSwapchain();
    void BeginRenderPassIfNeeded();
    void ApplyDynamicViewportAndScissor();

    // Shader compilation and SPIR-V resolution; safe from several threads at once. Each throws
    // std::runtime_error when no module can be had.
    std::vector<std::uint32_t> CompileShaderSpirv(const std::string& source, bool vertex, const char* name);
    std::vector<std::uint32_t> ResolveNativePicaShaderSpirv(std::string_view source, Tavro::PicaAotShaderStage stage,
                                                            bool vertex, const char* name);
    // The render-pass compiler's ahead-of-time provider: fragment requests answered from the pack's
    // render-interface entries (a view into the pack) and counted as pack hits; empty otherwise.
    std::span<const std::uint32_t> ServeAotPassShader(std::string_view glsl, Renderer::SpirvStage stage);
    // Every shader store from the environment, before any shader exists (throws std::runtime_error), and
    // their inventories and statistics at shutdown (never throws); shaders/gfx_vulkan_aot_shaders.cpp.
    void ConfigureNativePicaAotShaders();
    void FinishNativePicaAotShaders();
    // The module belongs to the caller.
    VkShaderModule CreateShaderModuleFromSpirv(std::span<const std::uint32_t> words);
    // `words`, when given, receives the module's words.
    VkShaderModule CompileShaderModule(const std::string& source, bool vertex, const char* name,
                                       std::vector<std::uint32_t>* words);
    void CreateShaderResources();

    // Native PICA programs: the preparation job, its adoption on the draw thread and the lazy Vulkan
    // modules, done by fast/backends/vulkan_pica/gfx_vulkan_pica_programs.h with this renderer's
    // resolution, module creation and counters.
    using NativePicaShaderProgram = Renderer3ds::NativePicaShaderProgram;
    using NativePicaProgramPreparation = Renderer3ds::NativePicaProgramPreparation;
    using NativePicaUberUnavailable = Renderer3ds::NativePicaUberUnavailable;
    void PrepareNativePicaProgram(NativePicaProgramPreparation& preparation);
    bool AdoptNativePicaProgram(NativePicaShaderProgram& program, bool wait);
    void EnsureNativePicaVulkanShaderModules(const Renderer3ds::PicaDrawView& view, NativePicaShaderProgram& program);

    // Buffers, textures and immediate commands (the calling thread's; immediate work waits for the
    // graphics queue to go idle, so it must not overlap a frame submission on another thread).
    BufferAllocation CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags memoryProperties,
                                  bool map);
    // Never throws.
    void DestroyBuffer(BufferAllocation& allocation);
    void CreateFrameResources();
    void EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment);
    void CreateFallbackTexture();
    void CreateTextureImage(TextureRecord& record, const std::uint8_t* rgba8, std::uint32_t width,
                            std::uint32_t height);
    void UploadTextureLevel(TextureRecord& record, std::uint32_t level, const std::uint8_t* rgba8,
                            std::uint32_t width, std::uint32_t height);
    // Throws, submitting nothing, for any pair but undefined to transfer destination or shader
    // read-only, and transfer destination to shader read-only.
    void TransitionImageLayout(VkImage image, std::uint32_t baseMip, std::uint32_t mipCount, VkImageLayout from,
                               VkImageLayout to);
    void CopyBufferToImage(VkBuffer buffer, VkImage image, std::uint32_t width, std::uint32_t height,
                           std::uint32_t mipLevel);
    VkCommandBuffer BeginImmediateCommands();
    void EndImmediateCommands(VkCommandBuffer commandBuffer);
    // Never throws; an empty record stays empty.
    void DestroyTexture(TextureRecord& record);
    void RecreateSampler(TextureRecord& record);
    VkDescriptorSet AllocateTextureDescriptorSet();
    void ReleaseGuiTexture(TextureRecord& record);

    // The ImGui renderer back end, made on first use; the swap-chain teardown ends it.
    bool InitImGuiBackend() override;
    void ShutdownImGuiBackend() override;

    // Present worker.
    void StartPresentWorker();
    void StopPresentWorker();
    // Until the newest queued present of the slot was issued.
    void WaitForFramePresent(std::uint32_t slot);
    // Until the queue is empty and both slots' presents were issued.
    void WaitForAllPresents();
    // Queues the acquired image of the current frame slot.
    void EnqueuePresent();

private:
    // Tests and the frame benchmark drive single steps of a frame through it.
    friend struct GfxRenderingAPIVulkanTestAccess;
    friend struct VulkanEffectPassSteps;
    friend struct VulkanSwapchainSteps;
    friend struct VulkanFrameSteps;
    // Tests and benchmarks of shader resolution and resources set the stores up and read the tables.
    friend struct GfxRenderingAPIVulkanResourceTestAccess;

    void CreateInstance();
    void CreateSurface();
    void PickPhysicalDevice();
    void CreateLogicalDevice();

    void CreateCommandResources();
    void CreateSyncObjects();

    void CreateSwapchainResources();
    void DestroySwapchainResources();
    void CreateNoPresentTargets(VkFormat format, VkExtent2D extent);
    void CreateDepthResources();

    void PresentWorkerMain();

    // 0 windowed, 1 borderless, 2 exclusive, as the window is now.
    std::uint8_t WindowMode();

    GfxWindowBackendSDL2* mWindow = nullptr;

    // The Vulkan core handles (device/gfx_vulkan_device_core.h).
    std::unique_ptr<VulkanDeviceCore> mCore;
    // The adapter's identity, features, limits and queue facts (device/gfx_vulkan_adapter_facts.h).
    std::unique_ptr<VulkanAdapterFacts> mAdapter;

    ShaderPreparationMode mShaderPreparationMode = ShaderPreparationMode::Sync;

    // The DLSS feature record (passes/gfx_vulkan_dlss_feature_state.h).
    std::unique_ptr<VulkanDlssFeatureState> mDlssFeatures;

    // Scene frames, their publication and the grass pass's draw records (pica_draw/gfx_vulkan_pica_scene_state.h).
    std::unique_ptr<VulkanPicaSceneState> mPicaScene;

    // The frame start's settings step (frame/gfx_vulkan_frame_settings.h). Throws std::runtime_error when
    // the frame's effect graph cannot be used; the frame is then not opened.
    void PrepareFrameSettings();
    std::unique_ptr<FrameSettingsStep> mFrameSettings;

    // The background queue and the start-up preparation threads (shaders/gfx_vulkan_preparation_state.h).
    std::unique_ptr<VulkanPreparationState> mPreparation;

    // Render-interface interop, its passes and its swap chain (the context outlives all of them).
    Tavro::NriInteropContext mNriInterop;
    // The effect passes and global illumination (passes/gfx_vulkan_effect_passes.h).
    std::unique_ptr<VulkanEffectPasses> mPasses;
    std::unique_ptr<Tavro::NriSwapchain> mNriSwapchain;

    // The frame slots (frame/gfx_vulkan_frame_slots.h) and the recorders' view (frame/gfx_vulkan_frame_recording.h).
    std::unique_ptr<VulkanFrameSlots> mFrameSlots;
    VulkanFrameRecording* mFrame = nullptr;

    // The swap chain and its per-image objects (device/gfx_vulkan_swapchain_state.h).
    std::unique_ptr<VulkanSwapchainState> mSwapchainState;
    bool mVsyncRequested = true;

    // Shader stores, SPIR-V resolution and native program tables (shaders/gfx_vulkan_shader_stores.h).
    std::unique_ptr<VulkanShaderStores> mShaderStores;

    // Present worker: its thread, request queue, sequences and reports (device/gfx_vulkan_present_worker.h),
    // and the presentation path, acquire and present calls and settings (device/gfx_vulkan_presentation_state.h).
    std::unique_ptr<VulkanPresentationState> mPresentation;
    std::unique_ptr<VulkanPresentWorker> mPresentWorker;

    bool mInitialized = false;
    float mInternalResolutionScale = 1.0f;
    std::unique_ptr<VulkanScanoutProbe> mScanoutProbe;
    std::unique_ptr<TavroVulkanGpuProfiler> mGpuProfiler;

    bool mImGuiBackendInitialized = false;
    // Textures, slots, fallbacks and retire lists (legacy/gfx_vulkan_texture_tables.h).
    std::unique_ptr<VulkanTextureTables> mTextureTables;

    std::unique_ptr<TavroVulkanDiagnostics> mDiagnostics;
    Tavro::RendererValidationTelemetry mValidationTelemetry;
    std::unique_ptr<TavroVulkanValidation> mValidation;

    // Scene surfaces exposed to the passes, and the tracked state of render-interface images.
    std::unique_ptr<Tavro::ResourceStateTracker> mResourceStates;
    std::unique_ptr<Tavro::SceneSurfaceRegistry> mSceneSurfaces;  // forgets into the tracker

    // Legacy compatibility programs and their pipelines.
public:
    using PipelineKey = LegacyPipelineKey;
    VulkanShaderProgram BuildShaderProgram(std::uint64_t id0, std::uint64_t id1) const;
    std::string BuildVertexShaderSource(const VulkanShaderProgram& program) const;
    std::string BuildFragmentShaderSource(std::uint64_t id0, std::uint64_t id1) const;
    PipelineKey BuildPipelineKey(const VulkanShaderProgram& program) const;
    // Throws for a program whose inputs the vertex layout cannot hold, and when creation fails.
    VkPipeline GetOrCreatePipeline(const VulkanShaderProgram& program);
    // Legacy pipelines; the swap-chain teardown runs it, since they name the main render pass.
    void DestroyPresentationPipelines();
    void DestroyNativePicaPipelines();
    void DestroyGraphicsPipelines();

private:
    // Tests and the benchmark set the draw state and read the tables.
    friend struct GfxRenderingAPIVulkanLegacyTestAccess;
    friend struct VulkanLegacySteps;

    // The legacy drawing interface's state (legacy/gfx_vulkan_legacy_draw_state.h).
    std::unique_ptr<VulkanLegacyDrawState> mLegacy;

    // Legacy drawing interface: draws, cached vertex buffers, framebuffer slots, read-backs, ImGui.
public:
    static constexpr std::size_t kMaxCachedVertexBuffers = 1024;
    static constexpr std::uint32_t kDrawUniformBytes = 608;

    struct CachedVertexBuffer;

    struct OffscreenFramebufferRecord;

    // The common draw of the two packed-float draws; throws on a stride mismatch or a full arena.
    void DrawTrianglesFromBuffer(VkBuffer buffer, std::uint64_t offset, std::uint64_t floatCount,
                                 std::uint64_t triangleCount);
    void NewImGuiFrame() override;
    void RenderImGuiDrawData(ImDrawData* drawData) override;
    bool ImGuiBackendReady() const override { return mImGuiBackendInitialized; }
    // Ends an active frame (submitted, not presented); empty when there is nothing to read.
    std::vector<std::uint8_t> ReadSwapchainRgba8(std::uint32_t& width, std::uint32_t& height, bool& bgra);
    bool ReadFramebufferRgb8ToCPU(std::uint32_t width, std::uint32_t height, std::uint8_t* rgb) override;

private:
    friend struct GfxRenderingAPIVulkanLegacyDrawTestAccess;

    // Shadow2d depth-encode path: the R32UI targets, their render pass and pipeline, the encode pass.
public:
    void CreateTavroShadow2dRenderPass();
    bool CreateTavroShadow2dFramebuffer(OffscreenFramebufferRecord& record, std::uint32_t width,
                                        std::uint32_t height, bool hasDepth);
    // Never throws; the record is all-zero afterwards.
    void DestroyOffscreenFramebuffer(OffscreenFramebufferRecord& record);
    void CreateTavroShadow2dDepthEncodePipeline();

private:
    friend struct GfxRenderingAPIVulkanShadow2dTestAccess;
    // The path's objects and saved draw state (shadow2d/gfx_vulkan_shadow2d_state.h).
    std::unique_ptr<VulkanShadow2dState> mShadow2d;

    // Raw-copy encode: a colour attachment as the guest's PICA bytes, encoded on the GPU and read back.
public:
    // Grows the encode image and read-back buffer to hold `byteCount` bytes and makes the sampler and
    // pipeline once; false with the reason for capabilities or limits, throws on Vulkan failures.
    bool EnsureRawCopyEncodeResources(std::uint32_t byteCount, std::string* error);
    bool EnsureRawCopySampler(std::string* error);
    // Records the encode of the colour image (resting as a colour attachment, where it is left) into
    // the read-back buffer. Throws for refused geometry or missing resources.
    bool RecordRawCopyEncode(VkCommandBuffer commandBuffer, VkImage colorImage, VkImageView colorView,
                             std::uint32_t imageWidth, std::uint32_t imageHeight, std::uint32_t nativeWidth,
                             std::uint32_t nativeHeight, std::uint8_t format, std::uint32_t byteCount);
    // The first `byteCount` encoded bytes once the recorded encode has completed; non-coherent memory is
    // invalidated first. Throws when the staging is unmapped or too small.
    void ReadRawCopyEncodeBytes(std::uint32_t byteCount, std::vector<std::uint8_t>& bytes);
    // Never throws.
    void DestroyRawCopyEncodeResources();
    // Throws `message` as std::runtime_error unless the result is VK_SUCCESS.
    static void RequireCopyVk(VkResult result, const char* message);

private:
    friend struct GfxRenderingAPIVulkanRawCopyTestAccess;
    // The raw-copy encoder's objects (copies/gfx_vulkan_raw_copy_encode_resources.h).
    std::unique_ptr<VulkanRawCopyEncodeResources> mRawCopyEncode;

    // Native PICA render targets, display images, native passes and their shader resources.
public:
    using NativePicaRenderTargetKey = Renderer3ds::NativePicaRenderTargetKey;
    using NativePicaRenderTarget = Renderer3ds::NativePicaRenderTarget;
    using NativePicaDisplayImage = Renderer3ds::NativePicaDisplayImage;
    using NativePicaDisplayImageMap = std::map<Renderer3ds::NativePicaDisplayImageKey, NativePicaDisplayImage>;

private:
    friend struct GfxRenderingAPIVulkanPicaTargetTestAccess;
    friend struct VulkanPicaTargetSteps;
    NativePicaRenderTarget& GetOrCreateNativePicaRenderTarget(const Renderer3ds::PicaDrawView& view,
                                                              std::uint32_t width, std::uint32_t height);
    NativePicaRenderTarget& GetOrCreateNativePicaRenderTarget(const NativePicaRenderTargetKey& key, std::uint32_t width,
                                                              std::uint32_t height);
    void DestroyNativePicaRenderTarget(NativePicaRenderTarget& target);
    NativePicaDisplayImage& GetOrCreateNativePicaDisplayImage(std::uint64_t ns, std::uint32_t address,
                                                              std::uint32_t width, std::uint32_t height);
    NativePicaDisplayImage& GetOrCreateNativePicaDisplayImage(NativePicaDisplayImageMap& map, std::uint64_t ns,
                                                              std::uint32_t address, std::uint32_t width,
                                                              std::uint32_t height);
    void DestroyNativePicaDisplayImage(NativePicaDisplayImage& image);
    void ReleaseRetiredNativePicaDisplayImages(std::uint32_t frameSlot);
    void DestroyNativePicaSceneBeforeUiImages();
    void ResetNativePicaRenderTargets(bool keepDisplayImages);
    void ApplyInternalResolutionScale(float scale);
    // The camera for effects of `target`: the latest one, refined by what the target's draws of this
    // frame agreed on; none without a published camera.
    std::optional<Renderer3ds::PicaPerspectiveCameraState> SamplePerspective(
        const NativePicaRenderTarget* target) const;

    void CreateNativePicaRenderPass();
    void BeginNativePicaRenderPass(NativePicaRenderTarget& target);
    void EndNativePicaRenderPass();
    // Runs the directional shadow pass for the anchor at most once per sequence and target in a frame.
    bool TryRenderDirectionalShadowMap(NativePicaRenderTarget& target, const Tavro::GraphicsSettings& settings,
                                       const Renderer3ds::PicaCompositionStageAnchor& anchor);
    // Renders the target's point-light shadow maps for the anchor at most once per sequence and target.
    bool TryRenderPointShadowMaps(NativePicaRenderTarget& target, const Tavro::GraphicsSettings& settings,
                                  const Renderer3ds::PicaCompositionStageAnchor& anchor);
    // Prepares and draws the target's interactive grass at most once per frame; true when grass is (or
    // already was) drawn into it. `invocationKind` is the geometry provider's invocation kind.
    bool TryRenderInteractiveGrass(NativePicaRenderTarget& target, const Tavro::GraphicsSettings& settings,
                                   std::uint8_t invocationKind);
    void ApplyNativePicaSampleCount(VkSampleCountFlagBits requested);
    void ForgetNativePicaEffectNriTextures();

    void CreateNativePicaShaderResources();
    void DestroyNativePicaShaderResources();
    VkDescriptorSet AllocateNativePicaDescriptorSet();

    // The targets' state (pica_targets/gfx_vulkan_pica_target_state.h).
    std::unique_ptr<VulkanPicaTargetState> mPicaTargets;

    // Guide attachments of native render targets: made on first use, cleared at every re-preparation.
    friend struct GfxRenderingAPIVulkanPicaGuideTestAccess;
    Renderer3ds::PicaAttachmentRequirements ActivePicaAttachmentRequirements() const;
    void PrepareNativePicaTargetAttachments(NativePicaRenderTarget& target);
    void PrepareNativePicaBaseGuides(NativePicaRenderTarget& target);
    void PrepareNativePicaDiffuseAlbedoGuide(NativePicaRenderTarget& target, bool reset);
    void AllocateNativePicaAuxiliaryImage(NativePicaRenderTarget& target, VkFormat format,
                                          VkSampleCountFlagBits samples, VkImage& image, VkDeviceMemory& memory,
                                          VkImageView& view);
    VkFramebuffer NativePicaFramebuffer(NativePicaRenderTarget& target, bool plain);
    void EndNativePicaAndLegacyPasses();
    // Ends the open passes and begins the overlay pass over what the frame drew; throws when the swap
    // chain has none.
    void BeginLegacyOverlayRenderPass();
    static void CheckAttachmentVk(VkResult result, const char* what);
    // The frame's compiled composition sequence; a dependency flush asks for no guides.
    std::unique_ptr<Renderer3ds::PicaCompositionSchedule> mPicaCompositionSchedule;
    // Memory fills and native clears.
    friend struct GfxRenderingAPIVulkanPicaFillTestAccess;
    void ApplyPendingNativePicaMemoryFills(NativePicaRenderTarget& target);
    void PaintNativePicaPictureBars(const Renderer3ds::PicaCanvasSurround& surround);

    // Scanout: the plain Vulkan pipelines (0 base, 1 overlay, against the swap chain's render passes)
    // the display graph falls back to, one pair per specialised program (by the switches' index), and
    // the NRI scanout and display copy passes.
    friend struct GfxRenderingAPIVulkanPicaScanoutTestAccess;
    void CreateNativePicaScanoutPipeline(Tavro::PicaScanoutProgramSwitches switches = {});
    VkDescriptorSet AllocateNativePicaScanoutDescriptorSet();

    // Display transfers, the display effect graph and its scanout or copy-path boundary.
public:
    struct GpuTextureCopySourceImport;   // copies/gfx_vulkan_gpu_texture_copy_tables.h
    struct NativePicaTargetEndDispatch;  // display/gfx_vulkan_display_path_state.h
    static NativePicaTargetEndDispatch ResolveNativePicaTargetEndDispatch(
        const Renderer3ds::PicaCompositionSchedule& schedule, const Renderer::ExtensionPassSchedulePlan& directionalShadowMap,
        const Renderer::ExtensionPassSchedulePlan& pointShadowMap, bool grassProviderValid,
        const Renderer3ds::PicaCompositionTargetReference& target, std::uint64_t drawIdentity, bool targetHasGrass,
        bool grassAlreadyDrawn);
    bool ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t drawIdentity,
                                       GpuTextureCopySourceImport& out, std::string* error,
                                       const Renderer3ds::PicaCompositionStageAnchor* anchor);
    // Contract violations throw; a false return carries its message in `error`.
    bool ExecuteNativePicaDisplayGraph(const Renderer3ds::PicaDisplayTransferView& view,
                                       const NativePicaDisplayImage& image, NativePicaRenderTarget* target,
                                       GpuTextureCopySourceImport* copyImport, std::string* error,
                                       bool preUiComposition);
    // Every client of transient or screen-sized images drops them, so the arena can be reconfigured.
    void ReleaseEffectGraphImageClients();

private:
    friend struct GfxRenderingAPIVulkanPicaTransferTestAccess;
    friend struct VulkanDisplayGraphSteps;  // the graph's stages (display/gfx_vulkan_display_graph_steps.h)
    bool SubmitNativePicaTextureCopy(const Renderer3ds::PicaDisplayTransferView& view, std::string* error);
    bool NativePicaSceneFullyResolvedForTarget(std::uint64_t ns, std::uint32_t colorAddress) const;

public:
    // Publishes the global-illumination status when it changed since the last publication.
    void PublishGlobalIlluminationStatus(Tavro::GlobalIlluminationMode mode);
    // Reports that a planned upscaler produced no frame.
    void WithdrawFailedUpscaler(Tavro::UpscalerProvider provider);
private:

    // The display path's state (display/gfx_vulkan_display_path_state.h).
    std::unique_ptr<VulkanDisplayPathState> mDisplayPath;
    friend struct GfxRenderingAPIVulkanDisplayGraphTestAccess;

    // Geometry registry and placement, water surfaces, ripples and flow.
public:
    struct NativePicaGeometryPlacement;
    struct NativePicaGeometryBuffer;
    struct NativePicaGeometryArena;
    struct NativePicaWaterSurface;

    // Throws std::runtime_error.
    NativePicaGeometryPlacement PlaceNativePicaGeometry(const Tavro::PicaGeometryResolveResult& result,
                                                        TavroVulkanNativePicaCpuTimings* timings);
    void RetireNativePicaGeometry(std::uint64_t identityKey);
    void ReleaseRetiredNativePicaGeometryBuffers(std::uint32_t frameSlot);
    void DestroyNativePicaGeometryResources();
    // Loaded at the first call; null when none is configured or it could not be read.
    const Renderer3ds::PicaWaterTextureCatalog* WaterTextureCatalog();
    // Throws std::runtime_error for failed geometry preparation or a refused topology.
    NativePicaWaterSurface ResolveNativePicaWaterSurface(const Renderer3ds::PicaDrawView& view);
    // Advances at most once per frame; valid until the next call.
    const std::array<Renderer3ds::PicaWaterRing, Renderer3ds::kPicaWaterRingCount>& AdvanceWaterRipples(
        const Renderer3ds::PicaSceneWaterBodies& bodies, float time);

private:
    friend struct GfxRenderingAPIVulkanPicaGeometryTestAccess;
    // Geometry and water state (pica_draw/gfx_vulkan_pica_geometry_state.h).
    std::unique_ptr<VulkanPicaGeometryState> mPicaGeometry;

    // Native PICA textures, lighting tables and material bundles, all on the frame-recording thread.
public:
    using NativePicaTextureKey = Renderer3ds::NativePicaTextureKey;
    struct NativePicaLightingLutTexture;
    struct NativePicaMaterialBundle;
    struct NativePicaMaterialEntry;
    // Null with the message in `error`. `contentHash` is the view's precomputed hash, null without one.
    TextureRecord* GetOrCreateNativePicaTexture(const Renderer3ds::PicaTextureView& view, std::string* error,
                                                std::uint64_t generation, std::uint64_t drawIdentity,
                                                const std::uint64_t* contentHash);
    TextureRecord* GetOrCreateNativePicaLightingLut(const Renderer3ds::PicaLightingLutView& view, std::string* error);
    // The bundle a draw may use now, or null.
    NativePicaMaterialBundle* GetOrCreateNativePicaMaterial(
        const std::shared_ptr<const ::Tavro::Renderer::RaziziPbrMaterial>& material);

private:
    friend struct GfxRenderingAPIVulkanPicaTextureTestAccess;
    friend struct VulkanPicaTextureSteps;
    void RetireNativePicaTexturesOfOtherGenerations(std::uint64_t generation);
    TextureRecord& CreateGpuCopiedTextureRecord(const NativePicaTextureKey& key, const Renderer3ds::PicaTextureView& view,
                                                std::uint32_t width, std::uint32_t height);
    // These throw std::runtime_error with the failure's message.
    void CreateNativePicaTextureStorage(TextureRecord& record, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t levels, VkFormat format, bool storage);
    void CreateNativePicaTextureImage(TextureRecord& record, std::span<const std::uint8_t> bytes, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t levels, VkFormat format, bool storage);
    void UploadNativePicaTextureRows(TextureRecord& record, std::span<const std::uint8_t> bytes, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t level, std::uint32_t levels, VkFormat format,
                                     std::uint32_t firstRow, std::uint32_t rowCount);
    // Never throws; the objects wait in the current slot's retire list.
    void RetireNativePicaTexture(TextureRecord& record);
    void RetireNativePicaMaterial(NativePicaMaterialBundle& bundle);

    // The texture cache's state (pica_textures/gfx_vulkan_pica_texture_cache.h).
    std::unique_ptr<VulkanPicaTextureCache> mPicaTextures;
    // "CORVANE_RESIDENT_COUNTS", read at Init: the frame at whose start, and at shutdown, the counts of what
    // the caches keep are printed (gfx_vulkan_resident_counts.cpp); 0 when unset.
    std::uint64_t mResidentCountsFrame = 0;
    // Native PICA pipelines: one record per pipeline identity, holding its plain Vulkan pipeline and the id
    // under which the render-interface bridge would own one.
public:
    enum class NativePicaPipelineAcquisition : std::uint8_t {
        Blocking = 0,      // owned pipelines are created or completed by waiting
        Asynchronous = 1,  // owned pipelines are requested as jobs and polled; `pending` tells to draw else
        OwnedOnly = 2,     // like blocking, but never a plain Vulkan pipeline
    };
    // The record stays valid until the pipeline reset. Throws std::runtime_error for a draw whose vertex
    // input or state no pipeline can take; the record stays, so the next call tries again.
    const Renderer3ds::PicaDevicePipelineRecord* GetOrCreateNativePicaPipeline(
        const Renderer3ds::PicaDrawView& view, NativePicaShaderProgram& program, bool writesReactiveMask,
        Tavro::PicaShaderDomain domain, Tavro::PicaShaderInstrumentationFeature requested,
        Tavro::PicaShaderInstrumentationFeature applied, bool recordInventory, bool outlineOcclusionOnly,
        bool requireVulkanPipeline, NativePicaPipelineAcquisition acquisition, bool* pending);

private:
    friend struct GfxRenderingAPIVulkanPicaPipelineTestAccess;
    friend struct VulkanPicaPipelineSteps;
    struct NativePicaVertexInput;

    // Pipeline prewarm: at frame start, every manifest pipeline of the frame's profile, once per profile
    // until the pipeline reset. Nothing in a run enables it yet; the manifest and the pack are handed in.
public:
    void PrewarmNativePicaPipelines();

private:
    // Pipeline records, inventory, manifest, prewarm state and the bridge (shaders/gfx_vulkan_pica_pipeline_tables.h).
    std::unique_ptr<VulkanPicaPipelineTables> mPicaPipelines;

    // GPU texture copies: copy surfaces and their tables, guest-memory coherence, textures derived
    // from copy surfaces and the copy dumps.
public:
    // The copy records (copies/gfx_vulkan_gpu_texture_copy_tables.h).
    using GpuTextureCopySurface = VulkanGpuTextureCopySurface;
    using GpuTextureCopyFallback = VulkanGpuTextureCopyFallback;
    using GpuTextureCopyDerivation = VulkanGpuTextureCopyDerivation;

    bool SetPinnedPicaTextureCopies(std::span<const Renderer3ds::PicaTextureCopyReference> copies,
                                    std::string* error) override;
    // Resolves every lazily produced guest byte first; throws when the session cannot.
    void DestroyGpuTextureCopySurfaces();
    void RetireGpuTextureCopySurfacesForTargetReset();
    // Splits the active frame so that the work recorded so far completes; throws on Vulkan failures.
    void FlushGpuTextureCopyPrefix();
    void MaterializeRestoredGpuTextureCopyProducers();
    // Never 0; the same for the same references in any order.
    static std::uint64_t GpuTextureCopyReferenceIdentity(const Renderer3ds::PicaTextureView& view, std::uint64_t ns);
    bool BuildGpuTextureCopyDerivation(const Renderer3ds::PicaTextureView& view, std::uint64_t ns,
                                       GpuTextureCopyDerivation& derivation, GpuTextureCopyFallback* fallback,
                                       std::string* error) const;
    bool SampledFootprintInsideOwnedRect(const Renderer3ds::PicaDrawView& draw, const TextureRecord& record) const;
    // Writes "<prefix><suffix>" and prints its line; never fails the caller.
    static void WriteGpuTextureCopyDump(const std::string& prefix, const char* suffix, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t cellWidth, std::uint32_t cellHeight,
                                        std::span<const std::uint8_t> rgba8);

private:
    friend struct GfxRenderingAPIVulkanPicaCopyTestAccess;
    friend struct VulkanGpuTextureCopySteps;
    bool CaptureGpuTextureCopySource(const GpuTextureCopySourceImport& source, GpuTextureCopySurface& surface);
    void PublishGpuTextureCopySurface(GpuTextureCopySurface& surface);
    bool ReadGpuTextureCopyBytes(std::uint64_t producer, std::uint32_t address, std::span<std::uint8_t> bytes);
    void RetireGpuTextureCopyProducers(std::uint64_t frameSerial);
    void DestroyGpuTextureCopySurface(std::uint64_t producer);
    bool RecordGpuTextureCopyBaseFill(const GpuTextureCopyDerivation& derivation, VkImage baseImage,
                                      const TextureRecord& record);
    bool RecordGpuTextureCopyDerivation(const GpuTextureCopyDerivation& derivation, TextureRecord& record);
    void DumpGpuTextureCopyCapture(const GpuTextureCopySurface& surface);
    void DumpGpuTextureCopyConsumer(VkImage image, std::uint32_t width, std::uint32_t height,
                                    const Renderer3ds::PicaTextureView& view, std::uint64_t producer,
                                    std::uint8_t encoding, bool sceneEffects);
    // One level of a colour image read back through a one-off command buffer.
    std::vector<std::uint8_t> CaptureNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t bytesPerTexel, VkImageLayout layout,
                                                          std::uint32_t stageMask, std::uint32_t accessMask,
                                                          std::uint32_t mipLevel);
    // Level 0 of a colour image written, or cleared, through a one-off command buffer; depth and stencil
    // moved in and out of a depth image in the backend's depth format. Each throws std::runtime_error.
    void RestoreNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t bytesPerTexel, std::span<const std::uint8_t> bytes,
                                     VkImageLayout oldLayout, std::uint32_t oldStageMask, std::uint32_t oldAccessMask,
                                     VkImageLayout newLayout, std::uint32_t newStageMask, std::uint32_t newAccessMask);
    void ClearNativePicaColorImage(VkImage image, const VkClearColorValue& value, VkImageLayout layout,
                                   std::uint32_t stageMask, std::uint32_t accessMask);
    void CaptureNativePicaDepthStencilImage(VkImage image, std::uint32_t width, std::uint32_t height,
                                            std::vector<float>& depth, std::vector<std::uint8_t>& stencil);
    void RestoreNativePicaDepthStencilImage(VkImage image, std::uint32_t width, std::uint32_t height,
                                            std::span<const float> depth, std::span<const std::uint8_t> stencil);
    friend struct GfxRenderingAPIVulkanPicaStateTestAccess;
    friend struct VulkanPicaStateSteps;

    // The copy tables (copies/gfx_vulkan_gpu_texture_copy_tables.h).
    std::unique_ptr<VulkanGpuTextureCopyTables> mGpuCopies;
    // Composition-sequence publication, sequence-draw preparation and the before-draw anchors.
public:
    bool PublishPicaCompositionSequence(const Renderer3ds::PicaCompositionSequenceView& sequence,
                                        std::string* error) override;
    bool WantsPicaSequenceDrawPreparation(const Renderer3ds::PicaCompositionDrawReference& draw) const override;
    bool PreparePicaSequenceDraw(const Renderer3ds::PicaDrawView& draw, std::string* error) override;
    // Runs the stages anchored just before the draw; draw submission calls it once the draw's target is
    // bound. Throws std::runtime_error.
    void ExecuteNativePicaBeforeDrawAnchors(NativePicaRenderTarget& target, const Renderer3ds::PicaDrawView& view,
                                            double& shadowMilliseconds, double& grassMilliseconds);
    void TryRenderWorldDebugLines(NativePicaRenderTarget& target);
    // The caster state kept across frames for a draw, or null when none applies (no identity, or two
    // draws claimed the key in one frame). Stays valid while the entry is in use.
    Renderer3ds::PicaShadowCasterAnchor* ShadowCasterAnchor(std::uint64_t geometryIdentity,
                                                            const Renderer3ds::PicaTemporalIdentity& temporal,
                                                            std::uint64_t drawIdentity);

    struct NativePicaSequenceConsumers;
    struct NativePicaSequenceSwitches;
    struct NativePicaSequenceHooks;

private:
    friend struct GfxRenderingAPIVulkanPicaSequenceTestAccess;
    friend struct VulkanPicaSequenceSteps;
    // The sequence's state (pica_draw/gfx_vulkan_pica_sequence_state.h).
    std::unique_ptr<VulkanPicaSequenceState> mPicaSequence;

public:
    // The surface calibration trace (gfx_vulkan_pica_calibration_trace.cpp): the draw path classifies
    // each native draw of a captured frame; finish-render writes the report.
    void TraceSurfaceCalibrationDraw(const Renderer3ds::PicaDrawView& view, const Tavro::PicaShaderPipelineResult& result,
                                     const std::optional<Renderer3ds::PicaSurfaceLightingUniforms>& uniforms,
                                     bool candidate, bool debugExempt, bool authoredAppearance, bool isolated,
                                     bool perspective, bool uber);
    void FinishSurfaceCalibrationTrace();

private:
    // The draw path's records (pica_draw/gfx_vulkan_pica_draw_records.h and gfx_vulkan_pica_draw_state.h); its
    // stages, each over what the earlier stages of the same draw produced, are VulkanPicaDrawStages
    // (pica_draw/gfx_vulkan_pica_draw_stages.h).
public:
    struct NativePicaDrawPlacement;
    struct NativePicaDrawCaster;
    struct NativePicaDrawTextures;
    struct NativePicaSurfaceLighting;
    struct NativePicaDirectionalReceiver;
    struct NativePicaDrawCounters;
    // The draw's always-available program, or null with the key's reason (ResolveNativePicaUberProgram).
    NativePicaShaderProgram* ResolveUberNativePicaProgram(const Tavro::PicaShaderPipelineResult& result,
                                                          const Renderer3ds::PicaDrawView& view,
                                                          NativePicaUberUnavailable* reason);
    const NativePicaDrawCounters& NativePicaDrawCounts() const;
    // Device memory allocated through the buffer and device-image helpers since start-up.
    std::uint64_t DeviceMemoryAllocations() const { return mDeviceMemoryAllocations; }
    // Presentations of a buffer the guest drew itself, shown as the cleared swap-chain image.
    std::uint64_t ClearedPresentationsWithoutTarget() const;

private:
    friend struct GfxRenderingAPIVulkanPicaDrawSceneTestAccess;
    friend struct GfxRenderingAPIVulkanPicaDrawPipelineStageTestAccess;
    friend struct GfxRenderingAPIVulkanPicaDrawUniformsTestAccess;
    friend struct GfxRenderingAPIVulkanPicaDrawLightingTestAccess;
    friend struct VulkanPicaDrawStages;
    // The draw path's state (pica_draw/gfx_vulkan_pica_draw_state.h).
    std::unique_ptr<VulkanPicaDrawState> mPicaDraw;
    friend struct GfxRenderingAPIVulkanPicaDrawTestAccess;
    friend struct VulkanPicaDrawSteps;
    struct NativePicaDrawWork;  // pica_draw/gfx_vulkan_pica_draw_work.h
    std::uint64_t mDeviceMemoryAllocations = 0;
};

}  // namespace Fast

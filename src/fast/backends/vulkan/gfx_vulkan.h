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
}  // namespace Tavro::Renderer
namespace Fast::Tavro {
class NriSwapchain;
struct PicaShaderPipelineResult;
struct PicaGeometryResolveResult;
class SceneSurfaceRegistry;
class ResourceStateTracker;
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
struct PicaCanvasSurround;
struct PicaSurfaceLightingUniforms;
struct PicaCompositionStageAnchor;
struct PicaShadowCasterAnchor;
class PicaWaterTextureCatalog;
struct PicaCompositionTargetReference;
struct PicaTemporalIdentity;
class PicaCompositionSchedule;
}  // namespace Fast::Renderer3ds

namespace Fast {

// The components' own records, declared in their headers.
class FrameSettingsStep;
struct LegacyPipelineKey;
class TavroVulkanValidation;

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
struct VulkanEffectPassSteps;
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
struct VulkanBufferAllocation;
class VulkanSwapchainState;
struct VulkanTextureDescriptorKey;
struct VulkanFrameResources;
struct VulkanPresentRequest;
struct VulkanShaderProgram;

// "CORVANE_RENDERER_CACHE_DIR" (absolute, else throws), else the per-user cache folder, else empty.
std::filesystem::path VulkanShaderCacheDirectory();
// A drive letter, colon and root directory, or a network path with a root name of three or more characters.
bool IsAbsoluteWindowsCacheDirectory(std::wstring_view directory);

// The level range never reaches past the uploaded levels.
VkSamplerCreateInfo TextureSamplerCreateInfo(const Renderer3ds::NativeSamplerState& state,
                                             std::uint32_t uploadedLevels);

// Construction makes no Vulkan object and starts no thread; Init brings the device up, Shutdown releases it.
class GfxRenderingAPIVulkan : public GfxRenderingAPI,
                              public ImGuiHostRenderer,
                              public Tavro::TitleRenderBackend,
                              public Renderer3ds::PicaProgramPreparationBackend {
public:
    // The records live with their components (device/, legacy/, frame/).
    struct QueueFamilies;
    struct SwapchainSupport;
    using BufferAllocation = VulkanBufferAllocation;
    using TextureRecord = VulkanTextureRecord;
    using TextureDescriptorKey = VulkanTextureDescriptorKey;
    using FrameResources = VulkanFrameResources;
    using AotShaderKey = std::pair<Tavro::PicaAotShaderStage, std::uint64_t>;  // (stage, hash A)
    using PresentRequest = VulkanPresentRequest;
    using QueuePresentFunction = std::function<VkResult(VkQueue, const VkPresentInfoKHR*)>;
    using DeviceWaitIdleFunction = std::function<VkResult(VkDevice)>;
    using AcquireNextImageFunction =
        std::function<VkResult(VkDevice, VkSwapchainKHR, std::uint64_t, VkSemaphore, VkFence, std::uint32_t*)>;
    using BuiltinFragmentLookup = std::span<const std::uint32_t> (*)(const Renderer3ds::PicaShaderSourceIdentity&,
                                                                     bool renderInterfaceForm);

    enum class ShaderPreparationMode : std::uint8_t { Sync = 0, Complete = 1, Hybrid = 2, Uber = 3 };
    // "CORVANE_SHADER_PREPARATION": "uber", "hybrid" or "complete"; unset "hybrid", anything else "sync".
    static ShaderPreparationMode ParseShaderPreparationMode(const char* value);
    static const char* ShaderPreparationModeName(ShaderPreparationMode mode);
    // The device's support, unless "TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING" is "0".
    static bool PicaDynamicRenderingWanted(bool deviceSupports, const char* value);
    struct DlssFeatureRecord;                         // passes/gfx_vulkan_dlss_feature_state.h
    using PicaCopyCounters = VulkanPicaCopyCounters;  // copies/gfx_vulkan_gpu_texture_copy_tables.h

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
    bool CapturePicaColorTargets(std::vector<Renderer3ds::PicaRenderTargetColorSnapshot>& targets,
                                 std::string* error) override;
    bool RestorePicaColorTargets(std::span<const Renderer3ds::PicaRenderTargetColorSnapshot> targets,
                                 std::string* error) override;
    bool CanRestorePicaColorTargets(Tavro::AntiAliasingMode mode, std::string* error) const override;
    bool CapturePicaPresentationState(Renderer3ds::PicaPresentationStateSnapshot& state, std::string* error) override;
    bool RestorePicaPresentationState(const Renderer3ds::PicaPresentationStateSnapshot& state,
                                      std::string* error) override;
    bool CapturePicaTextureCache(std::vector<Renderer3ds::PicaTextureCacheEntrySnapshot>& entries,
                                 std::string* error) override;
    bool RestorePicaTextureCache(std::span<const Renderer3ds::PicaTextureCacheEntrySnapshot> entries,
                                 std::string* error) override;
    bool ResetPicaState(std::string* error) override;
    void KeepPictureOverLoad() override;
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

    // Joins the start-up preparation threads in order.
    void JoinStartupPreparation();
    // Empty without a cache directory; throws for a relative one.
    static std::filesystem::path VulkanPipelineCachePath(bool nri);
    void CreatePipelineCache();
    void StorePipelineCache();
    // Loaded by Init, prepared at frame start, stored at frame end.
    static std::filesystem::path DlssFeatureRecordPath();
    void LoadDlssFeatureRecord();
    void PrepareRecordedDlssFeature();
    void StoreDlssFeatureRecord();
    // The two that need the surface run only once it exists.
    QueueFamilies FindQueueFamilies(VkPhysicalDevice device) const;
    bool DeviceSupportsSwapchain(VkPhysicalDevice device) const;
    SwapchainSupport QuerySwapchainSupport(VkPhysicalDevice device) const;
    TavroVulkanAdapterDiagnostics AdapterDiagnostics() const;
    const Tavro::RendererValidationTelemetry& ValidationTelemetry() const { return mValidationTelemetry; }
    bool ValidationEnabled() const;

    void SubmitFrameCommandBuffer(VkCommandBuffer commandBuffer, VkFence fence, VkSemaphore signal,
                                  std::uint64_t signalValue);
    // Submits the frame so far (signalling `prefixValue`); the rest waits for `resumeValue`. Null when it cannot.
    VkCommandBuffer SplitFrameForExternalCompute(VkSemaphore timeline, std::uint64_t prefixValue,
                                                 std::uint64_t resumeValue);
    // Throw std::runtime_error when no memory type qualifies.
    std::uint32_t FindMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required) const;
    std::uint32_t FindReadbackMemoryType(std::uint32_t typeBits) const;
    struct NativePicaDeviceImageDesc;  // device/gfx_vulkan_device_image.h
    struct NativePicaDeviceImageTexts;
    // `image` and `memory` are written only once each is made.
    void CreateNativePicaDeviceImage(const NativePicaDeviceImageDesc& desc, const NativePicaDeviceImageTexts& texts,
                           void (*check)(VkResult, const char*), VkImage& image, VkDeviceMemory& memory);
    // `coherent`, when given, tells whether reads need no invalidation.
    BufferAllocation CreateReadbackBuffer(VkDeviceSize size, bool* coherent);
    VkSurfaceFormatKHR ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) const;
    VkPresentModeKHR ChoosePresentMode(const std::vector<VkPresentModeKHR>& modes) const;
    VkExtent2D ChooseExtent(const VkSurfaceCapabilitiesKHR& capabilities) const;
    VkFormat FindDepthFormat() const;
    bool SwapchainSurfaceChanged() const;  // a rebuild would give a different swap chain
    void RecreateSwapchain();
    void BeginRenderPassIfNeeded();
    // Whether the frame render pass could begin now (a frame open, no pass of the swap-chain image open).
    bool BaseRenderPassCanBegin() const;
    // Begins the frame render pass when a framebuffer clear waits for it: before a pass that loads the image.
    void RecordPendingSwapchainClear();
    // The base pass for the scanout: the colour clear (the letterbox bars) without the depth clear.
    void BeginScanoutRenderPassIfNeeded();
    void ApplyDynamicViewportAndScissor();

    // Safe from several threads at once; each throws when no module can be had.
    std::vector<std::uint32_t> CompileShaderSpirv(const std::string& source, bool vertex, const char* name);
    std::vector<std::uint32_t> ResolveNativePicaShaderSpirv(std::string_view source, Tavro::PicaAotShaderStage stage,
                                                            bool vertex, const char* name);
    // Fragment requests answered from the pack (a view into it) and counted as hits; empty otherwise.
    std::span<const std::uint32_t> ServeAotPassShader(std::string_view glsl, Renderer::SpirvStage stage);
    // The stores from the environment before any shader (throws); their statistics at shutdown (never throws).
    void ConfigureNativePicaAotShaders();
    void FinishNativePicaAotShaders();
    VkShaderModule CreateShaderModuleFromSpirv(std::span<const std::uint32_t> words);  // the caller's
    VkShaderModule CompileShaderModule(const std::string& source, bool vertex, const char* name,
                                       std::vector<std::uint32_t>* words);
    void CreateShaderResources();

    // Programs: prepared by a job, adopted on the draw thread, modules made lazily (vulkan_pica/).
    using NativePicaShaderProgram = Renderer3ds::NativePicaShaderProgram;
    using NativePicaProgramPreparation = Renderer3ds::NativePicaProgramPreparation;
    using NativePicaUberUnavailable = Renderer3ds::NativePicaUberUnavailable;
    void PrepareNativePicaProgram(NativePicaProgramPreparation& preparation);
    bool AdoptNativePicaProgram(NativePicaShaderProgram& program, bool wait);
    void EnsureNativePicaVulkanShaderModules(const Renderer3ds::PicaDrawView& view, NativePicaShaderProgram& program);

    // Immediate work waits for the graphics queue to go idle: never alongside a frame submission.
    BufferAllocation CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags memoryProperties,
                                  bool map);
    void DestroyBuffer(BufferAllocation& allocation);  // never throws
    void CreateFrameResources();
    void EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment);
    void CreateFallbackTexture();
    void CreateTextureImage(TextureRecord& record, const std::uint8_t* rgba8, std::uint32_t width,
                            std::uint32_t height);
    void UploadTextureLevel(TextureRecord& record, std::uint32_t level, const std::uint8_t* rgba8,
                            std::uint32_t width, std::uint32_t height);
    // Throws, submitting nothing, for a pair other than undefined or transfer-destination to a read layout.
    void TransitionImageLayout(VkImage image, std::uint32_t baseMip, std::uint32_t mipCount, VkImageLayout from,
                               VkImageLayout to);
    void CopyBufferToImage(VkBuffer buffer, VkImage image, std::uint32_t width, std::uint32_t height,
                           std::uint32_t mipLevel);
    VkCommandBuffer BeginImmediateCommands();
    void EndImmediateCommands(VkCommandBuffer commandBuffer);
    void DestroyTexture(TextureRecord& record);  // never throws
    // A record retired to a frame slot, once the slot's fence was waited; never throws.
    void DestroyRetiredTexture(TextureRecord& record);
    void RecreateSampler(TextureRecord& record);
    VkDescriptorSet AllocateTextureDescriptorSet();
    void ReleaseGuiTexture(TextureRecord& record);
    // Made on first use; the swap-chain teardown ends it.
    bool InitImGuiBackend() override;
    void ShutdownImGuiBackend() override;

    void StartPresentWorker();
    void StopPresentWorker();
    void WaitForFramePresent(std::uint32_t slot);  // the slot's newest queued present was issued
    void WaitForAllPresents();
    // Every device-wide wait while playing: the worker's presents first, and none starts until it
    // returns; it holds both queues' mutexes. VK_SUCCESS without a device.
    VkResult WaitForDeviceIdle();
    // The only host accesses to the queues: each holds the queue's mutex, the present the swap chain's too.
    VkResult SubmitToGraphicsQueue(const VkSubmitInfo& submit, VkFence fence);
    VkResult WaitForGraphicsQueue();
    VkResult PresentOnPresentQueue(const VkPresentInfoKHR& info);
    std::mutex& GraphicsQueueMutex();
    void EnqueuePresent();  // the current slot's acquired image

    using PipelineKey = LegacyPipelineKey;
    VulkanShaderProgram BuildShaderProgram(std::uint64_t id0, std::uint64_t id1) const;
    std::string BuildVertexShaderSource(const VulkanShaderProgram& program) const;
    std::string BuildFragmentShaderSource(std::uint64_t id0, std::uint64_t id1) const;
    PipelineKey BuildPipelineKey(const VulkanShaderProgram& program) const;
    // Throws for inputs the vertex layout cannot hold and when creation fails.
    VkPipeline GetOrCreatePipeline(const VulkanShaderProgram& program);
    // The swap-chain teardown runs it: the legacy pipelines name the main render pass.
    void DestroyPresentationPipelines();
    void DestroyNativePicaPipelines();
    void DestroyGraphicsPipelines();

    static constexpr std::size_t kMaxCachedVertexBuffers = 1024;
    static constexpr std::uint32_t kDrawUniformBytes = 608;
    struct CachedVertexBuffer;
    struct OffscreenFramebufferRecord;
    // Throws on a stride mismatch or a full arena.
    void DrawTrianglesFromBuffer(VkBuffer buffer, std::uint64_t offset, std::uint64_t floatCount,
                                 std::uint64_t triangleCount);
    void NewImGuiFrame() override;
    void RenderImGuiDrawData(ImDrawData* drawData) override;
    bool ImGuiBackendReady() const override { return mImGuiBackendInitialized; }
    // Ends an active frame without presenting it; empty when there is nothing to read.
    std::vector<std::uint8_t> ReadSwapchainRgba8(std::uint32_t& width, std::uint32_t& height, bool& bgra);
    bool ReadFramebufferRgb8ToCPU(std::uint32_t width, std::uint32_t height, std::uint8_t* rgb) override;

    void CreateTavroShadow2dRenderPass();
    bool CreateTavroShadow2dFramebuffer(OffscreenFramebufferRecord& record, std::uint32_t width,
                                        std::uint32_t height, bool hasDepth);
    void DestroyOffscreenFramebuffer(OffscreenFramebufferRecord& record);  // never throws; all-zero after
    void CreateTavroShadow2dDepthEncodePipeline();

    // False with the reason for capabilities or limits; throws on Vulkan failures.
    bool EnsureRawCopyEncodeResources(std::uint32_t byteCount, std::string* error);
    bool EnsureRawCopySampler(std::string* error);
    // The image rests as a colour attachment before and after. Throws for refused geometry.
    bool RecordRawCopyEncode(VkCommandBuffer commandBuffer, VkImage colorImage, VkImageView colorView,
                             std::uint32_t imageWidth, std::uint32_t imageHeight, std::uint32_t nativeWidth,
                             std::uint32_t nativeHeight, std::uint8_t format, std::uint32_t byteCount);
    // Once the recorded encode has completed; throws when the staging is unmapped or too small.
    void ReadRawCopyEncodeBytes(std::uint32_t byteCount, std::vector<std::uint8_t>& bytes);
    void DestroyRawCopyEncodeResources();  // never throws
    static void RequireCopyVk(VkResult result, const char* message);

    using NativePicaRenderTargetKey = Renderer3ds::NativePicaRenderTargetKey;
    using NativePicaRenderTarget = Renderer3ds::NativePicaRenderTarget;
    using NativePicaDisplayImage = Renderer3ds::NativePicaDisplayImage;
    using NativePicaDisplayImageMap = std::map<Renderer3ds::NativePicaDisplayImageKey, NativePicaDisplayImage>;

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
    // Contract violations throw.
    bool ExecuteNativePicaDisplayGraph(const Renderer3ds::PicaDisplayTransferView& view,
                                       const NativePicaDisplayImage& image, NativePicaRenderTarget* target,
                                       GpuTextureCopySourceImport* copyImport, std::string* error,
                                       bool preUiComposition);
    // Every client of transient or screen-sized images drops them.
    void ReleaseEffectGraphImageClients();

    void PublishGlobalIlluminationStatus(Tavro::GlobalIlluminationMode mode);  // when it changed
    void WithdrawFailedUpscaler(Tavro::UpscalerProvider provider);

    struct NativePicaGeometryPlacement;
    struct NativePicaGeometryBuffer;
    struct NativePicaGeometryArena;
    struct NativePicaWaterSurface;
    NativePicaGeometryPlacement PlaceNativePicaGeometry(const Tavro::PicaGeometryResolveResult& result,
                                                        TavroVulkanNativePicaCpuTimings* timings);
    void RetireNativePicaGeometry(std::uint64_t identityKey);
    void ReleaseRetiredNativePicaGeometryBuffers(std::uint32_t frameSlot);
    void DestroyNativePicaGeometryResources();
    // Loaded at the first call; null when none is configured or readable.
    const Renderer3ds::PicaWaterTextureCatalog* WaterTextureCatalog();
    NativePicaWaterSurface ResolveNativePicaWaterSurface(const Renderer3ds::PicaDrawView& view);
    // Advances at most once per frame; valid until the next call.
    const std::array<Renderer3ds::PicaWaterRing, Renderer3ds::kPicaWaterRingCount>& AdvanceWaterRipples(
        const Renderer3ds::PicaSceneWaterBodies& bodies, float time);

    using NativePicaTextureKey = Renderer3ds::NativePicaTextureKey;
    struct NativePicaLightingLutTexture;
    struct NativePicaMaterialBundle;
    struct NativePicaMaterialEntry;
    // `contentHash` is the view's precomputed hash, or null.
    TextureRecord* GetOrCreateNativePicaTexture(const Renderer3ds::PicaTextureView& view, std::string* error,
                                                std::uint64_t generation, std::uint64_t drawIdentity,
                                                const std::uint64_t* contentHash);
    TextureRecord* GetOrCreateNativePicaLightingLut(const Renderer3ds::PicaLightingLutView& view, std::string* error);
    NativePicaMaterialBundle* GetOrCreateNativePicaMaterial(
        const std::shared_ptr<const ::Tavro::Renderer::RaziziPbrMaterial>& material);

    enum class NativePicaPipelineAcquisition : std::uint8_t {
        Blocking = 0,      // owned pipelines are created or completed by waiting
        Asynchronous = 1,  // owned pipelines are requested as jobs and polled; `pending` tells to draw else
        OwnedOnly = 2,     // like blocking, but never a plain Vulkan pipeline
    };
    // Valid until the pipeline reset. Throws for input no pipeline can take; the next call tries again.
    const Renderer3ds::PicaDevicePipelineRecord* GetOrCreateNativePicaPipeline(
        const Renderer3ds::PicaDrawView& view, NativePicaShaderProgram& program, bool writesReactiveMask,
        Tavro::PicaShaderDomain domain, Tavro::PicaShaderInstrumentationFeature requested,
        Tavro::PicaShaderInstrumentationFeature applied, bool recordInventory, bool outlineOcclusionOnly,
        bool requireVulkanPipeline, NativePicaPipelineAcquisition acquisition, bool* pending);

    void PrewarmNativePicaPipelines();

    // copies/gfx_vulkan_gpu_texture_copy_tables.h
    using GpuTextureCopySurface = VulkanGpuTextureCopySurface;
    using GpuTextureCopyFallback = VulkanGpuTextureCopyFallback;
    using GpuTextureCopyDerivation = VulkanGpuTextureCopyDerivation;
    bool SetPinnedPicaTextureCopies(std::span<const Renderer3ds::PicaTextureCopyReference> copies,
                                    std::string* error) override;
    // Resolves lazily produced guest bytes first; throws when the session cannot.
    void DestroyGpuTextureCopySurfaces();
    void RetireGpuTextureCopySurfacesForTargetReset();
    // Splits the active frame so the work so far completes.
    void FlushGpuTextureCopyPrefix();
    void MaterializeRestoredGpuTextureCopyProducers();
    // Never 0; the same for the same references in any order.
    static std::uint64_t GpuTextureCopyReferenceIdentity(const Renderer3ds::PicaTextureView& view, std::uint64_t ns);
    bool BuildGpuTextureCopyDerivation(const Renderer3ds::PicaTextureView& view, std::uint64_t ns,
                                       GpuTextureCopyDerivation& derivation, GpuTextureCopyFallback* fallback,
                                       std::string* error) const;
    bool SampledFootprintInsideOwnedRect(const Renderer3ds::PicaDrawView& draw, const TextureRecord& record) const;
    // Writes "<prefix><suffix>"; never fails the caller.
    static void WriteGpuTextureCopyDump(const std::string& prefix, const char* suffix, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t cellWidth, std::uint32_t cellHeight,
                                        std::span<const std::uint8_t> rgba8);

    bool PublishPicaCompositionSequence(const Renderer3ds::PicaCompositionSequenceView& sequence,
                                        std::string* error) override;
    bool WantsPicaSequenceDrawPreparation(const Renderer3ds::PicaCompositionDrawReference& draw) const override;
    bool PreparePicaSequenceDraw(const Renderer3ds::PicaDrawView& draw, std::string* error) override;
    // The stages anchored just before the draw, once its target is bound.
    void ExecuteNativePicaBeforeDrawAnchors(NativePicaRenderTarget& target, const Renderer3ds::PicaDrawView& view,
                                            double& shadowMilliseconds, double& grassMilliseconds);
    void TryRenderWorldDebugLines(NativePicaRenderTarget& target);
    // Null without an identity or when two draws claimed the key in one frame.
    Renderer3ds::PicaShadowCasterAnchor* ShadowCasterAnchor(std::uint64_t geometryIdentity,
                                                            const Renderer3ds::PicaTemporalIdentity& temporal,
                                                            std::uint64_t drawIdentity);

    struct NativePicaSequenceConsumers;
    struct NativePicaSequenceSwitches;
    struct NativePicaSequenceHooks;
    // The draw path classifies each draw of a captured frame; finish-render writes the report.
    void TraceSurfaceCalibrationDraw(const Renderer3ds::PicaDrawView& view, const Tavro::PicaShaderPipelineResult& result,
                                     const std::optional<Renderer3ds::PicaSurfaceLightingUniforms>& uniforms,
                                     bool candidate, bool debugExempt, bool authoredAppearance, bool isolated,
                                     bool perspective, bool uber);
    void FinishSurfaceCalibrationTrace();
    struct NativePicaDrawPlacement;
    struct NativePicaDrawCaster;
    struct NativePicaDrawTextures;
    struct NativePicaSurfaceLighting;
    struct NativePicaDirectionalReceiver;
    struct NativePicaDrawCounters;
    // Null with the key's reason.
    NativePicaShaderProgram* ResolveUberNativePicaProgram(const Tavro::PicaShaderPipelineResult& result,
                                                          const Renderer3ds::PicaDrawView& view,
                                                          NativePicaUberUnavailable* reason);
    const NativePicaDrawCounters& NativePicaDrawCounts() const;
    std::uint64_t DeviceMemoryAllocations() const { return mDeviceMemoryAllocations; }  // since start-up
    // Presentations of a buffer the guest drew itself, shown cleared.
    std::uint64_t ClearedPresentationsWithoutTarget() const;

private:
    // Tests, benchmarks and each component's steps.
    friend struct GfxRenderingAPIVulkanTestAccess;
    friend struct GfxRenderingAPIVulkanResourceTestAccess;
    friend struct GfxRenderingAPIVulkanLegacyTestAccess;
    friend struct GfxRenderingAPIVulkanLegacyDrawTestAccess;
    friend struct GfxRenderingAPIVulkanShadow2dTestAccess;
    friend struct GfxRenderingAPIVulkanRawCopyTestAccess;
    friend struct GfxRenderingAPIVulkanPicaTargetTestAccess;
    friend struct GfxRenderingAPIVulkanPicaGuideTestAccess;
    friend struct GfxRenderingAPIVulkanPicaFillTestAccess;
    friend struct GfxRenderingAPIVulkanPicaScanoutTestAccess;
    friend struct GfxRenderingAPIVulkanPicaTransferTestAccess;
    friend struct GfxRenderingAPIVulkanDisplayGraphTestAccess;
    friend struct GfxRenderingAPIVulkanPicaGeometryTestAccess;
    friend struct GfxRenderingAPIVulkanPicaTextureTestAccess;
    friend struct GfxRenderingAPIVulkanPicaPipelineTestAccess;
    friend struct GfxRenderingAPIVulkanPicaCopyTestAccess;
    friend struct GfxRenderingAPIVulkanPicaStateTestAccess;
    friend struct GfxRenderingAPIVulkanPicaSequenceTestAccess;
    friend struct GfxRenderingAPIVulkanPicaDrawSceneTestAccess;
    friend struct GfxRenderingAPIVulkanPicaDrawPipelineStageTestAccess;
    friend struct GfxRenderingAPIVulkanPicaDrawUniformsTestAccess;
    friend struct GfxRenderingAPIVulkanPicaDrawLightingTestAccess;
    friend struct GfxRenderingAPIVulkanPicaDrawTestAccess;
    friend struct VulkanEffectPassSteps;
    friend struct VulkanSwapchainSteps;
    friend struct VulkanFrameSteps;
    friend struct VulkanLegacySteps;
    friend struct VulkanPicaTargetSteps;
    friend struct VulkanDisplayGraphSteps;
    friend struct VulkanPicaTextureSteps;
    friend struct VulkanPicaPipelineSteps;
    friend struct VulkanGpuTextureCopySteps;
    friend struct VulkanPicaSequenceSteps;
    friend struct VulkanPicaDrawStages;
    friend struct VulkanPicaDrawSteps;

    struct NativePicaVertexInput;
    struct NativePicaDrawWork;  // pica_draw/gfx_vulkan_pica_draw_work.h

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
    std::uint8_t WindowMode();  // 0 windowed, 1 borderless, 2 exclusive
    // Throws when the frame's effect graph cannot be used; the frame is then not opened.
    void PrepareFrameSettings();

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
    void DestroyNativePicaDisplayImages();  // with them any picture a reset kept
    void KeepOnlyThePresentedPicture();
    // The window picture kept over a load (display/gfx_vulkan_load_picture.cpp): copied from the
    // swap-chain image once the frame's scanout drew it, before the interface goes over it, and copied
    // back into frames that present nothing of the loaded game yet.
    void CaptureLoadPicture();
    bool ShowLoadPicture();
    void DestroyLoadPicture();
    void ResetNativePicaRenderTargets(bool keepDisplayImages);
    void ApplyInternalResolutionScale(float scale);
    // The latest camera, refined by what the target's draws of this frame agreed on; with a frame serial,
    // by what its draws of that frame agreed on (the camera of a picture drawn then).
    std::optional<Renderer3ds::PicaPerspectiveCameraState> SamplePerspective(
        const NativePicaRenderTarget* target) const;
    std::optional<Renderer3ds::PicaPerspectiveCameraState> SamplePerspective(const NativePicaRenderTarget* target,
                                                                              std::uint64_t sample) const;
    void CreateNativePicaRenderPass();
    // Opens the target's pass unless it is open with the frame's requirements; fills held for the target
    // clear as the pass begins.
    void BeginNativePicaRenderPass(NativePicaRenderTarget& target);
    // Ends the open pass, then clears every held fill: whatever comes next may read any target.
    void EndNativePicaRenderPass();
    void OpenNativePicaRenderPass(NativePicaRenderTarget& target, std::uint8_t requirements);
    void CloseNativePicaRenderPass();
    // The held fills of every target but `except`, each in a pass of its own.
    void FlushHeldNativePicaClears(const NativePicaRenderTarget* except);
    void FlushHeldNativePicaClearsBeside(const Renderer3ds::PicaDrawView& draw);
    // The shadow passes run at most once per sequence and target in a frame, grass once per frame.
    bool TryRenderDirectionalShadowMap(NativePicaRenderTarget& target, const Tavro::GraphicsSettings& settings,
                                       const Renderer3ds::PicaCompositionStageAnchor& anchor);
    bool TryRenderPointShadowMaps(NativePicaRenderTarget& target, const Tavro::GraphicsSettings& settings,
                                  const Renderer3ds::PicaCompositionStageAnchor& anchor);
    bool TryRenderInteractiveGrass(NativePicaRenderTarget& target, const Tavro::GraphicsSettings& settings,
                                   std::uint8_t invocationKind);
    void ApplyNativePicaSampleCount(VkSampleCountFlagBits requested);
    void ForgetNativePicaEffectNriTextures();
    void CreateNativePicaShaderResources();
    void DestroyNativePicaShaderResources();
    VkDescriptorSet AllocateNativePicaDescriptorSet();
    // Guides are made (and cleared) on first use, and cleared again where they went stale.
    Renderer3ds::PicaAttachmentRequirements ActivePicaAttachmentRequirements() const;
    void PrepareNativePicaTargetAttachments(NativePicaRenderTarget& target);
    void PrepareNativePicaBaseGuides(NativePicaRenderTarget& target);
    void PrepareNativePicaDiffuseAlbedoGuide(NativePicaRenderTarget& target);
    void AllocateNativePicaAuxiliaryImage(NativePicaRenderTarget& target, VkFormat format,
                                          VkSampleCountFlagBits samples, VkImage& image, VkDeviceMemory& memory,
                                          VkImageView& view);
    VkFramebuffer NativePicaFramebuffer(NativePicaRenderTarget& target, bool plain);
    void EndNativePicaAndLegacyPasses();
    void EndLegacyRenderPasses();  // the frame render pass or the overlay pass, when open
    void BeginLegacyOverlayRenderPass();  // throws when the swap chain has no overlay pass
    void BeginBaseRenderPass(VkRenderPass pass, bool clearDepth);
    static void CheckAttachmentVk(VkResult result, const char* what);
    void ApplyPendingNativePicaMemoryFills(NativePicaRenderTarget& target);
    // False when the fill had to clear at once: the target's pass is open, or earlier fills wait for other
    // requirements.
    bool HoldNativePicaFillClear(NativePicaRenderTarget& target, const Renderer3ds::PicaHeldAttachmentClear& clear);
    // Clears in the target's open pass; true when the NRI kit recorded it.
    bool RecordNativePicaAttachmentClear(NativePicaRenderTarget& target,
                                         const Renderer3ds::PicaHeldAttachmentClear& clear);
    void PaintNativePicaPictureBars(const Renderer3ds::PicaCanvasSurround& surround);
    // The plain fallback pipelines (0 base, 1 overlay), one pair per specialised program.
    void CreateNativePicaScanoutPipeline(Tavro::PicaScanoutProgramSwitches switches = {});
    VkDescriptorSet AllocateNativePicaScanoutDescriptorSet();
    bool SubmitNativePicaTextureCopy(const Renderer3ds::PicaDisplayTransferView& view, std::string* error);
    bool NativePicaSceneFullyResolvedForTarget(std::uint64_t ns, std::uint32_t colorAddress) const;

    void RetireNativePicaTexturesOfOtherGenerations(std::uint64_t generation);
    TextureRecord& CreateGpuCopiedTextureRecord(const NativePicaTextureKey& key,
                                                const Renderer3ds::PicaTextureView& view, std::uint32_t width,
                                                std::uint32_t height);
    // These three throw with the failure's message.
    void CreateNativePicaTextureStorage(TextureRecord& record, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t levels, VkFormat format, bool storage);
    void CreateNativePicaTextureImage(TextureRecord& record, std::span<const std::uint8_t> bytes, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t levels, VkFormat format, bool storage);
    void UploadNativePicaTextureRows(TextureRecord& record, std::span<const std::uint8_t> bytes, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t level, std::uint32_t levels, VkFormat format,
                                     std::uint32_t firstRow, std::uint32_t rowCount);
    void RetireNativePicaTexture(TextureRecord& record);  // never throws; destroyed with the slot
    void RetireNativePicaMaterial(NativePicaMaterialBundle& bundle);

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
    // Images read, written or cleared through one-off command buffers; each throws.
    std::vector<std::uint8_t> CaptureNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t bytesPerTexel, VkImageLayout layout,
                                                          std::uint32_t stageMask, std::uint32_t accessMask,
                                                          std::uint32_t mipLevel);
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

    // The components, each in the sub-folder its type names; the order is the destruction order reversed.
    GfxWindowBackendSDL2* mWindow = nullptr;
    std::unique_ptr<VulkanDeviceCore> mCore;
    std::unique_ptr<VulkanAdapterFacts> mAdapter;
    ShaderPreparationMode mShaderPreparationMode = ShaderPreparationMode::Sync;
    std::unique_ptr<VulkanDlssFeatureState> mDlssFeatures;
    std::unique_ptr<VulkanPicaSceneState> mPicaScene;
    std::unique_ptr<FrameSettingsStep> mFrameSettings;
    std::unique_ptr<VulkanPreparationState> mPreparation;
    Tavro::NriInteropContext mNriInterop;  // outlives every render-interface pass
    std::unique_ptr<VulkanEffectPasses> mPasses;
    std::unique_ptr<Tavro::NriSwapchain> mNriSwapchain;
    std::unique_ptr<VulkanFrameSlots> mFrameSlots;
    VulkanFrameRecording* mFrame = nullptr;  // the recorders' view of the slots
    std::unique_ptr<VulkanSwapchainState> mSwapchainState;
    bool mVsyncRequested = true;
    std::unique_ptr<VulkanShaderStores> mShaderStores;
    std::unique_ptr<VulkanPresentationState> mPresentation;
    std::unique_ptr<VulkanPresentWorker> mPresentWorker;
    bool mInitialized = false;
    float mInternalResolutionScale = 1.0f;
    std::unique_ptr<VulkanScanoutProbe> mScanoutProbe;
    std::unique_ptr<TavroVulkanGpuProfiler> mGpuProfiler;
    bool mImGuiBackendInitialized = false;
    std::unique_ptr<VulkanTextureTables> mTextureTables;
    std::unique_ptr<TavroVulkanDiagnostics> mDiagnostics;
    Tavro::RendererValidationTelemetry mValidationTelemetry;
    std::unique_ptr<TavroVulkanValidation> mValidation;
    std::unique_ptr<Tavro::ResourceStateTracker> mResourceStates;
    std::unique_ptr<Tavro::SceneSurfaceRegistry> mSceneSurfaces;  // forgets into the tracker
    std::unique_ptr<VulkanLegacyDrawState> mLegacy;
    std::unique_ptr<VulkanShadow2dState> mShadow2d;
    std::unique_ptr<VulkanRawCopyEncodeResources> mRawCopyEncode;
    std::unique_ptr<VulkanPicaTargetState> mPicaTargets;
    // The frame's compiled composition sequence; a dependency flush asks for no guides.
    std::unique_ptr<Renderer3ds::PicaCompositionSchedule> mPicaCompositionSchedule;
    std::unique_ptr<VulkanDisplayPathState> mDisplayPath;
    std::unique_ptr<VulkanPicaGeometryState> mPicaGeometry;
    std::unique_ptr<VulkanPicaTextureCache> mPicaTextures;
    // "CORVANE_RESIDENT_COUNTS", read at Init: the frame at which the caches' counts are printed; 0 unset.
    std::uint64_t mResidentCountsFrame = 0;
    std::unique_ptr<VulkanPicaPipelineTables> mPicaPipelines;
    std::unique_ptr<VulkanGpuTextureCopyTables> mGpuCopies;
    std::unique_ptr<VulkanPicaSequenceState> mPicaSequence;
    std::unique_ptr<VulkanPicaDrawState> mPicaDraw;
    std::uint64_t mDeviceMemoryAllocations = 0;
};

}  // namespace Fast

#pragma once

// The render-interface layer the renderer's passes are written against, implemented over the program's
// own Vulkan device. Objects are opaque; every call checks its arguments and reports failure by result
// (or a null/zero value for getters), never by throwing. Errors the layer sees also go to the device's
// message callback when one was given. Used from one thread at a time, like the renderer driving it,
// except pipeline and pipeline-cache creation and pipeline destruction, which may run on several.

#include <cstddef>
#include <cstdint>

// Vulkan handle types, declared the way the Vulkan headers declare them on 64-bit targets, so that this
// header needs no Vulkan include.
struct VkInstance_T;
struct VkPhysicalDevice_T;
struct VkDevice_T;
struct VkSemaphore_T;
struct VkImage_T;
struct VkImageView_T;
struct VkCommandBuffer_T;
struct VkBuffer_T;
struct VkPipeline_T;

namespace nri {

using Dim_t = std::uint16_t;
using Mip_t = std::uint8_t;
using Sample_t = std::uint8_t;

// SUCCESS is 0; OUT_OF_DATE is -2 (254 as a byte); every other value is a failure.
enum class Result : std::int8_t {
  SUCCESS = 0,
  FAILURE = -1,
  OUT_OF_DATE = -2,
  INVALID_ARGUMENT = -3,
  OUT_OF_MEMORY = -4,
  UNSUPPORTED = -5,
  DEVICE_LOST = -6,
};

enum class Message : std::uint8_t {
  INFO = 0,
  WARNING = 1,
  ERROR = 2,
};

struct CallbackInterface {
  void (*MessageCallback)(Message messageType, const char* file, std::uint32_t line, const char* message,
                          void* userArg) = nullptr;
  void* userArg = nullptr;
};

enum class QueueType : std::uint8_t {
  GRAPHICS = 0,
  COMPUTE = 1,
  COPY = 2,
};

enum class Format : std::uint8_t {
  UNKNOWN = 0,
  RGBA8_UNORM,
  RGBA8_SRGB,
  BGRA8_UNORM,
  BGRA8_SRGB,
  RGBA16_SFLOAT,
  R8_UNORM,
  RG8_UNORM,
  R16_SFLOAT,
  RG16_SFLOAT,
  R32_SFLOAT,
  RG32_SFLOAT,
  RGBA32_SFLOAT,
  R32_UINT,
  R10_G10_B10_A2_UNORM,
  R11_G11_B10_UFLOAT,
  D16_UNORM,
  D24_UNORM_S8_UINT,
  D32_SFLOAT,
  D32_SFLOAT_S8_UINT_X24,
  RGBA32_UINT,
  RGBA16_UNORM,
  RGB32_SFLOAT,
  RG32_UINT,
};

enum class TextureType : std::uint8_t {
  TEXTURE_1D = 0,
  TEXTURE_2D = 1,
  TEXTURE_3D = 2,
};

using TextureUsageBits = std::uint8_t;
namespace TextureUsage {
inline constexpr TextureUsageBits NONE = 0;
inline constexpr TextureUsageBits SHADER_RESOURCE = 1 << 0;
inline constexpr TextureUsageBits SHADER_RESOURCE_STORAGE = 1 << 1;
inline constexpr TextureUsageBits COLOR_ATTACHMENT = 1 << 2;
inline constexpr TextureUsageBits DEPTH_STENCIL_ATTACHMENT = 1 << 3;
inline constexpr TextureUsageBits INPUT_ATTACHMENT = 1 << 4;
}  // namespace TextureUsage

struct TextureDesc {
  TextureType type = TextureType::TEXTURE_2D;
  TextureUsageBits usage = TextureUsage::NONE;
  Format format = Format::UNKNOWN;
  Dim_t width = 0;
  Dim_t height = 0;
  Dim_t depth = 0;
  Mip_t mipNum = 0;
  Dim_t layerNum = 0;
  Sample_t sampleNum = 0;
};

enum class Texture2DViewType : std::uint8_t {
  SHADER_RESOURCE_2D = 0,
  SHADER_RESOURCE_STORAGE_2D = 1,
  COLOR_ATTACHMENT = 2,
  SHADER_RESOURCE_2D_ARRAY = 3,
  SHADER_RESOURCE_CUBE = 4,  // six layers from the layer offset
  SHADER_RESOURCE_STORAGE_2D_ARRAY = 5,
  DEPTH_STENCIL_ATTACHMENT = 6,
};

struct Device;
struct Queue;
struct Texture;
struct Descriptor;
struct Fence;
struct CommandBuffer;
struct Buffer;
struct Pipeline;
struct PipelineCache;

enum class MemoryLocation : std::uint8_t {
  DEVICE = 0,
  HOST_UPLOAD = 1,  // written by the CPU, read by the GPU
};

using BufferUsageBits = std::uint8_t;
namespace BufferUsage {
inline constexpr BufferUsageBits NONE = 0;
inline constexpr BufferUsageBits SHADER_RESOURCE = 1 << 0;
inline constexpr BufferUsageBits SHADER_RESOURCE_STORAGE = 1 << 1;
inline constexpr BufferUsageBits VERTEX_BUFFER = 1 << 2;
inline constexpr BufferUsageBits INDEX_BUFFER = 1 << 3;
inline constexpr BufferUsageBits CONSTANT_BUFFER = 1 << 4;
inline constexpr BufferUsageBits ARGUMENT_BUFFER = 1 << 5;  // indirect dispatch arguments
}  // namespace BufferUsage

struct BufferDesc {
  std::uint64_t size = 0;
  std::uint32_t structureStride = 0;
  BufferUsageBits usage = BufferUsage::NONE;
};

struct PipelineLayout;
struct DescriptorPool;
struct DescriptorSet;

enum class DescriptorType : std::uint8_t {
  SAMPLER = 0,
  CONSTANT_BUFFER,
  TEXTURE,
  STORAGE_TEXTURE,
  BUFFER,
  STORAGE_BUFFER,
  STRUCTURED_BUFFER,
  STORAGE_STRUCTURED_BUFFER,
};

using DescriptorRangeBits = std::uint8_t;
namespace DescriptorRangeBit {
inline constexpr DescriptorRangeBits NONE = 0;
}  // namespace DescriptorRangeBit

// One binding of `descriptorNum` descriptors at register (binding) `baseRegisterIndex`.
struct DescriptorRangeDesc {
  std::uint32_t baseRegisterIndex = 0;
  std::uint32_t descriptorNum = 0;
  DescriptorType descriptorType = DescriptorType::TEXTURE;
  std::uint32_t shaderStages = 0;  // StageBits; 0 means every stage
  DescriptorRangeBits flags = DescriptorRangeBit::NONE;
};

struct DescriptorSetDesc {
  std::uint32_t registerSpace = 0;  // the set index
  const DescriptorRangeDesc* ranges = nullptr;
  std::uint32_t rangeNum = 0;
};

struct RootConstantDesc {
  std::uint32_t registerIndex = 0;
  std::uint32_t size = 0;
  std::uint32_t shaderStages = 0;  // StageBits
};

using PipelineLayoutBits = std::uint8_t;
namespace PipelineLayoutBit {
inline constexpr PipelineLayoutBits NONE = 0;
// The layer adds no per-type binding offsets, so asking to ignore them changes nothing.
inline constexpr PipelineLayoutBits IGNORE_GLOBAL_SPIRV_OFFSETS = 1 << 0;
}  // namespace PipelineLayoutBit

struct PipelineLayoutDesc {
  const RootConstantDesc* rootConstants = nullptr;
  std::uint32_t rootConstantNum = 0;
  const DescriptorSetDesc* descriptorSets = nullptr;
  std::uint32_t descriptorSetNum = 0;
  std::uint32_t shaderStages = 0;  // StageBits
  PipelineLayoutBits flags = PipelineLayoutBit::NONE;
  // Register space of the root constants; Vulkan push constants belong to no set, so it only names them.
  std::uint32_t rootRegisterSpace = 0;
};

struct DescriptorPoolDesc {
  std::uint32_t descriptorSetMaxNum = 0;
  std::uint32_t samplerMaxNum = 0;
  std::uint32_t constantBufferMaxNum = 0;
  std::uint32_t textureMaxNum = 0;
  std::uint32_t storageTextureMaxNum = 0;
  std::uint32_t bufferMaxNum = 0;
  std::uint32_t storageBufferMaxNum = 0;
  std::uint32_t structuredBufferMaxNum = 0;
  std::uint32_t storageStructuredBufferMaxNum = 0;
};

struct DescriptorRangeUpdateDesc {
  const Descriptor* const* descriptors = nullptr;
  std::uint32_t descriptorNum = 0;
  std::uint32_t baseDescriptor = 0;
};

enum class BindPoint : std::uint8_t {
  GRAPHICS = 0,
  COMPUTE = 1,
};

union Color {
  float f[4];
  std::uint32_t ui[4];
  std::int32_t i[4];
};

// Fills every texel of the storage view's subresources; the view's texture must be in the storage layout.
struct ClearStorageDesc {
  const Descriptor* storage = nullptr;
  Color value{};
  std::uint32_t setIndex = 0;
  std::uint32_t rangeIndex = 0;
  std::uint32_t descriptorIndex = 0;
};

// Access, layout and stage vocabulary of barriers. A stage value of 0 means every stage (ALL), NONE
// means no stage at all.
using AccessBits = std::uint32_t;
namespace Access {
inline constexpr AccessBits NONE = 0;
inline constexpr AccessBits ARGUMENT_BUFFER = 1 << 2;
inline constexpr AccessBits COLOR_ATTACHMENT_READ = 1 << 5;
inline constexpr AccessBits COLOR_ATTACHMENT_WRITE = 1 << 6;
inline constexpr AccessBits DEPTH_STENCIL_ATTACHMENT_READ = 1 << 7;
inline constexpr AccessBits DEPTH_STENCIL_ATTACHMENT_WRITE = 1 << 8;
inline constexpr AccessBits SHADER_RESOURCE = 1 << 15;
inline constexpr AccessBits SHADER_RESOURCE_STORAGE = 1 << 16;
inline constexpr AccessBits COPY_SOURCE = 1 << 18;
inline constexpr AccessBits COPY_DESTINATION = 1 << 19;
inline constexpr AccessBits CLEAR_STORAGE = 1 << 22;
}  // namespace Access

using StageBits = std::uint32_t;
namespace Stage {
inline constexpr StageBits ALL = 0;
inline constexpr StageBits NONE = 0x7FFFFFFF;
inline constexpr StageBits INDIRECT = 1 << 0;  // reading indirect arguments
inline constexpr StageBits VERTEX_SHADER = 1 << 1;
inline constexpr StageBits FRAGMENT_SHADER = 1 << 7;
inline constexpr StageBits DEPTH_STENCIL_ATTACHMENT = 1 << 8;
inline constexpr StageBits COLOR_ATTACHMENT = 1 << 9;
inline constexpr StageBits COMPUTE_SHADER = 1 << 11;
inline constexpr StageBits COPY = 1 << 20;
inline constexpr StageBits CLEAR_STORAGE = 1 << 22;
}  // namespace Stage

enum class Layout : std::uint8_t {
  UNDEFINED = 0,
  COLOR_ATTACHMENT,
  DEPTH_STENCIL_ATTACHMENT,
  SHADER_RESOURCE,
  SHADER_RESOURCE_STORAGE,
  COPY_SOURCE,
  COPY_DESTINATION,
  PRESENT,
  // Read by the fragment shader as an input attachment while also bound as a colour attachment.
  INPUT_ATTACHMENT,
};

struct AccessStage {
  AccessBits access = Access::NONE;
  StageBits stages = Stage::ALL;
};

struct AccessLayoutStage {
  AccessBits access = Access::NONE;
  Layout layout = Layout::UNDEFINED;
  StageBits stages = Stage::ALL;
};

inline constexpr Mip_t REMAINING_MIPS = 0;
inline constexpr Dim_t REMAINING_LAYERS = 0;

struct GlobalBarrierDesc {
  AccessStage before;
  AccessStage after;
};

// Mip and layer counts of 0 cover everything from the offset on; every plane is always included.
struct TextureBarrierDesc {
  const Texture* texture = nullptr;
  AccessLayoutStage before;
  AccessLayoutStage after;
  Mip_t mipOffset = 0;
  Mip_t mipNum = REMAINING_MIPS;
  Dim_t layerOffset = 0;
  Dim_t layerNum = REMAINING_LAYERS;
};

struct BarrierGroupDesc {
  const GlobalBarrierDesc* globals = nullptr;
  std::uint32_t globalNum = 0;
  const TextureBarrierDesc* textures = nullptr;
  std::uint32_t textureNum = 0;
};

struct Texture2DViewDesc {
  const Texture* texture = nullptr;
  Texture2DViewType viewType = Texture2DViewType::SHADER_RESOURCE_2D;
  Format format = Format::UNKNOWN;
  Mip_t mipOffset = 0;
  Mip_t mipNum = 1;
  Dim_t layerOffset = 0;
  Dim_t layerNum = 1;
};

// Rendering scopes over attachment views. A colour attachment that resolves names a single-sample view
// of the same format; the render area is the first attachment's extent.
enum class LoadOp : std::uint8_t {
  LOAD = 0,
  CLEAR,
  DONT_CARE,
};

enum class StoreOp : std::uint8_t {
  STORE = 0,
  DONT_CARE,
};

enum class ResolveOp : std::uint8_t {
  AVERAGE = 0,
  MIN,
  MAX,
  SAMPLE_ZERO,
};

struct DepthStencil {
  float depth = 0.0f;
  std::uint8_t stencil = 0;
};

union ClearValue {
  float color32f[4];
  std::uint32_t color32ui[4];
  DepthStencil depthStencil;
};

struct AttachmentDesc {
  const Descriptor* descriptor = nullptr;
  ClearValue clearValue{};
  LoadOp loadOp = LoadOp::LOAD;
  StoreOp storeOp = StoreOp::STORE;
  const Descriptor* resolveDst = nullptr;
  ResolveOp resolveOp = ResolveOp::AVERAGE;
};

// A stencil attachment over the depth view shares its load, store and resolve with the depth's.
struct RenderingDesc {
  const AttachmentDesc* colors = nullptr;
  std::uint32_t colorNum = 0;
  AttachmentDesc depth;
  AttachmentDesc stencil;
};

// Buffer-to-texture uploads and attachment clears.
struct DeviceDesc {
  // Uploads place each row at a multiple of the row alignment and each region at a multiple of the
  // slice alignment from the buffer's start.
  std::uint32_t uploadBufferTextureRowAlignment = 1;
  std::uint32_t uploadBufferTextureSliceAlignment = 1;
};

// A width, height or depth of 0 covers the rest of the mip level from the offset.
struct TextureRegionDesc {
  Dim_t x = 0;
  Dim_t y = 0;
  Dim_t z = 0;
  Dim_t width = 0;
  Dim_t height = 0;
  Dim_t depth = 0;
  Mip_t mipOffset = 0;
  Dim_t layerOffset = 0;
};

// Where the texels sit in the buffer: rows `rowPitch` bytes apart, depth slices `slicePitch` apart.
struct TextureDataLayoutDesc {
  std::uint64_t offset = 0;
  std::uint32_t rowPitch = 0;
  std::uint32_t slicePitch = 0;
};

using PlaneBits = std::uint8_t;
namespace Plane {
inline constexpr PlaneBits NONE = 0;
inline constexpr PlaneBits COLOR = 1 << 0;
inline constexpr PlaneBits DEPTH = 1 << 1;
inline constexpr PlaneBits STENCIL = 1 << 2;
}  // namespace Plane

// One attachment of the open rendering scope: a colour attachment by index, or the depth and/or
// stencil planes.
struct ClearDesc {
  ClearValue value{};
  PlaneBits planes = Plane::NONE;
  std::uint32_t colorAttachmentIndex = 0;
};

// Graphics pipelines and pipeline caches. Pipelines are built for dynamic rendering, or against a cached
// render pass when the device was made without it; viewport and scissor are always dynamic (counted
// with extended dynamic state), blend constants when a factor uses them, stencil reference with a
// stencil test. Enumerations that carry the Vulkan numbering
// (topology, cull mode, blend factors and operations, stencil operations) can be converted by a cast.
enum class Topology : std::uint8_t {
  POINT_LIST = 0,
  LINE_LIST,
  LINE_STRIP,
  TRIANGLE_LIST,
  TRIANGLE_STRIP,
};

enum class CullMode : std::uint8_t {
  NONE = 0,
  FRONT,
  BACK,
};

// NONE switches the test off.
enum class CompareFunc : std::uint8_t {
  NONE = 0,
  ALWAYS,
  NEVER,
  EQUAL,
  NOT_EQUAL,
  LESS,
  LESS_EQUAL,
  GREATER,
  GREATER_EQUAL,
};

enum class StencilFunc : std::uint8_t {
  KEEP = 0,
  ZERO,
  REPLACE,
  INCREMENT_AND_CLAMP,
  DECREMENT_AND_CLAMP,
  INVERT,
  INCREMENT_AND_WRAP,
  DECREMENT_AND_WRAP,
};

enum class BlendFactor : std::uint8_t {
  ZERO = 0,
  ONE,
  SRC_COLOR,
  ONE_MINUS_SRC_COLOR,
  DST_COLOR,
  ONE_MINUS_DST_COLOR,
  SRC_ALPHA,
  ONE_MINUS_SRC_ALPHA,
  DST_ALPHA,
  ONE_MINUS_DST_ALPHA,
  CONSTANT_COLOR,
  ONE_MINUS_CONSTANT_COLOR,
  CONSTANT_ALPHA,
  ONE_MINUS_CONSTANT_ALPHA,
  SRC_ALPHA_SATURATE,
  SRC1_COLOR,
  ONE_MINUS_SRC1_COLOR,
  SRC1_ALPHA,
  ONE_MINUS_SRC1_ALPHA,
};

enum class BlendFunc : std::uint8_t {
  ADD = 0,
  SUBTRACT,
  REVERSE_SUBTRACT,
  MIN,
  MAX,
};

// NONE: no logic operation; there is no no-op function (a pipeline that keeps the target masks its writes).
enum class LogicFunc : std::uint8_t {
  NONE = 0,
  CLEAR,
  AND,
  AND_REVERSE,
  COPY,
  AND_INVERTED,
  XOR,
  OR,
  NOR,
  EQUIVALENT,
  INVERT,
  OR_REVERSE,
  COPY_INVERTED,
  OR_INVERTED,
  NAND,
  SET,
};

enum class VertexStreamStepRate : std::uint8_t {
  PER_VERTEX = 0,
  PER_INSTANCE,
};

using ColorWriteBits = std::uint8_t;  // R 1, G 2, B 4, A 8

struct VertexAttributeDesc {
  std::uint32_t location = 0;
  std::uint32_t offset = 0;
  Format format = Format::UNKNOWN;
  std::uint16_t streamIndex = 0;  // the binding slot of its stream
};

struct VertexStreamDesc {
  std::uint16_t stride = 0;
  std::uint16_t bindingSlot = 0;
  VertexStreamStepRate stepRate = VertexStreamStepRate::PER_VERTEX;
};

struct VertexInputDesc {
  const VertexAttributeDesc* attributes = nullptr;
  std::uint8_t attributeNum = 0;
  const VertexStreamDesc* streams = nullptr;
  std::uint8_t streamNum = 0;
};

// All zero switches depth bias off.
struct DepthBiasDesc {
  float constant = 0.0f;
  float clamp = 0.0f;
  float slope = 0.0f;
};

struct RasterizationDesc {
  CullMode cullMode = CullMode::NONE;
  bool frontCounterClockwise = false;
  DepthBiasDesc depthBias;
};

struct MultisampleDesc {
  std::uint32_t sampleMask = 0xFFFFFFFF;
  Sample_t sampleNum = 1;
  bool alphaToCoverage = false;
};

struct BlendDesc {
  BlendFactor srcFactor = BlendFactor::ONE;
  BlendFactor dstFactor = BlendFactor::ZERO;
  BlendFunc func = BlendFunc::ADD;
};

struct ColorAttachmentDesc {
  Format format = Format::UNKNOWN;
  BlendDesc colorBlend;
  BlendDesc alphaBlend;
  ColorWriteBits colorWriteMask = 0xF;
  bool blendEnabled = false;
};

struct DepthAttachmentDesc {
  CompareFunc compareFunc = CompareFunc::NONE;
  bool write = false;
};

struct StencilDesc {
  CompareFunc compareFunc = CompareFunc::NONE;
  StencilFunc fail = StencilFunc::KEEP;
  StencilFunc pass = StencilFunc::KEEP;
  StencilFunc depthFail = StencilFunc::KEEP;
  std::uint8_t writeMask = 0;
  std::uint8_t compareMask = 0;
};

// The test is on when either face compares.
struct StencilAttachmentDesc {
  StencilDesc front;
  StencilDesc back;
};

struct OutputMergerDesc {
  const ColorAttachmentDesc* colors = nullptr;
  std::uint32_t colorNum = 0;
  DepthAttachmentDesc depth;
  StencilAttachmentDesc stencil;
  Format depthStencilFormat = Format::UNKNOWN;
  LogicFunc logicFunc = LogicFunc::NONE;
};

struct ShaderDesc {
  StageBits stage = Stage::ALL;  // VERTEX_SHADER or FRAGMENT_SHADER; COMPUTE_SHADER in a compute pipeline
  const void* bytecode = nullptr;  // SPIR-V
  std::uint64_t size = 0;          // bytes
  const char* entryPointName = nullptr;  // null means "main"
};

using PipelineBits = std::uint8_t;
namespace PipelineBit {
inline constexpr PipelineBits NONE = 0;
// Fails (FAILURE, without a message) instead of compiling when the pipeline is not in the pipeline cache;
// honoured when the device enabled pipeline creation cache control.
inline constexpr PipelineBits FAIL_UNLESS_CACHED = 1 << 0;
// Builds the pipeline by linking cached graphics pipeline library parts, with cull mode, front face and
// depth-stencil state dynamic when the device has extended dynamic state; UNSUPPORTED when the device did
// not enable the library extensions. A shape the parts cannot express is built whole.
inline constexpr PipelineBits GRAPHICS_PIPELINE_LIBRARIES = 1 << 1;
}  // namespace PipelineBit

struct GraphicsPipelineDesc {
  const PipelineLayout* pipelineLayout = nullptr;
  const VertexInputDesc* vertexInput = nullptr;  // null: no vertex input
  Topology topology = Topology::TRIANGLE_LIST;
  RasterizationDesc rasterization;
  const MultisampleDesc* multisample = nullptr;  // null: one sample
  OutputMergerDesc outputMerger;
  const ShaderDesc* shaders = nullptr;
  std::uint32_t shaderNum = 0;
  PipelineBits creationFlags = PipelineBit::NONE;
  PipelineCache* pipelineCache = nullptr;  // null: none
};

// A non-empty initial blob must come from GetPipelineCacheData on the same kind of device; a blob made
// elsewhere (or damaged in its header) is refused with FAILURE instead of being silently dropped.
struct PipelineCacheDesc {
  const void* initialData = nullptr;
  std::uint64_t initialDataSize = 0;
};

// Buffer views, samplers and the draw commands of owned draws.
enum class BufferViewType : std::uint8_t {
  CONSTANT = 0,         // a uniform block
  SHADER_RESOURCE,      // a read-only structured buffer
  SHADER_RESOURCE_STORAGE,
};

// A range of a buffer bound as one descriptor; `structureStride` is for structured views only.
struct BufferViewDesc {
  const Buffer* buffer = nullptr;
  BufferViewType viewType = BufferViewType::CONSTANT;
  Format format = Format::UNKNOWN;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t structureStride = 0;
};

enum class Filter : std::uint8_t {
  NEAREST = 0,
  LINEAR,
};

enum class AddressMode : std::uint8_t {
  REPEAT = 0,
  MIRRORED_REPEAT,
  CLAMP_TO_EDGE,
  CLAMP_TO_BORDER,
};

// The border is transparent black, as floats or (integerBorder) as integers.
struct SamplerDesc {
  Filter minification = Filter::NEAREST;
  Filter magnification = Filter::NEAREST;
  Filter mip = Filter::NEAREST;
  std::uint8_t anisotropy = 1;  // 1: off
  float mipBias = 0.0f;
  float mipMin = 0.0f;
  float mipMax = 0.0f;
  AddressMode addressU = AddressMode::REPEAT;
  AddressMode addressV = AddressMode::REPEAT;
  AddressMode addressW = AddressMode::REPEAT;
  CompareFunc compareFunc = CompareFunc::NONE;
  bool integerBorder = false;
};

// `size` 0 binds to the end of the buffer. Sizes need extended dynamic state; without it every
// binding reaches the end of its buffer.
struct VertexBufferDesc {
  const Buffer* buffer = nullptr;
  std::uint64_t offset = 0;
  std::uint32_t stride = 0;
  std::uint64_t size = 0;
};

// With originBottomLeft, y counts from the bottom of the target upwards.
struct Viewport {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float depthMin = 0.0f;
  float depthMax = 1.0f;
  bool originBottomLeft = false;
};

struct Rect {
  std::int16_t x = 0;
  std::int16_t y = 0;
  Dim_t width = 0;
  Dim_t height = 0;
};

enum class IndexType : std::uint8_t {
  UINT16 = 0,
  UINT32,
};

struct DrawDesc {
  std::uint32_t vertexNum = 0;
  std::uint32_t instanceNum = 1;
  std::uint32_t baseVertex = 0;
  std::uint32_t baseInstance = 0;
};

struct DrawIndexedDesc {
  std::uint32_t indexNum = 0;
  std::uint32_t instanceNum = 1;
  std::uint32_t baseIndex = 0;
  std::int32_t baseVertex = 0;
  std::uint32_t baseInstance = 0;
};

// Compute pipelines and dispatches.
struct ComputePipelineDesc {
  const PipelineLayout* pipelineLayout = nullptr;
  ShaderDesc shader;                       // a COMPUTE_SHADER
  PipelineCache* pipelineCache = nullptr;  // null: none
};

struct DispatchDesc {
  std::uint32_t x = 1;
  std::uint32_t y = 1;
  std::uint32_t z = 1;
};

struct CoreInterface {
  Result (*GetQueue)(Device* device, QueueType queueType, std::uint32_t queueIndex, Queue*& queue);
  VkDevice_T* (*GetDeviceNativeObject)(const Device* device);
  // A zero description (format UNKNOWN) for a null texture.
  const TextureDesc& (*GetTextureDesc)(const Texture* texture);
  Result (*CreateTextureView)(const Texture2DViewDesc& viewDesc, Descriptor*& textureView);
  VkImage_T* (*GetTextureNativeObject)(const Texture* texture);
  VkImageView_T* (*GetDescriptorNativeObject)(const Descriptor* descriptor);
  void (*DestroyDescriptor)(Descriptor* descriptor);
  // Releases the wrapper only; the wrapped semaphore stays with its creator.
  void (*DestroyFence)(Fence* fence);
  // Image and memory of the layer's own (committed) textures; see CreateCommittedTexture.
  Result (*CreateCommittedTexture)(Device* device, MemoryLocation memoryLocation, float priority,
                                   const TextureDesc& textureDesc, Texture*& texture);
  // Releases a committed texture's image and memory, or only the wrapper of a wrapped image.
  void (*DestroyTexture)(Texture* texture);
  // Wrappers only: the Vulkan command buffer, buffer and pipeline stay with their creators (a pipeline
  // from CreateGraphicsPipeline is the layer's own and is destroyed with it).
  void (*DestroyCommandBuffer)(CommandBuffer* commandBuffer);
  void (*DestroyBuffer)(Buffer* buffer);
  void (*DestroyPipeline)(Pipeline* pipeline);
  VkCommandBuffer_T* (*GetCommandBufferNativeObject)(const CommandBuffer* commandBuffer);
  // One pipeline barrier command for the whole group; an empty group records nothing.
  void (*CmdBarrier)(CommandBuffer& commandBuffer, const BarrierGroupDesc& barrierGroupDesc);
  void (*CmdSetPipeline)(CommandBuffer& commandBuffer, const Pipeline& pipeline);

  // Committed buffers own their buffer and memory; host-upload memory stays mapped for the buffer's life,
  // so MapBuffer only hands out the address and UnmapBuffer makes the written bytes visible to the GPU.
  Result (*CreateCommittedBuffer)(Device* device, MemoryLocation memoryLocation, float priority,
                                  const BufferDesc& bufferDesc, Buffer*& buffer);
  void* (*MapBuffer)(Buffer& buffer, std::uint64_t offset, std::uint64_t size);
  void (*UnmapBuffer)(Buffer& buffer);

  Result (*CreatePipelineLayout)(Device* device, const PipelineLayoutDesc& pipelineLayoutDesc,
                                 PipelineLayout*& pipelineLayout);
  void (*DestroyPipelineLayout)(PipelineLayout* pipelineLayout);
  Result (*CreateDescriptorPool)(Device* device, const DescriptorPoolDesc& descriptorPoolDesc,
                                 DescriptorPool*& descriptorPool);
  // Also frees every set allocated from the pool.
  void (*DestroyDescriptorPool)(DescriptorPool* descriptorPool);
  // `instanceNum` sets of the layout's set `setIndex`; fails without allocating when the pool is short.
  Result (*AllocateDescriptorSets)(DescriptorPool& descriptorPool, const PipelineLayout& pipelineLayout,
                                   std::uint32_t setIndex, DescriptorSet** descriptorSets,
                                   std::uint32_t instanceNum, std::uint32_t variableDescriptorNum);
  void (*UpdateDescriptorRanges)(DescriptorSet& descriptorSet, std::uint32_t baseRange, std::uint32_t rangeNum,
                                 const DescriptorRangeUpdateDesc* rangeUpdateDescs);
  void (*CmdSetDescriptorPool)(CommandBuffer& commandBuffer, const DescriptorPool& descriptorPool);
  void (*CmdSetPipelineLayout)(CommandBuffer& commandBuffer, BindPoint bindPoint,
                               const PipelineLayout& pipelineLayout);
  // Binds with the layout last set for `bindPoint`.
  void (*CmdSetDescriptorSet)(CommandBuffer& commandBuffer, std::uint32_t setIndex,
                              const DescriptorSet& descriptorSet, BindPoint bindPoint);
  void (*CmdClearStorage)(CommandBuffer& commandBuffer, const ClearStorageDesc& clearDesc);

  // Dynamic rendering, or a cached render pass and framebuffer when the device was made without it.
  void (*CmdBeginRendering)(CommandBuffer& commandBuffer, const RenderingDesc& renderingDesc);
  void (*CmdEndRendering)(CommandBuffer& commandBuffer);

  // Buffer-to-texture uploads and attachment clears.
  const DeviceDesc& (*GetDeviceDesc)(const Device& device);
  // Outside a rendering scope; the texture must be in the copy-destination layout.
  void (*CmdUploadBufferToTexture)(CommandBuffer& commandBuffer, Texture& dstTexture,
                                   const TextureRegionDesc& dstRegion, const Buffer& srcBuffer,
                                   const TextureDataLayoutDesc& srcDataLayout);
  // Inside a rendering scope begun through the layer; every rectangle lies within its render area and
  // every clear names an attachment the scope has. Layer 0 only.
  void (*CmdClearAttachments)(CommandBuffer& commandBuffer, const ClearDesc* clearDescs, std::uint32_t clearDescNum,
                              const Rect* rects, std::uint32_t rectNum);

  // Graphics pipelines (destroyed with DestroyPipeline) and pipeline caches; both may be called from
  // several threads at once, also with one cache.
  Result (*CreateGraphicsPipeline)(Device* device, const GraphicsPipelineDesc& graphicsPipelineDesc,
                                   Pipeline*& pipeline);
  Result (*CreatePipelineCache)(Device* device, const PipelineCacheDesc& pipelineCacheDesc,
                                PipelineCache*& pipelineCache);
  // With `data` null stores the size of the cache's bytes; otherwise writes at most `size` bytes and
  // stores how many it wrote. FAILURE when the bytes do not fit.
  Result (*GetPipelineCacheData)(const PipelineCache& pipelineCache, void* data, std::uint64_t& size);
  void (*DestroyPipelineCache)(PipelineCache* pipelineCache);

  // Owned draws: buffer views and samplers (destroyed with DestroyDescriptor) and the draw commands,
  // which use the graphics pipeline layout last set on the command buffer.
  Result (*CreateBufferView)(const BufferViewDesc& bufferViewDesc, Descriptor*& bufferView);
  Result (*CreateSampler)(Device* device, const SamplerDesc& samplerDesc, Descriptor*& sampler);
  void (*CmdSetRootConstants)(CommandBuffer& commandBuffer, std::uint32_t rootConstantIndex, const void* data,
                              std::uint32_t size);
  void (*CmdSetVertexBuffers)(CommandBuffer& commandBuffer, std::uint32_t baseSlot,
                              const VertexBufferDesc* vertexBufferDescs, std::uint32_t vertexBufferNum);
  void (*CmdSetViewports)(CommandBuffer& commandBuffer, const Viewport* viewports, std::uint32_t viewportNum);
  void (*CmdSetScissors)(CommandBuffer& commandBuffer, const Rect* rects, std::uint32_t rectNum);
  void (*CmdSetBlendConstants)(CommandBuffer& commandBuffer, const Color& color);
  void (*CmdSetStencilReference)(CommandBuffer& commandBuffer, std::uint8_t frontRef, std::uint8_t backRef);
  void (*CmdSetIndexBuffer)(CommandBuffer& commandBuffer, const Buffer& buffer, std::uint64_t offset,
                            IndexType indexType);
  void (*CmdDraw)(CommandBuffer& commandBuffer, const DrawDesc& drawDesc);
  void (*CmdDrawIndexed)(CommandBuffer& commandBuffer, const DrawIndexedDesc& drawIndexedDesc);

  // Compute pipelines (destroyed with DestroyPipeline) and dispatches; the root constants go to the compute
  // pipeline layout last set on the command buffer.
  Result (*CreateComputePipeline)(Device* device, const ComputePipelineDesc& computePipelineDesc,
                                  Pipeline*& pipeline);
  void (*CmdSetComputeRootConstants)(CommandBuffer& commandBuffer, std::uint32_t rootConstantIndex,
                                     const void* data, std::uint32_t size);
  void (*CmdDispatch)(CommandBuffer& commandBuffer, const DispatchDesc& dispatchDesc);
  // The group counts are the three 32-bit words at `offset` (4-byte aligned) of an ARGUMENT_BUFFER buffer.
  void (*CmdDispatchIndirect)(CommandBuffer& commandBuffer, const Buffer& buffer, std::uint64_t offset);
  // The whole of mip 0, layer 0; both textures of one extent and format, in the copy layouts.
  void (*CmdCopyTexture)(CommandBuffer& commandBuffer, const Texture& dstTexture, const Texture& srcTexture);
  // One region of mip and layer offsets given; the source region's width, height and depth (at least 1)
  // set the extent. Both textures of one format, in the copy layouts; regions inside both.
  void (*CmdCopyTextureRegion)(CommandBuffer& commandBuffer, const Texture& dstTexture,
                               const TextureRegionDesc& dstRegion, const Texture& srcTexture,
                               const TextureRegionDesc& srcRegion);
};

// The layer's format for a Vulkan format; UNKNOWN when the layer has none.
Format nriConvertVKFormatToNRI(std::uint32_t vkFormat);

// Fills the interface table called `interfaceName` ("CoreInterface", "WrapperVKInterface",
// "SwapChainInterface"); `interfaceSize` must be the size of that table. Fills nothing on failure.
Result nriGetInterface(const Device* device, const char* interfaceName, std::size_t interfaceSize,
                       void* interfacePtr);

// Releases the device object; the Vulkan objects it was made from stay with their creator. Everything
// made on the device must be destroyed first (reported as an error otherwise).
void nriDestroyDevice(Device* device);

}  // namespace nri

#pragma once

// Swap chains over VkSwapchainKHR, each with a surface of its own made for a native window.

#include "fast/nri/nri.h"

#include <cstdint>

namespace nri {

struct SwapChain;

struct X11Window {
  void* dpy = nullptr;        // Display*
  std::uint64_t window = 0;   // Window
};

// The platform's native window: the X11 display and window (from SDL's window information).
struct Window {
  X11Window x11;
};

enum class SwapChainFormat : std::uint8_t {
  BT709_G22_8BIT = 1,  // 8-bit SDR colour: BGRA8 or RGBA8 UNORM, whichever the surface offers
};

using SwapChainBits = std::uint8_t;
namespace SwapChainFlags {
inline constexpr SwapChainBits NONE = 0;
inline constexpr SwapChainBits VSYNC = 1 << 0;          // FIFO presentation
inline constexpr SwapChainBits ALLOW_TEARING = 1 << 2;  // IMMEDIATE when offered and not under VSYNC
}  // namespace SwapChainFlags

// The swap chain's images always match the surface's size, so scaling and gravity never take effect on
// this platform; they are only checked to be known values.
enum class Scaling : std::uint8_t {
  ONE_TO_ONE = 0,
  STRETCH = 1,
};

enum class Gravity : std::uint8_t {
  MIN = 0,
  MAX = 1,
  CENTERED = 2,
};

struct SwapChainDesc {
  Window window;
  const Queue* queue = nullptr;  // the presenting queue; its family must be able to present to the window
  Dim_t width = 0;               // used when the surface leaves the size to the swap chain
  Dim_t height = 0;
  std::uint8_t textureNum = 0;   // images asked for: the surface may give more, never fewer
  SwapChainFormat format = SwapChainFormat::BT709_G22_8BIT;
  SwapChainBits flags = SwapChainFlags::NONE;
  // Frames the caller keeps in flight; the caller's own synchronisation bounds them, so it is only checked.
  std::uint8_t queuedFrameNum = 1;
  Scaling scaling = Scaling::ONE_TO_ONE;
  Gravity gravityX = Gravity::MIN;
  Gravity gravityY = Gravity::MIN;
};

struct SwapChainInterface {
  Result (*CreateSwapChain)(Device* device, const SwapChainDesc& swapChainDesc, SwapChain*& swapChain);
  // The caller makes sure the GPU no longer uses the images and has destroyed its views of them.
  void (*DestroySwapChain)(SwapChain* swapChain);
  // The swap chain's textures (owned by it); null with a count of 0 for a null swap chain.
  Texture* const* (*GetSwapChainTextures)(const SwapChain* swapChain, std::uint32_t& textureNum);
  // Acquires the next image, signalling `acquireFence`'s semaphore; one image is acquired at a time.
  Result (*AcquireNextTexture)(SwapChain* swapChain, Fence* acquireFence, std::uint32_t& textureIndex);
  // Presents the acquired image once `releaseFence`'s semaphore is signalled.
  Result (*QueuePresent)(SwapChain* swapChain, Fence* releaseFence);
};

}  // namespace nri

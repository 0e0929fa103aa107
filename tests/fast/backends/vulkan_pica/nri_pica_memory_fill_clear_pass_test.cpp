/*
 * Takes the memory-fill clear pass through its unavailable states without a GPU: before
 * Initialize, disabled by the switch, refused by an uninitialised context and after Shutdown, with
 * each kind of clear turned down while it is unavailable.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "fast/backends/vulkan_pica/nri_pica_memory_fill_clear_pass.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kSwitch = "TAVRO_GRAPHICS_NRI_PICA_MEMORY_FILL_CLEARS";

TEST(NriPicaMemoryFillClearPass, UnavailableWithTheReasonOfWhatIsMissingAndRefusesEveryClear) {
    NriPicaMemoryFillClearPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA memory-fill clear is not initialized");
    NriInteropContext context;
    // An optional keeps an unset variable apart from one set to empty text, so the restore below
    // can unset it again.
    std::optional<std::string> saved;
    if (const char* old = getenv(kSwitch)) saved = old;
    setenv(kSwitch, "0", 1);
    // The context is unavailable as well, so getting the environment's reason shows that the
    // switch is looked at first.
    EXPECT_FALSE(pass.Initialize(context));
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA memory-fill clears disabled by environment");
    // Only the single character "0" disables; then the context's reason is taken over.
    for (const char* value : {"00", "1"}) {
        setenv(kSwitch, value, 1);
        EXPECT_FALSE(pass.Initialize(context));
        EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    }
    saved ? setenv(kSwitch, saved->c_str(), 1) : unsetenv(kSwitch);

    EXPECT_FALSE(pass.Available());
    EXPECT_FALSE(pass.ClearShadow({0, reinterpret_cast<VkImage>(0x10), 8, 8, 0}));
    EXPECT_EQ(pass.LastShadowBarrierCount(), 0u);
    NriPicaAttachmentClearDesc attachments;
    // Filled in as a real request, with an extent, a colour clear and an owned scope, so that more
    // than an empty descriptor is refused.
    attachments.width = 8;
    attachments.height = 8;
    attachments.clear_color = true;
    attachments.scope_owned_by_nri = true;
    EXPECT_FALSE(pass.ClearAttachments(attachments));
    NriPicaColorRectsClearDesc rects;
    rects.rects[0] = {0, 0, 4, 4};
    rects.rect_count = 1;
    rects.scope_owned_by_nri = true;
    EXPECT_FALSE(pass.ClearColorRects(rects));
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA memory-fill clear is not initialized");
}

}  // namespace
}  // namespace Fast::Tavro

#pragma once

// Capturing the interface state from the verified guest addresses of the supported title build. A
// capture never fails as a whole: each unreadable row leaves its members invalid and counts them missing.

#include <cstdint>

#include "tavro_native/ui/ui_semantic_state.h"

namespace tavro::ui {

class GuestMemoryReader {
public:
    virtual ~GuestMemoryReader();
    // Copies `size` guest bytes; false (destination unspecified) when the range cannot be read.
    virtual bool Read(std::uint32_t guestAddress, void* destination, std::uint64_t size) const = 0;
};

struct TavroUiGuestRoots {
    std::uint32_t saveContext = 0;
    std::uint32_t pauseA = 0;
    std::uint32_t pauseB = 0;
    std::uint32_t pauseC = 0;
    std::uint32_t pauseD = 0;
    std::uint32_t pauseE = 0;
    std::uint32_t pauseF = 0;
    std::uint32_t pauseG = 0;
    std::uint32_t pauseH = 0;
    std::uint32_t pauseI = 0;
    std::uint32_t pauseJ = 0;
    std::uint32_t fileSelect = 0;
    std::uint32_t fileSlotFlags = 0;
    std::uint32_t fileSlotRecords = 0;
    std::uint32_t nameEntry = 0;
    std::uint32_t nameEntryText = 0;
};

// The live save record of the supported build, as the lifecycle bridge passes it.
inline constexpr std::uint32_t kTavroUiSaveContextAddress = 0x00587958;
// Bytes between the save-slot copies behind `fileSlotRecords`.
inline constexpr std::uint32_t kTavroUiFileSlotStride = 0x15C4;
// Fields one capture of the roots overload counts (read plus missing), and those of the save record.
inline constexpr std::uint64_t kTavroUiCapturedFieldCount = 581;
inline constexpr std::uint64_t kTavroUiSaveRecordFieldCount = 344;

TavroUiGuestRoots BuildVerifiedTavroUiGuestRoots(std::uint32_t saveContext);

// The save record only (including the two item grids inside `pause`); every other member stays default.
TavroUiSemanticState CaptureTavroUiState(const GuestMemoryReader& reader, std::uint32_t saveContext);
// The save record, then the interface records of roots 1 to 15.
TavroUiSemanticState CaptureTavroUiState(const GuestMemoryReader& reader, const TavroUiGuestRoots& roots);

}  // namespace tavro::ui

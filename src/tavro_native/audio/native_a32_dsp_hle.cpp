/*
 * Runs one DSP frame on private copies of the two shared regions and stores both copies back at
 * the end. ProcessFrame over guest memory wraps that memory in three callbacks and hands them to
 * the other overload, which picks the region to read by the frame counters, calls RunFrame and
 * collects the mixer's samples. Voices reach their sample buffers through a resolver that looks up
 * the access of the current frame, so that pointer is set just around RunFrame and the write-back.
 * The region list behind the resolver is searched in order.
 */
#include "tavro_native/audio/native_a32_dsp_hle.h"

#include <array>

#include "tavro_native/audio/byte_fields.h"
#include "tavro_native/audio/dsp_hle_impl.h"
#include "tavro_native/audio/dsp_shared_memory_layout.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/image/native_a32_process_manifest.h"

namespace TavroNativeGame {
namespace {

namespace Layout = DspSharedMemory;
using AudioCore::HLE::Source;

constexpr std::uint32_t kMainMemoryPhysical = 0x20000000;
constexpr std::uint32_t kVideoMemoryPhysical = 0x18000000;

using RegionBuffer = std::array<std::uint8_t, Layout::kRegionSize>;

// Clears the frame-in-progress access however the frame ends.
class FrameAccessScope {
public:
    // Keeps a reference to the pointer and the address of the access, so both must outlive the
    // scope. ProcessFrame meets this by declaring the scope after its access parameter is bound.
    FrameAccessScope(const NativeDspMemoryAccess*& slot, const NativeDspMemoryAccess& access) : slot_(slot) {
        slot_ = &access;
    }
    ~FrameAccessScope() { slot_ = nullptr; }
    FrameAccessScope(const FrameAccessScope&) = delete;
    FrameAccessScope& operator=(const FrameAccessScope&) = delete;

private:
    const NativeDspMemoryAccess*& slot_;
};

}  // namespace

// The order of the result matters twice: the address lookup takes the first region that fits, and
// RestoreState compares saved regions by position.
std::vector<NativeA32DspPhysicalRegion> BuildNativeA32DspPhysicalRegions(const NativeA32ProcessImageManifest& manifest) {
    std::vector<NativeA32DspPhysicalRegion> regions;
    regions.push_back({kMainMemoryPhysical, manifest.linear_heap_base_address, manifest.linear_heap_size});
    for (const NativeA32ProcessSystemRegion& region : manifest.system_regions) {
        if (region.name == "ctr_vram") {
            regions.push_back({kVideoMemoryPhysical, region.address, region.mapped_size});
            break;
        }
    }
    return regions;
}

std::optional<std::uint32_t> NativeA32DspGuestAddress(std::span<const NativeA32DspPhysicalRegion> regions,
                                                      std::uint32_t address, std::uint64_t size) {
    for (const NativeA32DspPhysicalRegion& region : regions) {
        if (address < region.physical_address) {
            continue;
        }
        // The address is known to be at or above the region's base here, so the subtraction cannot
        // wrap.
        const std::uint64_t offset = address - region.physical_address;
        // The size is compared with the room left instead of being added to the offset, so a huge
        // size cannot wrap past the test. With a region of 0x1000 bytes and an offset of 0xFF0,
        // 0x10 bytes remain: a size of 16 passes and 17 moves on to the next region.
        if (offset >= region.size || size > region.size - offset) {
            continue;
        }
        return static_cast<std::uint32_t>(region.virtual_address + offset);
    }
    return std::nullopt;
}

NativeA32DspHle::Impl::Impl(std::vector<NativeA32DspPhysicalRegion> physical_regions)
    : regions(std::move(physical_regions)), voices(MakeVoices()) {
    mixers.Reset();
}

// Used by the constructor and again by RestoreState, so that restored voices get a working
// resolver too. The closure captures this Impl, not a particular access, which lets one closure
// serve every frame; in return the Impl must stay at its address while the voices live, as it does
// behind the unique_ptr.
std::vector<Source> NativeA32DspHle::Impl::MakeVoices() {
    std::vector<Source> made;
    made.reserve(Layout::kVoiceCount);
    for (std::size_t i = 0; i < Layout::kVoiceCount; ++i) {
        made.emplace_back(i);
        made.back().SetMemoryResolver([this](std::uint32_t address, std::uint64_t size) -> const std::uint8_t* {
            const NativeDspMemoryAccess* access = frame_access;
            // Outside a frame the pointer is null, and a lookup then reports an unmapped buffer
            // instead of calling through an access that is gone.
            if (access == nullptr || !access->physical_view) {
                return nullptr;
            }
            return access->physical_view(address, size);
        });
    }
    return made;
}

NativeA32DspHle::Impl::~Impl() {
    // The vector's own destructor promises no order of destruction, so the voices are removed one
    // by one.
    while (!voices.empty()) {
        voices.pop_back();  // last first
    }
}

NativeA32DspHle::NativeA32DspHle(std::vector<NativeA32DspPhysicalRegion> regions)
    : impl_(std::make_unique<Impl>(std::move(regions))) {}

NativeA32DspHle::~NativeA32DspHle() = default;

std::span<const NativeA32DspPhysicalRegion> NativeA32DspHle::PhysicalRegions() const { return impl_->regions; }

bool NativeA32DspHle::ProcessFrame(NativeA32Memory& memory, std::vector<std::int16_t>& samples, std::string* error) {
    const std::span<const NativeA32DspPhysicalRegion> regions = impl_->regions;
    // The callbacks capture the memory by reference and the region list as a span. Both outlive
    // the nested call, which is the longest the access is used.
    const NativeDspMemoryAccess access{
        [&memory](std::uint32_t address, std::span<std::uint8_t> out) { return memory.ReadBytes(address, out); },
        [&memory](std::uint32_t address, std::span<const std::uint8_t> bytes) {
            return memory.WriteBytes(address, bytes);
        },
        [regions, &memory](std::uint32_t address, std::uint64_t size) -> const std::uint8_t* {
            // Two steps: the DSP physical address becomes a guest virtual address, then guest
            // memory is asked for a view of the same size.
            const std::optional<std::uint32_t> guest = NativeA32DspGuestAddress(regions, address, size);
            return guest ? memory.SynchronousReadView(*guest, size).data() : nullptr;
        },
    };
    return ProcessFrame(access, samples, error);
}

bool NativeA32DspHle::ProcessFrame(const NativeDspMemoryAccess& access, std::vector<std::int16_t>& samples,
                                   std::string* error) {
    auto fail = [error](const char* message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    // Calling an empty std::function throws, so all three are tested before any guest memory is
    // touched.
    if (!access.read || !access.write || !access.physical_view) {
        return fail("native DSP memory contract is incomplete");
    }
    // Left unset: a read that succeeds fills the whole region, and a failed one ends the frame.
    std::array<RegionBuffer, 2> regions;
    if (!access.read(Layout::kRegionAddress[0], regions[0]) || !access.read(Layout::kRegionAddress[1], regions[1])) {
        return fail("native DSP shared memory is not mapped");
    }
    // Installed after the region reads and removed on every way out, including an exception from
    // RunFrame.
    FrameAccessScope scope(impl_->frame_access, access);

    const std::size_t read_index = Layout::ReadRegionIndex(AudioCore::Bytes::ReadU16(regions[0], Layout::kFrameCounter),
                                                           AudioCore::Bytes::ReadU16(regions[1], Layout::kFrameCounter));
    // The indices are 0 and 1, so the region that is not read is the one that receives this
    // frame's output.
    const std::size_t write_index = 1 - read_index;
    const std::span<std::uint8_t, Layout::kRegionSize> read = regions[read_index];
    const std::span<std::uint8_t, Layout::kRegionSize> write = regions[write_index];

    impl_->RunFrame(read, write);

    const AudioCore::StereoFrame16& frame = impl_->mixers.CurrentFrame();
    // Room for 320 more values is made up front, so the push_back calls below do not reallocate.
    if (samples.capacity() < samples.size() + 2 * kFrameSamples) {
        samples.reserve(samples.size() + 2 * kFrameSamples);
    }
    // Each stereo sample takes four bytes, left then right: sample 1 goes to offsets 4 and 6, and
    // the last sample ends at byte 640. The caller's vector gets the same interleaved order.
    for (std::size_t k = 0; k < kFrameSamples; ++k) {
        AudioCore::Bytes::WriteU16(write, Layout::kFinalSamples + 4 * k, static_cast<std::uint16_t>(frame[k][0]));
        AudioCore::Bytes::WriteU16(write, Layout::kFinalSamples + 4 * k + 2, static_cast<std::uint16_t>(frame[k][1]));
        samples.push_back(frame[k][0]);
        samples.push_back(frame[k][1]);
    }

    // The read region goes back as well, because taking the configurations writes change flags
    // into it. It is stored first; if that fails the other region is not attempted. The voices and
    // the mixer have already advanced by then, so a failed write-back does not rewind the frame.
    if (!access.write(Layout::kRegionAddress[read_index], regions[read_index]) ||
        !access.write(Layout::kRegionAddress[write_index], regions[write_index])) {
        return fail("native DSP shared memory is not writable");
    }
    return true;
}

// Works in passes over all voices, and their order is fixed by what each needs: configurations
// before decode plans, decoded buffers before playback, filters before mixing, and the finished
// mixes before the mixer's tick.
void NativeA32DspHle::Impl::RunFrame(std::span<std::uint8_t, DspSharedMemory::kRegionSize> read,
                                     std::span<std::uint8_t, DspSharedMemory::kRegionSize> write) {
    // Zeroed because the voices add to the mixes and do not overwrite them.
    AudioCore::HLE::IntermediateMixes mixes{};
    // The two lists run in parallel: entry k of each belongs to the same voice. The pointers stay
    // valid because the voice vector does not change size during the frame.
    std::array<AudioCore::HLE::SourceFilters*, Layout::kVoiceCount> due_filters{};
    std::array<AudioCore::StereoFrame16*, Layout::kVoiceCount> due_frames{};
    std::size_t due = 0;
    for (std::size_t i = 0; i < voices.size(); ++i) {
        Source::AdpcmCoefficients coeffs{};
        for (std::size_t c = 0; c < coeffs.size(); ++c) {
            coeffs[c] = AudioCore::Bytes::ReadS16(read, Layout::kAdpcmCoefficients + Layout::kAdpcmCoefficientsStride * i + 2 * c);
        }
        // The span is writable, since the voice stores its updated flags back into the block.
        voices[i].TakeConfiguration(read.subspan(Layout::kSourceConfiguration + Layout::kSourceConfigurationStride * i)
                                        .first<AudioCore::HLE::SourceConfiguration::Configuration::kSize>(),
                                    coeffs);
    }
    // Buffers the voices start this frame, decoded side by side before any voice plays.
    std::array<AudioCore::Codec::AdpcmJob, Layout::kVoiceCount> jobs{};
    // Maps a job back to its voice. If only voices 3 and 7 plan a decode, they fill jobs 0 and 1,
    // and this holds 3 and 7. A voice that plans nothing leaves the slot to the next one.
    std::array<std::size_t, Layout::kVoiceCount> planners{};
    std::size_t planned = 0;
    for (std::size_t i = 0; i < voices.size() && planned < jobs.size(); ++i) {
        if (voices[i].PlanDecode(jobs[planned])) {
            planners[planned++] = i;
        }
    }
    AudioCore::Codec::DecodeADPCMBatch(std::span(jobs).first(planned));
    for (std::size_t k = 0; k < planned; ++k) {
        voices[planners[k]].TakeDecoded(jobs[k]);
    }
    for (std::size_t i = 0; i < voices.size(); ++i) {
        bool filter_due = false;
        const std::array<std::uint8_t, AudioCore::HLE::SourceStatus::kSize> status =
            voices[i].GenerateAndReport(filter_due).Bytes();
        std::copy(status.begin(), status.end(), write.begin() + Layout::kSourceStatus + Layout::kSourceStatusStride * i);
        // Filters are normally collected for the batch below. A voice that finds the list full is
        // filtered at once, which still puts its filter ahead of the mixing.
        if (filter_due && due < due_filters.size()) {
            due_filters[due] = &voices[i].Filters();
            due_frames[due] = &voices[i].MutableFrame();
            ++due;
        } else if (filter_due) {
            voices[i].Filters().ProcessFrame(voices[i].MutableFrame());
        }
    }
    // The voices' filters side by side, then the mixes.
    AudioCore::HLE::SourceFilters::ProcessFrames(std::span(due_filters).first(due), std::span(due_frames).first(due));
    // Mixing reads each voice's current frame, so it has to wait until the filters have rewritten
    // those frames.
    AudioCore::HLE::Source::MixVoicesIntoAll(voices, mixes);
    const AudioCore::HLE::DspStatus status =
        mixers.Tick(read.subspan(Layout::kDspConfiguration).first<AudioCore::HLE::DspConfiguration::kSize>(),
                    read.subspan(Layout::kIntermediateMixSamples).first<AudioCore::HLE::IntermediateMixSamples::kSize>(),
                    write.subspan(Layout::kIntermediateMixSamples).first<AudioCore::HLE::IntermediateMixSamples::kSize>(),
                    mixes);
    std::copy(status.bytes.begin(), status.bytes.end(), write.begin() + Layout::kDspStatus);
}

}  // namespace TavroNativeGame

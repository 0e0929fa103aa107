// The title's pad-consumer words as the run summary's input consumer collector reads them every host
// frame: arbitrary words, a region that may end before the last of them, and frames that go back and
// forth. The log must stay within its limit and the "hid_input" section must build and dump.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_hid_input.h"

namespace tavro_fuzz_run_summary_input_consumer {

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t Word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

constexpr std::uint32_t kAddresses[] = {0x5655A0, 0x5655A4, 0x5655A8, 0x565660, 0x565664};

}  // namespace

TAVRO_FUZZ_TARGET(run_summary_input_consumer) {
    Reader in(data, size);
    TavroNativeGame::NativeA32Memory memory;
    std::string error;
    // Whole, cut short before the raw words, or not there at all.
    const std::uint8_t layout = in.Byte() % 3;
    if (layout == 0) memory.MapRegion({"consumer", 0x565000, 0x1000, true, false, {}}, &error);
    if (layout == 1) memory.MapRegion({"consumer", 0x565000, 0x600, true, false, {}}, &error);

    TavroA32Window::NativeInputConsumerDiagnostics collector;
    std::uint32_t frame = 0;
    while (in.More()) {
        const std::uint8_t pick = in.Byte();
        for (std::uint32_t i = 0; i < 5; ++i) {
            if ((pick & (1u << i)) != 0) memory.Write32(kAddresses[i], in.Word());
        }
        frame = (pick & 0x80) != 0 ? in.Word() : frame + 1;
        collector.Observe(memory, frame);
        if (collector.transitions.size() > TavroA32Window::kInputConsumerChangeLimit) std::abort();
        if (collector.samples + collector.readFailures == 0) std::abort();
    }

    TavroA32Window::NativeA32WindowSummaryInputs inputs;
    inputs.inputConsumerDiagnostics = &collector;
    const nlohmann::json section = TavroA32Window::BuildSummaryHidInput(inputs);
    if (section.at("native_consumer").at("samples") != collector.samples) std::abort();
    if (!collector.transitions.empty()) std::abort();
    const std::string text = section.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.empty()) std::abort();
}

}  // namespace tavro_fuzz_run_summary_input_consumer

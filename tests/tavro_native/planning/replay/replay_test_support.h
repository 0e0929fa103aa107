#pragma once

// A backend that records what plan replay hands it (copying what it keeps, since views live only for
// the call), refuses an operation on request and applies the Vulkan backend's sequence rules; and
// small plans, fills and transfers for the replay tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fast/rendering/pica_render_backend.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace replay_test {

using namespace TavroNativeGame;
using namespace Fast::Renderer3ds;

inline constexpr std::uint32_t kColorBuffer = 0x18000000;
inline constexpr std::uint32_t kTopScreen = 0x18300000;
// The target namespaces of a hidden and of a shown frame.
inline constexpr std::uint64_t kHidden = 1;
inline constexpr std::uint64_t kShown = 2;

// One backend call: its operation name, the ids it carried and the view's namespace.
struct Operation {
    std::string name;  // "publish", "prepare", "draw", "fill", "transfer", "clear"
    std::uint64_t id = 0;  // sequence id, submission id, fill's start address, transfer's completion id
    std::uint64_t target_namespace = 0;
    bool flag = false;  // publish: offscreen; transfer: present
    bool raw_copy_completion = false;
    std::vector<std::uint64_t> announced;  // publish: the draws' submission ids
};

class RecordingBackend : public PicaRenderBackend {
public:
    std::vector<Operation> log;
    std::set<std::string> refuse;       // operation names that answer false
    std::set<std::uint64_t> wanted;     // submission ids that want preparation
    std::optional<PicaDrawView> last_draw;  // the scalar members; spans are cleared
    std::vector<std::uint8_t> vertex_uniforms;
    std::vector<std::uint8_t> fragment_uniforms;
    std::optional<PicaDisplayTransferView> last_transfer;
    std::optional<PicaMemoryFillView> last_fill;
    std::vector<PicaCompositionDrawReference> last_references;
    std::function<void(const PicaDrawView&)> on_draw;  // sees the view while it is valid

    bool PublishPicaCompositionSequence(const PicaCompositionSequenceView& sequence, std::string* error) override {
        Operation operation{"publish", sequence.sequence_id, 0, sequence.offscreen, false, {}};
        for (const PicaCompositionDrawReference& draw : sequence.draws) operation.announced.push_back(draw.submission_id);
        log.push_back(operation);
        last_references.assign(sequence.draws.begin(), sequence.draws.end());
        if (!PicaRenderBackend::PublishPicaCompositionSequence(sequence, error)) return false;
        if (schedule_ && *schedule_ == sequence.sequence_id) {
            return Refuse(error, "native PICA composition sequence identity was reused");
        }
        if (!unconsumed_.empty()) return Refuse(error, "previous native PICA composition sequence was not fully consumed");
        if (refuse.contains("publish")) return Refuse(error, "publish refused");
        schedule_ = sequence.sequence_id;
        unconsumed_.insert(operation.announced.begin(), operation.announced.end());
        return true;
    }

    bool WantsPicaSequenceDrawPreparation(const PicaCompositionDrawReference& draw) const override {
        return wanted.contains(draw.submission_id);
    }

    bool PreparePicaSequenceDraw(const PicaDrawView& draw, std::string* error) override {
        log.push_back({"prepare", draw.submission_id, draw.target_namespace, false, false, {}});
        Keep(draw);
        return !refuse.contains("prepare") || Refuse(error, "prepare refused");
    }

    bool SubmitPicaDraw(const PicaDrawView& draw, std::string* error) override {
        log.push_back({"draw", draw.submission_id, draw.target_namespace, false, false, {}});
        Keep(draw);
        if (on_draw) on_draw(draw);
        if (refuse.contains("draw")) return Refuse(error, "draw refused");
        unconsumed_.erase(draw.submission_id);
        return true;
    }

    bool SubmitPicaDisplayTransfer(const PicaDisplayTransferView& transfer, std::string* error) override {
        log.push_back({"transfer", transfer.completion_id, transfer.target_namespace, transfer.present,
                       transfer.raw_copy_completion, {}});
        last_transfer = transfer;
        if (refuse.contains(transfer.present ? "present" : "transfer")) return Refuse(error, "transfer refused");
        return true;
    }

    bool ClearPicaRenderTarget(std::uint64_t target_namespace, std::uint32_t address, std::string* error) override {
        log.push_back({"clear", address, target_namespace, false, false, {}});
        return !refuse.contains("clear") || Refuse(error, "clear refused");
    }

    bool SubmitPicaMemoryFill(const PicaMemoryFillView& fill, std::string* error) override {
        log.push_back({"fill", fill.start_physical_address, fill.target_namespace, false, false, {}});
        last_fill = fill;
        return !refuse.contains("fill") || Refuse(error, "fill refused");
    }

    // "name id" per operation, for order checks.
    std::vector<std::string> Trace() const {
        std::vector<std::string> trace;
        for (const Operation& operation : log) trace.push_back(operation.name + " " + std::to_string(operation.id));
        return trace;
    }

private:
    static bool Refuse(std::string* error, const char* message) {
        if (error != nullptr) *error = message;
        return false;
    }

    void Keep(const PicaDrawView& draw) {
        vertex_uniforms.assign(draw.vertex_uniform_bytes.begin(), draw.vertex_uniform_bytes.end());
        fragment_uniforms.assign(draw.fragment_uniform_bytes.begin(), draw.fragment_uniform_bytes.end());
        PicaDrawView kept = draw;
        kept.vertex_uniform_bytes = {};
        kept.fragment_uniform_bytes = {};
        kept.vertex_bindings = {};
        kept.vertex_attributes = {};
        kept.index_bytes = {};
        kept.textures = {};
        kept.lighting_luts = {};
        kept.vertex_source = {};
        kept.fragment_source = {};
        kept.uber_fragment_source = {};
        kept.temporal_vertex_program = {};
        kept.title_vertex_artifacts = {};
        last_draw = kept;
    }

    std::optional<std::uint64_t> schedule_;
    std::set<std::uint64_t> unconsumed_;
};

// A draw into `color` with a recognisable viewport.
inline TavroPicaVulkanDrawPlan Plan(std::uint64_t submission_id, std::uint32_t color = kColorBuffer) {
    TavroPicaVulkanDrawPlan plan;
    plan.submission_id = submission_id;
    plan.draw_state.color_physical_address = color;
    plan.draw_state.width = 240;
    plan.draw_state.height = 400;
    plan.draw_state.half_width = 120.0f;
    plan.draw_state.half_height = 200.0f;
    plan.vertex_count = 3;
    return plan;
}

inline TavroPicaMemoryFillSubmission Fill(std::uint64_t before_draw, std::uint32_t start) {
    TavroPicaMemoryFillSubmission fill;
    fill.before_draw_submission_id = before_draw;
    fill.start_physical_address = start;
    fill.end_physical_address = start + 0x100;
    return fill;
}

// A display transfer of the colour buffer to `output`.
inline TavroPicaDisplayTransferSubmission Transfer(std::uint64_t completion_id, std::uint64_t after_draw,
                                                   std::uint32_t output = kTopScreen,
                                                   std::uint32_t input = kColorBuffer) {
    TavroPicaDisplayTransferSubmission transfer;
    transfer.completion_id = completion_id;
    transfer.after_draw_submission_id = after_draw;
    transfer.input_physical_address = input;
    transfer.output_physical_address = output;
    return transfer;
}

// A texture copy; `awaited` while the guest still waits for its completion.
inline TavroPicaDisplayTransferSubmission TextureCopy(std::uint64_t completion_id, std::uint64_t after_draw,
                                                      bool awaited) {
    TavroPicaDisplayTransferSubmission copy = Transfer(completion_id, after_draw, 0x18500000);
    copy.texture_copy_bytes = 0x400;
    copy.signal_interrupt = awaited;
    return copy;
}

}  // namespace replay_test

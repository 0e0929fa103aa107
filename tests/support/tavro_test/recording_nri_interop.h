/*
 * Logs operations on an interop context as a name plus a list of 64-bit numbers, and answers them
 * from fields the test can overwrite. The context's own methods and the static access functions
 * write to the same list, the one in the context passed in, so a test sees both kinds of call in a
 * single order. Pointers are logged as their numeric addresses, which lets a test check which
 * handle went where.
 */
#pragma once

// A stand-in for the NRI interop context and its access functions that records every call with its
// arguments and answers with values the test chose. Handles it returns are made-up addresses, never
// dereferenced.

#include <cstdint>
#include <string>
#include <vector>

#include "fast/nri/nri.h"

namespace tavro_test {

struct RecordedNriInteropCall {
    std::string operation;
    std::vector<std::uint64_t> arguments;

    // Equal when the names match and the arguments agree in number, order and value, so a whole
    // list can be compared with an expected one.
    bool operator==(const RecordedNriInteropCall&) const = default;
};

// Goes through uintptr_t because a pointer can only be cast to an integer wide enough to hold it;
// the second cast then gives every argument the same 64-bit type.
template <class T>
std::uint64_t HandleValue(T* pointer) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

template <class T>
T* MadeUpHandle(std::uintptr_t value) {
    return reinterpret_cast<T*>(value);
}

class RecordingNriInteropContext {
public:
    // The answers.
    bool available = true;
    // Returned whatever available says, so a test that sets available to false may want to set
    // this too.
    std::string reason = "recorded context reason";
    // Shared by WrapBuffer, WrapTexture and CmdSetPipeline: setting it to false makes all three
    // report failure.
    bool result = true;
    // Each handle has its own address, so one passed in another's place shows up in the recorded
    // numbers.
    nri::Device* device = MadeUpHandle<nri::Device>(0x1100);
    const nri::CoreInterface* core = MadeUpHandle<const nri::CoreInterface>(0x1200);
    nri::CommandBuffer* commandBuffer = MadeUpHandle<nri::CommandBuffer>(0x1300);
    nri::Descriptor* view = MadeUpHandle<nri::Descriptor>(0x1400);
    nri::Buffer* buffer = MadeUpHandle<nri::Buffer>(0x1500);
    nri::Pipeline* pipeline = MadeUpHandle<nri::Pipeline>(0x1600);

    // Mutable because const methods, and access functions that take a const context, record as
    // well.
    mutable std::vector<RecordedNriInteropCall> calls;

    void Record(std::string operation, std::vector<std::uint64_t> arguments = {}) const {
        calls.push_back({std::move(operation), std::move(arguments)});
    }

    bool Available() const {
        Record("Available");
        return available;
    }
    const std::string& UnavailableReason() const {
        Record("UnavailableReason");
        return reason;
    }
    bool WrapBuffer(VkBuffer_T* vkBuffer, std::uint64_t size, void* mapped) {
        Record("WrapBuffer", {HandleValue(vkBuffer), size, HandleValue(mapped)});
        return result;
    }
    bool WrapTexture(VkImage_T* image, std::uint32_t format, std::uint32_t imageType, std::uint32_t usage,
                     std::uint32_t width, std::uint32_t height, std::uint32_t mips, std::uint32_t layers,
                     std::uint32_t samples) {
        // The arguments keep the order of the parameters, with the image's address first and
        // samples last, nine numbers in all.
        Record("WrapTexture", {HandleValue(image), format, imageType, usage, width, height, mips, layers, samples});
        return result;
    }
};

struct RecordingNriInteropAccess {
    using Context = RecordingNriInteropContext;
    static nri::Device* Device(const Context& context) {
        context.Record("Device");
        return context.device;
    }
    static const nri::CoreInterface* Core(const Context& context) {
        context.Record("Core");
        return context.core;
    }
    static nri::CommandBuffer* CommandBuffer(const Context& context, std::uint32_t frameSlot) {
        context.Record("CommandBuffer", {frameSlot});
        return context.commandBuffer;
    }
    static nri::Buffer* Buffer(const Context& context, VkBuffer_T* vkBuffer) {
        context.Record("Buffer", {HandleValue(vkBuffer)});
        return context.buffer;
    }
    static nri::Descriptor* TextureView(Context& context, VkImage_T* image, bool storage) {
        // The flag is logged as 1 or 0 and does not affect the answer: storage and other views get
        // the same handle, and only the record tells them apart.
        context.Record("TextureView", {HandleValue(image), storage ? 1u : 0u});
        return context.view;
    }
    static nri::Pipeline* WrapGraphicsPipeline(Context& context, VkPipeline_T* vkPipeline) {
        context.Record("WrapGraphicsPipeline", {HandleValue(vkPipeline)});
        return context.pipeline;
    }
    static void DestroyPipelineWrapper(Context& context, nri::Pipeline* wrapper) {
        // Nothing is released, and the context keeps giving out the same pipeline. Destroying the
        // default one logs the single argument 0x1600.
        context.Record("DestroyPipelineWrapper", {HandleValue(wrapper)});
    }
    static bool CmdSetPipeline(Context& context, std::uint32_t frameSlot, nri::Pipeline* wrapper) {
        context.Record("CmdSetPipeline", {frameSlot, HandleValue(wrapper)});
        return context.result;
    }
};

}  // namespace tavro_test

// Handle numbering, lookup and closing; readiness and acquisition of kernel objects by type text.

#include <algorithm>
#include <utility>

#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Types are told apart by prefix alone, so the text after the colon labels an object without
// changing how it behaves.
bool IsMutexType(const std::string& type) { return type.starts_with("mutex:"); }
bool IsSemaphoreType(const std::string& type) { return type.size() > 9 && type.starts_with("semaphore:"); }
bool IsEventType(const std::string& type) { return type.starts_with("event:"); }

}  // namespace

// A mutex starts free, with a count of 1 and no owner. Other types start with a count of 0, so a
// semaphore made here is not ready until something raises its count.
std::uint32_t NativeA32CtrHostServices::CreateHandle(std::string type, std::optional<std::uint32_t> thread) {
    auto object = std::make_shared<NativeA32CtrKernelObject>();
    if (type.size() > 5 && IsMutexType(type)) {
        object->available_count = 1;
    }
    object->type = std::move(type);
    object->thread_id = thread;
    return CreateHandle(std::move(object));
}

std::uint32_t NativeA32CtrHostServices::CreateHandle(std::shared_ptr<NativeA32CtrKernelObject> object) {
    // The slot fills the bits above the low 15 and the generation the low 15: slot 4 with
    // generation 7 gives (4 << 15) | 7 = 0x20007.
    const std::uint32_t value = (static_cast<std::uint32_t>(next_slot_) << 15) | next_generation_;
    ++next_slot_;
    // The generation must fit in 15 bits or it would spill into the slot, so 32767 is followed by
    // 1. The wrap skips 0.
    next_generation_ = next_generation_ == 32767 ? 1 : static_cast<std::uint16_t>(next_generation_ + 1);
    handles_.push_back({value, std::move(object)});
    return value;
}

// A linear search whose result points into handles_. Use it only until the table next changes;
// code that needs the object for longer must copy its shared_ptr.
const NativeA32CtrHandleRecord* NativeA32CtrHostServices::LookupHandle(std::uint32_t value) const {
    const auto found =
        std::find_if(handles_.begin(), handles_.end(),
                     [value](const NativeA32CtrHandleRecord& r) { return r.value == value; });
    return found == handles_.end() ? nullptr : &*found;
}

// Compares the whole type text, not a prefix. An unknown handle, or one without an object, gives
// false.
bool NativeA32CtrHostServices::IsHandleType(std::uint32_t value, const std::string& type) const {
    const NativeA32CtrHandleRecord* record = LookupHandle(value);
    return record != nullptr && record->object != nullptr && record->object->type == type;
}

std::optional<std::string> NativeA32CtrHostServices::LookupHandleType(std::uint32_t value) const {
    const NativeA32CtrHandleRecord* record = LookupHandle(value);
    if (record == nullptr || record->object == nullptr) {
        return std::nullopt;
    }
    return record->object->type;
}

// Removes only the table record. The object itself lives on while something else shares it, such
// as a queued waiter.
bool NativeA32CtrHostServices::CloseHandle(std::uint32_t value) {
    const auto found =
        std::find_if(handles_.begin(), handles_.end(),
                     [value](const NativeA32CtrHandleRecord& r) { return r.value == value; });
    if (found == handles_.end()) {
        return false;
    }
    handles_.erase(found);
    return true;
}

bool NativeA32CtrHostServices::IsKernelObjectReady(const NativeA32CtrKernelObject& object, std::uint32_t thread,
                                                   const NativeA32Process& process) const {
    return ObjectReady(object, thread, &process);
}

// Tests readiness without changing the object; taking it is the separate step in
// AcquireKernelObject.
bool NativeA32CtrHostServices::ObjectReady(const NativeA32CtrKernelObject& object, std::uint32_t thread,
                                           const NativeA32Process* process) const {
    const std::string& type = object.type;
    // The shortest type handled below, such as "thread" or "event:", has six characters.
    if (type.size() <= 5) {
        return false;
    }
    if (IsMutexType(type)) {
        // The owner passes even when the count is 0, which lets a thread lock its own mutex again.
        return object.available_count > 0 || (object.owner_thread_id.has_value() && *object.owner_thread_id == thread);
    }
    if (IsSemaphoreType(type) || IsEventType(type)) {
        return object.available_count > 0;
    }
    if (type == "thread" && object.thread_id.has_value()) {
        // A thread recorded as exiting already counts as finished, whatever status is reported for
        // it. Both process and thread id must match.
        if (exiting_thread_.has_value() && exiting_thread_->process == process &&
            exiting_thread_->thread == *object.thread_id) {
            return true;
        }
        return GuestThreadStatus(process, *object.thread_id) == static_cast<std::uint8_t>(NativeA32ThreadStatus::kExited);
    }
    return false;
}

// Expects the caller to have found the object ready for this thread, since ownership is not
// checked again here.
void NativeA32CtrHostServices::AcquireKernelObject(NativeA32CtrKernelObject& object, std::uint32_t thread) {
    if (IsMutexType(object.type)) {
        if (!object.owner_thread_id.has_value()) {
            object.available_count = 0;
            object.owner_thread_id = thread;
        }
        // Counts nested locks: two acquisitions by one thread give 2, and HandleReleaseMutex must
        // then run twice before the mutex is free.
        ++object.recursion_count;
    } else if (IsSemaphoreType(object.type)) {
        if (object.available_count > 0) {
            --object.available_count;
        }
    } else if (IsEventType(object.type)) {
        // Only a one-shot event loses its signal to the thread that takes it; the other reset
        // types keep their count here.
        if (object.available_count > 0 && object.reset_type == 0) {
            --object.available_count;
        }
    }
}

}  // namespace TavroNativeGame

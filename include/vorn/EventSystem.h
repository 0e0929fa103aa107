#pragma once

#include <cstdint>
#include <map>

namespace Vorn {

struct EventRegistration {};

// Registry of events by identifier. Nothing registers or raises events yet; the context only keeps one.
class EventSystem {
private:
    std::map<int32_t, EventRegistration> mEvents;
};

}  // namespace Vorn

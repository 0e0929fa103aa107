#pragma once

#include "tavro_native/ui/ui_semantic_state.h"

namespace tavro::ui::test_support {

// A semantic value the guest reported as read.
template <typename T>
SemanticValue<T> Valid(T value) {
    return {value, true};
}

}  // namespace tavro::ui::test_support

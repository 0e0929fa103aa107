#pragma once

#include "tavro_test/scoped_env.h"

namespace vulkan_backend_test {

using tavro_test::ScopedEnv;

}  // namespace vulkan_backend_test

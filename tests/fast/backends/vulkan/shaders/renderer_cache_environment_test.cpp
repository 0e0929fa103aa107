// Every test of this program keeps its renderer caches private, with the run's shared SPIR-V store.

#include "tavro_test/renderer_cache_environment.h"

[[maybe_unused]] static ::testing::Environment* const kRendererCaches = tavro_test::AddRendererCacheEnvironment();

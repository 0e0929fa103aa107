#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fast/scene_view/scene_view_runtime.h"

namespace {

using Fast::Tavro::SceneViewRuntime;

// A publisher on the render-command thread and a reader on the renderer thread: every copy the
// reader gets is one whole publication, and revisions never go back.
TEST(SceneViewRuntimeConcurrency, AReaderOnlyEverSeesWholePublicationsInRevisionOrder) {
    SceneViewRuntime runtime;
    constexpr int kPublications = 2000;
    std::atomic<bool> done{false};

    std::thread publisher([&] {
        for (int i = 1; i <= kPublications; ++i) {
            const float scale = static_cast<float>(i);
            if (i % 3 == 0) {
                runtime.PublishPerspectiveCamera(i, i, -scale, scale, -1, 1, 1, 100, {0, 0, scale}, {0, 0, 0});
            } else if (i % 7 == 0) {
                runtime.Reset();
            } else {
                runtime.PublishPerspective(i, i, -scale, scale, -1, 1, 1, 100);
            }
        }
        done = true;
    });

    std::uint64_t lastRevision = 0;
    bool seenAny = false;
    while (!done) {
        const auto state = runtime.LatestPerspective();
        if (!state) continue;
        // Both fields come from one publication.
        ASSERT_EQ(state->right, static_cast<float>(state->source_block));
        ASSERT_EQ(state->left, -state->right);
        if (seenAny) {
            ASSERT_GE(state->revision, lastRevision);
        }
        lastRevision = state->revision;
        seenAny = true;
    }
    publisher.join();
}

}  // namespace

/*
 * Checks that one Update call of the handler takes controller added and removed events out of
 * SDL's queue and leaves the others there in their order. The fixture starts SDL's event subsystem
 * and a context with configuration and console variables, then the test fills the queue, runs the
 * handler and drains what remains.
 */
#include "vorn/controller/SDLAddRemoveDeviceEventHandler.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "vorn/Context.h"
#include "vorn_test_support.h"

namespace {

class SDLAddRemoveDeviceEventHandlerTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        AppDirectoryTest::TearDown();
    }
    static void Push(Uint32 type) {
        SDL_Event event{};
        event.type = type;
        // SDL_PushEvent returns 1 only when the event was queued; 0 means a filter dropped it.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
};

TEST_F(SDLAddRemoveDeviceEventHandlerTest, RemovesOnlyControllerAddedAndRemovedEvents) {
    Vorn::SDLAddRemoveDeviceEventHandler handler("gOpenWindows.SDLAddRemoveDeviceEventHandler",
                                                 "SDLAddRemoveDeviceEventHandler");
    EXPECT_FALSE(handler.IsVisible());
    // Events queued during start-up would otherwise turn up in the final list.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Push(SDL_CONTROLLERDEVICEADDED);
    Push(SDL_KEYDOWN);
    Push(SDL_CONTROLLERDEVICEREMOVED);
    // Its type value directly follows that of the removed event, so a range that reached one too
    // far would swallow it.
    Push(SDL_CONTROLLERDEVICEREMAPPED);
    Push(SDL_JOYDEVICEADDED);

    handler.Update();

    std::vector<Uint32> left;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) left.push_back(event.type);
    EXPECT_EQ(left, (std::vector<Uint32>{SDL_KEYDOWN, SDL_CONTROLLERDEVICEREMAPPED, SDL_JOYDEVICEADDED}));
}

}  // namespace

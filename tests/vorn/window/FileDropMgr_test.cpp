/*
 * Covers how a dropped file is held and offered to registered handlers, and how the context
 * installs the manager. SetDroppedFile stores the path and walks the handlers at once;
 * CallHandlers repeats that walk for the file still held. Handlers are plain functions with no
 * user data, so they report through the global gCalls, which the fixture empties before each test.
 * Their return value steers the walk: true stops it, false passes the file on.
 */
#include "vorn/window/FileDropMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/Context.h"
#include "vorn_test_support.h"

namespace {

using Vorn::FileDropMgr;

// The calls the handlers saw, in order, as "<handler>:<path>".
std::vector<std::string> gCalls;

// The comma operator records the call first and then yields the return value.
bool Refuses(char* path) { return gCalls.push_back(std::string("refuses:") + path), false; }
bool Takes(char* path) { return gCalls.push_back(std::string("takes:") + path), true; }
bool TakesToo(char* path) { return gCalls.push_back(std::string("takesToo:") + path), true; }

class FileDropMgrTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
    FileDropMgr manager_;
};

TEST_F(FileDropMgrTest, HandlersAreOfferedTheFileInOrderUntilOneTakesIt) {
    EXPECT_TRUE(manager_.RegisterDropHandler(Refuses));
    EXPECT_TRUE(manager_.RegisterDropHandler(Takes));
    EXPECT_TRUE(manager_.RegisterDropHandler(TakesToo));
    vorn_test::LogCapture log;
    manager_.SetDroppedFile("/games/pack one.zip");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"refuses:/games/pack one.zip", "takes:/games/pack one.zip"}));
    EXPECT_EQ(log.Count("not handled"), 0u);
    // Taken or not, the file stays held.
    EXPECT_TRUE(manager_.FileDropped());
    EXPECT_STREQ(manager_.GetDroppedFile(), "/games/pack one.zip");

    // Offering it again walks the list again.
    manager_.CallHandlers();
    // Two more calls on top of the first two: the refusing handler is asked again, and the taking
    // one stops the walk again.
    EXPECT_EQ(gCalls.size(), 4u);
}

TEST_F(FileDropMgrTest, RegistrationKeepsOneEntryPerHandler) {
    EXPECT_TRUE(manager_.RegisterDropHandler(Takes));
    // A repeated registration is turned down and leaves the first entry in place. Had it added a
    // second one, the single unregister further down would leave a "takes" call in the last check.
    EXPECT_FALSE(manager_.RegisterDropHandler(Takes));
    EXPECT_FALSE(manager_.UnregisterDropHandler(Refuses));
    EXPECT_TRUE(manager_.RegisterDropHandler(Refuses));
    manager_.SetDroppedFile("a");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"takes:a"}));

    EXPECT_TRUE(manager_.UnregisterDropHandler(Takes));
    EXPECT_FALSE(manager_.UnregisterDropHandler(Takes));
    gCalls.clear();
    manager_.CallHandlers();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"refuses:a"}));
}

TEST_F(FileDropMgrTest, UnhandledDropsAreReported) {
    vorn_test::LogCapture log;
    // With no handler registered the walk is empty, which counts as unhandled just as a refusal by
    // every handler does.
    manager_.SetDroppedFile("/tmp/x.bin");
    EXPECT_EQ(log.Count("warning Dropped file /tmp/x.bin not handled by any registered."), 1u);

    manager_.RegisterDropHandler(Refuses);
    manager_.SetDroppedFile("/tmp/y.bin");
    EXPECT_EQ(log.Count("Dropped file /tmp/y.bin not handled by any registered."), 1u);
}

TEST_F(FileDropMgrTest, ANewDropReplacesTheHeldFileWithAWarning) {
    manager_.RegisterDropHandler(Takes);
    vorn_test::LogCapture log;
    manager_.SetDroppedFile("/first");
    EXPECT_EQ(log.Count("Overwriting"), 0u);
    manager_.SetDroppedFile("/second");
    EXPECT_EQ(log.Count("warning Overwriting dropped file: /first with /second"), 1u);
    EXPECT_STREQ(manager_.GetDroppedFile(), "/second");

    manager_.ClearDroppedFile();
    EXPECT_FALSE(manager_.FileDropped());
    EXPECT_EQ(manager_.GetDroppedFile(), nullptr);
    // Nothing held: no warning for the next drop, and nothing to offer.
    gCalls.clear();
    manager_.CallHandlers();
    EXPECT_TRUE(gCalls.empty());
    manager_.SetDroppedFile("/third");
    // Still the one warning from "/second": the capture spans the whole test, so the count is
    // cumulative.
    EXPECT_EQ(log.Count("Overwriting"), 1u);
}

TEST_F(FileDropMgrTest, TheManagerKeepsItsOwnCopyOfThePath) {
    manager_.RegisterDropHandler(Takes);
    std::string path = "/mutable/path";
    manager_.SetDroppedFile(path.c_str());
    // Overwrites the caller's string after the drop; a stored pointer would no longer yield the
    // old path.
    path.assign("changed");
    EXPECT_STREQ(manager_.GetDroppedFile(), "/mutable/path");
    // A null path is ignored and does not clear the held file; ClearDroppedFile is the way to do
    // that.
    manager_.SetDroppedFile(nullptr);
    EXPECT_STREQ(manager_.GetDroppedFile(), "/mutable/path");
}

// Handlers may change the registry while the manager walks it.
bool UnregistersItself(char*);
// Gives the handler a way to reach the manager, as its only argument is the path. It must be set
// before a walk can call UnregistersItself, which dereferences it unchecked.
FileDropMgr* gManager = nullptr;
bool UnregistersItself(char* path) {
    gCalls.push_back(std::string("unregisters:") + path);
    gManager->UnregisterDropHandler(UnregistersItself);
    // Refuses the file so that the walk goes on past the entry just removed.
    return false;
}

TEST_F(FileDropMgrTest, AHandlerMayUnregisterItselfDuringTheWalk) {
    gManager = &manager_;
    manager_.RegisterDropHandler(UnregistersItself);
    manager_.RegisterDropHandler(Refuses);
    manager_.RegisterDropHandler(Takes);
    manager_.SetDroppedFile("p");
    // Removing the first of three entries must not make the walk skip one. An index walk over the
    // live list would see Refuses slide into slot 0 and go straight on to Takes in slot 1.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"unregisters:p", "refuses:p", "takes:p"}));
    gCalls.clear();
    manager_.CallHandlers();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"refuses:p", "takes:p"}));
}

class InitFileDropMgrTest : public vorn_test::AppDirectoryTest {};

TEST_F(InitFileDropMgrTest, InstallsOneEmptyManager) {
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
    EXPECT_EQ(context->GetFileDropMgr(), nullptr);
    ASSERT_TRUE(context->InitFileDropMgr());
    const auto manager = context->GetFileDropMgr();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->FileDropped());
    // A second call succeeds but keeps the first manager, so handlers registered on it are not
    // lost.
    EXPECT_TRUE(context->InitFileDropMgr());
    EXPECT_EQ(context->GetFileDropMgr(), manager);
}

}  // namespace

#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct NoDesktop : ::testing::Test {
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
};

TEST_F(NoDesktop, ConsoleFallbackShowsTheTitleAndReadsThePath) {
    platform::MemoryConsole console({"/tmp/paper one.pdf"});
    EXPECT_EQ(platform::open_file_dialog(console, "请选择pdf文本上传！", "文本", "*.pdf"), "/tmp/paper one.pdf");
    EXPECT_EQ(console.output(), "请选择pdf文本上传！\n");
}

TEST_F(NoDesktop, AnEmptyLineCancels) {
    platform::MemoryConsole console({""});
    EXPECT_EQ(platform::open_file_dialog(console, "t", "文本", "*.pdf"), "");
}

TEST_F(NoDesktop, EndOfInputIsAFailure) {
    platform::MemoryConsole console;
    EXPECT_THROW(platform::open_file_dialog(console, "t", "文本", "*.pdf"), platform::EndOfInput);
}

}  // namespace

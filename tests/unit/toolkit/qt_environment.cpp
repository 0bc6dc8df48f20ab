// One QApplication for every test of this executable, on the offscreen platform unless the
// caller chose another.

#include <gtest/gtest.h>

#include <QApplication>

#include "toolkit/post.h"

namespace {

class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = new QApplication(argc_, argv_);
    }

    void TearDown() override {
        delete app_;
        app_ = nullptr;
        // With the application gone a post is dropped, not queued to a dead object.
        bool ran = false;
        toolkit::post_to_ui([&ran] { ran = true; });
        EXPECT_FALSE(ran);
    }

private:
    int argc_ = 1;
    char arg0_[14] = "toolkit_tests";
    char* argv_[2] = {arg0_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

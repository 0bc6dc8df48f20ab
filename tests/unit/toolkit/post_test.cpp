// Tasks posted to the UI thread: from any thread, in the order posted, after the running
// handler, and held until the main loop runs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/post.h"

namespace {

TEST(PostToUi, TasksFromSeveralThreadsRunOnTheUiThreadInTheOrderPosted) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    std::mutex ticket_lock;
    int next_ticket = 0;
    std::vector<int> ran;  // touched by the UI thread only
    bool all_on_ui_thread = true;
    QThread* const ui_thread = QCoreApplication::instance()->thread();

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                // The ticket and the post are one step, so ticket order is posting order.
                std::lock_guard<std::mutex> hold(ticket_lock);
                const int ticket = next_ticket++;
                toolkit::post_to_ui([&ran, &all_on_ui_thread, ui_thread, ticket] {
                    all_on_ui_thread = all_on_ui_thread && QThread::currentThread() == ui_thread;
                    ran.push_back(ticket);
                });
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran.size() == kThreads * kPerThread; }, 5000));
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
    }
    EXPECT_TRUE(all_on_ui_thread);
}

TEST(PostToUi, TaskPostedByAHandlerRunsAfterThatHandlerReturns) {
    std::vector<std::string> log;
    toolkit::post_to_ui([&log] {
        toolkit::post_to_ui([&log] { log.push_back("posted task"); });
        log.push_back("handler continues");
    });
    ASSERT_TRUE(QTest::qWaitFor([&log] { return log.size() == 2; }, 2000));
    EXPECT_EQ(log, (std::vector<std::string>{"handler continues", "posted task"}));
}

TEST(PostToUi, TasksPostedBeforeTheMainLoopRunOnceItRuns) {
    std::vector<int> ran;
    std::thread poster([&ran] {
        for (int i = 0; i < 3; ++i) {
            toolkit::post_to_ui([&ran, i] { ran.push_back(i); });
        }
    });
    poster.join();
    toolkit::post_to_ui([] { QCoreApplication::quit(); });
    EXPECT_TRUE(ran.empty());
    // A safety net in case the loop is never told to quit; it is not a timing assumption.
    QTimer safety_net;
    safety_net.setSingleShot(true);
    QObject::connect(&safety_net, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    safety_net.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

// Qt keeps a queued call alive from both ends: the posting thread lets go inside the post, the
// UI thread once the call has run, and whichever is last destroys the task with its captures.
// A UI thread that runs each task as soon as it is posted (a blocking event loop does) often
// finishes before the poster has let go. Under ThreadSanitizer this test also shows whether the
// hand-over is ordered.
TEST(PostToUi, TaskAndItsCapturesEndOnTheUiThread) {
    constexpr int kTasks = 2000;
    QThread* const ui_thread = QCoreApplication::instance()->thread();
    struct Capture {
        Capture(QThread* ui, std::atomic<int>* elsewhere)
            : ui_thread(ui), ended_elsewhere(elsewhere) {}
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        ~Capture() {
            if (QThread::currentThread() != ui_thread)
                ++*ended_elsewhere;
        }
        QThread* ui_thread;
        std::atomic<int>* ended_elsewhere;
    };
    std::atomic<int> ended_elsewhere{0};
    int ran = 0;  // touched by the UI thread only

    QEventLoop loop;
    std::thread poster([&] {
        for (int i = 0; i < kTasks; ++i) {
            auto capture = std::make_shared<Capture>(ui_thread, &ended_elsewhere);
            toolkit::post_to_ui([capture = std::move(capture), &ran] { ++ran; });
        }
        toolkit::post_to_ui([&loop] { loop.quit(); });
    });
    // A safety net in case the quit task never runs; it is not a timing assumption.
    QTimer safety_net;
    safety_net.setSingleShot(true);
    QObject::connect(&safety_net, &QTimer::timeout, [&loop] { loop.exit(1); });
    safety_net.start(20000);
    const int result = loop.exec();
    poster.join();
    // Runs whatever a timed-out loop left queued while the locals it refers to still exist.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ran, kTasks);
    EXPECT_EQ(ended_elsewhere.load(), 0);
}

TEST(PostToUi, EmptyTaskIsIgnored) {
    toolkit::post_to_ui(std::function<void()>());
    QCoreApplication::processEvents();
    SUCCEED();
}

// Tasks tied to a window: the window (or the UiTasks) may go while tasks are queued for it and
// while other threads go on posting. A task that ran after it would touch freed memory, which
// the AddressSanitizer build reports.
class WindowTasks : public ::testing::Test {
protected:
    // Counts the tasks that ran and the captures that ended, and where they ended.
    struct Tally {
        int ran = 0;  // UI thread only
        std::atomic<int> captures_alive{0};
    };
    struct Capture {
        explicit Capture(Tally& t) : tally(t) { ++tally.captures_alive; }
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        ~Capture() { --tally.captures_alive; }
        Tally& tally;
    };
    static std::function<void()> counted(Tally& tally) {
        return [capture = std::make_shared<Capture>(tally)] { ++capture->tally.ran; };
    }

    std::unique_ptr<QObject> window_ = std::make_unique<QObject>();
    Tally tally_;
};

TEST_F(WindowTasks, RunWhileTheWindowLivesAfterTheHandlerAndInOrderWithOtherPosts) {
    toolkit::UiTasks tasks(window_.get());
    std::vector<std::string> log;
    tasks.post([&log] { log.push_back("window task"); });
    toolkit::post_to_ui([&log] { log.push_back("application task"); });
    tasks.post([&log] { log.push_back("second window task"); });
    EXPECT_TRUE(log.empty()) << "nothing runs inside post()";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log,
              (std::vector<std::string>{"window task", "application task", "second window task"}));
    EXPECT_TRUE(tasks.alive());
}

TEST_F(WindowTasks, TasksQueuedWhenTheWindowGoesNeverRunAndTheirCapturesEnd) {
    toolkit::UiTasks tasks(window_.get());
    tasks.post(counted(tally_));
    tasks.post(counted(tally_));
    window_.reset();
    EXPECT_EQ(tally_.captures_alive.load(), 0) << "destroyed with the window, unrun";
    EXPECT_FALSE(tasks.alive());
    tasks.post(counted(tally_));  // after the window: dropped at once
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(tally_.ran, 0);
    EXPECT_EQ(tally_.captures_alive.load(), 0);
}

TEST_F(WindowTasks, TasksQueuedWhenTheirOwnerGoesNeverRunThoughTheWindowStays) {
    auto tasks = std::make_unique<toolkit::UiTasks>(window_.get());
    tasks->post(counted(tally_));
    tasks.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(tally_.ran, 0);
    EXPECT_EQ(tally_.captures_alive.load(), 0);
    EXPECT_TRUE(window_->children().isEmpty()) << "the context went with its owner";
}

// The window closes on the UI thread while a listener thread is in the middle of posting: every
// task either ran before the window went or never runs, and none is lost half-way.
TEST_F(WindowTasks, AThreadPostingWhileTheWindowGoesNeverRunsATaskAfterIt) {
    constexpr int kTasks = 5000;
    toolkit::UiTasks tasks(window_.get());
    std::atomic<int> posted{0};
    std::atomic<bool> window_gone{false};
    std::atomic<int> ran_after{0};
    std::thread poster([&] {
        for (int i = 0; i < kTasks; ++i) {
            tasks.post([&, capture = std::make_shared<Capture>(tally_)] {
                ++tally_.ran;
                if (window_gone)
                    ++ran_after;
            });
            ++posted;
        }
    });
    // Let some tasks through, then destroy the window in the middle of the posting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tally_.ran > 0; }, 5000));
    window_gone = true;
    window_.reset();
    poster.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran_after.load(), 0);
    EXPECT_GT(tally_.ran, 0);
    EXPECT_EQ(tally_.captures_alive.load(), 0);
    EXPECT_EQ(posted.load(), kTasks);
}

}  // namespace

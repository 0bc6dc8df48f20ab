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

}  // namespace

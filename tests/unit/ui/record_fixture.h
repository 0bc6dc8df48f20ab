/*
 * Gives each test its own application record on a new window, with fake mouse, keyboard and key
 * listener behind it. Tests send Qt events to the canvas or a widget, or feed keys to the
 * listener, and then read the record, the window or the action log. Pointer events act before the
 * helper returns, but fed keys take effect only after run_posted(). A derived fixture that
 * overrides SetUp() or TearDown() has to call these versions too.
 */
#pragma once
// A fully built application record on a fresh main window, driven through the recording input
// backend.

#include <QApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QTest>

#include <gtest/gtest.h>

#include "app/velmora_clicks.h"
#include "platform/fake/fake_input.h"

// The window's shape at the design size (300): the disc, and none of the corners around it.
inline void expect_disc_shape(const QRegion& shape) {
    // The corners alone would also be missing from a rounded square. (5, 150) and (150, 296) lie
    // 145 and 146 from the centre and must be out; (12, 150) and (150, 288) lie 138 from it and
    // must be in.
    for (const QPoint outside : {QPoint(0, 0), QPoint(299, 0), QPoint(0, 299), QPoint(299, 299),
                                 QPoint(5, 150), QPoint(150, 296)}) {
        EXPECT_FALSE(shape.contains(outside)) << outside.x() << "," << outside.y();
    }
    for (const QPoint inside : {QPoint(150, 150), QPoint(12, 150), QPoint(150, 288),
                                QPoint(110, 245), QPoint(150, 115)}) {
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y();
    }
}

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The services take ownership below; the raw pointer is kept so that tests can feed keys,
        // and is valid only as long as they are.
        auto* listener = new platform::fake::FakeKeyListener;
        listener_ = listener;
        PlatformServices services{std::make_unique<platform::fake::FakeMouse>(log_),
                                  std::make_unique<platform::fake::FakeKeyboard>(log_),
                                  std::unique_ptr<platform::KeyListener>(listener)};
        window_ = new QWidget;
        window_->setWindowTitle("Auto Clicker");
        record_ = std::make_unique<VelmoraClicks>(window_, std::move(services));
    }

    void TearDown() override {
        // The record is stopped while its window still exists. A test may have called shutdown()
        // already, so a second call has to be harmless.
        if (record_)
            record_->shutdown();
        // If a test has destroyed the window, the QPointer is null and the delete does nothing.
        delete window_.data();
        record_.reset();
    }

    VelmoraClicks& r() { return *record_; }
    toolkit::Canvas& canvas() { return *record_->face.canvas; }

    // Runs the tasks that the key listener posted.
    static void run_posted() { QCoreApplication::processEvents(); }

    // Moves the pointer over the canvas at (x, y) without a button, as hover does.
    void hover(QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, canvas().mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &move);
    }
    void press(QPointF at) {
        // Qt reports the buttons held after the event: left on the press, none on the release.
        QMouseEvent down(QEvent::MouseButtonPress, at, canvas().mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, canvas().mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &up);
    }
    static void press_widget(QWidget* widget) {
        QTest::mousePress(widget, Qt::LeftButton);
        QTest::mouseRelease(widget, Qt::LeftButton);
    }
    static void enter(QWidget* widget) {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(widget, &event);
    }
    static void leave(QWidget* widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }

    platform::fake::ActionLog log_;
    platform::fake::FakeKeyListener* listener_ = nullptr;
    QPointer<QWidget> window_;
    std::unique_ptr<VelmoraClicks> record_;
};

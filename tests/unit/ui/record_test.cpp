// The application record right after construction.

#include "record_fixture.h"

namespace {

TEST_F(RecordTest, StartsPinnedReadyInMouseLWithF6) {
    EXPECT_FALSE(r().running);
    EXPECT_TRUE(r().is_locked);
    EXPECT_EQ(r().current_mode.load(), clicking::Mode::mouse_left);
    EXPECT_EQ(r().hotkey, platform::f6_key());
    EXPECT_FALSE(r().listening_for_hotkey);
    EXPECT_EQ(r().size, 300);
    EXPECT_EQ(r().min_size, 200);
    EXPECT_EQ(r().max_size, 800);
    EXPECT_DOUBLE_EQ(r().opacity, 1.0);
    EXPECT_DOUBLE_EQ(r().hue, 0.08);
    EXPECT_FALSE(r().opacity_dragging);
    EXPECT_FALSE(r()._startup_flag);
    EXPECT_EQ(r().trans_color, "#000001");
    EXPECT_EQ(r().clr_bg, "#10151a");
    EXPECT_EQ(r().clr_accent, "#ff4d00");
    EXPECT_EQ(r().clr_input, "#1d2933");
    EXPECT_EQ(r().clr_text, "#d7e3e8");
    EXPECT_TRUE(r().ghost.isNull());
    EXPECT_TRUE(r().tooltip_window.isNull());
    EXPECT_EQ(r().delay_text.get(), "0.1");
    EXPECT_EQ(r().key_text.get(), "e");
}

TEST_F(RecordTest, WorkerReadsWhatTheFieldsShowAfterEveryEdit) {
    r().delay_entry->setText("2_5");
    r().key_entry->clear();
    EXPECT_EQ(r().delay_text.get(), "2_5");
    EXPECT_EQ(r().key_text.get(), "");
    QTest::keyClicks(r().key_entry, "ab");
    EXPECT_EQ(r().key_text.get(), "ab");
}

TEST_F(RecordTest, ClosingTheWindowStopsActionsBeforeItIsDestroyed) {
    r().execute_toggle();
    ASSERT_TRUE(r().running);
    r().close_window();
    log_.take();
    // The worker may be mid-sleep; whatever it does next, it clicks no more.
    r().shutdown();
    EXPECT_TRUE(log_.take().empty());
}

}  // namespace

namespace {

TEST_F(RecordTest, OnlyTheDiscShowsAndTakesPointerInput) {
    const QRegion shape = window_->mask();
    ASSERT_FALSE(shape.isEmpty());
    for (const QPoint outside : {QPoint(0, 0), QPoint(299, 0), QPoint(0, 299), QPoint(299, 299),
                                 QPoint(5, 150), QPoint(150, 296)}) {
        EXPECT_FALSE(shape.contains(outside)) << outside.x() << "," << outside.y();
    }
    for (const QPoint inside : {QPoint(150, 150), QPoint(12, 150), QPoint(150, 288),
                                QPoint(110, 245), QPoint(150, 115)}) {
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y();
    }
}

}  // namespace

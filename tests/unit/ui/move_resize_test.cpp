// Moving and ghost resizing on Qt's offscreen platform, driven by pointer events with chosen
// screen positions.

#include <climits>

#include "heap_in_use.h"
#include "record_fixture.h"
#include "window/ghost_window.h"

namespace {

toolkit::Event at_screen(double x, double y) {
    toolkit::Event event;
    event.x_root = static_cast<int>(std::floor(x));
    event.y_root = static_cast<int>(std::floor(y));
    return event;
}

class MoveResizeTest : public RecordTest {
protected:
    void unpin() {
        if (r().face.is_locked)
            r().toggle_lock({});
    }
    void place(int x, int y, int size) {
        r().window.size = size;
        window_->setFixedSize(size, size);
        window_->move(x, y);
    }
    // A press at `local` in `widget`, a motion with the button held by `by`, a release.
    static void drag(QWidget* widget, QPoint local, QPoint by) {
        const QPointF global = widget->mapToGlobal(QPointF(local));
        QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
        QMouseEvent move(QEvent::MouseMove, QPointF(local + by), global + QPointF(by), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(local + by), global + QPointF(by),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &up);
    }
    std::vector<QWidget*> top_levels_but_main() const {
        std::vector<QWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != window_.data())
                found.push_back(w);
        }
        return found;
    }
};

TEST_F(MoveResizeTest, DragsMoveOnlyFromTheDiscLogoTitleBareFramesAndCaptions) {
    const QPoint by(31, -17);
    const struct {
        const char* what;
        std::function<QWidget*(VelmoraClicks&)> widget;
        QPoint at;
        bool moves;
    } rows[] = {
        {"disc", [](VelmoraClicks& v) { return v.face.canvas; }, {150, 140}, true},
        {"ring", [](VelmoraClicks& v) { return v.face.canvas; }, {150, 12}, true},
        {"logo", [](VelmoraClicks& v) { return v.face.canvas; }, {150, 48}, true},
        {"title", [](VelmoraClicks& v) { return v.face.canvas; }, {150, 75}, true},
        {"tab row's margin", [](VelmoraClicks& v) { return v.face.tab_frame; }, {1, 5}, true},
        {"inputs row's margin", [](VelmoraClicks& v) { return v.face.inputs_frame; }, {1, 5}, true},
        {"footer's margin", [](VelmoraClicks& v) { return v.face.footer; }, {1, 5}, true},
        {"caption", [](VelmoraClicks& v) { return v.face.lbl_target; }, {5, 5}, true},
        {"caption", [](VelmoraClicks& v) { return v.face.lbl_delay; }, {5, 5}, true},
        {"tab", [](VelmoraClicks& v) { return v.face.tab_btns[1].second; }, {5, 5}, false},
        {"entry", [](VelmoraClicks& v) { return v.face.key_entry; }, {5, 5}, false},
        {"status", [](VelmoraClicks& v) { return v.face.status_square; }, {5, 5}, false},
        {"column frame",
         [](VelmoraClicks& v) { return v.face.lbl_target->parentWidget(); },
         {0, 30},
         false},
    };
    for (bool pinned : {true, false}) {
        if (!pinned)
            unpin();
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (pinned ? " pinned" : " unpinned"));
            window_->move(400, 300);
            drag(row.widget(r()), row.at, by);
            const bool moved = window_->pos() == QPoint(400, 300) + by;
            EXPECT_EQ(moved, row.moves && !pinned)
                << window_->pos().x() << "," << window_->pos().y();
            if (!moved) {
                EXPECT_EQ(window_->pos(), QPoint(400, 300));
            }
        }
    }
}

TEST_F(MoveResizeTest, MovesGoToNegativeCoordinatesUnchanged) {
    unpin();
    window_->move(10, 10);
    r().start_move(at_screen(160, 60));
    for (const QPoint to : {QPoint(-90, 40), QPoint(-400, -250), QPoint(5000, 3000)}) {
        r().do_move(at_screen(to.x(), to.y()));
        EXPECT_EQ(window_->pos(), to - QPoint(150, 50));
    }
}

TEST_F(MoveResizeTest, FourWayCursorOverDraggableItemsOnlyWhileUnpinned) {
    const QPointF disc(150, 140), ring(150, 12), logo(150, 48), outside(2, 2);
    hover(outside);
    hover(disc);
    EXPECT_EQ(canvas().cursor().shape(), Qt::ArrowCursor) << "pinned";
    hover(outside);
    unpin();
    for (const QPointF at : {disc, ring, logo, disc}) {
        hover(at);
        EXPECT_EQ(canvas().cursor().shape(), Qt::SizeAllCursor) << at.x() << "," << at.y();
    }
    hover(outside);
    EXPECT_EQ(canvas().cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MoveResizeTest, GhostLooksAndFollowsThePointer) {
    unpin();
    place(100, 100, 300);
    window_->setWindowOpacity(0.5);
    r().face.clr_accent = "#22cc88";  // the accent of the moment of the press
    r().start_resize(at_screen(250, 375));

    ASSERT_FALSE(r().window.ghost.isNull());
    QWidget* ghost = r().window.ghost;
    EXPECT_TRUE(ghost->isWindow());
    EXPECT_TRUE(ghost->isVisible());
    EXPECT_EQ(ghost->parentWidget(), window_.data()) << "ends with the main window";
    const Qt::WindowFlags flags = ghost->windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(ghost->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_DOUBLE_EQ(ghost->windowOpacity(), 1.0) << "opaque while the main window is not";
    EXPECT_EQ(ghost->geometry(), QRect(100, 100, 300, 300));
    ASSERT_NE(r().window.ghost_canvas, nullptr);
    EXPECT_EQ(r().window.ghost_canvas->geometry(), QRect(0, 0, 300, 300));

    const toolkit::Item& oval = r().window.ghost_canvas->item(r().window.ghost_oval);
    EXPECT_EQ(oval.kind, toolkit::ItemKind::oval);
    EXPECT_EQ(oval.box, QRectF(QPointF(10, 10), QPointF(290, 290)));
    EXPECT_EQ(oval.outline, QColor("#22cc88"));
    EXPECT_FALSE(oval.fill.isValid());
    EXPECT_DOUBLE_EQ(oval.width, 4);
    EXPECT_EQ(oval.dash, (std::vector<double>{4, 4}));

    // Everything but the circle is the colour key, so nothing but the circle is shown.
    const QImage shown = ghost->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor("#000001"));
    EXPECT_EQ(shown.pixelColor(2, 2), QColor("#000001"));

    const struct {
        QPoint pointer;
        int side;
        QRect ghost;
    } steps[] = {
        {{250, 500}, 600, {-50, -50, 600, 600}},  // twice the distance
        {{250, 501}, 602, {-51, -51, 602, 602}},
        {{251, 250}, 200, {150, 150, 200, 200}},  // at the centre: the smallest
        {{1250, 1250}, 800, {-150, -150, 800, 800}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.side);
        r().do_resize(at_screen(step.pointer.x(), step.pointer.y()));
        EXPECT_EQ(r().window.current_ghost_size, step.side);
        EXPECT_EQ(ghost->geometry(), step.ghost);
        EXPECT_EQ(r().window.ghost_canvas->geometry(), QRect(QPoint(0, 0), step.ghost.size()));
        EXPECT_EQ(r().window.ghost_canvas->item(r().window.ghost_oval).box,
                  QRectF(QPointF(10, 10), QPointF(step.side - 10, step.side - 10)));
        EXPECT_DOUBLE_EQ(r().window.ghost_canvas->item(r().window.ghost_oval).width, 4)
            << "not scaled";
        EXPECT_EQ(r().window.size, 300);
        EXPECT_EQ(window_->geometry(), QRect(100, 100, 300, 300)) << "untouched until release";
    }

    r().end_resize(at_screen(1250, 1250));
    EXPECT_TRUE(r().window.ghost.isNull());
    EXPECT_TRUE(top_levels_but_main().empty());
    EXPECT_EQ(r().window.size, 800);
    EXPECT_EQ(window_->geometry(), QRect(-150, -150, 800, 800));
    EXPECT_EQ(canvas().geometry(), QRect(0, 0, 800, 800));
}

TEST_F(MoveResizeTest, ReleaseTakesTheGhostsSideAboutTheCentreTruncatingTowardZero) {
    const struct {
        const char* what;
        int left;
        int size;
        QPoint press;  // the glyph lies 125 × size / 300 below the centre
        QPoint to;
        QRect after;
    } rows[] = {
        {"worked example", 100, 300, {250, 375}, {250, 500}, {-50, -50, 600, 600}},
        {"odd size", 100, 301, {250, 376}, {250, 355}, {125, 125, 250, 250}},
        {"monitor left of the primary", -200, 301, {-50, 376}, {-50, 355}, {-174, 125, 250, 250}},
        {"release without motion", 40, 450, {265, 452}, {265, 452}, {40, 100, 450, 450}},
    };
    unpin();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        place(row.left, 100, row.size);
        r().start_resize(at_screen(row.press.x(), row.press.y()));
        r().do_resize(at_screen(row.to.x(), row.to.y()));
        r().end_resize(at_screen(row.to.x(), row.to.y()));
        EXPECT_EQ(window_->geometry(), row.after);
        EXPECT_EQ(r().window.size, row.after.width());
        EXPECT_TRUE(r().window.ghost.isNull());
    }
}

TEST_F(MoveResizeTest, NoResizeWhilePinnedAndNoGhostLeftBehind) {
    place(100, 100, 300);
    r().start_resize(at_screen(250, 375));
    EXPECT_TRUE(r().window.ghost.isNull()) << "pinned: no ghost";
    r().do_resize(at_screen(250, 500));
    r().end_resize(at_screen(250, 500));
    EXPECT_EQ(r().window.size, 300);
    EXPECT_EQ(window_->geometry(), QRect(100, 100, 300, 300));

    // A resize whose release never came: the next one removes its ghost.
    unpin();
    r().start_resize(at_screen(250, 375));
    r().do_resize(at_screen(250, 450));
    const QPointer<QWidget> orphan = r().window.ghost;
    r().start_resize(at_screen(250, 375));
    EXPECT_TRUE(orphan.isNull());
    ASSERT_FALSE(r().window.ghost.isNull());
    EXPECT_EQ(top_levels_but_main().size(), 1u);
    EXPECT_EQ(r().window.ghost->geometry(), QRect(100, 100, 300, 300));
    r().end_resize(at_screen(250, 375));
    EXPECT_TRUE(top_levels_but_main().empty());

    // The close glyph's destruction of the main window takes a ghost with it.
    r().start_resize(at_screen(250, 375));
    const QPointer<QWidget> open = r().window.ghost;
    delete window_.data();
    EXPECT_TRUE(open.isNull());
}

// Live heap bytes: under AddressSanitizer its own count, which leaves out freed memory held in
// quarantine; otherwise the allocator's.

// A thousand resizes the way the user makes them: press on the glyph, drag, release. Each one
// builds and destroys a ghost window with its canvas, and rescales the face; none may leave a
// window, a widget or heap behind.
TEST_F(MoveResizeTest, AThousandResizesLeaveNoWindowWidgetOrHeapBehind) {
    unpin();
    place(400, 300, 300);
    // One resize by the glyph, which lies 125 × size / 300 below the centre: the pointer goes
    // `by` pixels further from the centre.
    const auto resize_by = [&](int by) {
        const double s = r().window.size;
        const QPoint glyph(static_cast<int>(150 * s / 300), static_cast<int>(275 * s / 300));
        ASSERT_EQ(canvas().item_at(glyph), r().face.resize_id) << "size " << r().window.size;
        const QPointF global = canvas().mapToGlobal(QPointF(glyph));
        const QPointF to = global + QPointF(0, by);
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(glyph), global, Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &down);
        ASSERT_FALSE(r().window.ghost.isNull());
        QMouseEvent move(QEvent::MouseMove, QPointF(glyph) + QPointF(0, by), to, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &move);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(glyph) + QPointF(0, by), to,
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &up);
        ASSERT_TRUE(r().window.ghost.isNull());
    };
    // Up and down between about 300 and 360, so that every resize really changes the face.
    const auto pair = [&] {
        resize_by(25);
        ASSERT_GE(r().window.size, 355);
        resize_by(-25);
        ASSERT_LE(r().window.size, 305);
    };
    // Qt fills its caches (fonts at each size, the glyph cache) over the first resizes.
    for (int i = 0; i < 25; ++i) {
        pair();
        if (HasFatalFailure())
            return;
    }
    QCoreApplication::processEvents();
    const qsizetype widgets_before = QApplication::allWidgets().size();
    const std::size_t heap_before = heap_in_use();
    for (int i = 0; i < 500; ++i) {
        pair();
        if (HasFatalFailure())
            return;
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(top_levels_but_main().empty());
    EXPECT_EQ(QApplication::allWidgets().size(), widgets_before);
    EXPECT_EQ(r().window.ghost_canvas, nullptr);
    const std::ptrdiff_t growth =
        static_cast<std::ptrdiff_t>(heap_in_use()) - static_cast<std::ptrdiff_t>(heap_before);
    // A ghost's window and canvas are a few KiB; one leaked per resize would pass this at once,
    // and so would 512 bytes a resize. What does stay is one step of Qt's own caches: 144 KiB
    // (a glyph cache image of 192 x 192 pixels), the same after 500 resizes as after 1,000.
    EXPECT_LT(growth, 512 * 1024) << "heap grew by " << growth << " bytes";
}

// Pointer positions anywhere, up to the ends of int: moves follow them without overflow, and
// a resize stays within its range with finite edges.
TEST_F(MoveResizeTest, ExtremePointerPositionsKeepTheClampsAndNeverOverflow) {
    constexpr int kMax = INT_MAX, kMin = INT_MIN;
    const QPoint far[] = {{kMax, kMax}, {kMin, kMin},   {kMin, kMax}, {kMax, 0},
                          {0, kMin},    {-100000, 250}, {250, 100000}};
    unpin();
    for (const QPoint to : far) {
        SCOPED_TRACE(std::to_string(to.x()) + "," + std::to_string(to.y()));
        place(100, 100, 300);
        r().start_resize(at_screen(250, 375));
        r().do_resize(at_screen(to.x(), to.y()));
        ASSERT_FALSE(r().window.ghost.isNull());
        EXPECT_GE(r().window.current_ghost_size, r().window.min_size);
        EXPECT_LE(r().window.current_ghost_size, r().window.max_size);
        r().end_resize(at_screen(to.x(), to.y()));
        EXPECT_GE(r().window.size, r().window.min_size);
        EXPECT_LE(r().window.size, r().window.max_size);
        // Kept about the old centre, (250, 250): QRect::center() of an n-square at 250 - n / 2 is
        // 249.
        EXPECT_EQ(window_->geometry().center(), QPoint(249, 249));
        EXPECT_TRUE(top_levels_but_main().empty());

        // A press far away and a motion to the other end of int: the window goes wherever
        // the difference takes it, with no overflow on the way.
        window_->move(0, 0);
        r().start_move(at_screen(to.x(), to.y()));
        r().do_move(at_screen(-0.5 * to.x(), -0.5 * to.y()));
        r().do_move(at_screen(10, 20));
        // Within reach of any desktop the move is exact; beyond, it stops far off screen.
        const auto expected = [](std::int64_t v) {
            return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 24), 1 << 24));
        };
        EXPECT_EQ(window_->pos(), QPoint(expected(10 - std::int64_t{expected(to.x())}),
                                         expected(20 - std::int64_t{expected(to.y())})));
    }
}

}  // namespace

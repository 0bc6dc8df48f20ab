// Tooltips of the face's controls: texts, looks, placement and lifetime.

#include <QFontInfo>
#include <QImage>
#include <QScreen>

#include <functional>

#include "app/fonts.h"
#include "face/tooltip_window.h"
#include "heap_in_use.h"
#include "record_fixture.h"
#include "toolkit/widgets.h"
#include "two_screens.h"

namespace {

using face::TooltipWindow;

const QPointF kBare(40, 150);  // bare disc, left of the rows of controls

QColor c(const char* text) {
    return QColor(QString::fromLatin1(text));
}

int live_tooltips() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += qobject_cast<TooltipWindow*>(widget) != nullptr ? 1 : 0;
    }
    return count;
}

toolkit::Event at_root(QPoint pointer) {
    toolkit::Event event;
    event.kind = toolkit::EventKind::enter;
    event.x_root = pointer.x();
    event.y_root = pointer.y();
    return event;
}

// Rows of pixels whose text is drawn: [first, last] of each run of rows that hold a pixel
// lighter than the label, with the leftmost and rightmost such pixel of the run.
struct TextBand {
    int first_row = 0, last_row = 0, left = 0, right = 0;
};
std::vector<TextBand> text_bands(const QImage& image) {
    std::vector<TextBand> bands;
    bool open = false;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 140) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left < 0) {
            open = false;
            continue;
        }
        if (!open) {
            bands.push_back({y, y, left, right});
            open = true;
        } else {
            TextBand& band = bands.back();
            band.last_row = y;
            band.left = std::min(band.left, left);
            band.right = std::max(band.right, right);
        }
    }
    return bands;
}

class TooltipTest : public RecordTest {
protected:
    TooltipWindow* tip() { return qobject_cast<TooltipWindow*>(r().face.tooltip_window.data()); }
    QString tip_text() { return tip() != nullptr ? tip()->label()->text() : QString(); }
    QPoint global(QPointF at) { return canvas().mapToGlobal(at).toPoint(); }
};

// Every control, entered the way the user enters it, shows its own text at the pointer +
// (14, 14); leaving it removes the tooltip.
TEST_F(TooltipTest, EachControlShowsItsTextAndLeavingRemovesIt) {
    // Stand-ins for the slider items: whatever carries the tag gets the tooltip.
    const toolkit::ItemId opacity_item =
        canvas().create_oval(QRectF(18, 120, 14, 14), c("#514a78"), {}, 1.0, {"opacity_slider"});
    const toolkit::ItemId hue_item =
        canvas().create_oval(QRectF(18, 166, 14, 14), c("#514a78"), {}, 1.0, {"hue_slider"});
    r().toggle_lock({});  // unpinned: the resize glyph shows

    struct Row {
        const char* control;
        QWidget* widget;       // entered as a widget, or
        toolkit::ItemId item;  // as a canvas item
        const char* text;
    };
    const Row rows[] = {
        {"Mouse L", r().face.tab_btns.at(0).second, toolkit::kNoItem,
         "Repeatedly clicks the left mouse button."},
        {"Mouse R", r().face.tab_btns.at(1).second, toolkit::kNoItem,
         "Repeatedly clicks the right mouse button."},
        {"Keyboard", r().face.tab_btns.at(2).second, toolkit::kNoItem,
         "Repeatedly presses the target key entered below."},
        {"key entry", r().face.key_entry, toolkit::kNoItem,
         "The key to repeat while Keyboard mode is selected."},
        {"delay entry", r().face.delay_entry, toolkit::kNoItem,
         "Time between each click or key press. Lower numbers are faster."},
        {"status", r().face.status_square, toolkit::kNoItem,
         "Shows whether the Auto Clicker is ready or currently running."},
        {"hotkey button", r().face.hotkey_btn, toolkit::kNoItem,
         "Click to choose the shortcut that turns the Auto Clicker on and off."},
        {"pin", nullptr, r().face.pin_id,
         "Pinned keeps the widget on top. Click to unpin and reveal adjustment controls."},
        {"minimise", nullptr, r().face.min_id, "Minimize the Auto Clicker to the taskbar."},
        {"close", nullptr, r().face.close_id, "Close the Auto Clicker."},
        {"resize", nullptr, r().face.resize_id,
         "Drag to resize the widget. Available only while unpinned."},
        {"opacity slider", nullptr, opacity_item, "To adjust transparency move the slider"},
        {"hue slider", nullptr, hue_item, "To adjust the color move the slider"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        hover(kBare);
        ASSERT_EQ(r().face.tooltip_window, nullptr);
        QPoint pointer;
        if (row.widget != nullptr) {
            enter(row.widget);
            pointer = row.widget->mapToGlobal(QPointF(2, 2)).toPoint();
        } else {
            const QPointF at = canvas().bbox(row.item).center();
            ASSERT_EQ(canvas().item_at(at), row.item);
            hover(at);
            pointer = global(at);
        }
        ASSERT_NE(tip(), nullptr);
        EXPECT_EQ(tip_text(), QString::fromUtf8(row.text));
        EXPECT_TRUE(tip()->isVisible());
        EXPECT_EQ(tip()->geometry().topLeft(), pointer + QPoint(14, 14));
        if (row.widget != nullptr)
            leave(row.widget);
        else
            hover(kBare);
        EXPECT_EQ(r().face.tooltip_window, nullptr);
        EXPECT_EQ(live_tooltips(), 0);
    }
}

TEST_F(TooltipTest, LooksOfTheLongestText) {
    r().show_tooltip(at_root({300, 200}),
                     "Pinned keeps the widget on top. Click to unpin and reveal adjustment "
                     "controls.");
    TooltipWindow* window = tip();
    ASSERT_NE(window, nullptr);

    // A window of its own that goes with the main window and never competes with it.
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), r().root.data());
    EXPECT_EQ(window->windowType(), Qt::ToolTip);
    for (Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput}) {
        EXPECT_TRUE(window->windowFlags().testFlag(flag)) << std::hex << flag;
    }

    toolkit::Label* label = window->label();
    EXPECT_EQ(label->font().family(), app::resolved_family("Segoe UI"));
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 8);
    EXPECT_EQ(label->font().weight(), QFont::Normal);
    EXPECT_FALSE(label->font().italic());
    EXPECT_EQ(label->background(), c("#100f1d"));
    EXPECT_EQ(label->foreground(), c("white"));
    EXPECT_EQ(label->geometry(), window->rect().adjusted(1, 1, -1, -1));
    EXPECT_EQ(window->size(), label->sizeHint() + QSize(2, 2));

    const QImage image = window->grab().toImage();
    ASSERT_EQ(image.size(), window->size());
    const QColor accent = c("#ff4d00");
    for (int x = 0; x < image.width(); ++x) {
        ASSERT_EQ(image.pixelColor(x, 0), accent) << x;
        ASSERT_EQ(image.pixelColor(x, image.height() - 1), accent) << x;
    }
    for (int y = 0; y < image.height(); ++y) {
        ASSERT_EQ(image.pixelColor(0, y), accent) << y;
        ASSERT_EQ(image.pixelColor(image.width() - 1, y), accent) << y;
    }
    EXPECT_EQ(image.pixelColor(1, 1), c("#100f1d"));
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), c("#100f1d"));

    // Wrapped onto several lines, each starting at the left padding, none wider than 220.
    const int text_left = 1 + 1 + 8;  // border, the label's own edge, padding
    const std::vector<TextBand> lines = text_bands(image.copy(image.rect().adjusted(1, 1, -1, -1)));
    ASSERT_GE(lines.size(), 2u);
    for (const TextBand& line : lines) {
        EXPECT_GE(line.left + 1, text_left);
        EXPECT_LE(line.left + 1, text_left + 2) << "line at row " << line.first_row;
        EXPECT_LE(line.right + 1 - text_left, 220);
    }
    EXPECT_GE(lines.front().first_row + 1, 1 + 1 + 5);
    EXPECT_LE(lines.back().last_row + 1, image.height() - 1 - 1 - 5);
}

TEST_F(TooltipTest, TopLeftAtPointerPlus14WithNoAdjustmentAtEdges) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint pointers[] = {
        {500, 300},
        {0, 0},
        screen.bottomRight(),  // reaches past the screen: no adjustment
        {-40, -30},
    };
    for (const QPoint pointer : pointers) {
        SCOPED_TRACE(testing::Message() << pointer.x() << "," << pointer.y());
        r().show_tooltip(at_root(pointer), "Close the Auto Clicker.");
        ASSERT_NE(tip(), nullptr);
        EXPECT_EQ(tip()->geometry().topLeft(), pointer + QPoint(14, 14));
        EXPECT_EQ(tip()->size(), tip()->label()->sizeHint() + QSize(2, 2));
    }
}

TEST_F(TooltipTest, OneAtATimeFreshEachShowAndHideIsSafeAlways) {
    r().hide_tooltip();  // nothing on screen: nothing happens
    EXPECT_EQ(r().face.tooltip_window, nullptr);
    EXPECT_EQ(live_tooltips(), 0);

    r().show_tooltip(at_root({100, 100}), "A");
    QPointer<QWidget> first = r().face.tooltip_window;
    r().show_tooltip(at_root({100, 100}), "A");
    EXPECT_EQ(first, nullptr) << "the same text still gets a fresh window";
    ASSERT_NE(tip(), nullptr);
    QPointer<QWidget> second = r().face.tooltip_window;
    r().show_tooltip(at_root({200, 100}), "B");
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(tip_text(), "B");
    EXPECT_EQ(live_tooltips(), 1);

    r().hide_tooltip();
    EXPECT_EQ(r().face.tooltip_window, nullptr);
    EXPECT_EQ(live_tooltips(), 0);
    r().hide_tooltip();
    EXPECT_EQ(live_tooltips(), 0);

    // A window destroyed behind our back is forgotten, and the next show starts clean.
    r().show_tooltip(at_root({100, 100}), "C");
    delete r().face.tooltip_window.data();
    r().hide_tooltip();
    EXPECT_EQ(r().face.tooltip_window, nullptr);
    r().show_tooltip(at_root({100, 100}), "D");
    EXPECT_EQ(tip_text(), "D");
    EXPECT_EQ(live_tooltips(), 1);
}

TEST_F(TooltipTest, BorderIsTheAccentOfTheMomentOfShowing) {
    const auto border = [this] { return tip()->grab().toImage().pixelColor(0, 0); };
    r().face.clr_accent = "#12ab34";
    r().show_tooltip(at_root({100, 100}), "Close the Auto Clicker.");
    EXPECT_EQ(border(), c("#12ab34"));
    r().face.clr_accent = "#3456ff";  // a later accent leaves the tooltip on screen as it was
    EXPECT_EQ(border(), c("#12ab34"));
    r().show_tooltip(at_root({100, 100}), "Close the Auto Clicker.");
    EXPECT_EQ(border(), c("#3456ff"));
}

TEST_F(TooltipTest, HoverRunsBesideTheControlsOwnHandlers) {
    // The glyph's own hover looks and cursor still apply; the tooltip stays put while the
    // pointer moves within the glyph.
    const QPointF min_at = canvas().bbox(r().face.min_id).center();
    hover(kBare);
    hover(min_at);
    ASSERT_NE(tip(), nullptr);
    EXPECT_EQ(canvas().cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(canvas().item(r().face.min_id).fill, c("white"));
    QPointer<QWidget> shown = r().face.tooltip_window;
    const QPoint place = tip()->pos();
    hover(min_at + QPointF(1, 1));
    EXPECT_EQ(r().face.tooltip_window, shown);
    EXPECT_EQ(tip()->pos(), place);
    hover(kBare);
    EXPECT_EQ(r().face.tooltip_window, nullptr);
    EXPECT_EQ(canvas().cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(canvas().item(r().face.min_id).fill, c("#d7e3e8"));

    // Two items of one slider: leaving one and entering the next shows afresh, at the new place.
    canvas().create_oval(QRectF(18, 120, 10, 10), c("#514a78"), {}, 1.0, {"hue_slider"});
    canvas().create_oval(QRectF(28, 120, 10, 10), c("#514a78"), {}, 1.0, {"hue_slider"});
    hover({22, 125});
    shown = r().face.tooltip_window;
    ASSERT_NE(shown, nullptr);
    hover({33, 125});
    EXPECT_EQ(shown, nullptr);
    ASSERT_NE(tip(), nullptr);
    EXPECT_EQ(tip()->pos(), global({33, 125}) + QPoint(14, 14));
    EXPECT_EQ(live_tooltips(), 1);
    hover(kBare);

    // Pinned, the resize glyph is hidden and so never entered.
    ASSERT_TRUE(r().face.is_locked);
    hover(canvas().bbox(r().face.resize_id).center());
    EXPECT_EQ(r().face.tooltip_window, nullptr);
}

TEST_F(TooltipTest, PressingTheControlLeavesItsTooltip) {
    QWidget* tab = r().face.tab_btns.at(1).second;
    enter(tab);
    QPointer<QWidget> shown = r().face.tooltip_window;
    ASSERT_NE(shown, nullptr);
    press_widget(tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(r().face.tooltip_window, shown);
    EXPECT_TRUE(shown->isVisible());
    leave(tab);

    const QPointF pin_at = canvas().bbox(r().face.pin_id).center();
    hover(pin_at);
    shown = r().face.tooltip_window;
    ASSERT_NE(shown, nullptr);
    press(pin_at);  // unpins: the glyph changes under the still pointer
    QCoreApplication::processEvents();
    ASSERT_FALSE(r().face.is_locked);
    EXPECT_EQ(r().face.tooltip_window, shown);
    EXPECT_EQ(live_tooltips(), 1);
}

TEST_F(TooltipTest, ClosingTheMainWindowTakesTheTooltipWithIt) {
    r().show_tooltip(at_root({100, 100}), "Close the Auto Clicker.");
    ASSERT_EQ(live_tooltips(), 1);
    delete window_.data();
    EXPECT_EQ(live_tooltips(), 0);
    EXPECT_EQ(r().face.tooltip_window, nullptr);
}

// Live heap bytes: under AddressSanitizer its own count, which leaves out freed memory held in
// quarantine; otherwise the allocator's.

TEST_F(TooltipTest, TenThousandShowsAndHidesLeaveNothingBehind) {
    const QPointF min_at = canvas().bbox(r().face.min_id).center();
    const auto pass = [&] {
        hover(min_at);
        hover(kBare);
    };
    // Qt's offscreen windows complain of every raise() that showing a tooltip window makes.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.contains("does not support raise()"))
                previous(type, context, message);
        });
    // Qt fills its caches (the glyph cache's image, some 850 KB, among them) over the first
    // few turns of the event loop with tooltips on screen, and then they stay as they are.
    for (int i = 0; i < 500; ++i) {
        pass();
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const qsizetype widgets_before = QApplication::allWidgets().size();
    const std::size_t heap_before = heap_in_use();
    for (int i = 0; i < 10'000; ++i) {
        pass();
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_EQ(QApplication::allWidgets().size(), widgets_before);
    EXPECT_EQ(live_tooltips(), 0);
    const std::ptrdiff_t growth =
        static_cast<std::ptrdiff_t>(heap_in_use()) - static_cast<std::ptrdiff_t>(heap_before);
    // A leak of even a few bytes a show would pass 64 KiB over 10,000 shows.
    EXPECT_LT(growth, 64 * 1024) << "heap grew by " << growth << " bytes";
}

// Two screens side by side, the right one at twice the ratio.
TEST_F(TooltipTest, AppearsOnThePointersScreenInLogicalPixels) {
    if (!on_two_screens())
        return;

    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    QScreen* left = screens[0];
    QScreen* right = screens[1];
    ASSERT_DOUBLE_EQ(right->devicePixelRatio(), 2.0);
    ASSERT_EQ(right->geometry(), QRect(1000, 0, 800, 600));  // logical

    const QString text = "Time between each click or key press. Lower numbers are faster.";
    struct Row {
        QPoint pointer;
        QScreen* screen;
    };
    const Row rows[] = {{{300, 200}, left}, {{1200, 100}, right}, {{1010, 580}, right}};
    QSize logical_size;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.screen->name().toStdString());
        r().show_tooltip(at_root(row.pointer), text);
        ASSERT_NE(tip(), nullptr);
        EXPECT_EQ(tip()->screen(), row.screen);
        EXPECT_DOUBLE_EQ(tip()->devicePixelRatioF(), row.screen->devicePixelRatio());
        EXPECT_EQ(tip()->geometry().topLeft(), row.pointer + QPoint(14, 14));
        // The same size in logical pixels whatever the ratio; drawn at the screen's.
        if (logical_size.isEmpty())
            logical_size = tip()->size();
        EXPECT_EQ(tip()->size(), logical_size);
        const QImage image = tip()->grab().toImage();
        EXPECT_EQ(image.size(), tip()->size() * row.screen->devicePixelRatio());
    }
}

}  // namespace

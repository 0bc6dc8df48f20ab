// The face at first display and after its own controls act.

#include <QFontInfo>

#include "app/fonts.h"
#include "record_fixture.h"
#include "toolkit/shape.h"

namespace {

// Checks the face through the record fixture: the canvas items, fonts, widgets and window as first
// built, then the same state after presses and hovers. Tests over many elements walk a table whose
// rows name an item by pointer to member, so the id is read from the live record as the row is
// checked. Input goes through the fixture's press, hover and press_widget, and results are read
// back from the canvas items and labels. One test looks at rendered pixels instead, since a
// blended edge is not visible in any item's state.
QColor c(const char* text) {
    return QColor(QString::fromLatin1(text));
}
// The length of 1 is needed because a lone code point has no terminating zero for Qt to stop at.
QString g(char32_t code) {
    return QString::fromUcs4(&code, 1);
}

// The id is a pointer to a FaceState member, so the table can be written without a record and is
// resolved later as face.*row.id.
struct ItemRow {
    const char* handle;
    toolkit::ItemId face::FaceState::*id;
    toolkit::ItemKind kind;
    QRectF box;  // ovals: the box; texts and images: a zero-size box at the centre
    QString text;
    // A default QColor is invalid and means that the fill is not checked, as in the logo's row.
    QColor fill;
    bool hidden;
    bool draggable;
};

TEST_F(RecordTest, CanvasItemsAtFirstDisplay) {
    const ItemRow rows[] = {
        {"ring",
         &face::FaceState::ring_id,
         toolkit::ItemKind::oval,
         QRectF(10, 10, 280, 280),
         {},
         c("#ff4d00"),
         false,
         true},
        {"inner",
         &face::FaceState::inner_id,
         toolkit::ItemKind::oval,
         QRectF(14, 14, 272, 272),
         {},
         c("#10151a"),
         false,
         true},
        {"logo",
         &face::FaceState::logo_id,
         toolkit::ItemKind::image,
         QRectF(150, 48, 0, 0),
         {},
         {},
         false,
         true},
        {"title", &face::FaceState::title_id, toolkit::ItemKind::text, QRectF(150, 75, 0, 0),
         "Auto Clicker", c("#ff4d00"), false, true},
        {"pin", &face::FaceState::pin_id, toolkit::ItemKind::text, QRectF(110, 245, 0, 0),
         g(0xE718), c("#ff4d00"), false, false},
        {"min", &face::FaceState::min_id, toolkit::ItemKind::text, QRectF(150, 245, 0, 0),
         g(0x2014), c("#d7e3e8"), false, false},
        {"close", &face::FaceState::close_id, toolkit::ItemKind::text, QRectF(190, 245, 0, 0),
         g(0x2715), c("#d7e3e8"), false, false},
        {"resize", &face::FaceState::resize_id, toolkit::ItemKind::text, QRectF(150, 275, 0, 0),
         g(0x2921), c("#10151a"), true, false},
    };
    // Ids must rise strictly from row to row, so the table has to stay in creation order: a row
    // moved up or down fails even if its item is right.
    toolkit::ItemId previous = toolkit::kNoItem;
    for (const ItemRow& row : rows) {
        SCOPED_TRACE(row.handle);
        const toolkit::ItemId id = r().face.*row.id;
        // Stops here on a missing item, before its id is used for the lookup below.
        ASSERT_NE(id, toolkit::kNoItem);
        EXPECT_GT(id, previous) << "creation order decides stacking";
        previous = id;
        const toolkit::Item& item = canvas().item(id);
        EXPECT_EQ(item.kind, row.kind);
        if (row.kind == toolkit::ItemKind::oval) {
            EXPECT_EQ(item.box, row.box);
            EXPECT_FALSE(item.outline.isValid()) << "no outline is drawn";
        } else {
            // A zero-size box has its centre at its top left, so the row's point is the expected
            // centre. Comparing centres keeps the measured size of a text or image out of the
            // test: the title passes at (150, 75) however wide its font makes it.
            EXPECT_EQ(item.box.center(), row.box.topLeft());
        }
        if (row.kind == toolkit::ItemKind::text) {
            EXPECT_EQ(item.text, row.text);
        }
        // Without this check the logo's invalid colour would be compared as if it were an expected
        // fill.
        if (row.fill.isValid()) {
            EXPECT_EQ(item.fill, row.fill);
        }
        EXPECT_EQ(item.hidden, row.hidden);
        // The ring, the disc inside it, the logo and the title carry the tag; the four glyphs must
        // not.
        const bool draggable =
            std::find(item.tags.begin(), item.tags.end(), "draggable") != item.tags.end();
        EXPECT_EQ(draggable, row.draggable);
    }
}

// A false bold means "not checked", not "must be lighter": the title's row says false, yet its
// weight is tested separately below. Italic is compared both ways.
struct FontRow {
    const char* what;
    QFont font;
    double points;
    bool bold;
    bool italic;
};

TEST_F(RecordTest, FontsAtDesignSize) {
    const FontRow rows[] = {
        {"title", canvas().item(r().face.title_id).font, 11, false, true},
        {"tabs", r().face.tab_btns.front().second->font(), 8, true, false},
        {"caption", r().face.lbl_target->font(), 8, true, false},
        {"entry", r().face.key_entry->font(), 10, true, false},
        {"hotkey button", r().face.hotkey_btn->font(), 8, true, false},
        {"minimise", canvas().item(r().face.min_id).font, 12, true, false},
        {"close", canvas().item(r().face.close_id).font, 11, true, false},
        {"resize", canvas().item(r().face.resize_id).font, 14, true, false},
    };
    for (const FontRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Qt gives -1 here for a font sized in pixels, so this also fails if a font loses its
        // point size.
        EXPECT_DOUBLE_EQ(row.font.pointSizeF(), row.points);
        EXPECT_EQ(row.font.italic(), row.italic);
        // Only a lower bound, so a family that is heavier than bold still passes.
        if (row.bold) {
            EXPECT_GE(row.font.weight(), QFont::Bold);
        }
    }
    // The heavy families are their heaviest weight where they stand in for the design's.
    EXPECT_GE(canvas().item(r().face.title_id).font.weight(), QFont::Bold);
    EXPECT_GE(r().face.status_square->font().weight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(r().face.status_square->font().pointSizeF(), 8);
}

TEST_F(RecordTest, WidgetsAtFirstDisplay) {
    // The indexes below need exactly these three tabs, so a wrong count ends the test.
    ASSERT_EQ(r().face.tab_btns.size(), 3u);
    EXPECT_EQ(r().face.tab_btns[0].first, "Mouse L");
    EXPECT_EQ(r().face.tab_btns[1].first, "Mouse R");
    EXPECT_EQ(r().face.tab_btns[2].first, "Keyboard");
    EXPECT_EQ(r().face.tab_btns[0].second->background(), c("#ff4d00"));
    EXPECT_EQ(r().face.tab_btns[0].second->foreground(), c("white"));
    // Just the first tab starts selected; the other two have the resting look.
    for (int i : {1, 2}) {
        EXPECT_EQ(r().face.tab_btns[i].second->background(), c("#1d2933"));
        EXPECT_EQ(r().face.tab_btns[i].second->foreground(), c("#d7e3e8"));
    }
    EXPECT_EQ(r().face.key_entry->text(), "e");
    EXPECT_EQ(r().face.delay_entry->text(), "0.1");
    EXPECT_EQ(r().face.lbl_target->text(), "TARGET KEY");
    EXPECT_EQ(r().face.lbl_delay->text(), "DELAY (SEC)");
    EXPECT_EQ(r().face.lbl_target->foreground(), c("#ff4d00"));
    EXPECT_EQ(r().face.status_square->text(), "READY");
    EXPECT_EQ(r().face.status_square->background(), c("#1d2933"));
    EXPECT_EQ(r().face.status_square->foreground(), c("#ff4d00"));
    EXPECT_EQ(r().face.hotkey_btn->text(), "TOGGLE: [ F6 ]");
    EXPECT_EQ(r().face.hotkey_btn->background(), c("#1d2933"));
    EXPECT_EQ(r().face.hotkey_btn->foreground(), c("#d7e3e8"));
    EXPECT_EQ(r().face.tab_btns[0].second->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(r().face.hotkey_btn->cursor().shape(), Qt::PointingHandCursor);

    // The rows sit about their design centres.
    const struct {
        QWidget* frame;
        QPoint centre;
    } frames[] = {{r().face.tab_frame, {150, 115}},
                  {r().face.inputs_frame, {150, 160}},
                  {r().face.footer, {150, 205}}};
    for (const auto& row : frames) {
        // Dividing by 2.0 keeps the half pixel that QRect::center() would round away. A row 101
        // wide at x = 100 has its centre at 150.5, which is within the 1.0 allowed about 150.
        const QRect g = row.frame->geometry();
        EXPECT_NEAR(g.x() + g.width() / 2.0, row.centre.x(), 1.0);
        EXPECT_NEAR(g.y() + g.height() / 2.0, row.centre.y(), 1.0);
    }
    // Fixed widths in characters: a longer text never widens the hotkey button.
    const int width = r().face.hotkey_btn->sizeHint().width();
    r().face.hotkey_btn->setText("TOGGLE: [ A VERY LONG KEY NAME INDEED ]");
    // The size hint is what a layout would ask for, so it shows the effect of the new text at
    // once, with no layout pass in between.
    EXPECT_EQ(r().face.hotkey_btn->sizeHint().width(), width);
}

TEST_F(RecordTest, WindowAtFirstDisplay) {
    EXPECT_EQ(window_->windowTitle(), "Auto Clicker");
    EXPECT_EQ(window_->size(), QSize(300, 300));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
    // The canvas covers the window exactly, so the design's canvas positions are also window
    // positions.
    EXPECT_EQ(canvas().geometry(), QRect(0, 0, 300, 300));
}

// Where the window's shape cuts the face, the pixel just inside the cut is the ring's own colour:
// a blended edge (ring over the near-black key) would show as a dark fringe around the widget.
TEST_F(RecordTest, NoDarkFringeAtTheShapesEdge) {
    const QColor key = c("#000001");
    const QRgb accent = c("#ff4d00").rgb();
    // At the fractional ratios the cut can fall between device pixels, which is where blending
    // would show.
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        // RGB32 pixels read back as opaque, as do the two colours from QColor::rgb(), so whole
        // values can be compared without alpha getting in the way.
        const QImage image =
            toolkit::render_at(window_, ratio).convertToFormat(QImage::Format_RGB32);
        const QRgb key_rgb = key.rgb();
        int edge_pixels = 0;
        // The outermost rows and columns are left out so that all four neighbours of a pixel lie
        // inside the image.
        for (int y = 1; y + 1 < image.height(); ++y) {
            for (int x = 1; x + 1 < image.width(); ++x) {
                const QRgb here = image.pixel(x, y);
                if (here == key_rgb)
                    continue;
                const bool borders_key =
                    image.pixel(x - 1, y) == key_rgb || image.pixel(x + 1, y) == key_rgb ||
                    image.pixel(x, y - 1) == key_rgb || image.pixel(x, y + 1) == key_rgb;
                if (!borders_key)
                    continue;
                ++edge_pixels;
                // Ends the test at the first bad pixel instead of reporting every one along the
                // edge.
                ASSERT_EQ(here, accent) << "edge pixel at " << x << "," << y;
            }
        }
        // Guards against passing on nothing: an image with no key colour in it would have no edge
        // pixels to compare.
        EXPECT_GT(edge_pixels, 100);
    }
}

TEST_F(RecordTest, SetModeMovesTheSelectedLook) {
    // Keyboard comes twice because pressing the selected tab must leave it selected. The last row
    // returns to the tab selected at start.
    const struct {
        const char* tab;
        clicking::Mode mode;
    } rows[] = {{"Mouse R", clicking::Mode::mouse_right},
                {"Keyboard", clicking::Mode::keyboard},
                {"Keyboard", clicking::Mode::keyboard},
                {"Mouse L", clicking::Mode::mouse_left}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tab);
        auto it = std::find_if(r().face.tab_btns.begin(), r().face.tab_btns.end(),
                               [&](const auto& tab) { return tab.first == row.tab; });
        press_widget(it->second);
        EXPECT_EQ(r().clicking.current_mode.load(), row.mode);
        // Looks at every tab, not just the pressed one, so a tab that keeps the selected look
        // after losing the selection is caught.
        for (const auto& [name, label] : r().face.tab_btns) {
            const bool selected = name == row.tab;
            EXPECT_EQ(label->background(), selected ? c("#ff4d00") : c("#1d2933")) << name;
            EXPECT_EQ(label->foreground(), selected ? c("white") : c("#d7e3e8")) << name;
        }
    }
}

TEST_F(RecordTest, PinTogglesBetweenTwoStates) {
    const QPointF pin(110, 245);
    press(pin);
    EXPECT_FALSE(r().face.is_locked);
    EXPECT_EQ(canvas().item(r().face.pin_id).text, g(0xE77A));
    EXPECT_EQ(canvas().item(r().face.pin_id).fill, c("#d7e3e8")) << "resting colour, not hover";
    EXPECT_FALSE(canvas().item(r().face.resize_id).hidden);
    // The glyph had the inner disc's colour while hidden at first display; unpinning gives it the
    // resting colour.
    EXPECT_EQ(canvas().item(r().face.resize_id).fill, c("#d7e3e8"));
    EXPECT_FALSE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a window when setWindowFlags changes its flags, so dropping stay-on-top must not
    // leave it hidden.
    EXPECT_TRUE(window_->isVisible());

    press(pin);
    EXPECT_TRUE(r().face.is_locked);
    EXPECT_EQ(canvas().item(r().face.pin_id).text, g(0xE718));
    EXPECT_EQ(canvas().item(r().face.pin_id).fill, c("#ff4d00"));
    EXPECT_TRUE(canvas().item(r().face.resize_id).hidden);
    EXPECT_EQ(canvas().item(r().face.resize_id).fill, c("#d7e3e8")) << "hiding keeps the fill";
    EXPECT_TRUE(window_->windowFlags() & Qt::WindowStaysOnTopHint);
}

struct HoverRow {
    const char* glyph;
    QPointF at;
    bool unpinned_first;
    toolkit::ItemId face::FaceState::*id;
    QColor over;
    QColor after;
    Qt::CursorShape cursor;
};

TEST_F(RecordTest, GlyphHoverLooks) {
    // The rows share one record and nothing pins the face again, so the rows for the pinned face
    // must come before those with unpinned_first.
    const HoverRow rows[] = {
        {"pin pinned",
         {110, 245},
         false,
         &face::FaceState::pin_id,
         c("#ff8a66"),
         c("#ff4d00"),
         Qt::PointingHandCursor},
        {"minimise",
         {150, 245},
         false,
         &face::FaceState::min_id,
         c("white"),
         c("#d7e3e8"),
         Qt::PointingHandCursor},
        {"close",
         {190, 245},
         false,
         &face::FaceState::close_id,
         c("#ff4444"),
         c("#d7e3e8"),
         Qt::PointingHandCursor},
        {"pin unpinned",
         {110, 245},
         true,
         &face::FaceState::pin_id,
         c("white"),
         c("#d7e3e8"),
         Qt::PointingHandCursor},
        {"resize",
         {150, 275},
         true,
         &face::FaceState::resize_id,
         c("white"),
         c("#d7e3e8"),
         Qt::SizeFDiagCursor},
    };
    // Outside the ring, on no item: the bare disc is draggable and has a cursor of its own
    // while unpinned.
    const QPointF bare(3, 150);
    for (const HoverRow& row : rows) {
        SCOPED_TRACE(row.glyph);
        // The lock is tested because toggle_lock flips it: by the resize row the face is already
        // unpinned, and a second toggle would pin it and hide that glyph.
        if (row.unpinned_first && r().face.is_locked)
            r().toggle_lock({});
        // Starting off the glyph makes the next move an entry, whatever the previous row left
        // behind.
        hover(bare);
        hover(row.at);
        EXPECT_EQ(canvas().item(r().face.*row.id).fill, row.over);
        EXPECT_EQ(canvas().cursor().shape(), row.cursor);
        hover(bare);
        EXPECT_EQ(canvas().item(r().face.*row.id).fill, row.after);
        EXPECT_EQ(canvas().cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(RecordTest, NoGlyphFallsBackToAnEmptyBox) {
    // Every glyph is either in an installed font or drawn as a vector shape.
    for (toolkit::ItemId id : {r().face.min_id, r().face.close_id, r().face.resize_id}) {
        const toolkit::Item& item = canvas().item(id);
        // Converting to UCS-4 takes a whole code point even where QString needs two units for it.
        // The text must not be empty, as front() needs an element.
        const char32_t code = item.text.toUcs4().front();
        EXPECT_TRUE(QFontMetricsF(item.font).inFontUcs4(code)) << std::hex << unsigned(code);
    }
}

}  // namespace

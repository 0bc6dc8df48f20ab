// Laying the face out again for a new side: fonts, paddings, places and the logo.

#include <QIcon>

#include "app/fonts.h"
#include "app/logo_file.h"
#include "clicking/status_look.h"
#include "record_fixture.h"

namespace {

// What the face looks like, as far as scaling reaches: every item's box, font and image, and
// every widget's font, natural size and place.
struct FaceSnapshot {
    // Boxes and item fonts share one index: the order of the item ids listed in snapshot().
    // Widgets and their fonts share the order of rows(). Two snapshots can be compared only
    // because both orders are fixed.
    std::vector<QRectF> boxes;
    std::vector<QFont> item_fonts;
    std::vector<QRect> widgets;
    std::vector<QFont> widget_fonts;
    QImage logo;
    QRect canvas;

    // Compares member by member, so one font or one pixel of the logo is enough to make two
    // snapshots differ.
    friend bool operator==(const FaceSnapshot&, const FaceSnapshot&) = default;
};

// A logo with hard edges (no logo file lies beside the test program): a checker of 4-pixel
// squares, which any resampling of a resampled copy visibly softens.
app::RgbaImage checker_logo() {
    app::RgbaImage image;
    image.width = 96;
    image.height = 96;
    // Four bytes a pixel, in the order red, green, blue, alpha.
    image.pixels.resize(96 * 96 * 4);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            // Integer division gives the square's column and row, and an odd sum is the other
            // colour: (0, 0) gives 0 + 0, so v is 0 and the pixel green; (4, 0) gives 1 + 0, so v
            // is 255 and the pixel magenta.
            const std::uint8_t v = ((x / 4 + y / 4) % 2) ? 255 : 0;
            std::uint8_t* p = &image.pixels[std::size_t(y * 96 + x) * 4];
            p[0] = v;
            p[1] = static_cast<std::uint8_t>(255 - v);
            p[2] = v;
            p[3] = 255;
        }
    }
    return image;
}

class ScaleTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The record exists only after the base SetUp. Nothing is redrawn here, so the face shows
        // the checker only from the first rescale() on.
        r().face.icon_base_img = checker_logo();
    }

    std::vector<QWidget*> rows() {
        std::vector<QWidget*> all = {
            r().face.tab_frame,   r().face.inputs_frame,  r().face.footer,
            r().face.lbl_target,  r().face.key_entry,     r().face.lbl_delay,
            r().face.delay_entry, r().face.status_square, r().face.hotkey_btn};
        for (const auto& [name, tab] : r().face.tab_btns)
            all.push_back(tab);
        return all;
    }

    FaceSnapshot snapshot() {
        // Geometry is read below, so any layout still pending has to be done first.
        toolkit::settle_layout();
        FaceSnapshot s;
        for (toolkit::ItemId id :
             {r().face.ring_id, r().face.inner_id, r().face.logo_id, r().face.title_id,
              r().face.pin_id, r().face.min_id, r().face.close_id, r().face.resize_id}) {
            s.boxes.push_back(canvas().item(id).box);
            s.item_fonts.push_back(canvas().item(id).font);
        }
        for (QWidget* widget : rows()) {
            s.widgets.push_back(widget->geometry());
            s.widget_fonts.push_back(widget->font());
        }
        // As an image, because QImage compares pixels while QPixmap has no such comparison.
        s.logo = canvas().item(r().face.logo_id).image.toImage();
        s.canvas = canvas().geometry();
        return s;
    }

    // What end_resize does before it scales the face.
    void rescale(int size) {
        // Must come before apply_scale(), which is given no size of its own.
        r().window.size = size;
        window_->setFixedSize(size, size);
        r().apply_scale();
        toolkit::settle_layout();
    }
};

TEST_F(ScaleTest, At300TheFaceIsTheDesignLayout) {
    FaceSnapshot design = snapshot();
    rescale(450);
    // Guards the test itself: if rescaling did nothing, the return to 300 would match the design
    // trivially.
    ASSERT_NE(snapshot(), design);
    rescale(300);
    FaceSnapshot after = snapshot();
    EXPECT_EQ(after.logo.deviceIndependentSize(), QSizeF(48, 48));
    EXPECT_EQ(after.logo,
              app::logo_pixmap(r().face.icon_base_img, 48, canvas().devicePixelRatioF()).toImage());
    // The logos are left out of the comparison: the first snapshot was taken before the checker
    // was ever drawn. The checker at 300 has just been checked on its own.
    after.logo = design.logo = {};
    EXPECT_EQ(after, design);
}

// Expected values for one side of the window: the design value × size / 300, cut to a whole
// number. The input font of 10 points gives 6 at 200 (6.67) and 26 at 800 (26.67), where rounding
// would give 7 and 27.
struct SizeRow {
    int size;
    int title, bold, input, icon, btn, close, res, status;
    // tab_pad serves the tabs and the entry, status_pad the status box and the hotkey button.
    int tab_pad, status_pad;
    int logo;
};

TEST_F(ScaleTest, FontsPaddingsAndLogoReachEveryItemAndWidget) {
    const SizeRow rows[] = {
        {200, 7, 5, 6, 8, 8, 7, 9, 5, 2, 3, 32},
        {800, 29, 21, 26, 32, 32, 29, 37, 21, 10, 13, 128},
        {301, 11, 8, 10, 12, 12, 11, 14, 8, 4, 5, 48},
    };
    using app::FontStyle;
    // The row for 301 has to stay last: the title's position checked after the loop is the one at
    // that size, 150 × 301 / 300 = 150.5.
    for (const SizeRow& row : rows) {
        SCOPED_TRACE(row.size);
        rescale(row.size);
        const auto points = [&](toolkit::ItemId id) { return canvas().item(id).font.pointSizeF(); };
        EXPECT_EQ(points(r().face.title_id), row.title);
        EXPECT_TRUE(canvas().item(r().face.title_id).font.italic());
        EXPECT_EQ(points(r().face.pin_id), row.icon);
        EXPECT_EQ(points(r().face.min_id), row.btn);
        EXPECT_EQ(points(r().face.close_id), row.close);
        EXPECT_EQ(points(r().face.resize_id), row.res);
        EXPECT_EQ(canvas().item(r().face.logo_id).image.deviceIndependentSize(),
                  QSizeF(row.logo, row.logo));

        // Each widget is compared with one built afresh with the expected font and padding:
        // its natural size shows both, and its width in characters.
        const QFont bold = app::make_font(app::kSegoeUi, row.bold, FontStyle::bold);
        const QFont input = app::make_font(app::kSegoeUi, row.input, FontStyle::bold);
        const QFont status = app::make_font(app::kSegoeUiBlack, row.status, FontStyle::normal);
        // Left invalid on purpose: colours have no part in a natural size.
        const QColor any;
        const struct {
            const char* what;
            QWidget* widget;
            QSize expected;
        } widgets[] = {
            {"tab", r().face.tab_btns[1].second,
             toolkit::Label(nullptr, "Mouse R", bold, any, any, 9, row.tab_pad).sizeHint()},
            {"caption", r().face.lbl_delay,
             toolkit::Label(nullptr, "DELAY (SEC)", bold, any, any).sizeHint()},
            {"entry", r().face.key_entry,
             toolkit::Entry(nullptr, "e", input, any, any, 10, row.tab_pad).sizeHint()},
            {"status", r().face.status_square,
             toolkit::Label(nullptr, "READY", status, any, any, 10, row.status_pad).sizeHint()},
            {"hotkey", r().face.hotkey_btn,
             toolkit::Label(nullptr, "TOGGLE: [ F6 ]", bold, any, any, 16, row.status_pad)
                 .sizeHint()},
        };
        for (const auto& w : widgets) {
            SCOPED_TRACE(w.what);
            EXPECT_EQ(w.widget->sizeHint(), w.expected);
            // The size hint alone would pass even if the layout had kept the widget at its old
            // size.
            EXPECT_EQ(w.widget->size(), w.expected);
        }

        // Rows stay centred on their scaled design points.
        const double f = row.size / 300.0;
        // Design centres in the 300-pixel face. At 800 the tab row's centre belongs at y = 115 ×
        // 800 / 300 = 306.67; the pixel of tolerance is for geometry in whole pixels.
        for (const auto& [frame, x, y] : {std::tuple{r().face.tab_frame, 150.0, 115.0},
                                          std::tuple{r().face.inputs_frame, 150.0, 160.0},
                                          std::tuple{r().face.footer, 150.0, 205.0}}) {
            const QRect g = frame->geometry();
            EXPECT_NEAR(g.x() + g.width() / 2.0, x * f, 1.0);
            EXPECT_NEAR(g.y() + g.height() / 2.0, y * f, 1.0);
        }
        EXPECT_EQ(canvas().geometry(), QRect(0, 0, row.size, row.size));
    }
    // Positions are passed on unrounded.
    EXPECT_EQ(canvas().item(r().face.title_id).box.center(), QPointF(150.5, 75.25));
}

// Every text the status box can show fits inside it, at the smallest size, the design size and
// the largest: a longer one would be cut off.
TEST_F(ScaleTest, EveryStatusTextFitsTheStatusBoxAtEverySize) {
    using clicking::StatusLook;
    for (const int size : {200, 217, 300, 743, 800}) {
        rescale(size);
        const toolkit::Label* box = r().face.status_square;
        const QFontMetrics metrics(box->font());
        for (const StatusLook look :
             {StatusLook::ready, StatusLook::running, StatusLook::waiting, StatusLook::no_input}) {
            const QString text = clicking::status_text(look);
            SCOPED_TRACE(::testing::Message() << size << " " << text.toStdString());
            // Measured against the room inside the box's margins, not its full width.
            EXPECT_LE(metrics.horizontalAdvance(text), box->contentsRect().width());
        }
    }
}

TEST_F(ScaleTest, ManyResizesLeaveTheLogoAsSharpAsOne) {
    // The key changes when an icon's contents are replaced, so an equal key at the end means that
    // it was left alone.
    const qint64 icon = window_->windowIcon().cacheKey();
    // Ends at 450, where the logo's side is 48 × 450 / 300 = 72, as asked for below. The steps
    // through small sizes matter: at 200 the logo is 32 wide, and detail lost there could not
    // return if each logo were made from the one before.
    for (int size : {200, 800, 217, 743, 301, 450})
        rescale(size);
    const QImage after_many = canvas().item(r().face.logo_id).image.toImage();
    const QImage from_source =
        app::logo_pixmap(r().face.icon_base_img, 72, canvas().devicePixelRatioF()).toImage();
    EXPECT_EQ(after_many, from_source);
    EXPECT_EQ(r().face.icon_img.toImage(), from_source) << "the record holds what the face shows";
    EXPECT_EQ(window_->windowIcon().cacheKey(), icon) << "the windows' icon is not rescaled";
}

TEST(LogoPixmap, IsMadeAtTheDeviceResolution) {
    app::RgbaImage source;
    source.width = 64;
    source.height = 64;
    // One flat value will do, since only sizes are checked here.
    source.pixels.assign(64 * 64 * 4, 200);
    const struct {
        int side;
        double ratio;
        // Side × ratio, in real pixels: 72 × 1.25 = 90.
        int device;
    } rows[] = {{48, 1.0, 48}, {48, 1.5, 72}, {48, 2.0, 96}, {72, 1.25, 90}, {32, 1.75, 56}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ratio);
        const QPixmap logo = app::logo_pixmap(source, row.side, row.ratio);
        EXPECT_EQ(logo.size(), QSize(row.device, row.device));
        EXPECT_DOUBLE_EQ(logo.devicePixelRatio(), row.ratio);
        // Layout sees the logical side whatever the ratio: 56 / 1.75 = 32.
        EXPECT_EQ(logo.deviceIndependentSize(), QSizeF(row.side, row.side));
    }
    // An empty source gives a null pixmap, and a ratio that is not a number counts as 1, so 48
    // stays 48.
    EXPECT_TRUE(app::logo_pixmap({}, 48, 2.0).isNull());
    EXPECT_EQ(app::logo_pixmap(source, 48, std::nan("")).size(), QSize(48, 48));
}

}  // namespace

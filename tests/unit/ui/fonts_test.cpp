// The design's Windows families, or substitutes close enough to keep the layout's widths.

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include "app/fonts.h"

namespace {

struct FontCase {
    const char* family;
    app::FontStyle style;
    bool heaviest;
};

TEST(Fonts, EveryDesignFamilyResolvesToAnInstalledFontOfSimilarWidth) {
    const FontCase cases[] = {
        {app::kSegoeUi, app::FontStyle::bold, false},
        {app::kSegoeUi, app::FontStyle::normal, false},
        {app::kSegoeUiBlack, app::FontStyle::italic, true},
        {app::kSegoeUiBlack, app::FontStyle::normal, true},
        {app::kSegoeMdl2, app::FontStyle::normal, false},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.family);
        const QFont font = app::make_font(c.family, 8, c.style);
        EXPECT_TRUE(QFontDatabase::hasFamily(app::resolved_family(c.family)));
        EXPECT_EQ(QFontInfo(font).family(), app::resolved_family(c.family))
            << "the font system must not fall back further";
        EXPECT_EQ(font.italic(), c.style == app::FontStyle::italic);
        if (c.heaviest) {
            EXPECT_GE(font.weight(), QFont::Black);
        }
        // Labels and entries are sized in widths of the digit 0: the design family's is 0.56 em
        // at regular weight. A much wider substitute would crowd every fixed-width label.
        QFont em_font = app::make_font(c.family, 8, app::FontStyle::normal);
        em_font.setPixelSize(100);
        const double em = QFontMetricsF(em_font).horizontalAdvance(QLatin1Char('0')) / 100.0;
        EXPECT_GT(em, 0.50);
        EXPECT_LT(em, 0.62);
    }
}

}  // namespace

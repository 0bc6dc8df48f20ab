#include "face/tooltip_window.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "app/palette.h"
#include "app/qcolor.h"
#include "toolkit/widgets.h"

namespace face {

TooltipWindow::TooltipWindow(QWidget* parent, const QString& text, const QFont& font,
                             const QColor& border)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, border);
    setPalette(colours);

    label_ = new toolkit::Label(this, text, font, app::qcolor(app::kTooltipBg),
                                app::qcolor(app::kWhite), 0, kPadY);
    label_->set_pad_x(kPadX);
    label_->set_wrap(kWrapLength, Qt::AlignLeft);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TooltipWindow::show_at(QPoint pointer) {
    const QPoint top_left = pointer + QPoint(kOffset, kOffset);
    // Created on the pointer's screen from the start, so that its size and position are taken
    // in that screen's ratio rather than moved over from the main window's screen.
    if (QScreen* screen = QGuiApplication::screenAt(pointer)) {
        setScreen(screen);
    }
    const QSize inner = label_->sizeHint();
    label_->setGeometry(kBorder, kBorder, inner.width(), inner.height());
    setGeometry(QRect(top_left, inner + QSize(2 * kBorder, 2 * kBorder)));
    show();
}

}  // namespace face

#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>

namespace toolkit {

// A borderless single-line field, text centred, `width_chars` wide, `pad_y` inner padding above
// and below, with its own background, text and caret colours. The caret is drawn here in the
// text colour: QLineEdit's own caret inverts the pixels under it, which on a dark field gives a
// pale tint of the background instead of the text colour.
class Entry : public QLineEdit {
    Q_OBJECT
public:
    Entry(QWidget* parent, const QString& text, const QFont& font, const QColor& background,
          const QColor& foreground, int width_chars, int pad_y);
    void set_colors(const QColor& background, const QColor& foreground);
    void set_metrics(const QFont& font, int width_chars, int pad_y);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void restart_blink();

    int width_chars_ = 0;
    int pad_y_ = 0;
    bool caret_on_ = false;
    int blink_timer_ = 0;
};

}  // namespace toolkit

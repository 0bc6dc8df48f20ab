#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace toolkit {

// Width of `chars` characters of `font`, counted as the width of the digit 0, as the face
// sizes its labels and entries.
int char_width(const QFont& font, int chars);

// A label with a background and text colour of its own. `width_chars` 0 means natural width;
// otherwise the width is fixed whatever text it shows later, the text centred in it (a longer
// text is clipped, never widens it). `pad_y` is inner padding above and below the text, in the
// label's background. Around the padding lies a 1-pixel border in the same background; the
// horizontal padding is 1 pixel unless set_pad_x() says otherwise. Text is plain, never markup.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, const QString& text, const QFont& font, const QColor& background,
          const QColor& foreground, int width_chars = 0, int pad_y = 0);
    void set_colors(const QColor& background, const QColor& foreground);
    void set_background(const QColor& background);
    void set_foreground(const QColor& foreground);
    QColor background() const;
    QColor foreground() const;
    void set_metrics(const QFont& font, int width_chars, int pad_y);
    void set_pad_x(int pad_x);
    // Wraps lines at word boundaries so that none is wider than `wrap_length` pixels (0: no
    // wrapping) and aligns the lines within the text's box by `justify` (Qt::AlignLeft,
    // Qt::AlignHCenter or Qt::AlignRight).
    void set_wrap(int wrap_length, Qt::Alignment justify);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void apply_margins();

    QColor background_, foreground_;
    int width_chars_ = 0;
    int pad_x_ = 1;
    int pad_y_ = 0;
    int wrap_length_ = 0;
};

}  // namespace toolkit

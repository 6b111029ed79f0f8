#pragma once
// The pieces the secondary views share: plain-text labels (a "<" in a stop
// reason, a path or a tutorial text is never read as markup), the header with
// its back button, the surface card and the views' buttons. Their sizes are
// design units of the window their parent lies in (design_of).
#include <functional>
#include <string>
#include <string_view>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "ui/kit/theme.hpp"

class QVBoxLayout;

namespace zelto::ui {

class AutoScroll;

QString qs(std::string_view text);
std::string us(const QString& text);

// A label that shows text as it is, in FONT at `pixels` (device-independent
// pixels, not design units), in `color`; `wrap` lets long texts break into lines.
QLabel* plain_label(const std::string& text, int pixels, std::string_view color, bool bold = false, bool wrap = false,
                    QWidget* parent = nullptr);
// A one-line label that shortens its text with an ellipsis to the width its
// layout gives it; a shortened text shows whole as the label's tool tip.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    void set_full_text(const QString& text);
    const QString& full_text() const { return full_; }
    QSize sizeHint() const override;
    // As narrow as an ellipsis: the layout decides how much of the text shows.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
};

// Sets a label's text and colour; the text stays plain.
void set_label(QLabel& label, const std::string& text, std::string_view color);
void set_label_colors(QLabel& label, std::string_view color, std::string_view background = {});

// A rounded SURFACE frame with a BORDER line, the views' card.
QFrame* card_frame(QWidget* parent = nullptr);

// Button looks: the accent fill of a main action, or a quiet outlined one.
enum class ButtonLook { accent, quiet };
QPushButton* view_button(const std::string& text, ButtonLook look, QWidget* parent = nullptr);

// The Back button of every view and of the area editor ("common.back"): one
// look and one size, 140 x 36 or as wide as its text needs.
QPushButton* back_button(QWidget* parent);
// Where every view keeps its Back button: its top-right corner this far below
// and left of the view's top-right corner, the place the area editor's frame
// (its border and padding) gives it.
struct BackInset {
    int top;
    int right;
};
BackInset back_inset(const Design& d);

// A style sheet radius that keeps a square of `side` pixels a circle (a
// radius above half the side would draw it square).
int circle_radius(int side);

// The top of every view: title and subtitle at the left, the back button
// ("common.back") at the right, which calls on_back through the panel's guard.
struct ViewHeader {
    QWidget* widget;
    QLabel* subtitle;
    QPushButton* back;
};
ViewHeader view_header(const std::string& title, const std::string& subtitle, std::function<void()> on_back,
                       QWidget* parent = nullptr);

// The room every view keeps at its right, beside its content: the Back
// button's inset, so that content and Back end at one edge.
int view_right_margin(const Design& d);

// A view's body: the header, fixed, over a scrolling frame that fills the
// rest of `view`. Content goes into `column` (its widgets' parent: `inner`);
// it ends view_right_margin from the view's right edge, also beside the scroll
// bar, which shows in that room.
struct ViewBody {
    AutoScroll* frame;
    QWidget* inner;
    QVBoxLayout* column;
    QLabel* subtitle;
    QPushButton* back;
};
ViewBody scrolling_view(QWidget& view, const std::string& title, const std::string& subtitle,
                        std::function<void()> on_back);

// A card with a column inside, padded like every view card; spacing in design units.
struct CardBox {
    QFrame* frame;
    QVBoxLayout* column;
};
CardBox card_box(QWidget* parent, int spacing = 8);

}  // namespace zelto::ui

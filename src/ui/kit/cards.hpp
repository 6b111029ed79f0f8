#pragma once
// The main window's card widgets, sized in design units (Design, theme.hpp).
#include <string>
#include <string_view>
#include <vector>

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

class QGridLayout;

#include "ui/kit/theme.hpp"
#include "ui/kit/view_kit.hpp"

namespace zelto::ui {

// A label in one colour on a transparent background, showing plain text only
// (data never turns into rich text).
QLabel* make_label(QWidget* parent, const std::string& text, std::string_view color, const QFont& font);
// A label that wraps its lines at a given width and asks its layout for the
// height the wrapped text needs (a plain word-wrapping QLabel asks for one line).
class WrapLabel : public QLabel {
    Q_OBJECT

public:
    WrapLabel(QWidget* parent, int wrap);
    // The width at which lines wrap, contents margins not counted.
    void set_wrap(int wrap);
    int wrap() const { return wrap_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Its height follows its wrap width, not the width a layout offers: a
    // layout that asked a word-wrapping label for the height at the cell's
    // width would give a label narrower than the cell too few lines.
    bool hasHeightForWidth() const override { return false; }

private:
    int wrap_;
};

// A wrapping label in one colour, showing plain text only.
WrapLabel* make_wrapped(QWidget* parent, const std::string& text, std::string_view color, const QFont& font, int wrap);

// A push button's style: fill (empty: none), hover fill, text colour, corner
// radius, an optional border, the text colour while disabled.
QString button_style(std::string_view fill, std::string_view hover, std::string_view text, int radius,
                     std::string_view border = {}, int border_px = 0, std::string_view disabled = FAINT);
QPushButton* make_button(QWidget* parent, const std::string& text, const QFont& font, const QString& style);

// A button whose width the layout decides: a text wider than the button
// breaks into lines at its spaces, in the button's own font, and the button
// grows as tall as its lines need. Buttons that share a row (share_lines)
// break into as many lines as the one that needs the most, as far as their
// words allow, so that the row reads as one.
class WrapButton : public QPushButton {
public:
    WrapButton(QWidget* parent, const std::string& text, const QFont& font, const QString& style);

    // The text as given, on one line.
    const QString& full_text() const { return full_; }
    // The widest line shown, plus the style's padding and border.
    int needed_width() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend void share_lines(const std::vector<WrapButton*>& row);

    // The lines the text takes at the button's width: `at_least` where its
    // words allow more lines than it needs.
    QStringList lines(qsizetype at_least) const;
    void wrap();
    void show_lines(const QStringList& lines);

    QString full_;
    std::vector<QPointer<WrapButton>> row_;  // the buttons of its row, itself among them; empty: alone
};

// Lets the buttons of one row break into the same number of lines.
void share_lines(const std::vector<WrapButton*>& row);

// A rounded, bordered surface with an optional title line on row 0; the caller
// puts the content from row 1 of grid() on, column 0 stretching.
class Card : public QFrame {
    Q_OBJECT

public:
    Card(QWidget* parent, const Design& design, const std::string& title = {});

    QGridLayout* grid() const { return grid_; }
    bool has_title() const { return has_title_; }

private:
    QGridLayout* grid_;
    bool has_title_;
};

// A card with one large value and a small line under it.
class StatCard : public Card {
    Q_OBJECT

public:
    StatCard(QWidget* parent, const Design& design, const std::string& title, std::string_view color = TEXT);

    // Writes both labels on every call; sub " " blanks the line.
    void set(const std::string& value, const std::string& sub = " ");
    void set(long long value, const std::string& sub = " ");

    QLabel* value;
    QLabel* sub;
};

// An inner strip with a label at the left and a value at the right.
class InfoRow : public QFrame {
    Q_OBJECT

public:
    InfoRow(QWidget* parent, const Design& design, const std::string& label);

    // Writes text and colour on every call.
    void set(const std::string& text, std::string_view color = TEXT);
    // Writes the label only when it changes.
    void set_label(const std::string& label);
    // The value's colour last written.
    std::string_view value_color() const { return color_; }

    QLabel* label;
    QLabel* value;

private:
    std::string_view color_ = TEXT;
};

}  // namespace zelto::ui

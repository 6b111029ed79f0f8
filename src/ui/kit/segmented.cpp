/*
 * Builds a row of checkable buttons whose exclusivity lives in one QButtonGroup, and translates
 * between the group's ids and the labels. The constructor gives each button its index in buttons_
 * as its id, so a click finds its label by position. Code goes the other way: set() and button()
 * compare the button's text, which makes a label both caption and key.
 */
#include "ui/kit/segmented.hpp"

#include <algorithm>

#include <QHBoxLayout>

#include "ui/kit/guard.hpp"

namespace zelto::ui {

Segmented::Segmented(QWidget* parent, const Design& d, const std::vector<std::string>& labels, Command command)
    : QFrame(parent), group_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("segmented"));
    setAttribute(Qt::WA_StyledBackground, true);
    const int radius = d.px(10);
    // The segments' corners are tighter than the frame's by the inset: at scale 1 the frame gets
    // 10 and the segments 10 - 2 = 8.
    setStyleSheet(QStringLiteral("QFrame#segmented { background: %1; border-radius: %2px; }"
                                 "QPushButton { background: %1; color: %3; border: none; border-radius: %4px; }"
                                 "QPushButton:hover { background: %5; }"
                                 "QPushButton:checked { background: %6; }"
                                 "QPushButton:checked:hover { background: %7; }"
                                 "QPushButton:disabled { color: %8; }")
                      .arg(qs(SURFACE_2))
                      .arg(radius)
                      .arg(qs(TEXT))
                      .arg(std::max(1, radius - d.px(2)))
                      .arg(qs(BORDER), qs(RUBY), qs(RUBY_HOVER), qs(FAINT)));
    auto* row = new QHBoxLayout(this);
    // Two pixels at least between the segments, so that they never touch.
    const int gap = std::max(2, d.px(2));
    row->setContentsMargins(gap, gap, gap, gap);
    row->setSpacing(gap);
    setFixedHeight(d.px(36));
    group_->setExclusive(true);
    int id = 0;
    for (const std::string& label : labels) {
        auto* b = new QPushButton(qs(label), this);
        b->setCheckable(true);
        b->setFont(d.font(13, true));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // An explicit minimum replaces the one taken from the text, so a long label cannot hold
        // the row wide.
        b->setMinimumWidth(1);
        row->addWidget(b, 1);
        group_->addButton(b, id++);
        buttons_.push_back(b);
    }
    // setChecked() does not emit idClicked, so set() stays silent; a click on the segment already
    // selected runs the command again.
    connect(group_, &QButtonGroup::idClicked, this, guarded("segment", [this, command](int which) {
                if (command) command(buttons_.at(static_cast<std::size_t>(which))->text().toStdString());
            }));
}

void Segmented::set(const std::string& label) {
    QPushButton* b = button(label);
    if (b != nullptr) {
        b->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its checked button, so the rule is lifted for the
    // loop.
    group_->setExclusive(false);
    for (QPushButton* each : buttons_) each->setChecked(false);
    group_->setExclusive(true);
}

std::string Segmented::get() const {
    const QAbstractButton* b = group_->checkedButton();
    return b != nullptr ? b->text().toStdString() : std::string();
}

// With duplicate labels the first one wins.
QPushButton* Segmented::button(const std::string& label) const {
    for (QPushButton* b : buttons_)
        if (b->text().toStdString() == label) return b;
    return nullptr;
}

}  // namespace zelto::ui

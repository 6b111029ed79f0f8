#include "ui/kit/feed_box.hpp"

#include <algorithm>

#include <QScrollBar>
#include <QTimer>

namespace zelto::ui {

FeedBox::FeedBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    QScrollBar* bar = verticalScrollBar();
    // A new size or new line breaks change the range: at the end, stay there.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (following_) bar->setValue(maximum);
    });
    // The user's own moves (wheel, keys, the bar) decide whether it follows,
    // once the move has landed.
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int) {
        QTimer::singleShot(0, this, [this, bar] { following_ = bar->value() >= bar->maximum(); });
    });
}

void FeedBox::to_end() {
    following_ = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QSize FeedBox::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), std::max(minimumHeight(), minimumSizeHint().height())};
}

}  // namespace zelto::ui

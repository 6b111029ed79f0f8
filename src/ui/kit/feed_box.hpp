#pragma once
// The event feed's text box: read-only lines that keep the newest one in
// sight. While the box is at its end it stays there through whatever changes
// its size or its line breaks (a card appearing above it, a wider window, a
// rebuild, lines written while it was hidden); a user who scrolls up keeps
// the lines they read until they scroll back down or the owner calls
// to_end(). It asks its layout for no more height than its minimum.
#include <QPlainTextEdit>

namespace zelto::ui {

class FeedBox : public QPlainTextEdit {
public:
    explicit FeedBox(QWidget* parent = nullptr);

    // Shows the last line and follows the end again.
    void to_end();
    // Whether the box keeps to its end.
    bool following() const { return following_; }

    QSize sizeHint() const override;

private:
    bool following_ = true;
};

}  // namespace zelto::ui

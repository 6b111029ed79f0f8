#pragma once
// The terms of use, section by section, in a scrolling frame.
#include <functional>

#include <QWidget>

namespace zelto::ui {

class TermsView : public QWidget {
    Q_OBJECT

public:
    TermsView(QWidget* master, std::function<void()> on_close);

private:
    std::function<void()> on_close_;
};

}  // namespace zelto::ui

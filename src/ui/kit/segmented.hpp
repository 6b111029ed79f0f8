#pragma once
// A segmented switch: a row of exclusive buttons, one per label. Its command
// runs only when the user picks a segment, never when code selects one.
#include <functional>
#include <string>
#include <vector>

#include <QButtonGroup>
#include <QFrame>
#include <QPushButton>

#include "ui/kit/cards.hpp"

namespace zelto::ui {

class Segmented : public QFrame {
    Q_OBJECT

public:
    using Command = std::function<void(const std::string& label)>;

    Segmented(QWidget* parent, const Design& design, const std::vector<std::string>& labels, Command command);

    // Selects the segment of label; nothing selected when no segment has it.
    void set(const std::string& label);
    // The selected label, empty when none is.
    std::string get() const;
    QPushButton* button(const std::string& label) const;
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

private:
    QButtonGroup* group_;
    std::vector<QPushButton*> buttons_;
};

}  // namespace zelto::ui

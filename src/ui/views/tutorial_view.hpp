#pragma once
// The tutorial: one page at a time with its picture and a counter, back and
// next in one place under the pages; the last page's button finishes. A click on the picture shows it large. A
// missing or broken steps file or picture shows a placeholder, never an empty
// view.
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QWidget>

#include "ui/views/tutorial_steps.hpp"

class QLabel;
class QPushButton;

namespace zelto::ui {

class TutorialView : public QWidget {
    Q_OBJECT

public:
    // image_max: the largest (width, height) a picture is shown at, in design
    // units of master's window.
    TutorialView(QWidget* master, const std::filesystem::path& steps_file, std::pair<int, int> image_max,
                 std::function<void()> on_close);

    int step() const { return index_; }
    int steps() const { return static_cast<int>(steps_.size()); }
    bool placeholder() const { return placeholder_; }
    void go(int index);
    void next();  // on the last page: finish, which calls on_close
    void previous();
    // Shows the page's picture large, in a window of its own (modal).
    void zoom();

    QLabel* title_line() const { return title_; }
    QLabel* text_line() const { return text_; }
    QLabel* counter_line() const { return counter_; }
    QLabel* picture() const { return picture_; }
    QPushButton* next_button() const { return next_; }
    QPushButton* previous_button() const { return previous_; }
    // The picture as shown, or none.
    const std::optional<QImage>& image() const { return image_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_step();

    std::vector<TutorialStep> steps_;
    bool placeholder_ = false;
    std::pair<int, int> image_max_;
    std::function<void()> on_close_;
    int index_ = 0;
    class AutoScroll* frame_ = nullptr;
    std::optional<QImage> image_;
    QLabel* step_no_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* missing_ = nullptr;
    QLabel* zoom_hint_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
};

}  // namespace zelto::ui

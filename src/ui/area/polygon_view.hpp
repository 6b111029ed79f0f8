#pragma once
// The manual scan-area editor: the user types an area's corners and a preview
// city, sees the area checked and previewed after every pause in typing, and
// keeps named saved areas. Also the three small answers about an area that the
// main panel asks too: its cells, the time of one round, and whether that
// round outlasts the scan memory.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFrame>
#include <QPointer>

#include "base/map.hpp"
#include "bot/plan/area_route.hpp"
#include "bot/plan/spiral.hpp"
#include "core/config.hpp"
#include "ui/kit/theme.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zelto::ui {

class AutoScroll;
class Radar;
class XYEntry;

// The cells the area covers, lined up with the city's cells (with the first
// corner's when no city is given): empty for fewer than 3 corners or any
// problem of the outline, before any setting is read.
bot::Cover area_cells(const core::Config& cfg, const std::vector<MapPos>& points, std::optional<MapPos> city);
// Minutes of one round over `cells` cells.
double tour_minutes(const core::Config& cfg, std::size_t cells);
// Whether a round outlasts the scan memory (strictly longer).
bool tour_too_long(const core::Config& cfg, double minutes);

// The number of joke texts shown while a round is too long.
inline constexpr int JOKES = 3;

struct SavedArea {
    std::string name;
    std::vector<MapPos> points;
    friend bool operator==(const SavedArea&, const SavedArea&) = default;
};

class PolygonView : public QFrame {
public:
    using ChangeFn = std::function<void(const std::vector<MapPos>& points, std::optional<MapPos> city)>;
    using CloseFn = std::function<void()>;
    using SavedFn = std::function<void(const std::vector<SavedArea>& saved)>;

    // cfg is copied; points and saved are the panel's and are never changed.
    // Every size is a design unit of master's window (design_of).
    // on_change runs after every check (once before the constructor returns),
    // on_close on Back, on_saved after each save or delete.
    PolygonView(QWidget* master, const core::Config& cfg, const std::vector<MapPos>& points, std::optional<MapPos> city,
                ChangeFn on_change, CloseFn on_close, const std::vector<SavedArea>& saved = {}, SavedFn on_saved = {});

    // The complete corner rows, in row order.
    std::vector<MapPos> points() const;
    // The corners in effect: the untangled order while one holds, else points().
    std::vector<MapPos> area() const;
    const std::vector<SavedArea>& saved() const { return saved_; }

    // What tests and the panel look at.
    bool valid() const { return valid_; }
    bool refresh_waiting() const;
    std::optional<int> joke() const { return joke_; }
    std::string status_kind() const { return status_kind_; }
    int row_count() const { return static_cast<int>(rows_.size()); }
    QFrame* row(int n) const { return rows_.at(static_cast<std::size_t>(n)).frame; }
    XYEntry* row_entry(int n) const { return rows_.at(static_cast<std::size_t>(n)).entry; }
    QLabel* row_badge(int n) const;
    QPushButton* row_remove(int n) const;
    QFrame* typing() const { return typing_; }
    XYEntry* city_entry() const { return city_; }
    Radar* radar() const { return radar_; }
    QLabel* status() const { return status_; }
    QPushButton* add_button() const { return btn_add_; }
    QPushButton* clear_button() const { return btn_clear_; }
    QPushButton* back_button() const { return btn_back_; }
    QPushButton* save_button() const { return btn_save_; }
    QLineEdit* name_entry() const { return name_; }
    QLabel* save_message() const { return save_msg_; }
    int saved_row_count() const { return static_cast<int>(saved_rows_.size()); }
    QFrame* saved_row(int n) const { return saved_rows_.at(static_cast<std::size_t>(n)).frame; }
    QPushButton* saved_delete(int n) const;
    // The rows whose border marks them as the area in effect.
    bool saved_marked(int n) const;

private:
    struct Row {
        QFrame* frame;
        XYEntry* entry;
    };
    struct SavedRow {
        QFrame* frame;
        std::size_t index;  // into saved_
    };

    void build_header();
    void build_body(int radar_size);
    // A plain-text label at `size` design units.
    QLabel* label(QWidget* parent, const std::string& text, int size, std::string_view color, bool bold = false) const;
    QWidget* caption(QWidget* parent, const std::string& key);

    // Corner rows.
    void add_row(std::optional<MapPos> value, bool redraw = true, bool focus = false);
    void remove_row(QFrame* row);
    void regrid();
    void next(QFrame* row, int col);
    void left(QFrame* row);
    void finish(QFrame* row);
    int index_of(const QFrame* row) const;
    void drop_rows();

    // Checks.
    void changed(QFrame* typing = nullptr);
    void refresh();
    void clear();
    void close_view();

    // Saved areas.
    void build_saved();
    void mark_active();
    void update_save();
    void say(const std::string& text, std::string_view color);
    void save();
    void load(std::size_t index);
    void remove_saved(QPushButton* button, std::size_t index);

    // Runs a panel callback; its error is logged and goes no further.
    void report(const char* what, const std::function<void()>& call);

    core::Config cfg_;
    Design d_;  // the window's design units
    ChangeFn on_change_;
    CloseFn on_close_;
    SavedFn on_saved_;
    bot::CellSize cell_;
    int max_points_;
    std::vector<Row> rows_;
    std::vector<SavedArea> saved_;
    std::vector<SavedRow> saved_rows_;
    bool valid_ = false;
    QTimer* pending_ = nullptr;
    QPointer<QFrame> typing_;
    std::optional<std::vector<MapPos>> fixed_;
    std::optional<int> joke_;
    std::string status_kind_;

    AutoScroll* list_ = nullptr;
    QPushButton* btn_add_ = nullptr;
    QPushButton* btn_clear_ = nullptr;
    QPushButton* btn_back_ = nullptr;
    XYEntry* city_ = nullptr;
    Radar* radar_ = nullptr;
    QLabel* status_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* btn_save_ = nullptr;
    QLabel* save_msg_ = nullptr;
    AutoScroll* saved_list_ = nullptr;
};

}  // namespace zelto::ui

#pragma once
// The session history: three totals and one table row per finished session,
// newest first. A history that cannot be read is reported in the view.
#include <filesystem>
#include <functional>
#include <vector>

#include <QWidget>

#include "bot/record/history.hpp"
#include "core/config.hpp"

class QLabel;
class QTableWidget;

namespace zelto::ui {

class HistoryView : public QWidget {
    Q_OBJECT

public:
    // Loads the history kept under root (history.file of cfg) at once.
    HistoryView(QWidget* master, std::filesystem::path root, core::Config cfg, std::function<void()> on_close);

    // Loads the history again and redraws the view.
    void refresh();

    QTableWidget* table() const { return table_; }
    QLabel* empty_line() const { return empty_; }
    QLabel* error_line() const { return error_; }
    QLabel* total(int index) const { return totals_.at(static_cast<std::size_t>(index)); }

private:
    void show_records(const std::vector<bot::Record>& records);

    std::filesystem::path root_;
    core::Config cfg_;
    std::function<void()> on_close_;
    QTableWidget* table_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* error_ = nullptr;
    std::vector<QLabel*> totals_;
};

}  // namespace zelto::ui

#pragma once
// The settings view: one slider per row of panel.tuning, grouped, each saved
// once it has rested for save_ms, each with a back-to-default button, and a
// notice that says whether the change reaches a running bot.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "core/config.hpp"
#include "core/json_text.hpp"
#include "ui/views/tuning.hpp"

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace zelto::ui {

class SettingsView : public QWidget {
    Q_OBJECT

public:
    using Save = std::function<void(const std::string& key, const core::Json& value)>;
    using Reset = std::function<void(const std::string& key)>;

    // factory gives each key's default, current its value now. save and reset
    // must outlive the view: it saves what waits when it is destroyed.
    SettingsView(QWidget* master, std::vector<TuningDef> defs, const core::Config& factory, const core::Config& current,
                 Save save, Reset reset, int save_ms, std::function<void()> on_close);
    ~SettingsView() override;

    // The notice: the running one (amber) or the idle one; in the demo the
    // demo's own, whatever runs.
    void set_running(bool running);
    // The demo saves nothing: its notice says so instead, and its subtitle
    // promises no saving.
    void set_demo(bool demo);
    // Saves every waiting value now (Back does this before it closes).
    void flush();

    // The parts tests and screenshots reach.
    QSlider* slider(const std::string& key) const;
    QLabel* value_label(const std::string& key) const;
    QPushButton* default_button(const std::string& key) const;
    QPushButton* reset_all_button() const { return reset_all_; }
    QPushButton* back_button() const { return back_; }
    QLabel* notice() const { return notice_; }
    QLabel* subtitle() const { return subtitle_; }
    QLabel* error_line() const { return error_; }
    bool waiting(const std::string& key) const { return pending_.waiting(key); }

private:
    struct Row {
        const TuningDef* def;
        QSlider* slider;
        QLabel* value;
        QPushButton* to_default;
        QTimer* timer;
    };

    QWidget* build_row(const TuningDef& def, QWidget* parent);
    void on_moved(const std::string& key, int position);
    void save_now(const std::string& key);
    void reset_key(const std::string& key);
    void reset_all();
    void back();
    // Shows every slider's value as TuningValues has it, without signals.
    void show_values();
    // Runs a save or reset; a failure is logged and shown in the error line.
    void attempt(const std::function<void()>& work);

    std::vector<TuningDef> defs_;
    TuningValues values_;
    Save save_;
    Reset reset_;
    int save_ms_;
    std::function<void()> on_close_;
    PendingSaves pending_;
    std::map<std::string, Row> rows_;
    QLabel* subtitle_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* reset_all_ = nullptr;
    QPushButton* back_ = nullptr;
    bool demo_ = false;
    bool running_ = false;
};

}  // namespace zelto::ui

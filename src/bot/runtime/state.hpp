#pragma once
// A screen state: the bot's handler for one recognised game screen. The state
// machine tells it when it becomes current (on_enter) and hands it every frame
// on which its screen is recognised (run).
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "base/map.hpp"
#include "bot/runtime/context.hpp"

namespace zelto::vision {
struct Screen;
}

namespace zelto::bot {

class State {
public:
    explicit State(std::string name) : name_(std::move(name)) {}
    virtual ~State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The screen name the state serves.
    const std::string& name() const { return name_; }

    // Once per visit, right after the machine's "DURUM: " line, before the first run.
    virtual void on_enter(bot::BotContext& ctx, const vision::Screen& screen);
    // Every cycle on which the state's screen is recognised, with that frame.
    virtual void run(bot::BotContext& ctx, const vision::Screen& screen, const cv::Mat& frame);

private:
    std::string name_;
};

// The state of every screen without a state of its own: it touches nothing and
// logs the camera position, or the position in an open box, when it changes.
class ObserveState : public State {
public:
    explicit ObserveState(std::string name) : State(std::move(name)) {}

    void on_enter(bot::BotContext& ctx, const vision::Screen& screen) override;
    void run(bot::BotContext& ctx, const vision::Screen& screen, const cv::Mat& frame) override;

private:
    // The reading behind the last logged line: a box reading ("node") or a
    // camera reading ("kamera").
    struct Reading {
        std::string tag;
        std::optional<MapPos> pos;
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    std::optional<Reading> last_;
};

}  // namespace zelto::bot

#include "ui/sources/bot_session.hpp"

#include <memory>
#include <mutex>

#include "bot/harvest/session.hpp"
#include "ui/sources/harvester_hold.hpp"

namespace zelto::ui {

namespace {

class BotSession final : public LiveSession {
public:
    BotSession(platform::Platform& os, const SessionArgs& args)
        : kill_switch_(args.kill_switch),
          session_(os, args.cfg, *kill_switch_, resumed(args.resume), args.city),
          resume_(std::dynamic_pointer_cast<HarvesterHold>(args.resume)) {}

    void run() override { session_.run(); }
    void close() override { session_.close(); }
    std::string mode() const override { return session_.mode(); }

    std::shared_ptr<HarvestHold> harvester() const override {
        std::shared_ptr<bot::Harvester> current = session_.harvester();
        if (!current) return nullptr;
        std::lock_guard lock(mutex_);
        // One hold per harvester, so the source sees the same object on every call.
        if (!hold_ || hold_->harvester() != current)
            hold_ = resume_ && resume_->harvester() == current ? resume_ : std::make_shared<HarvesterHold>(current);
        return hold_;
    }

private:
    static std::shared_ptr<bot::Harvester> resumed(const std::shared_ptr<HarvestHold>& hold) {
        const auto held = std::dynamic_pointer_cast<HarvesterHold>(hold);
        return held ? held->harvester() : nullptr;
    }

    std::shared_ptr<core::KillSwitch> kill_switch_;  // outlives the session that uses it
    bot::Session session_;
    std::shared_ptr<HarvesterHold> resume_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<HarvesterHold> hold_;
};

}  // namespace

SessionFactory bot_sessions(platform::Platform& os) {
    return [&os](const SessionArgs& args) -> std::shared_ptr<LiveSession> {
        return std::make_shared<BotSession>(os, args);
    };
}

}  // namespace zelto::ui

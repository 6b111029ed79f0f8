#pragma once
// The harvest engine inside the screen-driven machine: one harvester step on
// the world map, a return to the map from every screen the bot knows its way
// back from. Both run their work under one guard: the network guard on, a lost
// connection recovered in place, a harvest stop turned into the machine's
// orderly stop.
#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "bot/harvest/harvester.hpp"
#include "bot/runtime/state.hpp"

namespace zelto::bot {

// The screens from which the harvester brings the game back to the map, in the
// order their states are registered.
inline constexpr std::array<std::string_view, 16> RECOVER_SCREENS = {
    "sehir",        "space_var",        "acik_kutu",     "savas_uyarisi", "eleme_sinavi", "saldiri_kutusu",
    "node_kutusu",  "node_kutusu_dolu", "barbar_kutusu", "gecit_uyarisi", "kita_paneli",  "kita_paneli_dolu",
    "yeni_kitalar", "ag_kesildi",       "birlik_testi",  "sohbet_paneli",
};

// Runs work under the harvester's network guard. NetworkLost: the harvester's
// network recovery, then a normal return. HarvestStopped (also from that
// recovery): BotStopped with the same text and the harvest stop as its cause.
// Everything else passes unchanged.
void run_guarded(Harvester& harvester, const std::function<void()>& work);

// Registered under each name of RECOVER_SCREENS: brings the game back to the map.
class RecoverState final : public State {
public:
    RecoverState(std::string name, std::shared_ptr<Harvester> harvester);
    void run(BotContext& ctx, const vision::Screen& screen, const cv::Mat& frame) override;

private:
    std::shared_ptr<Harvester> harvester_;
};

// Registered under "harita": one harvester step per cycle.
class HarvestState final : public State {
public:
    explicit HarvestState(std::shared_ptr<Harvester> harvester);
    void on_enter(BotContext& ctx, const vision::Screen& screen) override;
    void run(BotContext& ctx, const vision::Screen& screen, const cv::Mat& frame) override;

private:
    std::shared_ptr<Harvester> harvester_;
};

}  // namespace zelto::bot

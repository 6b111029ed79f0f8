/*
 * Judges only the tail of a series of looks: it gives either no objection or one reason text,
 * testing the reasons in a fixed order so that the first match wins.
 */
#include "bot/collect/miss_looks.hpp"

#include <algorithm>

namespace zelto::bot {

std::optional<std::string> miss_verdict(const std::vector<CrystalLook>& looks, int confirm) {
    // With confirm 3 and five looks n is 3, with two looks it is 2.
    const std::size_t n = confirm > 0 ? std::min(static_cast<std::size_t>(confirm), looks.size()) : looks.size();
    const auto first = looks.end() - static_cast<std::ptrdiff_t>(n);
    const auto any = [&](auto pred) { return std::any_of(first, looks.end(), pred); };
    const auto with = [](vision::NodeStatus status) {
        return [status](const CrystalLook& l) { return l.node && l.node->status == status; };
    };
    // Since all_of is true for an empty range, the n > 0 test keeps an empty list from counting as
    // a free node; it ends in the last reason.
    if (n > 0 && std::all_of(first, looks.end(), with(vision::NodeStatus::BOS))) return std::nullopt;
    if (any([](const CrystalLook& l) { return !l.on_map; })) return "ekran haritada degil";
    if (any(with(vision::NodeStatus::DOLU))) return "kazma var, kapilmis";
    if (any(with(vision::NodeStatus::GELEN_VAR))) return "baska bir kita geliyor";
    return "orada kristal yok, bos arazi olabilir";
}

}  // namespace zelto::bot

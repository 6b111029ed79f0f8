// The harvester's unit of work on the world map, and the troop counter's
// confirmed reading that decides between a watched node and the next cell.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "base/format.hpp"
#include "bot/collect/node_geometry.hpp"
#include "bot/harvest/harvester.hpp"
#include "bot/nav/nav_lines.hpp"
#include "bot/runtime/loggers.hpp"
#include "core/logger.hpp"

namespace zelto::bot {

std::optional<bool> Harvester::troops_full_confirmed() {
    const std::optional<bool> reading = ctx().reader->troops_full(ctx().grab());
    if (reading != false) return reading;
    // One frame can catch the counter mid-change; a free troop must hold.
    for (int i = 0; i < s.troops_confirm; ++i) {
        sleep(s.troops_confirm_gap);
        const std::optional<bool> again = ctx().reader->troops_full(ctx().grab());
        if (again == false) continue;
        harvest_log().info(std::string("Kita sayaci bir karede 'bosaldi' okundu, sonraki karede ") +
                           (again ? "dolu" : "okunamadi") + "; dikkate alinmadi");
        return again;
    }
    return reading;
}

void Harvester::step() {
    Publishing publishing(*this);
    ensure_map();

    if (watch.size() > 0) {
        const std::optional<bool> full = troops_full_confirmed();
        last_troops_full = full;
        if (full) since_recheck = 0;
        if (full == false || (!full && since_recheck >= s.recheck_cells)) {
            since_recheck = 0;
            harvest_log().info(full == false ? "Kita bosaldi" : "Kita sayaci okunamadi");
            visit_watched();
            return;
        }
    }

    const std::optional<MapPos> target = next_cell();
    if (!target) {
        harvest_log().warning("Spiral merkezi belirlenemedi (konum okunamiyor); kisa bekleme");
        sleep(s.recover_wait);
        return;
    }

    MapPos at;
    try {
        at = camera().go(target->x, target->y, false);
        blocked_in_row = 0;
        // A region change restarts the spiral: the cell is neither marked nor counted.
        if (region_changed(*target)) return;
    } catch (const TeleportBlocked& e) {
        memory.mark(target->x, target->y);
        ++stats.cells_skipped;
        teleport_blocked(e);
        return;
    } catch (const NavigationError& e) {
        memory.mark(target->x, target->y);
        ++stats.cells_skipped;
        harvest_log().warning("Hucre " + pos_text(*target) + " atlandi (" + e.what() + ")");
        return;
    }
    // The cell is remembered where the camera actually is.
    memory.mark(at.x, at.y);
    ++stats.cells;
    ++since_recheck;

    auto [frame, nodes] = settled_scan();
    const auto free = std::count_if(nodes.begin(), nodes.end(), free_node);
    const auto busy = std::count_if(nodes.begin(), nodes.end(), busy_node);
    stats.seen_bos += static_cast<int>(free);
    stats.seen_busy += static_cast<int>(busy);
    harvest_log().info(
        fmt::format("Hucre {}: {} bos, {} dolu/gelen node | {}", pos_text(at), free, busy, stats.summary(now())));
    // Collecting can wait a minute per node: the panel sees the cell now and
    // each node's result as it comes.
    publish();

    for (const vision::GemNode& node : chosen_nodes(nodes, s.max_nodes)) {
        try {
            // Positions stay those of the scan even when collecting moved the camera.
            collect(node, at, frame);
        } catch (const CollectError& e) {
            ++stats.errors;
            bad.add(node_xy(at, node.center(), frame));
            harvest_log().warning(std::string("Toplama akisi durdu: ") + e.what() +
                                  " (bu nokta bir sure tekrar denenmez)");
            ensure_map();
            return;
        }
        publish();
        frame = ctx().grab();
    }
}

}  // namespace zelto::bot

/*
 * Pure calculations on detected gem nodes, with no clicks and no state kept between calls. They
 * turn a pixel into a map position, test a blob against borders and panels, and pick or order
 * nodes by distance, area or status. The choice of nodes to handle rests on the same free_node
 * test that callers can use as a filter for nearest_node.
 */
#include "bot/collect/node_geometry.hpp"

#include <algorithm>
#include <iterator>

#include "base/format.hpp"

namespace zelto::bot {

MapPos node_xy(MapPos camera, cv::Point center, Size frame, std::pair<double, double> px_per_unit) {
    const double x = camera.x + (center.x - frame.width / 2.0) / px_per_unit.first;
    // Pixel y grows downwards, hence the minus: camera y 500, frame height 1000, centre y 400 and
    // 5 pixels per unit give 500 + 20 = 520.
    const double y = camera.y - (center.y - frame.height / 2.0) / px_per_unit.second;
    return {static_cast<int>(round_half_even(x)), static_cast<int>(round_half_even(y))};
}

bool near_edge(const vision::Blob& b, Size frame, int m, const std::vector<Rect>& exclude) {
    if (b.x < m || b.y < m || b.x + b.w > frame.width - m || b.y + b.h > frame.height - m) return true;
    return std::any_of(exclude.begin(), exclude.end(), [&](const Rect& r) {
        return b.x - m < r.left + r.width && r.left - m < b.x + b.w && b.y - m < r.top + r.height &&
               r.top - m < b.y + b.h;
    });
}

// The result points into `nodes`, so it holds only while that vector lives and is not changed.
const vision::GemNode* nearest_node(const std::vector<vision::GemNode>& nodes, cv::Point2d to,
                                    const std::function<bool(const vision::GemNode&)>& keep,
                                    std::optional<double> limit) {
    const vision::GemNode* best = nullptr;
    double best_d = 0;
    for (const auto& n : nodes) {
        if (!keep(n)) continue;
        const double dx = n.center().x - to.x;
        const double dy = n.center().y - to.y;
        const double d = dx * dx + dy * dy;
        // Both sides are squared: offsets 3 and 4 give 25, which a limit of 5 still accepts.
        if (limit && d > *limit * *limit) continue;
        if (!best || d < best_d) {
            best = &n;
            best_d = d;
        }
    }
    return best;
}

std::vector<vision::GemNode> chosen_nodes(const std::vector<vision::GemNode>& nodes, int max_nodes) {
    std::vector<vision::GemNode> chosen;
    std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(chosen), free_node);
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const vision::GemNode& a, const vision::GemNode& b) { return a.blob.area > b.blob.area; });
    // A negative max_nodes is raised to 0 before the cast, which would otherwise turn it into a
    // huge size and keep every node.
    chosen.resize(std::min(chosen.size(), static_cast<std::size_t>(std::max(max_nodes, 0))));
    return chosen;
}

ScanKey scan_key(const std::vector<vision::GemNode>& nodes) {
    ScanKey key;
    for (const auto& node : nodes) {
        if (node.status == vision::NodeStatus::KRISTAL_DEGIL) continue;
        const auto c = node.center();
        // Tenths absorb small shifts: centre x 101 and 104 both give 10, though 106 gives 11.
        key.emplace_back(std::string(vision::to_string(node.status)), round_half_even(c.x / 10.0),
                         round_half_even(c.y / 10.0));
    }
    // Sorting makes the key independent of the order in which the detector lists the nodes.
    std::sort(key.begin(), key.end());
    return key;
}

bool free_node(const vision::GemNode& node) { return node.status == vision::NodeStatus::BOS; }
bool busy_node(const vision::GemNode& node) {
    return node.status == vision::NodeStatus::DOLU || node.status == vision::NodeStatus::GELEN_VAR;
}

}  // namespace zelto::bot

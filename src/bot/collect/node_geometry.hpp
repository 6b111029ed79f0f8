#pragma once
// Where a node seen in a frame lies on the map, whether it lies too close to
// the frame's border or to the game's own panels to be clicked where it is,
// which free nodes of a scan are handled, and the key by which two scans of one
// place count as the same picture.
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/geometry.hpp"
#include "base/map.hpp"
#include "vision/gems.hpp"

namespace zelto::bot {

// The map position of frame pixel `center` with the camera at `camera`: map x
// grows to the right, map y upwards. The frame's halves are exact, and the
// result is rounded half to even.
MapPos node_xy(MapPos camera, cv::Point center, Size frame, std::pair<double, double> px_per_unit);

// True when the blob comes within `margin` of the frame's border, or overlaps
// one of the panel rectangles widened by `margin` (boxes that only touch do
// not overlap).
bool near_edge(const vision::Blob& blob, Size frame, int margin, const std::vector<Rect>& exclude);

// The node nearest `to` (smallest squared distance, the first on ties) among
// those `keep` accepts, at most `limit` pixels away when a limit is given
// (the limit itself included); null when there is none.
const vision::GemNode* nearest_node(const std::vector<vision::GemNode>& nodes, cv::Point2d to,
                                    const std::function<bool(const vision::GemNode&)>& keep,
                                    std::optional<double> limit = std::nullopt);

// A node the bot may send troops to, and one another player holds or marches to.
bool free_node(const vision::GemNode& node);
bool busy_node(const vision::GemNode& node);

// The free nodes one cell handles: largest blob area first, equal areas in the
// detector's order, at most max_nodes of them (none for 0 or less).
std::vector<vision::GemNode> chosen_nodes(const std::vector<vision::GemNode>& nodes, int max_nodes);

// (status text, centre x / 10, centre y / 10), rounded half to even, of every
// gem node, sorted; non-gem blobs never count.
using ScanKey = std::vector<std::tuple<std::string, long, long>>;
ScanKey scan_key(const std::vector<vision::GemNode>& nodes);

}  // namespace zelto::bot

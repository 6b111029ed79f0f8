// The source tree's layers: base < platform < core < vision < bot < app < ui <
// the entry. Each layer includes only itself and the layers below it; only the
// platform layer touches the operating system, only ui touches Qt, and only the
// entry picks the native desktop. Units of one layer include each other without
// a loop. The two largest layers are split into rooms with an order of their
// own: a room includes only itself and the rooms below it, and rooms of one
// rank leave each other alone.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A layer's index is its rank: base is 0, ui is 6, and the entry gets 7, the size of the list.
// Moving a name changes which includes are allowed.
const std::vector<std::string> kLayers = {"base", "platform", "core", "vision", "bot", "app", "ui"};

// The layer rank of a path below src/ ("core/config.hpp" -> 2); the entry
// (a file directly in src/) sits above every layer.
std::optional<int> rank_of(const std::string& path) {
    // Paths must be written from src/ down. A bare name such as "theme.hpp" has no slash and ranks
    // as the entry, 7, so a file in ui/ (6) that includes it is reported as reaching for a higher
    // layer.
    const auto slash = path.find('/');
    if (slash == std::string::npos) return static_cast<int>(kLayers.size());
    const auto it = std::find(kLayers.begin(), kLayers.end(), path.substr(0, slash));
    // A folder that is not a layer has no rank; faults_of() reports an include of it as outside
    // the layers.
    if (it == kLayers.end()) return std::nullopt;
    return static_cast<int>(it - kLayers.begin());
}

// Gives the first folder as it stands, without checking it against kLayers, so the result can be
// used in messages and to look up kRooms. "entry" is no key there, which leaves files directly in
// src/ without room rules.
std::string layer_of(const std::string& path) {
    const auto slash = path.find('/');
    return slash == std::string::npos ? std::string("entry") : path.substr(0, slash);
}

// The rooms of the layers that have them, with their rank inside the layer;
// rooms of one rank are peers.
const std::map<std::string, std::map<std::string, int>> kRooms = {
    {"bot", {{"runtime", 0}, {"plan", 1}, {"nav", 2}, {"collect", 3}, {"harvest", 4}, {"record", 4}}},
    {"ui", {{"kit", 0}, {"sources", 1}, {"area", 2}, {"views", 2}, {"panel", 3}}},
};

// "bot/nav/navigator.hpp" -> "nav"; empty when the path lies directly in its
// layer's folder.
std::string room_of(const std::string& path) {
    // For "bot/nav/navigator.hpp" the slashes are at 3 and 7, so the room is the 3 characters from
    // index 4. For "bot/spiral.hpp" there is no second slash and the room is empty. Folders deeper
    // than the room do not count.
    const auto first = path.find('/');
    if (first == std::string::npos) return {};
    const auto second = path.find('/', first + 1);
    return second == std::string::npos ? std::string() : path.substr(first + 1, second - first - 1);
}

// What is wrong, as far as the rooms go, with where `path` lies or, given a
// `target`, with its include of that header; empty when nothing is.
std::string room_fault(const std::string& path, const std::optional<std::string>& target = std::nullopt) {
    const std::string layer = layer_of(path);
    const auto rooms = kRooms.find(layer);
    if (rooms == kRooms.end()) return {};
    // An empty room name and an unknown one both miss in the map, so a file directly in bot/ and
    // one in bot/misc/ are treated alike: no rank.
    const auto rank = [&](const std::string& p) -> std::optional<int> {
        const auto it = rooms->second.find(room_of(p));
        if (it == rooms->second.end()) return std::nullopt;
        return it->second;
    };
    // Without a target only the place of the file itself is judged.
    if (!target) return rank(path) ? std::string() : layer + "/ file outside its rooms";
    // Includes that cross into another layer are left to the rank check in faults_of(); rooms
    // order only what happens inside one layer.
    if (layer_of(*target) != layer) return {};
    const auto own = rank(path), other = rank(*target);
    if (!other) return "includes a " + layer + "/ header outside its rooms: " + *target;
    // A file without a room is already reported by the call that has no target, so its includes
    // add no second text. Within one room includes are free.
    if (!own || room_of(path) == room_of(*target)) return {};
    if (*other > *own) return layer + "/" + room_of(path) + " includes the higher room " + room_of(*target);
    // Equal rank in different rooms means peers: harvest and record are both 4, so neither may
    // include the other. A lower rank falls through to the empty result.
    if (*other == *own) return layer + "/" + room_of(path) + " includes its peer room " + room_of(*target);
    return {};
}

struct Source {
    std::string path;  // below src/
    std::vector<std::string> lines;
};

// What is wrong with one source file, one text per fault.
std::vector<std::string> faults_of(const Source& src) {
    // The backslash before the last quote keeps the raw string from ending early, because a
    // bracket followed by a quote closes it; the regex still matches a plain quote. The anchor at
    // the line's start keeps commented-out includes from matching. The patterns are static so that
    // they are compiled once and not for each file.
    static const std::regex local_include(R"(^\s*#\s*include\s+"([^"]+)\")");
    static const std::regex system_include(R"(^\s*#\s*include\s+<([^>]+)>)");
    static const std::regex os_condition(
        R"(^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|_MSC_VER|__MINGW32__)\b)");
    // Matches only a call with empty brackets, as in platform::native().
    static const std::regex native_call(R"(\bnative\s*\(\s*\))");
    // Covers both ways of naming Qt headers: <QWidget> and, with the module in front,
    // <QtWidgets/QWidget>.
    static const std::regex qt_header(R"(^(Q[A-Za-z]+|Qt[A-Za-z]*/.*)$)");
    static const std::regex os_header(
        R"(^(windows\.h|winuser\.h|shlobj\.h|dxgi.*|d3d11.*|X11/.*|unistd\.h|fcntl\.h|sys/.*|io\.h|pthread\.h)$)",
        std::regex::icase);

    std::vector<std::string> faults;
    const auto own = rank_of(src.path);
    const std::string layer = layer_of(src.path);
    // Judged once per file, before its lines, so even an empty file in the wrong place gives a
    // fault.
    if (const std::string room = room_fault(src.path); !room.empty()) faults.push_back(src.path + ": " + room);
    for (size_t n = 0; n < src.lines.size(); ++n) {
        const std::string& line = src.lines[n];
        const std::string where = src.path + ":" + std::to_string(n + 1) + ": ";
        std::smatch m;
        if (std::regex_search(line, m, local_include)) {
            // The captured text is a path from src/ down, the same form as src.path, so both go
            // through the same rank and room functions.
            const auto target = rank_of(m[1].str());
            if (!target) {
                faults.push_back(where + "includes outside the layers: " + m[1].str());
            } else if (own && *target > *own) {
                faults.push_back(where + layer + " includes the higher layer " + layer_of(m[1].str()));
            } else if (const std::string room = room_fault(src.path, m[1].str()); !room.empty()) {
                // Reached only when the layers are in order, so one include gives at most one of
                // these three texts.
                faults.push_back(where + room);
            }
        }
        if (std::regex_search(line, m, system_include)) {
            const std::string header = m[1].str();
            // regex_match needs the whole header name to fit, so a name that merely contains a
            // listed one is not caught. Case is ignored, which lets <Windows.h> count like
            // <windows.h>.
            if (layer != "platform" && std::regex_match(header, os_header))
                faults.push_back(where + "operating-system header outside platform/: " + header);
            if (layer != "ui" && std::regex_match(header, qt_header))
                faults.push_back(where + "Qt header outside ui/: " + header);
            // Standard C++ headers have no folder in their names, so a slash, as in
            // <fmt/format.h>, marks a library.
            if (layer == "base" && header.find('/') != std::string::npos)
                faults.push_back(where + "base/ uses a library: " + header);
        }
        if (layer != "platform" && std::regex_search(line, os_condition))
            faults.push_back(where + "operating-system condition outside platform/");
        // The platform, app and entry files may call it. ui may not, although it ranks above app,
        // so this is a list of names and not a comparison of ranks.
        if (layer != "platform" && layer != "app" && layer != "entry" && std::regex_search(line, native_call))
            faults.push_back(where + "reaches for the native desktop below the entry");
    }
    return faults;
}

// A unit is a .hpp/.cpp pair; it depends on the units whose header it includes.
std::string unit_of(const std::string& path) { return path.substr(0, path.rfind('.')); }

// Every loop among the units, each as "a -> b -> a".
std::vector<std::string> include_loops(const std::vector<Source>& sources) {
    // Captures the path without ".hpp", which is exactly what unit_of() gives for the header and
    // its .cpp, so the text serves directly as a key of deps.
    static const std::regex local_include(R"(^\s*#\s*include\s+"([^"]+)\.hpp\")");
    std::map<std::string, std::set<std::string>> deps;
    for (const Source& src : sources) {
        // The .hpp and the .cpp share one entry, so a loop is found even when one half of it is in
        // a header and the other in a source file.
        auto& out = deps[unit_of(src.path)];
        for (const std::string& line : src.lines) {
            std::smatch m;
            // A .cpp including its own header is skipped; it would otherwise count as a loop of
            // one unit.
            if (std::regex_search(line, m, local_include) && m[1].str() != unit_of(src.path)) out.insert(m[1].str());
        }
    }
    std::vector<std::string> loops;
    // A unit not yet seen gets 0 from operator[], so no filling in is needed.
    std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
    std::vector<std::string> path;
    // Depth-first walk that keeps the current chain of includes in path. It is a std::function
    // captured by reference so that the lambda can call itself.
    std::function<void(const std::string&)> visit = [&](const std::string& u) {
        state[u] = 1;
        path.push_back(u);
        // deps[u] may add an empty entry for a header whose unit was not among the sources. That
        // is fine during the walks, because inserting into a std::map leaves its iterators and
        // references valid.
        for (const std::string& v : deps[u]) {
            // A unit still on the path closes a loop. The text starts at that unit and not at the
            // path's beginning, so units that merely lead into the loop are left out.
            if (state[v] == 1) {
                std::string text;
                for (auto it = std::find(path.begin(), path.end(), v); it != path.end(); ++it) text += *it + " -> ";
                loops.push_back(text + v);
            } else if (state[v] == 0) {
                visit(v);
            }
        }
        path.pop_back();
        // Done units are not entered again, which keeps the walk linear and stops a shared
        // dependency from being reported from each unit that includes it.
        state[u] = 2;
    };
    // Units are started in alphabetical order, which fixes where a loop's text begins.
    for (const auto& [unit, unused] : deps)
        if (state[unit] == 0) visit(unit);
    return loops;
}

std::vector<Source> read_tree(const fs::path& root) {
    std::vector<Source> sources;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".hpp" && ext != ".cpp")) continue;
        // generic_string() gives forward slashes on Windows too; rank_of() and room_of() look for
        // those.
        Source src{fs::relative(entry.path(), root).generic_string(), {}};
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) src.lines.push_back(line);
        sources.push_back(std::move(src));
    }
    // Directory iteration has no fixed order; sorting keeps the list of faults the same from run
    // to run.
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
    return sources;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(Layering, TheSourceTreeKeepsItsLayers) {
    const auto sources = read_tree(fs::path(ZELTO_SOURCE_DIR) / "src");
    // Guards against a wrong root or a filter that drops the files: with nothing read, no fault
    // would be found and the test would pass.
    ASSERT_GT(sources.size(), 50u);
    std::vector<std::string> faults;
    for (const Source& src : sources) {
        const auto f = faults_of(src);
        // Faults are gathered over the whole tree and shown together, so one run lists them all.
        faults.insert(faults.end(), f.begin(), f.end());
    }
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(Layering, NoUnitsIncludeEachOtherInALoop) {
    const auto loops = include_loops(read_tree(fs::path(ZELTO_SOURCE_DIR) / "src"));
    EXPECT_TRUE(loops.empty()) << joined(loops);
}

// The checker itself: each line below is a fault in the file that holds it.
struct Case {
    std::string file;
    std::string line;
    // Whether at least one fault is expected; which one is not compared.
    bool fault;
};

// Printed into the test's name: the file and the line judged.
void PrintTo(const Case& c, std::ostream* out) { *out << c.file << ": " << c.line; }

class LayeringRules : public ::testing::TestWithParam<Case> {};

// The case becomes a source file of a single line. Faults of the file's own place count too, so a
// case meant to judge an include in bot/ or ui/ must name a file in a known room.
TEST_P(LayeringRules, JudgesOneLine) {
    const Case& c = GetParam();
    EXPECT_EQ(!faults_of(Source{c.file, {c.line}}).empty(), c.fault) << c.file << ": " << c.line;
}

// Each kind of rule has lines that must fail, and several have a counterpart that must pass:
// <QWidget> is a fault in bot/ but not in ui/, and native() one in core/ but not in app/.
INSTANTIATE_TEST_SUITE_P(Lines, LayeringRules,
                         ::testing::Values(Case{"platform/platform.hpp", "#include \"core/errors.hpp\"", true},
                                           Case{"core/config.cpp", "#include \"vision/ocr.hpp\"", true},
                                           Case{"vision/ocr.cpp", "#include \"bot/plan/spiral.hpp\"", true},
                                           Case{"base/format.hpp", "#include \"platform/files.hpp\"", true},
                                           Case{"bot/runtime/context.hpp", "#include \"ui/panel/panel.hpp\"", true},
                                           Case{"core/config.cpp", "#include \"states/machine.hpp\"", true},
                                           Case{"bot/runtime/context.hpp", "#include \"vision/screens.hpp\"", false},
                                           Case{"core/config.cpp", "#include \"base/errors.hpp\"", false},
                                           Case{"panel.cpp", "#include \"ui/panel/panel.hpp\"", false},
                                           Case{"core/logger.cpp", "#include <unistd.h>", true},
                                           Case{"core/logger.cpp", "#ifdef _WIN32", true},
                                           Case{"vision/x.cpp", "#if defined(__linux__)", true},
                                           Case{"platform/x11/capture.cpp", "#include <X11/Xlib.h>", false},
                                           Case{"core/window.cpp", "#include <windows.h>", true},
                                           Case{"bot/runtime/machine.cpp", "#include <QWidget>", true},
                                           Case{"ui/kit/theme.cpp", "#include <QWidget>", false},
                                           Case{"base/format.cpp", "#include <fmt/format.h>", true},
                                           Case{"core/dpi.cpp", "    return platform::native().process();", true},
                                           Case{"app/entry.cpp", "    return platform::native().process();", false},
                                           Case{"panel.cpp", "    platform::native();", false}));

// The rooms of bot/ and ui/: each line below is judged in the file that holds it.
INSTANTIATE_TEST_SUITE_P(
    Rooms, LayeringRules,
    ::testing::Values(Case{"bot/nav/navigator.cpp", "#include \"bot/plan/spiral.hpp\"", false},
                      Case{"bot/nav/navigator.cpp", "#include \"bot/nav/hold_speed.hpp\"", false},
                      Case{"bot/record/report.hpp", "#include \"bot/runtime/context.hpp\"", false},
                      Case{"bot/harvest/harvester.hpp", "#include \"bot/collect/collector.hpp\"", false},
                      Case{"bot/plan/scan_plan.hpp", "#include \"bot/harvest/harvest_settings.hpp\"", true},
                      Case{"bot/runtime/startup.cpp", "#include \"bot/nav/nav_settings.hpp\"", true},
                      Case{"bot/runtime/screen_wait.hpp", "#include \"bot/collect/collect_settings.hpp\"", true},
                      Case{"bot/harvest/harvester.cpp", "#include \"bot/record/history.hpp\"", true},
                      Case{"bot/record/history.cpp", "#include \"bot/harvest/harvester.hpp\"", true},
                      Case{"bot/nav/navigator.cpp", "#include \"bot/spiral.hpp\"", true},
                      Case{"bot/nav/navigator.cpp", "#include \"bot/misc/spiral.hpp\"", true},
                      Case{"bot/spiral.cpp", "", true}, Case{"bot/misc/spiral.cpp", "", true},
                      Case{"app/entry.cpp", "#include \"bot/runtime/selftest.hpp\"", false},
                      Case{"ui/panel/panel.cpp", "#include \"ui/views/settings_view.hpp\"", false},
                      Case{"ui/area/minimap.hpp", "#include \"ui/sources/source.hpp\"", false},
                      Case{"ui/sources/live.cpp", "#include \"ui/kit/guard.hpp\"", false},
                      Case{"ui/panel/panel.cpp", "#include \"bot/harvest/harvester.hpp\"", false},
                      Case{"ui/kit/theme.cpp", "#include \"ui/panel/panel.hpp\"", true},
                      Case{"ui/sources/demo.cpp", "#include \"ui/area/minimap.hpp\"", true},
                      Case{"ui/views/settings_view.cpp", "#include \"ui/area/polygon_view.hpp\"", true},
                      Case{"ui/area/minimap.cpp", "#include \"ui/views/tuning.hpp\"", true},
                      Case{"ui/theme.cpp", "", true}));

// config.cpp and logger.hpp close the loop only because each stands for its whole unit. core/paths
// includes config but nothing leads back to it, so it must not appear in the text.
TEST(Layering, FindsALoopBetweenTwoUnits) {
    const std::vector<Source> tree = {
        {"core/config.cpp", {"#include \"core/logger.hpp\""}},
        {"core/logger.hpp", {"#include \"core/config.hpp\""}},
        {"core/paths.cpp", {"#include \"core/config.hpp\""}},
    };
    const auto loops = include_loops(tree);
    // Stops the test here when the count is wrong, since the next line reads loops[0].
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0], "core/config -> core/logger -> core/config");
    // Without logger.hpp the include of core/logger leads to a unit with no dependencies, and the
    // loop is gone.
    EXPECT_TRUE(include_loops({tree[0], tree[2]}).empty());
}

}  // namespace

// Whole gathering runs: the session with the program's own services on the
// game world and the fake clock. Each run ends with no forbidden input, and
// its lines come in the order the panel reads them.
#include "bot/harvest/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <thread>

#include "base/format.hpp"
#include "bot/harvest/harvest_standard_tools.hpp"
#include "bot/record/history.hpp"
#include "bot/record/report.hpp"
#include "support/eventually.hpp"
#include "support/forwarding_camera.hpp"
#include "support/log_capture.hpp"
#include "support/session_world.hpp"
#include "support/temp_dir.hpp"
#include "support/world_checks.hpp"

namespace zelto::bot {
namespace {

using testing::GameWorld;
using testing::Overlay;
using testing::Trigger;

// A line expected in the log: the whole message, its start, or a part of it.
struct Line {
    // Exact suits fixed texts; the other two suit lines with times, positions or counts that a
    // test does not want to fix.
    enum class How { exact, starts, has };
    How how;
    std::string text;
    bool matches(const std::string& m) const {
        switch (how) {
            case How::exact: return m == text;
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test that does not scan the message.
            case How::starts: return m.rfind(text, 0) == 0;
            case How::has: return m.find(text) != std::string::npos;
        }
        return false;
    }
};
Line exact(std::string t) { return {Line::How::exact, std::move(t)}; }
Line starts(std::string t) { return {Line::How::starts, std::move(t)}; }
Line has(std::string t) { return {Line::How::has, std::move(t)}; }

// Every expected line, in this order, among the messages (others may come between).
void expect_in_order(const std::vector<std::string>& messages, const std::vector<Line>& expected,
                     const std::string& dump) {
    // Index of the first message not yet used up. Moving it one past each hit keeps one message
    // from serving two expectations, which matters where the same text is expected twice.
    std::size_t at = 0;
    for (const Line& want : expected) {
        const auto it = std::find_if(messages.begin() + static_cast<std::ptrdiff_t>(at), messages.end(),
                                     [&](const std::string& m) { return want.matches(m); });
        if (it == messages.end()) {
            ADD_FAILURE() << "missing, in order: '" << want.text << "'\n" << dump;
            // Stops at the first gap, since whatever is expected later has no place to be searched
            // from.
            return;
        }
        at = static_cast<std::size_t>(it - messages.begin()) + 1;
    }
}

// "Hucre (x, y): ..." lines: the cells scanned, in order.
std::vector<MapPos> scanned_cells(const std::vector<std::string>& messages, std::size_t from = 0) {
    // Built once and reused, because the stop conditions parse the whole log again and again
    // during a run.
    static const std::regex cell(R"(^Hucre \((\d+), (\d+)\): )");
    std::vector<MapPos> out;
    std::smatch m;
    // The plain prefix test comes first and spares most messages the regular expression. A start
    // index lets a caller count only the cells after a certain line.
    for (std::size_t i = from; i < messages.size(); ++i)
        if (messages[i].rfind("Hucre (", 0) == 0 && std::regex_search(messages[i], m, cell))
            out.push_back({std::stoi(m[1]), std::stoi(m[2])});
    return out;
}

// The spiral ring of a position round the city at (600, 600), cells 10 x 9.
int ring(MapPos p) {
    // Offsets are rounded to whole cells and the larger one is the ring: (630, 591) is 3 columns
    // and 1 row away, so ring 3. Halves round away from zero.
    const int i = static_cast<int>(std::lround((p.x - 600) / 10.0));
    const int j = static_cast<int>(std::lround((p.y - 600) / 9.0));
    return std::max(std::abs(i), std::abs(j));
}

// Points both the error folder and the city cache into the run's own directory. Without that a
// city position saved by one run could be picked up by another. Overrides come last and win.
core::Config config_in(const std::filesystem::path& dir,
                       std::initializer_list<std::pair<std::string, core::Json>> overrides = {}) {
    core::Json data = testing::default_config_json();
    testing::set_dotted(data, "bot.game_language", "tr");
    testing::set_dotted(data, "logging.error_dir", (dir / "hatalar").string());
    testing::set_dotted(data, "harvest.small_city.cache", (dir / "sehir_konumu.json").string());
    for (const auto& [key, value] : overrides) testing::set_dotted(data, key, value);
    return core::Config(std::move(data), "config.json");
}

// The error screenshots written under a run's folder, by name.
std::vector<std::string> shots_in(const std::filesystem::path& dir) {
    // Names are in no fixed order, so callers count endings or expect a single file.
    std::vector<std::string> out;
    if (std::filesystem::exists(dir / "hatalar"))
        for (const auto& e : std::filesystem::directory_iterator(dir / "hatalar"))
            out.push_back(e.path().filename().string());
    return out;
}

// Runs a real session against the game world and reads the result from the log. A test calls
// start, places nodes and triggers, sets the condition for the stop key, then plays the session to
// its end. The log serves as both the evidence and the clock of events: most triggers wait for a
// cell or a line to appear in it.
struct SessionWorld : ::testing::Test {
    testing::TempDir dir;
    testing::LogCapture log{core::Level::Info};
    std::unique_ptr<testing::SessionWorld> game;
    // Declared after game, so it is destroyed first: the session works on the desktop and services
    // that game owns.
    std::unique_ptr<Session> session;

    void start(std::initializer_list<std::pair<std::string, core::Json>> overrides = {}) {
        game = std::make_unique<testing::SessionWorld>(config_in(dir.path(), overrides));
        // The world has to exist first, as it hands out the session wired to its services.
        session = game->session();
        // A run that misses its end still ends, and fails on its checks.
        game->f12_at(game->run.clock.now() + 1200.0);
    }
    GameWorld& world() { return game->world; }
    std::vector<std::string> lines() const { return log.messages(); }
    std::size_t cells_seen() const { return scanned_cells(lines()).size(); }
    // Counts the cell lines in the captured log, so after the log is cleared the count begins
    // again at zero.
    std::function<bool()> after_cells(std::size_t n) {
        return [this, n] { return cells_seen() >= n; };
    }
    std::function<bool()> after_line(std::string text, std::size_t times = 1) {
        // The text is moved into the condition, which outlives this call; the fixture is held by
        // pointer and must outlive the run.
        return [this, text = std::move(text), times] { return log.count(text) >= times; };
    }
    std::vector<std::string> shots() const { return shots_in(dir.path()); }
    // What every run ended by the stop key shows: the stop reached the caller,
    // nothing recorded, the summary of the counters, no forbidden input.
    void expect_f12_end(const testing::RunEnd& end, const Stats& before = {}) {
        EXPECT_EQ(end.kind, "KillSwitchTriggered") << end.text << "\n" << log.dump();
        EXPECT_EQ(end.text, "F12 basildi");
        EXPECT_FALSE(log.contains("BOT DURDU"));
        const auto h = session->harvester();
        ASSERT_TRUE(h);
        const auto all = lines();
        // The expected summary can be rebuilt word for word because the fake clock stands still
        // once the run has ended.
        EXPECT_EQ(all.back(), "OZET: " + h->stats.summary(game->run.clock.now()));
        // A resumed harvester keeps its old counters while the log holds only the new run, so the
        // earlier values are taken off before comparing.
        EXPECT_EQ(static_cast<std::size_t>(h->stats.cells - before.cells), scanned_cells(all).size());
        EXPECT_EQ(static_cast<std::size_t>(h->stats.sent - before.sent), log.count("GONDERILDI -> node "));
        testing::expect_no_forbidden_input(world());
    }
};

TEST_F(SessionWorld, SpiralRoundTheCityWithSends) {
    start();
    // This node lies in the city's own cell, 4 and 3 units from its centre. The next one, at (621,
    // 608), belongs to the cell centred on (620, 609), on ring 2, so the two sends come from
    // different cells.
    world().add_gem({604, 597});
    world().add_gem({621, 608});
    // The line appears when the plan needs a third ring, which is after the first two are
    // finished.
    game->f12_once(after_line("Spiral tamamlandi"));
    const auto end = testing::SessionWorld::play(*session);
    expect_f12_end(end);
    expect_in_order(lines(),
                    {exact("Oyun dili: tr"), exact(GATHER_READY), exact("Toplama modu: spiral tarama basliyor"),
                     starts("Referans gorunume donuluyor (bot basliyor, deneme 1/2): sehir -> harita -> "),
                     exact("Referans gorunum hazir (kamera sehirde, tarama zoomunda)"),
                     exact("Spiralin merkezi (sehir) belirlendi: (600, 600)"),
                     starts("Hucre (600, 600): 1 bos, 0 dolu/gelen node | "), starts("GONDERILDI -> node ("),
                     starts("Hucre ("), starts("GONDERILDI -> node ("),
                     exact("Spiral tamamlandi; merkez (600, 600), halka sayisi -> 3"), starts("OZET: ")},
                    log.dump());
    const auto h = session->harvester();
    EXPECT_EQ(h->stats.sent, 2);
    EXPECT_EQ(world().troops_out(), 2);
    // Every cell of the first two rings, once.
    const auto cells = scanned_cells(lines());
    // Two rings and the centre make a square of 5 by 5 cells.
    EXPECT_EQ(cells.size(), 25u);
    // A second such line would mean that gathering had been interrupted and started again.
    EXPECT_EQ(log.count("Toplama modu: "), 1u);
}

TEST_F(SessionWorld, ManualRouteWithoutBandWatch) {
    // Five columns, centred on x = 580 to 620, and five rows, on y = 582 to 618, have their
    // centres in this square: the 25 cells named in the saturation line.
    start({{"bot.scan", "polygon"},
           {"manual.points", core::Json::parse("[[575, 575], [625, 575], [625, 625], [575, 625]]")}});
    world().add_gem({592, 611});
    // The border cuts through the area itself. On a spiral a sighting would warn and lower the
    // ring limit; here the whole route must still be scanned.
    world().add_region_border('x', 612);
    game->f12_once(after_line("Butun manuel alan tarandi"));
    const auto end = testing::SessionWorld::play(*session);
    expect_f12_end(end);
    expect_in_order(lines(),
                    {exact("Oyun dili: tr"),
                     exact("Tarama modu: MANUEL alan, 4 kose [(575, 575), (625, 575), (625, 625), (575, 625)] (bolge "
                           "uyarisi ve halka siniri bu oturumda kapali)"),
                     exact(GATHER_READY), exact("Toplama modu: manuel alan taramasi basliyor"),
                     starts("Manuel rota hazir: "), starts("Hucre ("), starts("GONDERILDI -> node ("),
                     exact("Butun manuel alan tarandi (25 hucre); bundan sonra en eski taranan hucreler tazelenecek"),
                     starts("OZET: ")},
                    log.dump());
    EXPECT_FALSE(log.contains("FARKLI BOLGE"));
    EXPECT_FALSE(log.contains("Bolge seridi"));
    EXPECT_EQ(session->harvester()->stats.region_changes, 0);
}

TEST_F(SessionWorld, AllTroopsOutWatchesTheNodeUntilATroopIsBack) {
    start();
    // All five troops are out from the start, so the node in the first cell can be watched but not
    // sent to.
    world().set_troops(5, 5);
    world().add_gem({604, 597});
    // One troop comes home after the third cell, when the scan has already moved away; the bot has
    // to go back to the remembered node.
    world().when(Trigger::once(after_cells(3)), [](GameWorld& w) { w.set_troops(4, 5); });
    game->f12_once(after_line("GONDERILDI -> node "));
    const auto end = testing::SessionWorld::play(*session);
    expect_f12_end(end);
    const auto h = session->harvester();
    expect_in_order(lines(),
                    {starts("Hucre (600, 600): 1 bos"),
                     exact("Kita sayaci 5/5: node (604, 597) izlemeye alindi (1 node, konum kutudan okundu)"),
                     exact("Kita bosaldi"), exact("Izlenen node'a donuluyor: (604, 597) (1 node izleniyor)"),
                     starts("GONDERILDI -> node (604, 597) | ")},
                    log.dump());
    EXPECT_GE(h->stats.watched, 1);
    EXPECT_EQ(h->stats.sent, 1);
    // Four were still out and one more was sent, so the counter is back at five.
    EXPECT_EQ(world().troops_out(), 5);
}

TEST_F(SessionWorld, NetworkLostDuringASendAndDuringAMoveIsRecovered) {
    start();
    world().add_gem({604, 597});
    // The first loss comes as the gather button is used, in the middle of a send.
    world().when(Trigger::element("topla"), [](GameWorld& w) { w.drop_network(); });
    // The second loss during the first arrow-key move after the first reconnect.
    world().when(Trigger::once(after_line("Ag yeniden baglandi")), [this](GameWorld& w) {
        // Remembers how many key holds were logged when the connection came back. The inner
        // trigger fires on the first hold beyond that number, which places the second loss inside
        // a move.
        const std::size_t holds = log.count("BASILI TUT '");
        w.when(Trigger::once([this, holds] { return log.count("BASILI TUT '") > holds; }),
               [](GameWorld& w2) { w2.drop_network(); });
    });
    // Ends the run only after the second reconnect has been followed by a scanned cell, which
    // proves that the scan really goes on.
    game->f12_once([this] {
        const auto all = lines();
        const auto last = std::find_if(all.rbegin(), all.rend(),
                                       [](const std::string& m) { return m.rfind("Ag yeniden baglandi", 0) == 0; });
        // The distance from the reverse end to the hit is the index just behind the last reconnect
        // line, so only later cells count. Checking for two reconnects first keeps the search from
        // running too early.
        return log.count("Ag yeniden baglandi") >= 2 &&
               !scanned_cells(all, static_cast<std::size_t>(all.rend() - last)).empty();
    });
    const auto end = testing::SessionWorld::play(*session);
    expect_f12_end(end);
    const auto h = session->harvester();
    EXPECT_EQ(h->stats.reconnects, 2);
    EXPECT_TRUE(lines().back().ends_with(" | 2 kez ag koptu")) << lines().back();
    expect_in_order(lines(),
                    {starts("Hucre (600, 600)"),
                     exact("Ag baglantisi bir islemin ortasinda koptu; islem birakildi, "
                           "yeniden baglaniliyor"),
                     starts("Ag yeniden baglandi"), starts("BASILI TUT '"),
                     exact("Ag baglantisi bir islemin ortasinda koptu; islem birakildi, yeniden baglaniliyor"),
                     starts("Ag yeniden baglandi"), starts("Hucre (")},
                    log.dump());
}

TEST_F(SessionWorld, DialogsAndBoxesOverTheMapAreRecovered) {
    start();
    const Overlay overlays[] = {Overlay::war_warning, Overlay::exam, Overlay::alliance_test, Overlay::chat,
                                Overlay::popup_card};
    // The overlays come at 2, 4, 6, 8 and 10 cells, the user's box at 12, and the stop key at 14.
    // The gap of two cells gives each recovery time to finish before the next disturbance.
    std::size_t n = 2;
    for (const Overlay o : overlays) {
        world().when(Trigger::once(after_cells(n)), [o](GameWorld& w) { w.show(o); });
        n += 2;
    }
    // A box the user opened and left open.
    world().when(Trigger::once(after_cells(n)), [](GameWorld& w) {
        // At once, so that the machine's own frame shows it.
        const double open_s = w.times().box_open_s;
        // The opening delay is set to zero for this one click and then put back, so the boxes the
        // bot opens itself keep their usual timing.
        w.times().box_open_s = 0.0;
        w.next_click_opens(testing::ObjectKind::barbarian, true);
        w.click({700, 500});
        w.times().box_open_s = open_s;
    });
    game->f12_once(after_cells(n + 2));
    const auto end = testing::SessionWorld::play(*session);
    expect_f12_end(end);
    for (const char* screen :
         {"savas_uyarisi", "eleme_sinavi", "birlik_testi", "sohbet_paneli", "acik_kutu", "barbar_kutusu"})
        EXPECT_TRUE(log.contains(std::string("DURUM: ") + screen)) << screen << "\n" << log.dump();
    // One line for the start and one for each of the six recoveries: five overlays and the user's
    // box.
    EXPECT_EQ(log.count("Toplama modu: spiral tarama basliyor"), 7u) << log.dump();
    EXPECT_EQ(world().screen(), "harita");
}

TEST_F(SessionWorld, BandAtRingThreeLimitsTheScanToRingTwo) {
    start();
    // The band at x = 625 is where the cells of the third column begin, since they are centred on
    // x = 630 and 10 wide.
    world().add_region_border('x', 625);
    game->f12_once([this] {
        const auto all = lines();
        const auto warn = std::find_if(all.begin(), all.end(),
                                       [](const std::string& m) { return m.rfind("FARKLI BOLGE UYARISI", 0) == 0; });
        // Ten more cells after the warning give a wrongly kept outer ring the chance to show up.
        return warn != all.end() && scanned_cells(all, static_cast<std::size_t>(warn - all.begin())).size() >= 10;
    });
    const auto end = testing::SessionWorld::play(*session);
    expect_f12_end(end);
    const auto all = lines();
    const auto warn = std::find_if(all.begin(), all.end(),
                                   [](const std::string& m) { return m.rfind("FARKLI BOLGE UYARISI: ", 0) == 0; });
    ASSERT_NE(warn, all.end()) << log.dump();
    // The sighting must come from the third column, at x = 630 to 639, whatever the row.
    EXPECT_TRUE(std::regex_match(*warn, std::regex(R"(FARKLI BOLGE UYARISI: 3\. halkada \(\(63\d, \d+\)\) .*)")))
        << *warn;
    EXPECT_TRUE(warn->ends_with("en fazla 2. halka taranir")) << *warn;
    for (const MapPos p : scanned_cells(all, static_cast<std::size_t>(warn - all.begin())))
        EXPECT_LE(ring(p), 2) << format_point(p.x, p.y);
    EXPECT_EQ(session->harvester()->stats.region_changes, 1);
    EXPECT_TRUE(all.back().ends_with(" | 1 FARKLI BOLGE uyarisi")) << all.back();
}

TEST_F(SessionWorld, MissedClickIsRetriedThenSent) {
    start();
    world().add_gem({604, 597});
    // The first click on the node brings up a city's box instead, so the bot has to notice the
    // wrong box and try again; the second of three attempts succeeds.
    world().next_click_opens(testing::ObjectKind::city);
    game->f12_once(after_line("GONDERILDI -> node "));
    const auto end = testing::SessionWorld::play(*session);
    expect_f12_end(end);
    expect_in_order(lines(),
                    {starts("Hucre (600, 600): 1 bos"), has("(deneme 2/3)"), starts("Bekleme sonu: kristal ~"),
                     starts("GONDERILDI -> node (")},
                    log.dump());
    EXPECT_EQ(session->harvester()->stats.sent, 1);
}

// The panel's thread takes the harvester and its view while the worker runs
// the session (the run under the thread sanitizer, which leaves out the
// single-threaded scenarios of SessionWorld).
class SessionThreads : public SessionWorld {};

TEST_F(SessionThreads, PanelThreadReadsTheViewWhileTheRunGoesOn) {
    start();
    world().add_gem({604, 597});
    world().add_gem({612, 596});
    game->f12_once(after_cells(9));
    // Shared between running threads, hence atomic. The plain variables below have one writing
    // thread each and are checked only after both threads have been joined.
    std::atomic<bool> done{false};
    std::atomic<int> views{0};
    int last_cells = 0;
    bool counters_went_back = false;
    // Halfway the run stands still until the panel has read twice more: reads
    // land in the middle of the run however the two threads are served.
    int cells_at_halfway = -1;
    bool read_at_halfway = false;
    // This action runs on the worker's thread, inside the session's own use of the world, so
    // waiting in it holds up the whole run.
    world().when(Trigger::once(after_cells(4)), [&](GameWorld&) {
        cells_at_halfway = session->harvester()->stats.cells;
        const int seen = views.load();
        // Two further reads are asked for because the first may have begun before the run stood
        // still; the second lies wholly within the pause.
        read_at_halfway = testing::eventually([&] { return views.load() >= seen + 2; });
    });
    std::thread panel([&] {
        while (!done.load()) {
            // There is no harvester to hand out until the session has made one, so early rounds of
            // the loop read nothing.
            if (const auto h = session->harvester()) {
                const auto view = h->view();
                // Each view must be at least as new as the one before; a falling cell count would
                // mean an older state had been handed out.
                if (view->stats.cells < last_cells) counters_went_back = true;
                last_cells = view->stats.cells;
                views.fetch_add(1);
            }
            // A real pause between reads, as the panel's refresh makes: reading
            // flat out would take a starved core from the worker.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    testing::RunEnd end;
    std::thread worker([&] {
        // The result is written before done is set, and the main thread reads it only after the
        // join.
        end = testing::SessionWorld::play(*session);
        done.store(true);
    });
    // The worker goes first, since the panel's loop ends only when the worker has set done.
    worker.join();
    panel.join();
    expect_f12_end(end);
    EXPECT_TRUE(read_at_halfway) << "the panel's thread read no view while the run stood still";
    EXPECT_GE(cells_at_halfway, 4);
    EXPECT_GE(views.load(), 2);
    EXPECT_FALSE(counters_went_back);
    EXPECT_GT(last_cells, 0);  // the reads saw the run's own counters
    // The last view published must hold the final counters, not a state from before the last cell.
    EXPECT_EQ(session->harvester()->view()->stats, session->harvester()->stats);
}

// What outlives the run: the history line built from the harvester's counters,
// and the problem report that packs it.
TEST_F(SessionWorld, F12RunGoesIntoTheHistoryAndTheReport) {
    // Lowers the shortest run worth keeping to half a minute, which nine cells on the fake clock
    // exceed.
    start({{"history.min_minutes", 0.5}});
    world().add_gem({604, 597});
    game->f12_once(after_cells(9));
    // The history uses real time while the run lives on the fake clock. The end is therefore
    // computed from this start plus the active minutes, so that the record's span agrees with its
    // duration.
    const double wall_start = history::now();
    const auto end = testing::SessionWorld::play(*session);
    expect_f12_end(end);
    const auto h = session->harvester();
    const core::Config& cfg = game->run.cfg;

    RunCounters counters;
    for (const auto& [name, value] : h->stats.counters()) counters[std::string(name)] = value;
    RunSettings settings;
    // Collects the value of each setting listed for tuning, under its full dotted key, so that the
    // record can later be compared with what was configured.
    for (const auto& row : cfg.get("panel.tuning")) {
        const std::string key = row.at("key").get<std::string>();
        settings[key] = cfg.get(key);
    }
    for (const char* key : {"spiral.rings", "spiral.rings_max", "bot.game_language"}) settings[key] = cfg.get(key);
    const double active_min = (game->run.clock.now() - h->stats.started) / 60.0;
    // Checked first, so that a run too short for the history fails here and not as a puzzling
    // missing record.
    ASSERT_GE(active_min, 0.5);
    const Record rec(wall_start, wall_start + active_min * 60.0, active_min, "f12", session->mode(), counters,
                     settings);

    ASSERT_TRUE(history::record(dir.path(), cfg, rec)) << log.dump();
    EXPECT_TRUE(log.contains("Oturum gecmise yazildi: ")) << log.dump();
    const auto back = history::load(dir.path(), cfg);
    ASSERT_EQ(back.size(), 1u);
    // The record is compared whole after a round trip through the file, so a field lost in writing
    // or reading shows up.
    EXPECT_EQ(back[0], rec);
    EXPECT_EQ(back[0].stats.at("cells"), h->stats.cells);
    EXPECT_EQ(back[0].stats.at("sent"), 1);
    // The start time is a clock reading and not a count, and must not slip in among the counters.
    EXPECT_EQ(back[0].stats.count("started"), 0u);
    // One send in active_min minutes is 60 / active_min per hour: a run of 2 minutes would give
    // 30.
    EXPECT_DOUBLE_EQ(back[0].sent_per_hour(), 60.0 / active_min);

    const auto out = dir.path() / "rapor";
    std::filesystem::create_directories(out);
    const auto packed = report::build(game->run.os, {}, dir.path(), cfg, out);
    EXPECT_EQ(packed.path.parent_path(), out);
    EXPECT_TRUE(std::filesystem::exists(packed.path));
    EXPECT_EQ(packed.size, std::filesystem::file_size(packed.path));
    // A run ended by the stop key saves no error screenshots, so the report has none to pack.
    EXPECT_EQ(packed.shots, 0);
    EXPECT_TRUE(log.contains("Sorun raporu olusturuldu: " + packed.path.string())) << log.dump();
}

// ---------------------------------------------------------------- stops

TEST_F(SessionWorld, CityOutOfReachStopsWithItsCause) {
    start();
    // Two steps make the city unreachable: the card starts a recovery, and once that recovery has
    // named the open box, an unknown screen takes its place and blocks the way back.
    world().when(Trigger::once(after_cells(2)), [](GameWorld& w) { w.show(Overlay::popup_card); });
    world().when(Trigger::once(after_line("DURUM: acik_kutu")), [](GameWorld& w) { w.show(Overlay::unknown); });
    const auto end = testing::SessionWorld::play(*session);
    EXPECT_EQ(end.kind, "BotStopped") << log.dump();
    // The caller sees the general stop; the specific reason travels along as its cause, and the
    // stop line is named after that.
    EXPECT_EQ(end.cause, "CityUnreachable");
    EXPECT_TRUE(end.text.starts_with("Bot sehre ulasamiyor: ")) << end.text;
    const auto stop = log.find("BOT DURDU (");
    ASSERT_TRUE(stop) << log.dump();
    EXPECT_EQ(stop->message, "BOT DURDU (CityUnreachable): " + end.text);
    const auto files = shots();
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const std::string& f) { return f.ends_with("_durdu_sehre_ulasamiyor.png"); }),
              1)
        << ::testing::PrintToString(files);
    // A recorded stop of a gathering run still ends with the summary, after the stop line.
    EXPECT_EQ(lines().back(), "OZET: " + session->harvester()->stats.summary(game->run.clock.now()));
    testing::expect_no_forbidden_input(world());
}

// The run's camera, failing its n-th move with the given error.
class FailingCamera final : public testing::ForwardingCamera {
public:
    // Takes over the real camera and passes it to the forwarding base, which serves every call not
    // overridden here.
    FailingCamera(std::unique_ptr<HarvestCamera> real, int at, std::function<void()> fail)
        : ForwardingCamera(std::move(real)), at_(at), fail_(std::move(fail)) {}
    MapPos go(int x, int y, bool teleport) override {
        // Counts moves from 1 and fails before the real move is made, so the game world never sees
        // the failing one. With a failure function that returned, the move would simply go ahead.
        if (++moves_ == at_) fail_();
        return inner().go(x, y, teleport);
    }

private:
    int at_;
    int moves_ = 0;
    std::function<void()> fail_;
};

TEST_F(SessionWorld, StopsAreRecordedByTheirCause) {
    struct Case {
        std::function<void()> fail;
        std::string kind;  // what reaches the caller
        std::string line;  // the session's last line before the summary
        std::string shot;  // the screenshot's ending; empty: none
    };
    // User interventions are noted without a picture. The two FocusLost cases differ only in the
    // flag: true counts as the user's doing, false is recorded as a stop. Harvest and city stops
    // reach the caller as BotStopped, a foreign exception as Error. The stop key leaves no line of
    // its own, so the ready line stands before the summary.
    const Case cases[] = {
        {[] { throw MouseMoved("Fare kipirdadi"); }, "MouseMoved", "Bot durdu, kullanici mudahalesi: Fare kipirdadi",
         ""},
        {[] { throw FocusLost("Panel one geldi", true); }, "FocusLost",
         "Bot durdu, kullanici mudahalesi: Panel one geldi", ""},
        {[] { throw FocusLost("Oyun arkada kaldi", false); }, "FocusLost", "BOT DURDU (FocusLost): Oyun arkada kaldi",
         "_durdu_focuslost.png"},
        {[] { throw HarvestStopped("Hasat bitti"); }, "BotStopped", "BOT DURDU (HarvestStopped): Hasat bitti",
         "_durdu_harveststopped.png"},
        {[] { throw CityUnreachable("Sehir yok"); }, "BotStopped", "BOT DURDU (CityUnreachable): Sehir yok",
         "_durdu_sehre_ulasamiyor.png"},
        {[] { throw std::logic_error("bozuk"); }, "Error", "BOT DURDU (Error): bozuk", "_durdu_error.png"},
        {[] { throw KillSwitchTriggered("F12 basildi"); }, "KillSwitchTriggered", GATHER_READY, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Folder and world are new for each case, so the screenshots found belong to this stop
        // alone.
        testing::TempDir here;
        testing::SessionWorld g(config_in(here.path()));
        HarvestTools tools = standard_tools();
        // Wraps the standard camera maker in one that adds the failure. Both are captured by
        // value, as the maker being replaced is the one that has to be called.
        tools.camera = [real = tools.camera, fail = c.fail](BotContext& ctx) -> std::unique_ptr<HarvestCamera> {
            // Failing at the second move lets the first cell be scanned, which is why the summary
            // below reads one cell.
            return std::make_unique<FailingCamera>(real(ctx), 2, fail);
        };
        Session s(g.run.os, g.run.cfg, *g.run.kill_switch, nullptr, std::nullopt, SessionParts{g.run.makers(), tools});
        log.clear();
        const auto end = testing::SessionWorld::play(s);
        EXPECT_EQ(end.kind, c.kind) << end.text;
        const auto mine = log.messages_of("session");
        ASSERT_GE(mine.size(), 2u) << log.dump();
        // The summary is last, so the line that tells of the stop is the one before it.
        EXPECT_EQ(mine[mine.size() - 2], c.line);
        EXPECT_TRUE(mine.back().starts_with("OZET: 1 hucre (0 atlandi), ")) << mine.back();
        const auto files = shots_in(here.path());
        if (c.shot.empty()) {
            EXPECT_TRUE(files.empty()) << ::testing::PrintToString(files);
        } else {
            ASSERT_EQ(files.size(), 1u) << ::testing::PrintToString(files);
            EXPECT_TRUE(files[0].ends_with(c.shot)) << files[0];
        }
        testing::expect_no_forbidden_input(g.world);
    }
}

TEST_F(SessionWorld, MouseMovedByTheUserIsOnlyNoted) {
    start();
    // After the first cell the user holds the mouse: wherever the bot puts it, it goes back.
    game->run.os.on("set_cursor", [this] {
        // Waiting for the first cell lets the start-up and the trip to the city use the mouse
        // undisturbed. After that the cursor is away from where the bot put it.
        if (cells_seen() > 0) game->run.os.move_cursor({300, 300});
    });
    // The node in the first cell gives the bot a reason to move the mouse after that cell.
    world().add_gem({604, 597});
    const auto end = testing::SessionWorld::play(*session);
    EXPECT_EQ(end.kind, "MouseMoved") << log.dump();
    const auto noted = log.find("Bot durdu, kullanici mudahalesi: ");
    ASSERT_TRUE(noted) << log.dump();
    EXPECT_EQ(noted->message, "Bot durdu, kullanici mudahalesi: " + end.text);
    EXPECT_EQ(noted->level, core::Level::Warning);
    EXPECT_FALSE(log.contains("BOT DURDU"));
    EXPECT_TRUE(shots().empty()) << ::testing::PrintToString(shots());
    testing::expect_no_forbidden_input(world());
}

// The panel's pause, then a resume on the same harvester; `between` runs while paused.
struct PausedRun : SessionWorld {
    // Shares ownership with the session, so the harvester survives when the session is destroyed
    // between the two runs.
    std::shared_ptr<Harvester> paused;
    Stats before;

    void pause_after(std::size_t cells) {
        start();
        world().add_gem({604, 597});
        game->request_once(after_cells(cells), "panelden duraklatildi");
        const auto end = testing::SessionWorld::play(*session);
        // Fatal checks end only this helper and not the test that calls it, so the steps below
        // them may rely on the run having been paused.
        ASSERT_EQ(end.kind, "KillSwitchTriggered") << log.dump();
        ASSERT_EQ(end.text, "panelden duraklatildi");
        paused = session->harvester();
        ASSERT_TRUE(paused);
        paused->pause();
        // Copied now, because the resumed run goes on counting in the same object.
        before = paused->stats;
        session.reset();
        // The old switch has already been triggered and would stop the resumed run at once, so a
        // new one is put in place before the next session.
        game->next_switch();
    }
    void resume_for(std::size_t more_cells) {
        // From here on the log belongs to the resumed run alone; the cell conditions and the
        // counter checks depend on that.
        log.clear();
        session = game->session(paused, MapPos{100, 100});
        game->f12_once(after_cells(more_cells));
        const auto end = testing::SessionWorld::play(*session);
        expect_f12_end(end, before);
        // The session must go on with the very object handed in and not with a copy.
        EXPECT_EQ(session->harvester(), paused);
    }
};

TEST_F(PausedRun, ResumeGoesOnWithTheSameCounters) {
    pause_after(3);
    // Advanced while no session exists, so the two minutes are pure pause.
    game->run.clock.advance(120.0);
    resume_for(3);
    expect_in_order(lines(),
                    {exact("Oyun dili: tr"),
                     exact("Oturum devam ediyor: merkez (600, 600), halka 2/10, 3 hucre tarandi, 1 gonderildi, 0 "
                           "izlemede"),
                     exact(GATHER_READY), exact("Toplama modu: spiral tarama basliyor"), starts("Hucre (")},
                    log.dump());
    EXPECT_EQ(paused->stats.cells, before.cells + 3);
    // The node was served before the pause and lies in a cell already scanned; going on with the
    // same memory must not send to it a second time.
    EXPECT_EQ(paused->stats.sent, before.sent);
    // The paused time (from the pause to the resume) is left out of the active time.
    EXPECT_GE(paused->stats.started, before.started + 120.0);
    // The typed city of a resume is not used.
    EXPECT_FALSE(log.contains("(100, 100)"));
    EXPECT_FALSE(log.contains("Spiralin merkezi"));
}

TEST_F(PausedRun, CityMovedWhilePausedRestartsTheSpiral) {
    pause_after(2);
    // The city moves four columns east while nobody is watching. The harvester still holds (600,
    // 600), so the resume has to notice the difference when it gets back to the city.
    world().set_home(cv::Point2d{640, 600});
    resume_for(2);
    expect_in_order(lines(),
                    {starts("Oturum devam ediyor: merkez (600, 600)"),
                     exact("Sehir yer degistirmis: (600, 600) -> (640, 600); spiral yeni merkezden basliyor"),
                     starts("Hucre (640, 600)")},
                    log.dump());
}

TEST_F(SessionWorld, WatchModeTouchesNothing) {
    start({{"bot.mode", "izle"}});
    world().add_gem({604, 597});
    // No cells are scanned in this mode, so no cell condition would ever come true; the stop key
    // is set by time instead.
    game->f12_at(game->run.clock.now() + 30.0);
    const auto end = testing::SessionWorld::play(*session);
    EXPECT_EQ(end.kind, "KillSwitchTriggered");
    expect_in_order(lines(), {exact("Oyun dili: tr"), exact(WATCH_READY), starts("DURUM: harita")}, log.dump());
    // The node is there to tempt a click; no input at all, neither key nor mouse, may reach the
    // game.
    EXPECT_TRUE(world().inputs().empty());
    EXPECT_FALSE(log.contains("OZET: "));
    EXPECT_FALSE(log.contains("BOT DURDU"));
    // Watching makes no harvester, which is also why there are no counters to sum up at the end.
    EXPECT_EQ(session->harvester(), nullptr);
}

}  // namespace
}  // namespace zelto::bot

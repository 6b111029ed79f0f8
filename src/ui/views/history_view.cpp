/*
 * Builds the history page once and refills it on demand. The constructor lays out the header,
 * error line, total cards, empty notice and table, then calls refresh, which loads the records and
 * passes them to show_records. That step writes the totals and table rows and decides whether the
 * table or the empty notice is visible. A failed load takes the same path with no records, plus
 * the error line.
 */
#include "ui/views/history_view.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/history_rows.hpp"

namespace zelto::ui {

using core::i18n::t;

namespace {

// This order is shared by the header labels, the cells array in show_records and the index range
// in numbers(). Adding or moving a column means changing all three.
constexpr const char* COLUMNS[] = {"hist.col_date", "hist.col_time",   "hist.col_cells", "hist.col_sent",
                                   "hist.col_rate", "hist.col_errors", "hist.col_end"};
constexpr int COLUMN_COUNT = static_cast<int>(std::size(COLUMNS));
// The columns of numbers, aligned right under their headers.
constexpr bool numbers(int column) { return column >= 2 && column <= 5; }

// The first arg call fills %1 to %5 at once; each later call fills the lowest marker still left,
// so the calls must stay in the order %6 (line width) to %11 (header font size). The line width is
// held at 1 pixel or more so that a small scale cannot make the borders vanish.
QString table_style(const Design& d) {
    return QStringLiteral(
               "QTableWidget { background: %1; color: %2; border: %6px solid %3; border-radius: %7px; "
               "gridline-color: %3; selection-background-color: %4; selection-color: %2; }"
               // The header band lets the table's rounded corners show, and
               // writes at the rows' size.
               "QHeaderView { background: transparent; border: none; }"
               "QHeaderView::section { background: transparent; color: %5; border: none; "
               "border-bottom: %6px solid %3; padding: %8px %9px; font-weight: bold; font-size: %11px; }"
               "QTableWidget::item { padding: %10px %9px; border-bottom: %6px solid %3; }")
        .arg(qs(SURFACE), qs(TEXT), qs(BORDER), qs(RUBY_BG), qs(MUTED))
        .arg(std::max(1, d.px(1)))
        .arg(d.px(14))
        .arg(d.px(6))
        .arg(d.px(8))
        .arg(d.px(4))
        .arg(d.font(13).pixelSize());
}

}  // namespace

HistoryView::HistoryView(QWidget* master, std::filesystem::path root, core::Config cfg, std::function<void()> on_close)
    : QWidget(master), root_(std::move(root)), cfg_(std::move(cfg)), on_close_(std::move(on_close)) {
    const Design d = design_of(master);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, d.px(12));
    column->setSpacing(d.px(12));
    const ViewHeader header = view_header(
        t("hist.title"), t("hist.subtitle"),
        [this] {
            // Calling an empty std::function would throw, so a view made without a close callback
            // ignores the button.
            if (on_close_) on_close_();
        },
        this);
    column->addWidget(header.widget);
    // The content ends where the Back button does.
    auto* content = new QVBoxLayout();
    content->setContentsMargins(0, 0, view_right_margin(d), 0);
    content->setSpacing(d.px(12));
    column->addLayout(content, 1);

    // Stays hidden until a load fails; refresh shows and hides it.
    error_ = plain_label("", d.px(12), RED_TEXT, false, true, this);
    error_->hide();
    content->addWidget(error_);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(d.px(12));
    // The order of these keys fixes the indices of totals_: 0 sessions, 1 active time, 2 rate.
    // show_records writes to them by index.
    for (const char* key : {"hist.card_sessions", "hist.card_time", "hist.card_rate"}) {
        const auto [card, inside] = card_box(this, 4);
        inside->addWidget(plain_label(t(key), d.px(11), MUTED, true, false, card));
        QLabel* value = plain_label("0", d.px(24), TEXT, true, false, card);
        inside->addWidget(value);
        totals_.push_back(value);
        cards->addWidget(card, 1);
    }
    content->addLayout(cards);

    empty_ = plain_label(t("hist.empty"), d.px(13), MUTED, false, true, this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(d.px(80));
    content->addWidget(empty_);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    QStringList headers;
    for (const char* key : COLUMNS) headers << qs(t(key));
    table_->setHorizontalHeaderLabels(headers);
    // Alignment set on a header item overrides the header's default, which is how the number
    // columns get right-aligned titles.
    for (int c = 0; c < COLUMN_COUNT; ++c)
        table_->horizontalHeaderItem(c)->setTextAlignment((numbers(c) ? Qt::AlignRight : Qt::AlignLeft) |
                                                          Qt::AlignVCenter);
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setWordWrap(false);
    // Columns are sized once per fill: sizing to contents on every added item
    // would take seconds for a full history.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The last column takes whatever width the others leave, so the table fills its frame.
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->setFont(d.font(13));
    table_->horizontalHeader()->setFont(d.font(13, true));
    table_->setStyleSheet(table_style(d) + scrollbar_style());
    // The large factor gives a visible table nearly all the spare height, 100 parts against 1 for
    // the stretch below it.
    content->addWidget(table_, 100);
    content->addStretch(1);  // takes the room while the table is hidden

    // Must come last: refresh uses the error label, the totals, the empty notice and the table,
    // which all have to exist by then.
    refresh();
}

// Reads the history again and redraws everything, so it can be called repeatedly. If load throws,
// records is still empty, and the page shows zero totals and the empty notice along with the error
// text instead of keeping old rows.
void HistoryView::refresh() {
    std::vector<bot::Record> records;
    try {
        records = bot::history::load(root_, cfg_);
        // Clears the message of an earlier failed load.
        error_->hide();
    } catch (const std::exception& e) {
        // A history that cannot be read must not close the panel: say so here.
        core::get_logger("panel").error(std::string("Oturum gecmisi okunamadi: ") + e.what());
        set_label(*error_, e.what(), RED_TEXT);
        error_->show();
    }
    show_records(records);
}

// Replaces the whole content with the given records, one row each in the order they come.
void HistoryView::show_records(const std::vector<bot::Record>& records) {
    const HistoryTotals totals = history_totals(records);
    totals_[0]->setText(qs(totals.sessions));
    totals_[1]->setText(qs(totals.active));
    totals_[2]->setText(qs(totals.rate));

    // Painting stays off until the rows and column widths are done, so the table is redrawn once
    // and not for every cell. It has to be turned on again below, or the table would stay frozen.
    table_->setUpdatesEnabled(false);
    // With sorting on, setting an item can move its row, and the remaining cells would then land
    // in another session's row.
    table_->setSortingEnabled(false);
    // Deletes the old items but keeps the header labels, which are set only in the constructor.
    table_->clearContents();
    table_->setRowCount(static_cast<int>(records.size()));
    for (int r = 0; r < static_cast<int>(records.size()); ++r) {
        const HistoryRow row = history_row(records[static_cast<std::size_t>(r)]);
        // A tool tip that looks like markup is read as markup: escape it and keep its lines.
        const QString tooltip =
            QStringLiteral("<p style='white-space:pre'>%1</p>").arg(qs(row.settings).toHtmlEscaped());
        // Pointers into row, valid only within this pass of the loop; the order matches COLUMNS.
        // The settings have no column and appear only in the tool tip.
        const std::string* cells[] = {&row.date, &row.active, &row.cells, &row.sent, &row.rate, &row.errors, &row.end};
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            auto* item = new QTableWidgetItem(qs(*cells[c]));
            item->setToolTip(tooltip);
            if (numbers(c)) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes it when the contents are cleared.
            table_->setItem(r, c, item);
        }
    }
    // Has to follow the fill, since the widths are measured from the items now in the table.
    table_->resizeColumnsToContents();
    table_->setUpdatesEnabled(true);
    const bool empty = records.empty();
    // Exactly one of the two is shown, so an empty table frame never appears.
    empty_->setVisible(empty);
    table_->setVisible(!empty);
}

}  // namespace zelto::ui

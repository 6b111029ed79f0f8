/*
 * Lays out the terms as a static scrolling page: one card with four headed sections, then two
 * closing lines below it. All text is looked up while the constructor runs, so a later change of
 * language needs a new view.
 */
#include "ui/views/terms_view.hpp"

#include <utility>

#include <QVBoxLayout>

#include "core/i18n.hpp"
#include "ui/kit/scroll.hpp"
#include "ui/kit/view_kit.hpp"

namespace zelto::ui {

using core::i18n::t;

TermsView::TermsView(QWidget* master, std::function<void()> on_close)
    : QWidget(master), on_close_(std::move(on_close)) {
    const Design d = design_of(master);
    const ViewBody view = scrolling_view(*this, t("terms.title"), t("terms.subtitle"), [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (on_close_) on_close_();
    });
    QWidget* inner = view.inner;
    QVBoxLayout* column = view.column;
    const auto [card, body] = card_box(inner, 6);
    // Pairs of heading key and text key, shown in this order; a new section needs both keys in the
    // locale.
    const std::pair<const char*, const char*> sections[] = {
        {"terms.h_grant", "terms.grant"},
        {"terms.h_not", "terms.not"},
        {"terms.h_disclaimer", "terms.disclaimer"},
        {"terms.h_trademark", "terms.trademark"},
    };
    for (const auto& [heading, text] : sections) {
        QLabel* head = plain_label(t(heading), d.px(15), TEXT, true, true, card);
        head->setContentsMargins(0, d.px(8), 0, 0);
        body->addWidget(head);
        body->addWidget(plain_label(t(text), d.px(13), MUTED, false, true, card));
    }
    column->addWidget(card);
    column->addWidget(plain_label(t("terms.accept"), d.px(13), TEXT, true, true, inner));
    column->addWidget(plain_label(t("terms.official"), d.px(12), FAINT, false, true, inner));
    column->addStretch(1);
}

}  // namespace zelto::ui

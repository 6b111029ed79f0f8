// The modal dialogs, driven from the event loop they wait in.
#include "ui/kit/dialog.hpp"

#include <functional>
#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "base/map.hpp"
#include "core/i18n.hpp"
#include "support/log_capture.hpp"
#include "support/qt_wait.hpp"
#include "ui/kit/theme.hpp"
#include "ui/screenshots.hpp"

namespace zelto::ui {
namespace {

using Drive = std::function<void(QWidget& dialog)>;

// Runs drive on the dialog once it is open. Should the dialog still be open
// long after, the test failed to close it: it is closed so the test ends.
void when_open(Drive drive) {
    // Must be called before the dialog is opened: ask and tell block their caller, so this zero
    // timer fires inside the dialog's own event loop. The tests' drives capture locals by
    // reference, which stay alive because the test is still waiting in that call.
    QTimer::singleShot(0, [drive = std::move(drive)] {
        // The pointer turns null if the dialog is destroyed while events are processed below, so
        // each later use checks it first.
        QPointer<QWidget> dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog is open";
            return;
        }
        // As a user meets it: shown and active.
        EXPECT_TRUE(zelto::testing::until([&] { return dialog == nullptr || QApplication::activeWindow() == dialog; }));
        // A dialog that vanished during the wait ends the wait without a failure, and there is
        // nothing left to drive.
        if (dialog == nullptr) return;
        drive(*dialog);
        // Started only after drive has returned. In a passing test the dialog is closed or
        // destroyed by then and the timer does nothing; since it holds this one dialog, it can't
        // close one opened by a later test.
        QTimer::singleShot(zelto::testing::kPatience, [dialog] {
            if (dialog != nullptr && dialog->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                dialog->hide();
                QApplication::exit(0);
            }
        });
    });
}

// Searches all descendants by object name and type and gives null when none matches. Several tests
// rely on that null to show that a part is absent.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

// The key is sent to the target itself, whatever has the focus, and is handled before the call
// returns, so the next line can check its effect.
void press(QWidget& target, Qt::Key key) { QTest::keyClick(&target, key); }

// The owner is placed at a known size and is exposed before a dialog opens over it, because the
// position test computes the dialog's place from the owner's geometry.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        owner.setGeometry(60, 40, 640, 480);
        owner.show();
        ASSERT_TRUE(zelto::testing::exposed(&owner));
    }

    QWidget owner;
};

// How a test closes a dialog.
struct Close {
    // Shown in the failure trace, to tell which round of a loop failed.
    const char* what;
    std::function<void(QWidget&)> act;
};

const Close kEsc{"Esc", [](QWidget& d) { press(d, Qt::Key_Escape); }};
const Close kCloseButton{"close button", [](QWidget& d) { d.close(); }};
const Close kReturn{"Return", [](QWidget& d) { press(d, Qt::Key_Return); }};
const Close kOkButton{"confirm button", [](QWidget& d) { child<QPushButton>(d, "ok")->click(); }};
const Close kCancelButton{"cancel button", [](QWidget& d) { child<QPushButton>(d, "cancel")->click(); }};
// The key goes to the button and not to the dialog, as it would for a user who had tabbed to
// cancel.
const Close kReturnOnCancel{"Return with the focus on cancel", [](QWidget& d) {
                                QPushButton* cancel = child<QPushButton>(d, "cancel");
                                cancel->setFocus();
                                press(*cancel, Qt::Key_Return);
                            }};

TEST_F(Dialogs, TellHasOneButtonAndEveryWayClosesIt) {
    for (const Close& close : {kEsc, kCloseButton, kReturn, kOkButton}) {
        SCOPED_TRACE(close.what);
        // Starts as true so that the check below fails if the drive never ran.
        bool cancel_button = true;
        when_open([&](QWidget& d) {
            cancel_button = child<QPushButton>(d, "cancel") != nullptr;
            close.act(d);
        });
        tell(owner, "Ayar dosyasi", "Okunamadi", "Tamam");
        EXPECT_FALSE(cancel_button);
        // tell gives no result to compare, so the proof of closing is that it returned and left no
        // modal widget behind.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(Dialogs, AskConfirmsOnlyByConfirmOrReturn) {
    struct Case {
        Close close;
        bool confirmed;
    };
    // Return confirms even with the focus on cancel; only a click on that button, Esc or closing
    // the window declines.
    for (const Case& c : {Case{kEsc, false}, Case{kCloseButton, false}, Case{kCancelButton, false},
                          Case{kOkButton, true}, Case{kReturn, true}, Case{kReturnOnCancel, true}}) {
        SCOPED_TRACE(c.close.what);
        when_open(c.close.act);
        EXPECT_EQ(ask(owner, "Oyun dili", "Emin misiniz?", "Evet", "Vazgec"), c.confirmed);
    }
}

TEST_F(Dialogs, AskWithoutCancelTextHasNoCancelButton) {
    struct Case {
        Close close;
        bool confirmed;
    };
    // With a single button the answer still depends on how the dialog was closed: Esc and the
    // close button count as no.
    for (const Case& c : {Case{kReturn, true}, Case{kEsc, false}, Case{kCloseButton, false}}) {
        SCOPED_TRACE(c.close.what);
        bool cancel_button = true;
        when_open([&](QWidget& d) {
            cancel_button = child<QPushButton>(d, "cancel") != nullptr;
            c.close.act(d);
        });
        EXPECT_EQ(ask(owner, "Baslik", "Metin", "Tamam", ""), c.confirmed);
        EXPECT_FALSE(cancel_button);
    }
}

TEST_F(Dialogs, ModalFixedAboveItsOwnerAndCentred) {
    when_open([&](QWidget& d) {
        EXPECT_EQ(d.parentWidget(), &owner);
        EXPECT_EQ(d.windowModality(), Qt::ApplicationModal);
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(d.windowTitle(), "Oyun dili: English");
        EXPECT_EQ(child<QLabel>(d, "title")->text(), d.windowTitle());
        // Centred across the owner's content, at a third of the free height.
        const QPoint origin = owner.mapToGlobal(QPoint(0, 0));
        // In the 640 by 480 owner, a dialog of 400 by 180 would stand 120 to the right of the
        // origin and 100 below it.
        EXPECT_EQ(d.x(), origin.x() + (owner.width() - d.width()) / 2);
        EXPECT_EQ(d.y(), origin.y() + (owner.height() - d.height()) / 3);
        press(d, Qt::Key_Escape);
    });
    ask(owner, "Oyun dili: English", "Kisa bir metin.", "Evet", "Vazgec");
}

TEST_F(Dialogs, TextsArePlainAndTheIconIsSetAtOnce) {
    when_open([&](QWidget& d) {
        for (const char* name : {"title", "message", "headline", "text"}) {
            SCOPED_TRACE(name);
            const QLabel* label = child<QLabel>(d, name);
            // An ASSERT here leaves only the lambda, with the dialog still open; the timer in
            // when_open then closes it so that ask can return.
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        // The tags come back as they were passed in, neither stripped nor escaped.
        EXPECT_EQ(child<QLabel>(d, "title")->text(), "<b>Alan</b>");
        EXPECT_FALSE(d.windowIcon().isNull());
        press(d, Qt::Key_Escape);
    });
    ask(owner, "<b>Alan</b>", "<i>x</i>", "Evet", "Vazgec",
        std::filesystem::path(ZELTO_SOURCE_DIR) / "data/assets/zelto.ico", Notice{"<u>Bolge</u>", "a & b"});
}

TEST_F(Dialogs, BannerAndNoteTakeTheRowsAboveTheMainBox) {
    const Notice banner{"BOLGE", "Sehri ortaya koyun."};
    const Notice note{"GOREV CUBUGU", "Gizleyin."};
    struct Case {
        const char* what;
        std::optional<Notice> banner;
        std::optional<Notice> note;
        std::vector<QString> rows;
    };
    for (const Case& c : {Case{"both", banner, note, {"banner", "note", "box"}},
                          Case{"banner only", banner, std::nullopt, {"banner", "box"}},
                          Case{"note only", std::nullopt, note, {"note", "box"}},
                          Case{"neither", std::nullopt, std::nullopt, {"box"}}}) {
        SCOPED_TRACE(c.what);
        std::vector<QString> rows;
        when_open([&](QWidget& d) {
            auto* grid = qobject_cast<QGridLayout*>(d.layout());
            // Empty grid rows are skipped, so the list records the order of the parts and not
            // their row numbers. Whatever stands in column 0 has to be a widget, since its name is
            // read without a check.
            for (int row = 0; row < grid->rowCount(); ++row)
                if (QLayoutItem* item = grid->itemAtPosition(row, 0)) rows.push_back(item->widget()->objectName());
            press(d, Qt::Key_Escape);
        });
        ask(owner, "Baslik", "Metin", "Evet", "Vazgec", std::nullopt, c.banner, c.note);
        EXPECT_EQ(rows, c.rows);
    }
}

// The colour in the middle of a button's left edge, where no text is drawn.
QColor fill_of(QPushButton& button) { return button.grab().toImage().pixelColor(3, button.height() / 2); }

TEST_F(Dialogs, ConfirmButtonTakesTheAccent) {
    // Both start as invalid colours, which equal no theme colour, so a drive that never ran fails
    // the checks at the end.
    QColor ruby, amber;
    when_open([&](QWidget& d) {
        ruby = fill_of(*child<QPushButton>(d, "ok"));
        press(d, Qt::Key_Escape);
    });
    ask(owner, "Baslik", "Metin", "Evet", "Vazgec");
    when_open([&](QWidget& d) {
        amber = fill_of(*child<QPushButton>(d, "ok"));
        press(d, Qt::Key_Escape);
    });
    tell(owner, "Baslik", "Metin", "Tamam");
    EXPECT_EQ(ruby, qcolor(RUBY));
    EXPECT_EQ(amber, qcolor(AMBER));
}

TEST_F(Dialogs, OwnerTimersRunWhileTheCallerWaits) {
    int ticks = 0;
    // The timer is a child of the owner but also a local: it is destroyed at the end of the test,
    // before the fixture's owner, and leaves the owner's child list, so it is not deleted twice.
    QTimer refresh(&owner);
    QObject::connect(&refresh, &QTimer::timeout, [&] { ++ticks; });
    refresh.start(5);
    when_open([&](QWidget& d) {
        // The wait begins in a later turn of the loop, after drive has returned. Three ticks of 5
        // ms can only be counted if the owner's timer fires while ask is still blocking.
        QTimer::singleShot(0, [&ticks, dialog = QPointer<QWidget>(&d)] {
            EXPECT_TRUE(zelto::testing::until([&] { return ticks >= 3; }));
            if (dialog) press(*dialog, Qt::Key_Return);
        });
    });
    EXPECT_TRUE(ask(owner, "Baslik", "Metin", "Evet", "Vazgec"));
    EXPECT_GE(ticks, 3);
}

TEST_F(Dialogs, OwnerGoneDuringTheWaitCountsAsCancel) {
    auto doomed = std::make_unique<QWidget>();
    doomed->setGeometry(80, 60, 400, 300);
    doomed->show();
    // The reference passed to ask is taken from this pointer, as doomed itself becomes null during
    // the call. The window is gone when the wait ends, so ask must not touch its owner after that.
    QWidget* raw = doomed.get();
    // The reset is put off to a later turn because the dialog is a child of the window and dies
    // with it; it must not go while the drive is still running on it.
    when_open([&](QWidget&) { QTimer::singleShot(0, [&] { doomed.reset(); }); });
    EXPECT_FALSE(ask(*raw, "Baslik", "Metin", "Evet", "Vazgec"));
    EXPECT_EQ(doomed, nullptr);
}

// The city form of the small-screen mode: two whole numbers in 0..1199.
Parsed<MapPos> parse_entered_city(const std::vector<std::string>& texts) {
    // X is checked completely before Y, so with two bad texts the message is the one for X.
    int xy[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        try {
            std::size_t used = 0;
            xy[i] = std::stoi(texts[i], &used);
            // stoi stops at the first character that is no digit: for "12a" it gives 12 with 2 of
            // 3 characters used, which is refused here.
            if (used != texts[i].size()) return {std::nullopt, "X ve Y yalnizca rakam icermeli."};
        } catch (const std::exception&) {
            // stoi throws both for a text without a number, such as an empty one, and for a number
            // too large for an int; both get the digits message.
            return {std::nullopt, "X ve Y yalnizca rakam icermeli."};
        }
        // stoi accepts a sign, so "-1" passes the digits check and is refused here, with the range
        // message.
        if (xy[i] < 0 || xy[i] > 1199) return {std::nullopt, "X ve Y 0 ile 1199 arasinda olmali."};
    }
    return {MapPos{xy[0], xy[1]}, ""};
}

// The fields are found in the tests as entry0 for X and entry1 for Y, in the order they are
// listed.
std::optional<MapPos> ask_city(
    QWidget& owner, const std::function<Parsed<MapPos>(const std::vector<std::string>&)>& parse = parse_entered_city) {
    return ask_values<MapPos>(owner, "Sehrinizin koordinatlari", "X ve Y yazin.", {{"X", "512"}, {"Y", "340"}}, parse,
                              "Baslat", "Vazgec");
}

TEST_F(Dialogs, FormOpensWithTheFirstEntryFocusedAndSelected) {
    when_open([&](QWidget& d) {
        QLineEdit* x = child<QLineEdit>(d, "entry0");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), x);
        EXPECT_EQ(x->selectedText(), "512");
        QTest::keyClicks(x, "77");  // typing replaces the initial text
        press(*x, Qt::Key_Return);
    });
    // Only X was typed over, so Y keeps its initial 340.
    EXPECT_EQ(ask_city(owner), (MapPos{77, 340}));
}

TEST_F(Dialogs, FormStaysOpenOnAnErrorUntilTheTextsParse) {
    std::vector<QString> errors;
    when_open([&](QWidget& d) {
        QLineEdit* y = child<QLineEdit>(d, "entry1");
        // The three texts take the parse through each outcome: "12a" gives the digits message,
        // "1200" is one past the range, and "1199" is the largest value accepted.
        y->setText("12a");
        press(*y, Qt::Key_Return);  // Return in any entry confirms the form
        errors.push_back(child<QLabel>(d, "error")->text());
        y->setText("1200");
        child<QPushButton>(d, "ok")->click();
        errors.push_back(child<QLabel>(d, "error")->text());
        y->setText("1199");
        EXPECT_EQ(child<QLabel>(d, "error")->text(), errors.back());  // editing keeps the error
        press(d, Qt::Key_Return);
    });
    EXPECT_EQ(ask_city(owner), (MapPos{512, 1199}));
    EXPECT_EQ(errors, (std::vector<QString>{"X ve Y yalnizca rakam icermeli.", "X ve Y 0 ile 1199 arasinda olmali."}));
}

// After the refused "-1" the form must still be open, and cancel then gives no value although a
// parse has already run.
TEST_F(Dialogs, FormCancelledAfterAFailedConfirmGivesNothing) {
    when_open([&](QWidget& d) {
        child<QLineEdit>(d, "entry0")->setText("-1");
        press(d, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        child<QPushButton>(d, "cancel")->click();
    });
    EXPECT_EQ(ask_city(owner), std::nullopt);
}

// With no error to show, a form that stayed open would give the user no reason, so it closes
// without a value. One Return leads to exactly one call of the parse.
TEST_F(Dialogs, FormWhoseParseGivesNeitherValueNorErrorCloses) {
    int calls = 0;
    when_open([&](QWidget& d) { press(d, Qt::Key_Return); });
    EXPECT_EQ(ask_city(owner,
                       [&](const std::vector<std::string>&) {
                           ++calls;
                           return Parsed<MapPos>{};
                       }),
              std::nullopt);
    EXPECT_EQ(calls, 1);
}

// Qt does not support exceptions passing through its event handlers, so the dialog has to catch
// what the parse throws. The form stays open for another try, and Esc then ends it.
TEST_F(Dialogs, FormWhoseParseThrowsStaysOpenAndLogsIt) {
    testing::LogCapture log;
    bool open_after = false;
    when_open([&](QWidget& d) {
        press(d, Qt::Key_Return);
        open_after = d.isVisible();
        press(d, Qt::Key_Escape);
    });
    EXPECT_EQ(
        ask_city(owner, [](const std::vector<std::string>&) -> Parsed<MapPos> { throw std::out_of_range("stoi"); }),
        std::nullopt);
    EXPECT_TRUE(open_after);
    EXPECT_TRUE(log.contains("Arayuz hatasi (dialog parse)")) << log.dump();
}

TEST_F(Dialogs, FormWithoutEntriesNeverParses) {
    int calls = 0;
    bool form_parts = true;
    when_open([&](QWidget& d) {
        form_parts = child<QWidget>(d, "fields") != nullptr || child<QLabel>(d, "error") != nullptr;
        press(d, Qt::Key_Return);
    });
    // The parse would give 1, so getting no value from Return shows that it was not used; the call
    // count confirms it.
    EXPECT_EQ(ask_values<int>(
                  owner, "Baslik", "Metin", {},
                  [&](const std::vector<std::string>&) {
                      ++calls;
                      return Parsed<int>{1, ""};
                  },
                  "Tamam", "Vazgec"),
              std::nullopt);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(form_parts);
}

// The dialogs as the panel shows them, in the three languages whose scripts
// differ most from the default look.
class DialogPictures : public Dialogs, public ::testing::WithParamInterface<const char*> {
protected:
    // Replaces the base SetUp and so has to call it, or the owner would never be shown.
    void SetUp() override {
        Dialogs::SetUp();
        core::i18n::set_language(GetParam());
    }
    // The language outlives the test, so it is put back for the tests that run after this one.
    void TearDown() override { core::i18n::set_language("tr"); }

    static std::string t(const std::string& key, const core::i18n::Fields& fields = {}) {
        return core::i18n::t(key, fields);
    }
    // The language in the name keeps the runs from overwriting each other's pictures, as in
    // "dialog_ask_vi".
    std::string name(const std::string& what) const { return "dialog_" + what + "_" + GetParam(); }

    // Every wrapped text shows whole, and the picture is taken.
    void picture(QWidget& d, const std::string& what) {
        for (const QLabel* label : d.findChildren<QLabel*>()) {
            // Hidden labels and those without wrapping are skipped, as only a wrapped text needs
            // more height when its width shrinks.
            if (!label->wordWrap() || !label->isVisible()) continue;
            SCOPED_TRACE(label->objectName().toStdString() + ": " + label->text().left(30).toStdString());
            // A label lower than the height its text needs at the present width would cut off the
            // last lines. This is an EXPECT so that the picture is still taken after a failure.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
        testing::save_screenshot(d, name(what));
    }
};

TEST_P(DialogPictures, StartConfirmationWithBannerAndNote) {
    when_open([&](QWidget& d) {
        picture(d, "ask");
        press(d, Qt::Key_Escape);
    });
    ask(owner, t("start.confirm_title", {{"name", "English"}}), t("start.confirm_msg", {{"name", "English"}}),
        t("start.confirm_ok"), t("start.confirm_cancel"), std::nullopt,
        Notice{t("start.region_title"), t("start.region_msg")},
        Notice{t("start.taskbar_title"), t("start.taskbar_msg")});
}

TEST_P(DialogPictures, Message) {
    when_open([&](QWidget& d) {
        picture(d, "tell");
        press(d, Qt::Key_Return);
    });
    tell(owner, t("cfg.recovered_title"), t("cfg.recovered_msg", {{"files", "user_settings.json.bozuk"}}),
         t("common.ok"));
}

TEST_P(DialogPictures, CityFormWithAnError) {
    when_open([&](QWidget& d) {
        child<QLineEdit>(d, "entry0")->setText("1500");
        // The form has to be confirmed before the picture, since the error text appears only after
        // a failed parse and hidden labels are not measured.
        press(d, Qt::Key_Return);
        picture(d, "ask_values");
        press(d, Qt::Key_Escape);
    });
    ask_values<MapPos>(
        owner, t("city.title"), t("city.msg"), {{"X", "512"}, {"Y", "340"}},
        [](const std::vector<std::string>&) {
            // Refuses whatever is typed, so the translated range error is sure to be in the
            // picture; Esc is then the way out.
            return Parsed<MapPos>{std::nullopt, core::i18n::t("city.err_range", {{"lo", 0}, {"hi", 1199}})};
        },
        t("city.ok"), t("start.confirm_cancel"));
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogPictures, ::testing::Values("tr", "vi", "zh"));

}  // namespace
}  // namespace zelto::ui

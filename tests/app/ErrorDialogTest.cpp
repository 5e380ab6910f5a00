// The error dialog: layout, details toggle, the two ways on.

#include "app/ErrorReport.h"
#include "app/MainWindowLink.h"
#include "app/Paths.h"
#include "app/ui/frmError.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// QApplication keeps references to argc and argv, so they live at namespace scope and outlast
// every test.
int argc = 1;
char arg0[] = "test_app";
char* argv[] = {arg0, nullptr};

// One application serves all tests of this file. It is made on first use and never deleted, and
// each test calls this before building a widget, which Qt requires.
QApplication& qapp()
{
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

TEST(ErrorDialog, WithoutDetailsNoToggleAndFullSeparator)
{
    qapp();
    app::frmError d;
    d.setReport(app::AppError(5, "Player", "Invalid procedure call"), "Загрузка проигрывателя", "");
    EXPECT_EQ(d.windowTitle(), "Ошибка 5");
    EXPECT_EQ(d.size(), QSize(370, 263));
    EXPECT_FALSE(d.cbExtra->isVisibleTo(&d));
    EXPECT_FALSE(d.lblExtra->isVisibleTo(&d));
    // Without the details button the third separator starts at the left margin, 8, and runs 352
    // pixels to 360.
    EXPECT_EQ(d.lnDark3->x2(), 8);
    EXPECT_EQ(d.lnDark3->geometry(), QRect(8, 208, 352, 1));
    EXPECT_EQ(d.lblMod->text(), "Модуль: Загрузка проигрывателя");
    EXPECT_EQ(d.lblSrc->text(), "Причина: Player");
    EXPECT_EQ(d.lblDescr->text(), "Описание: Invalid procedure call");
    EXPECT_EQ(d.cbRevive->toolTip(), "Продолжить работу приложения");
    EXPECT_EQ(d.cbExit->toolTip(), "Прекратить работу приложения");
    EXPECT_EQ(d.cbExtra->toolTip(), "Показать дополнительную информацию, связанную с ошибкой");
}

TEST(ErrorDialog, DetailsToggleGrowsAndRestoresTheLayout)
{
    qapp();
    app::frmError d;
    // The details arrive with CR LF line ends, while toPlainText gives plain line feeds, hence the
    // different expected text below.
    d.setReport(app::AppError(76, "Skin", "Path not found"), "Чтение файла", "one\r\ntwo\r\nthree");
    EXPECT_TRUE(d.cbExtra->isVisibleTo(&d));
    EXPECT_TRUE(d.lblExtra->isVisibleTo(&d));
    EXPECT_EQ(d.txtExtra->toPlainText(), "one\ntwo\nthree");
    // The third separator now starts 8 pixels right of "Детали".
    EXPECT_EQ(d.lnDark3->x2(), 48 + 38 + 8);
    EXPECT_EQ(d.lnLite3->x2(), 48 + 38 + 8);
    // The right end stays at 360: the line starts at 94 and is 266 wide.
    EXPECT_EQ(d.lnDark3->geometry(), QRect(94, 208, 266, 1));

    struct Step {
        bool shown;
        int height;
        int buttonsTop;
        QString caption;
    };
    // Opening adds 97 to the height, 263 to 360, and moves the buttons from 224 to 320. The third
    // step opens the details again, to show that closing restored the layout without leaving an
    // offset behind.
    const Step steps[] = {
        {true, 263 + 97, 232 + 72 + 16, "▼"},
        {false, 263, 208 + 16, "▶"},
        {true, 263 + 97, 232 + 72 + 16, "▼"},
    };
    for (const Step& s : steps) {
        d.toggleExtra();
        EXPECT_EQ(d.extraShown(), s.shown);
        EXPECT_EQ(d.txtExtra->isVisibleTo(&d), s.shown);
        EXPECT_EQ(d.height(), s.height);
        EXPECT_EQ(d.cbRevive->y(), s.buttonsTop);
        EXPECT_EQ(d.cbExit->y(), s.buttonsTop);
        EXPECT_EQ(d.cbExtra->text(), s.caption);
    }
}

// Runs ReportError with the real dialog; `act` runs on the shown dialog.
void reportAndAct(const app::AppError& e, const QString& label, const QString& details,
                  const std::function<void(app::frmError&)>& act)
{
    // The timer must be set before ReportError, which blocks while the modal dialog is open. The
    // shot then fires inside the dialog's own event loop, where the dialog is the active modal
    // widget. The act has to close the dialog, or ReportError does not return.
    QTimer::singleShot(0, [act] {
        auto* d = dynamic_cast<app::frmError*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(*d);
    });
    app::ReportError(e, label, details);
}

TEST(ErrorDialog, TwoReportsInARowShowOnlyTheirOwnTexts)
{
    qapp();
    QTemporaryDir dir;
    app::setAppFolders(dir.path() + "/");
    // Installs the real dialog as presenter, so this test covers the whole path from ReportError
    // to the texts on screen.
    app::setErrorPresenter(app::ShowErrorDialog);
    bool timerOn = true;
    int timerSwitches = 0;
    // The link functions refer to local variables of this test, so the link has to be cleared
    // before the test returns.
    app::mainWindowLink().statusTimerEnabled = [&] { return timerOn; };
    app::mainWindowLink().setStatusTimerEnabled = [&](bool on) { timerOn = on; ++timerSwitches; };
    app::mainWindowLink().topMostChecked = [] { return true; };

    QString first, second;
    bool firstTopMost = false;
    reportAndAct(app::AppError(11, "A", "first"), "Запуск", "x", [&](app::frmError& d) {
        first = d.lblDescr->text() + "|" + d.windowTitle();
        firstTopMost = d.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(timerOn); // paused while the dialog is shown
        d.cbRevive->click();
    });
    EXPECT_TRUE(timerOn); // and running again afterwards
    // Changed between the two reports, so the second dialog shows the new state only if the mark
    // is asked for again each time.
    app::mainWindowLink().topMostChecked = [] { return false; };
    // Both start as true, the opposite of what is expected, so a callback that did not run would
    // fail the checks below.
    bool secondTopMost = true, secondToggle = true;
    reportAndAct(app::AppError(12, "B", "second"), "Консоль", "", [&](app::frmError& d) {
        second = d.lblDescr->text() + "|" + d.windowTitle();
        secondTopMost = d.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        secondToggle = d.cbExtra->isVisibleTo(&d);
        d.cbRevive->click();
    });
    EXPECT_EQ(first, "Описание: first|Ошибка 11");
    EXPECT_EQ(second, "Описание: second|Ошибка 12");
    EXPECT_TRUE(firstTopMost);
    EXPECT_FALSE(secondTopMost);
    EXPECT_FALSE(secondToggle);
    // Each of the two reports switches the timer off and on again, which makes four calls.
    EXPECT_EQ(timerSwitches, 4);

    // A component failure (339) leaves the timer alone and has no owner.
    timerSwitches = 0;
    QWidget owner;
    // With a main window now in the link, a dialog without a parent shows that error 339 passes it
    // over on purpose.
    app::mainWindowLink().window = &owner;
    bool ownerless = false;
    reportAndAct(app::AppError(339, "Flash", "cannot create"), "Создание окна (проблема с Flash?)", "",
                 [&](app::frmError& d) {
                     ownerless = d.parentWidget() == nullptr;
                     d.cbRevive->click();
                 });
    EXPECT_TRUE(ownerless);
    EXPECT_EQ(timerSwitches, 0);
    // Drops the functions and the window pointer that refer to locals, so later tests start with
    // an empty link.
    app::mainWindowLink() = {};
    app::setErrorPresenter(nullptr);
}

TEST(ErrorDialog, ExitQuitsThroughTheMainWindowWithoutSaving)
{
    qapp();
    QString reason;
    // Starts as true, so that only a real call with false can satisfy the check.
    bool save = true;
    app::mainWindowLink().quit = [&](const QString& r, bool s) { reason = r; save = s; };
    app::frmError d;
    // click() works on a dialog that was never shown, so no event loop is needed here.
    d.cbExit->click();
    EXPECT_EQ(reason, "Termination On Error");
    EXPECT_FALSE(save);
    app::mainWindowLink() = {};
}

} // namespace

// Both menus: every item in order with its caption and shortcut, the initial
// states, and the popup's captions and marks.

#include "PlayerFixture.h"

#include "platform/widgets/FlashControl.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using player_test::PlayerFixture;

namespace {

// "name|caption|shortcut" of every item of a menu, submenus inline after
// their item, separators by name with caption "-".
void listItems(QMenu* menu, QStringList& out, int depth = 0)
{
    // Only hidden separators are skipped. A hidden ordinary item is still listed, which is how
    // mnuCompress appears in the expected list although it starts out invisible.
    for (QAction* a : menu->actions()) {
        if (!a->isVisible() && a->isSeparator())
            continue;
        const QString caption = a->isSeparator() ? QStringLiteral("-") : a->text();
        // Two spaces for each level, so an item that slips into the wrong submenu changes its line
        // even if its name and caption stay the same.
        out << QString(depth * 2, ' ') + a->objectName() + "|" + caption + "|" + a->shortcut().toString();
        if (a->menu())
            listItems(a->menu(), out, depth + 1);
    }
}

} // namespace

// Compares the complete menu tree as one flat list. An item that is added, moved, renamed or given
// another shortcut has to be changed here as well.
TEST_F(PlayerFixture, MenuBarHasEveryItemInOrder)
{
    QStringList items;
    for (QAction* top : player->menuBar()->actions()) {
        items << top->objectName() + "|" + top->text() + "|";
        // Starts at depth 1, because the line of the top menu itself is written without indent
        // just above.
        listItems(top->menu(), items, 1);
    }
    // The items of the quality and scale groups share one object name each, so within those groups
    // only caption and order tell them apart.
    const QStringList expected = {
        "MenuFile|Файл|",
        "  mnuOpen|Открыть...|Ctrl+O", "  mnuSaveAs|Сохранить как...|", "  mnuClose|Закрыть|Ctrl+W", "  mnuSep1|-|",
        "  mnuInfo|Свойства|", "  mnuSep14|-|", "  mnuMRU|Список последних файлов|", "  mnuSep2|-|",
        "  mnuExit|Выход|Ctrl+Q",
        "MenuView|Вид|",
        "  mnuFullScreen|Во весь экран|F4", "  mnuMenuBar|Строка меню|F2", "  mnuTopMost|Поверх всех окон|Ctrl+T",
        "  mnuSept|-|", "  mnuQuality|Качество|",
        "    mnuQLvl|Высокое|Ctrl+H", "    mnuQLvl|Среднее|", "    mnuQLvl|Низкое|Ctrl+L", "    mnuQLvl|-|",
        "    mnuQLvl|Авто высокое|", "    mnuQLvl|Авто низкое|",
        "  mnuZoom|Увеличение|", "    mnuZoom50|50%|", "    mnuZoom100|100%|Ctrl+Z", "    mnuZoom200|200%|",
        "  mnuScale|Масштабирование|", "    mnuSMode|Показ всего|", "    mnuSMode|Без границ|", "    mnuSMode|Вписать в окно|",
        "  mnuSep4|-|", "  mnuOp|Видимость|", "    mnuOpFull|Полная|", "    mnuOpSign|Значительная|", "    mnuOpMed|Средняя|",
        "    mnuOpSlite|Небольшая|", "  mnuSep8|-|", "  mnuSkin|Шкурка|", "    mnuUpdSkin|Обновить шкурку|F5",
        "    mnuSep10|-|", "    mnuSkinList|[ список шкурок ]|",
        "MenuPlayback|Воспроизведение|",
        "  mnuPlay|Воспроизвести|Ctrl+P", "  mnuStop|Остановить|Ctrl+S", "  mnuSep3|-|", "  mnuFFwd|Кадр вперед|Ctrl+N",
        "  mnuRwd|Кадр назад|Ctrl+B", "  mnuSep11|-|", "  mnuVolumeUp|Громче|Ctrl+U", "  mnuVolumeDown|Тише|Ctrl+J",
        "  mnuMute|Выключить звук|Ctrl+M", "  mnuSep7|-|", "  mnuLoop|Повтор|",
        "MenuTools|Сервис|",
        "  mnuBrowse|Обзор медиа|F3", "  mnuClearCache|Удалить эскизы|Shift+Del", "  mnuCompress|Снять сжатие|",
        "  mnuConsole|Консоль|Ctrl+Shift+F12", "  mnuSep6|-|", "  mnuOpt|Параметры...|",
        "MenuHelp|Справка|",
        "  mnuHelpMe|Вызов справки|F1", "  mnuSep5|-|", "  mnuUpd|Проверка обновлений|", "  mnuWeb|vellumo.org|",
        "  mnuAbout|О программе|",
    };
    EXPECT_EQ(items, expected);
}

TEST_F(PlayerFixture, InitialStatesOfTheItems)
{
    EXPECT_TRUE(player->mnuInfo->isEnabled());
    // Entry 0 is the one recent file item that the menu list shows at the start, and it cannot be
    // chosen yet.
    EXPECT_FALSE(player->mnuMRU[0]->isEnabled());
    EXPECT_FALSE(player->mnuCompress->isVisible());
    EXPECT_FALSE(player->mnuCompress->isEnabled());
    EXPECT_TRUE(player->mnuLoop->isChecked());
    // The object name goes into the message because all these items share one check, and the line
    // alone would not tell which one failed.
    for (QAction* unchecked : {player->mnuFullScreen, player->mnuMenuBar, player->mnuTopMost, player->mnuMute, player->mnuConsole})
        EXPECT_FALSE(unchecked->isChecked()) << unchecked->objectName().toStdString();
    // The menu bar follows its mark; the items with shortcuts stay on the window.
    EXPECT_FALSE(player->menuBar()->isVisibleTo(player.get()));
    // Qt does not fire the shortcuts of actions that sit only in a hidden menu bar. Since the bar
    // starts hidden, Ctrl+O and the others work only because the window carries the actions too.
    EXPECT_TRUE(player->actions().contains(player->mnuOpen));
    EXPECT_TRUE(player->actions().contains(player->mnuConsole));
    // Quality tags in the items' data.
    QStringList tags;
    // The separator has a tag of its own, so positions in the array match positions in the menu:
    // the dash is index 3, AutoHigh 4 and AutoLow 5.
    for (QAction* a : player->mnuQLvl)
        tags << a->data().toString();
    EXPECT_EQ(tags, QStringList({"High", "Medium", "Low", "-", "AutoHigh", "AutoLow"}));
}

TEST_F(PlayerFixture, PopUpCaptionsInOrder)
{
    QStringList items;
    // Unlike the listing of the menu bar, hidden separators are kept here and marked, so mnuSep12
    // must exist and must be invisible.
    for (QAction* a : player->PopUp->actions())
        items << a->objectName() + "|" + (a->isSeparator() ? QString("-") : a->text()) + (a->isVisible() ? "" : " (hidden)");
    const QStringList expected = {
        "mnuPopPlay|Воспроизвести", "mnPopStop|Остановить", "mnuPopMute|Выключить звук", "mnuSep17|-",
        "mnuPopHQ|Высокое качество", "mnuPopLQ|Низкое качество", "mnuSep12|- (hidden)", "mnuSep16|-",
        "mnuPopFullScreen|Во весь экран", "mnuPopBrowse|Обзор медиа", "mnuPopInfo|Свойства", "mnuSep13|-",
        "mnuPopOpen|Открыть...", "mnuPopSaveAs|Сохранить как...", "mnuPopClose|Закрыть", "mnuSep18|-",
        "mnuPopAbout|О программе", "mnuSep15|-", "mnuPopExit|Выход",
    };
    EXPECT_EQ(items, expected);
    EXPECT_EQ(player->PopUp->title(), "POPUP");
    // The popup belongs to the window but must not show up as a sixth menu in the bar.
    EXPECT_FALSE(player->menuBar()->actions().contains(player->PopUp->menuAction()));
}

// The marks are worked out in PreparePopUp, from the control's state at that moment. Only the
// exact values High and Low set a mark: AutoHigh leaves both items clear, just as Medium does.
TEST_F(PlayerFixture, PopUpMarksFollowTheControlWhenItOpens)
{
    struct Row {
        const char* quality;
        bool hq, lq;
    };
    for (const Row& r : {Row{"High", true, false}, Row{"Low", false, true}, Row{"Medium", false, false},
                         Row{"AutoHigh", false, false}, Row{"AutoLow", false, false}}) {
        // The quality is set on the control directly, past the menu items, so a right mark can
        // only have been read back from the control.
        player->SWF->setQuality2(r.quality);
        player->PreparePopUp();
        EXPECT_EQ(player->mnuPopHQ->isChecked(), r.hq) << r.quality;
        EXPECT_EQ(player->mnuPopLQ->isChecked(), r.lq) << r.quality;
    }
    // The play item copies the main menu's caption.
    player->mnuPlay->setText("Приостановить");
    // The caption is copied during the call, not linked. After a change of mnuPlay the popup has
    // to be prepared again to show it.
    player->PreparePopUp();
    EXPECT_EQ(player->mnuPopPlay->text(), "Приостановить");
}

// Both items take the same way out and differ only in the reason they log. Under the fixture a
// quit is counted instead of ending the process, so the second item can be triggered after the
// first.
TEST_F(PlayerFixture, ExitItemsQuitWithTheirReasons)
{
    player->mnuExit->trigger();
    player->mnuPopExit->trigger();
    EXPECT_TRUE(log().contains("<B>Quit: Exit Menu</B><br>\r\n"));
    EXPECT_TRUE(log().contains("<B>Quit: PopUp Menu</B><br>\r\n"));
    EXPECT_EQ(exits, 2);
}

TEST_F(PlayerFixture, ClearCacheItemLogsItsTag)
{
    player->mnuClearCache->trigger();
    // Checks the end of the log, so the tag must be the last thing written when the item has done
    // its work.
    EXPECT_TRUE(log().endsWith("<br>\r\n :: Clear Cache<br>\r\n"));
}

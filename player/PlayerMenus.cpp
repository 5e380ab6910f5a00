// The main window's menu bar and popup menu: every item with its caption,
// shortcut, initial state and command, in the order the user sees them.

#include "app/AppError.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "media/CompressFlash.h"
#include "media/MediaRecord.h"
#include "platform/widgets/FlashControl.h"
#include "platform/widgets/WindowServices.h"
#include "player/Player.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>

namespace player {

namespace {

// One item: its object name is the item's name, so skins and tests find it.
QAction* addItem(QMenu* menu, const char* name, const QString& caption, const char* shortcut = nullptr)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (shortcut)
        a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    return a;
}

QAction* addSeparator(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QMenu* addMenu(QMenuBar* bar, const char* name, const QString& caption)
{
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

QMenu* addSubmenu(QMenu* parent, const char* name, const QString& caption)
{
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

// A checkable item whose command decides the mark itself: Qt flips the mark
// before the command runs, so it is put back and the command gets the mark
// as the user saw it.
template <typename Command>
void onClickWithMark(QAction* a, QObject* context, Command command)
{
    a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, context, [a, command](bool flipped) {
        a->setChecked(!flipped);
        command(!flipped);
    });
}

template <typename Command>
void onClick(QAction* a, QObject* context, Command command)
{
    QObject::connect(a, &QAction::triggered, context, [command] { command(); });
}

} // namespace

void Player::createMenus()
{
    QMenuBar* bar = menuBar();

    // File.
    MenuFile = addMenu(bar, "MenuFile", QStringLiteral("Файл"));
    mnuOpen = addItem(MenuFile, "mnuOpen", QStringLiteral("Открыть..."), "Ctrl+O");
    onClick(mnuOpen, this, [this] { OpenMedia(); });
    mnuSaveAs = addItem(MenuFile, "mnuSaveAs", QStringLiteral("Сохранить как..."));
    onClick(mnuSaveAs, this, [this] { SaveMediaAs(); });
    mnuClose = addItem(MenuFile, "mnuClose", QStringLiteral("Закрыть"), "Ctrl+W");
    onClick(mnuClose, this, [this] { CloseMedia(QString()); });
    addSeparator(MenuFile, "mnuSep1");
    // FIXME: Properties arrives with the properties window.
    mnuInfo = addItem(MenuFile, "mnuInfo", QStringLiteral("Свойства"));
    addSeparator(MenuFile, "mnuSep14");
    // FIXME: the recent files fill this list and open its entries (settings subsystem).
    mnuMRU.push_back(addItem(MenuFile, "mnuMRU", QStringLiteral("Список последних файлов")));
    mnuMRU[0]->setEnabled(false);
    addSeparator(MenuFile, "mnuSep2");
    mnuExit = addItem(MenuFile, "mnuExit", QStringLiteral("Выход"), "Ctrl+Q");
    onClick(mnuExit, this, [this] { Quit(QStringLiteral("Exit Menu"), true); });

    // View.
    MenuView = addMenu(bar, "MenuView", QStringLiteral("Вид"));
    mnuFullScreen = addItem(MenuView, "mnuFullScreen", QStringLiteral("Во весь экран"), "F4");
    onClickWithMark(mnuFullScreen, this, [this](bool checked) { FullScreen(!checked); });
    mnuMenuBar = addItem(MenuView, "mnuMenuBar", QStringLiteral("Строка меню"), "F2");
    onClickWithMark(mnuMenuBar, this, [this](bool) { ToggleMenu(); });
    mnuTopMost = addItem(MenuView, "mnuTopMost", QStringLiteral("Поверх всех окон"), "Ctrl+T");
    onClickWithMark(mnuTopMost, this, [this](bool checked) { onTopMost(checked); });
    addSeparator(MenuView, "mnuSept");
    mnuQuality = addSubmenu(MenuView, "mnuQuality", QStringLiteral("Качество"));
    struct QualityItem {
        const char* caption;
        const char* tag;
        const char* shortcut;
    };
    static const QualityItem kQualities[] = {{"Высокое", "High", "Ctrl+H"}, {"Среднее", "Medium", nullptr},
                                             {"Низкое", "Low", "Ctrl+L"},   {"-", "-", nullptr},
                                             {"Авто высокое", "AutoHigh", nullptr}, {"Авто низкое", "AutoLow", nullptr}};
    for (const QualityItem& q : kQualities) {
        QAction* a = std::string_view(q.caption) == "-" ? addSeparator(mnuQuality, "mnuQLvl")
                                                        : addItem(mnuQuality, "mnuQLvl", QString::fromUtf8(q.caption), q.shortcut);
        a->setData(QString::fromLatin1(q.tag));
        if (!a->isSeparator()) {
            a->setCheckable(true);
            const QString tag = QString::fromLatin1(q.tag);
            onClickWithMark(a, this, [this, tag](bool) { SetQuality(tag); });
        }
        mnuQLvl.push_back(a);
    }
    mnuZoom = addSubmenu(MenuView, "mnuZoom", QStringLiteral("Увеличение"));
    mnuZoom50 = addItem(mnuZoom, "mnuZoom50", QStringLiteral("50%"));
    onClick(mnuZoom50, this, [this] { zoomTo(50); });
    mnuZoom100 = addItem(mnuZoom, "mnuZoom100", QStringLiteral("100%"), "Ctrl+Z");
    onClick(mnuZoom100, this, [this] { zoomTo(100); });
    mnuZoom200 = addItem(mnuZoom, "mnuZoom200", QStringLiteral("200%"));
    onClick(mnuZoom200, this, [this] { zoomTo(200); });
    mnuScale = addSubmenu(MenuView, "mnuScale", QStringLiteral("Масштабирование"));
    static const char* const kScales[] = {"Показ всего", "Без границ", "Вписать в окно"};
    for (int16_t i = 0; i < 3; ++i) {
        QAction* a = addItem(mnuScale, "mnuSMode", QString::fromUtf8(kScales[i]));
        onClickWithMark(a, this, [this, i](bool) { SetScaleMode(i); });
        mnuSMode.push_back(a);
    }
    addSeparator(MenuView, "mnuSep4");
    mnuOp = addSubmenu(MenuView, "mnuOp", QStringLiteral("Видимость"));
    mnuOpFull = addItem(mnuOp, "mnuOpFull", QStringLiteral("Полная"));
    onClick(mnuOpFull, this, [this] { SetFlashAlpha(100); });
    mnuOpSign = addItem(mnuOp, "mnuOpSign", QStringLiteral("Значительная"));
    onClick(mnuOpSign, this, [this] { SetFlashAlpha(75); });
    mnuOpMed = addItem(mnuOp, "mnuOpMed", QStringLiteral("Средняя"));
    onClick(mnuOpMed, this, [this] { SetFlashAlpha(50); });
    mnuOpSlite = addItem(mnuOp, "mnuOpSlite", QStringLiteral("Небольшая"));
    onClick(mnuOpSlite, this, [this] { SetFlashAlpha(25); });
    addSeparator(MenuView, "mnuSep8");
    mnuSkin = addSubmenu(MenuView, "mnuSkin", QStringLiteral("Шкурка"));
    // FIXME: LoadNewSkin and the skin list arrive with skin switching.
    mnuUpdSkin = addItem(mnuSkin, "mnuUpdSkin", QStringLiteral("Обновить шкурку"), "F5");
    addSeparator(mnuSkin, "mnuSep10");
    mnuSkinList.push_back(addItem(mnuSkin, "mnuSkinList", QStringLiteral("[ список шкурок ]")));

    // Playback.
    MenuPlayback = addMenu(bar, "MenuPlayback", QStringLiteral("Воспроизведение"));
    mnuPlay = addItem(MenuPlayback, "mnuPlay", QStringLiteral("Воспроизвести"), "Ctrl+P");
    onClick(mnuPlay, this, [this] { PlayPauseMedia(); });
    mnuStop = addItem(MenuPlayback, "mnuStop", QStringLiteral("Остановить"), "Ctrl+S");
    onClick(mnuStop, this, [this] { StopMedia(); });
    addSeparator(MenuPlayback, "mnuSep3");
    mnuFFwd = addItem(MenuPlayback, "mnuFFwd", QStringLiteral("Кадр вперед"), "Ctrl+N");
    onClick(mnuFFwd, this, [this] { SWF->Forward(); });
    mnuRwd = addItem(MenuPlayback, "mnuRwd", QStringLiteral("Кадр назад"), "Ctrl+B");
    onClick(mnuRwd, this, [this] { SWF->Back(); });
    addSeparator(MenuPlayback, "mnuSep11");
    mnuVolumeUp = addItem(MenuPlayback, "mnuVolumeUp", QStringLiteral("Громче"), "Ctrl+U");
    onClick(mnuVolumeUp, this, [this] { SetSound(int16_t(Volume + 10), StereoPan); });
    mnuVolumeDown = addItem(MenuPlayback, "mnuVolumeDown", QStringLiteral("Тише"), "Ctrl+J");
    onClick(mnuVolumeDown, this, [this] { SetSound(int16_t(Volume - 10), StereoPan); });
    mnuMute = addItem(MenuPlayback, "mnuMute", QStringLiteral("Выключить звук"), "Ctrl+M");
    onClickWithMark(mnuMute, this, [this](bool checked) {
        mnuMute->setChecked(!checked);
        MuteSound(mnuMute->isChecked());
    });
    addSeparator(MenuPlayback, "mnuSep7");
    mnuLoop = addItem(MenuPlayback, "mnuLoop", QStringLiteral("Повтор"));
    onClickWithMark(mnuLoop, this, [this](bool) { onRepeat(); });
    mnuLoop->setChecked(true);

    // Tools.
    MenuTools = addMenu(bar, "MenuTools", QStringLiteral("Сервис"));
    // FIXME: BrowseMedia arrives with the media browser.
    mnuBrowse = addItem(MenuTools, "mnuBrowse", QStringLiteral("Обзор медиа"), "F3");
    mnuClearCache = addItem(MenuTools, "mnuClearCache", QStringLiteral("Удалить эскизы"), "Shift+Del");
    onClick(mnuClearCache, this, [this] { onClearCache(); });
    mnuCompress = addItem(MenuTools, "mnuCompress", QStringLiteral("Снять сжатие"));
    mnuCompress->setVisible(false);
    mnuCompress->setEnabled(false);
    onClick(mnuCompress, this, [this] { mnuCompress_Click(); });
    // FIXME: ShowConsole and HideConsole arrive with the script console.
    mnuConsole = addItem(MenuTools, "mnuConsole", QStringLiteral("Консоль"), "Ctrl+Shift+F12");
    mnuConsole->setCheckable(true);
    addSeparator(MenuTools, "mnuSep6");
    // FIXME: the options dialog arrives with the settings subsystem.
    mnuOpt = addItem(MenuTools, "mnuOpt", QStringLiteral("Параметры..."));

    // Help.
    MenuHelp = addMenu(bar, "MenuHelp", QStringLiteral("Справка"));
    mnuHelpMe = addItem(MenuHelp, "mnuHelpMe", QStringLiteral("Вызов справки"), "F1");
    onClick(mnuHelpMe, this, [] { platform::ShellOpen(app::AppPath() + QStringLiteral("Readme.txt")); });
    addSeparator(MenuHelp, "mnuSep5");
    mnuUpd = addItem(MenuHelp, "mnuUpd", QStringLiteral("Проверка обновлений"));
    onClick(mnuUpd, this, [] { platform::ShellOpen(QString::fromLatin1(kUpdatePage)); });
    mnuWeb = addItem(MenuHelp, "mnuWeb", QStringLiteral("vellumo.org"));
    onClick(mnuWeb, this, [] { platform::ShellOpen(QString::fromLatin1(kHomePage)); });
    // FIXME: the About window arrives with the gadgets.
    mnuAbout = addItem(MenuHelp, "mnuAbout", QStringLiteral("О программе"));

    // The shortcuts work while the menu bar is hidden: the window itself
    // carries every item as well.
    for (QMenu* menu : {MenuFile, MenuView, mnuQuality, mnuZoom, mnuScale, mnuOp, mnuSkin, MenuPlayback, MenuTools, MenuHelp})
        for (QAction* a : menu->actions())
            if (!a->shortcut().isEmpty())
                addAction(a);

    // The menu bar starts hidden: its mark is unchecked until the settings set it.
    MenuBar = mnuMenuBar->isChecked();
    bar->setVisible(MenuBar);
}

void Player::createPopUp()
{
    // A top-level menu that never shows in the menu bar.
    PopUp = new QMenu(QStringLiteral("POPUP"), this);
    PopUp->setObjectName(QStringLiteral("PopUp"));
    mnuPopPlay = addItem(PopUp, "mnuPopPlay", QStringLiteral("Воспроизвести"));
    onClick(mnuPopPlay, this, [this] { PlayPauseMedia(); });
    mnPopStop = addItem(PopUp, "mnPopStop", QStringLiteral("Остановить"));
    onClick(mnPopStop, this, [this] { StopMedia(); });
    mnuPopMute = addItem(PopUp, "mnuPopMute", QStringLiteral("Выключить звук"));
    onClickWithMark(mnuPopMute, this, [this](bool) { MuteSound(!Muted); });
    addSeparator(PopUp, "mnuSep17");
    mnuPopHQ = addItem(PopUp, "mnuPopHQ", QStringLiteral("Высокое качество"));
    onClickWithMark(mnuPopHQ, this, [this](bool) { SetQuality(QStringLiteral("High")); });
    mnuPopLQ = addItem(PopUp, "mnuPopLQ", QStringLiteral("Низкое качество"));
    onClickWithMark(mnuPopLQ, this, [this](bool) { SetQuality(QStringLiteral("Low")); });
    mnuSep12 = addSeparator(PopUp, "mnuSep12");
    mnuSep12->setVisible(false);
    addSeparator(PopUp, "mnuSep16");
    mnuPopFullScreen = addItem(PopUp, "mnuPopFullScreen", QStringLiteral("Во весь экран"));
    onClickWithMark(mnuPopFullScreen, this, [this](bool) { FullScreen(!mnuFullScreen->isChecked()); });
    // FIXME: BrowseMedia and Properties arrive with the browser subsystem.
    mnuPopBrowse = addItem(PopUp, "mnuPopBrowse", QStringLiteral("Обзор медиа"));
    mnuPopInfo = addItem(PopUp, "mnuPopInfo", QStringLiteral("Свойства"));
    addSeparator(PopUp, "mnuSep13");
    mnuPopOpen = addItem(PopUp, "mnuPopOpen", QStringLiteral("Открыть..."));
    onClick(mnuPopOpen, this, [this] { OpenMedia(); });
    mnuPopSaveAs = addItem(PopUp, "mnuPopSaveAs", QStringLiteral("Сохранить как..."));
    onClick(mnuPopSaveAs, this, [this] { SaveMediaAs(); });
    mnuPopClose = addItem(PopUp, "mnuPopClose", QStringLiteral("Закрыть"));
    onClick(mnuPopClose, this, [this] { CloseMedia(QString()); });
    addSeparator(PopUp, "mnuSep18");
    // FIXME: the About window arrives with the gadgets.
    mnuPopAbout = addItem(PopUp, "mnuPopAbout", QStringLiteral("О программе"));
    addSeparator(PopUp, "mnuSep15");
    mnuPopExit = addItem(PopUp, "mnuPopExit", QStringLiteral("Выход"));
    onClick(mnuPopExit, this, [this] { Quit(QStringLiteral("PopUp Menu"), true); });
}

void Player::PreparePopUp()
{
    // 1. The two quality items follow the control's numeric quality.
    const int quality = SWF->Quality();
    mnuPopHQ->setChecked(quality == 1);
    mnuPopLQ->setChecked(quality == 0);
    // 2. The play item says what the main menu's says.
    mnuPopPlay->setText(mnuPlay->text());
}

void Player::ShowPopUp()
{
    PreparePopUp();
    // 3. At the pointer; the chosen command has run when exec returns.
    PopUp->exec(QCursor::pos());
}

void Player::mnuCompress_Click()
{
    // The message box belongs to the window; the conversion to media/.
    const media::CompressCommandResult result = media::RunCompressCommand(media::CurrentMedia);
    if (!result.message.isEmpty())
        m_messageBox(result.message);
}

void Player::onClearCache()
{
    app::IgnoreErrors([] {
        app::Log(QString());
        app::Log(QStringLiteral(" :: Clear Cache"));
    });
    // FIXME: ClearCache(3) arrives with the settings subsystem.
}

} // namespace player

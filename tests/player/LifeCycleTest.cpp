// The window's life cycle: start-up, the open dialog, the welcome screen,
// dropped files, the wait screen.

#include "MovieBytes.h"
#include "PlayerFixture.h"

#include "app/Log.h"
#include "media/MediaRecord.h"
#include "platform/widgets/FlashControl.h"
#include "player/EncodeUrlText.h"
#include "runtime/Player.h"

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

using namespace player_test;

// The argument comes in quotes, as a shell may pass it. They must be stripped and the blank inside
// the path kept, or the file would not be found.
TEST_F(PlayerFixture, StartUpWithAQuotedArgumentOpensThePath)
{
    const QString path = WriteFile(dir() + "with blank.swf", PlainMovie(100, 100, 12, 1, 0));
    player->FormLoad("\"" + path + "\"");
    const QString l = log();
    EXPECT_TRUE(l.startsWith("<br>\r\n :: Form Load<br>\r\nFlash 80000<br>\r\n"));
    EXPECT_TRUE(l.contains(" :: LoadFlash (\r\n" + path + ")... \r\nOrdinary File\r\n ... \r\nOk<br>\r\n"));
    EXPECT_EQ(media::CurrentMedia.OpenedPath, path);
    EXPECT_TRUE(player->isVisible());
    EXPECT_TRUE(player->acceptDrops());
}

TEST_F(PlayerFixture, StartUpWithAMissingFileEndsOnTheWelcomeScreen)
{
    // NoAnim is text, not a bool, because it is handed on to the welcome movie's query as it
    // stands.
    player->NoAnim = "False";
    player->FormLoad(dir() + "missing.swf");
    EXPECT_TRUE(log().contains(" :: Close Flash<br>\r\n"));
    // The welcome gadget is asked for with the failure text; it is not
    // installed here, so its own failure is only logged.
    EXPECT_TRUE(log().contains(" :: LoadFlash (\r\n" + dir() + "media/gadgets/welcome.swf)... \r\nNot found<br>\r\n"));
    EXPECT_EQ(player->windowTitle(), "Vellumo");
    EXPECT_FALSE(player->mnuInfo->isEnabled());
    // Start-up ends with the ready text although two loads failed on the way.
    EXPECT_EQ(player->StatusInfo, "Готово");
}

TEST_F(PlayerFixture, OpenMediaAsksWithTheFilterAndLoadsTheChoice)
{
    const QString path = WriteFile(dir() + "a.swf", PlainMovie(120, 90, 12, 1, 0));
    QString askedTitle, askedFilter, askedExt;
    uint32_t askedFlags = 0;
    bool askedOpen = false;
    // Starts as the opposite of the expected value, as askedOpen does, so a dialog that is not
    // called fails the test.
    bool timerDuringDialog = true;
    // Replaces the system dialog. Flags, file name and filter are references: the program's
    // request comes in through them, and the choice goes back the same way.
    player->setFileDialog([&](QWidget*, uint32_t& flags, QString& fileName, QString&, const QString& ext, const QString& title,
                              QString& filter, const QString&, bool forOpen) {
        askedTitle = title;
        askedFilter = filter;
        askedExt = ext;
        askedFlags = flags;
        askedOpen = forOpen;
        timerDuringDialog = player->tmrUpdate->isActive();
        fileName = path;
        return true;
    });
    player->mnuOpen->trigger();
    EXPECT_EQ(askedTitle, "Открыть файл Macromedia Flash...");
    // Labels and patterns alternate, parted by "|"; one entry may join several patterns with ";".
    EXPECT_EQ(askedFilter, "Все поддерживаемые файлы|*.swf;*.exe|Macromedia Flash (*.swf)|*.swf|Flash Projector (*.exe)|*.exe");
    EXPECT_EQ(askedExt, "swf");
    EXPECT_EQ(askedFlags, 0x1004u);
    EXPECT_TRUE(askedOpen);
    // The update timer must rest while the dialog is open and run again afterwards.
    EXPECT_FALSE(timerDuringDialog);
    EXPECT_TRUE(player->tmrUpdate->isActive());
    EXPECT_TRUE(log().contains(" :: Open Media Dialog<br>\r\n"));
    EXPECT_EQ(media::CurrentMedia.Path, path);
    EXPECT_EQ(player->windowTitle(), "Vellumo - " + path);
}

TEST_F(PlayerFixture, CancelledOpenKeepsTheMovie)
{
    media::CurrentMedia = {};
    media::CurrentMedia.Path = "kept";
    // Returning false stands for Cancel.
    player->setFileDialog([](QWidget*, uint32_t&, QString&, QString&, const QString&, const QString&, QString&,
                             const QString&, bool) { return false; });
    player->OpenMedia();
    EXPECT_EQ(media::CurrentMedia.Path, "kept");
    // The timer has to restart on the cancel path too, or the window would stop updating after a
    // dismissed dialog.
    EXPECT_TRUE(player->tmrUpdate->isActive());
    EXPECT_EQ(player->StatusInfo, "Открытие файла...");
}

// Drops two files at once and expects the first: the frame width 64 is its own, while the second
// movie is 10 wide.
TEST_F(PlayerFixture, DroppedFileOpens)
{
    const QString first = WriteFile(dir() + "dropped.swf", PlainMovie(64, 48, 12, 1, 0));
    const QString second = WriteFile(dir() + "other.swf", PlainMovie(10, 10, 12, 1, 0));
    player->FormLoad(""); // switches file dropping on
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    // The drag enters, moves, and drops, as the window system delivers it.
    QCoreApplication::postEvent(player.get(), new QDragEnterEvent(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(player.get(), new QDragMoveEvent(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(player.get(), new QDropEvent(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier));
    // Delivers the three events in the order they were posted; a drop without an accepted enter
    // would not be a real drag.
    QCoreApplication::processEvents();
    EXPECT_EQ(media::CurrentMedia.OpenedPath, first) << log().toStdString(); // only the first of a drop
    EXPECT_EQ(media::CurrentMedia.FrameWidth, 64);
}

TEST_F(PlayerFixture, SaveAsOfferedWithTheMostRecentFolderAndOverwritePrompt)
{
    const QString path = WriteFile(dir() + "a.swf", PlainMovie(20, 20, 12, 1, 0));
    player->LoadFlash(path, "");
    uint32_t askedFlags = 0;
    QString askedTitle;
    bool askedOpen = true;
    player->setFileDialog([&](QWidget*, uint32_t& flags, QString& fileName, QString&, const QString&, const QString& title,
                              QString& filter, const QString&, bool forOpen) {
        askedFlags = flags;
        EXPECT_EQ(filter, "Сохранение без изменений|*.swf");
        // The filter comes in as label and pattern and goes back as the bare pattern that was
        // chosen.
        filter = "*.swf";
        askedTitle = title;
        askedOpen = forOpen;
        fileName = dir() + "copy.swf";
        return true;
    });
    player->mnuPopSaveAs->trigger();
    EXPECT_EQ(askedFlags, 0x806u);
    EXPECT_EQ(askedTitle, "Сохранить как...");
    EXPECT_FALSE(askedOpen);
    // Saving without changes means a byte-for-byte copy of the loaded file.
    EXPECT_EQ(ReadFile(dir() + "copy.swf"), ReadFile(path));
}

TEST_F(PlayerFixture, WaitScreenCoversTheWindow)
{
    player->resize(200, 150);
    // A child widget counts as visible only once its window is shown, so the check on picWait
    // needs this.
    player->show();
    // The plain picture comes first, then the faded one. The second round also shows that hiding
    // the screen left the window ready for another.
    for (bool fx : {false, true}) {
        player->SpecialFX = fx;
        // Taken before the wait screen covers the window. Both images are converted to one format,
        // so the comparison is about pixels alone.
        const QImage before = player->client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        player->ShowWaitScreen();
        // Disabling the whole window keeps mouse and keyboard input out while the screen is up.
        EXPECT_FALSE(player->isEnabled());
        EXPECT_TRUE(player->picWait->isVisible());
        EXPECT_EQ(player->picWait->geometry(), player->client()->rect());
        const QImage shown = player->picWait->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        // The sizes must agree before one point is read from both images.
        ASSERT_EQ(shown.size(), before.size());
        const QPoint at(before.width() / 2, before.height() / 2);
        if (!fx) {
            EXPECT_EQ(shown, before);
        } else {
            // Paler and greyer: never darker, channels closer together.
            const QColor a = before.pixelColor(at), b = shown.pixelColor(at);
            EXPECT_GE(b.lightness(), a.lightness());
            EXPECT_LE(b.saturation(), a.saturation());
        }
        player->HideWaitScreen();
        EXPECT_TRUE(player->isEnabled());
        EXPECT_FALSE(player->picWait->isVisible());
    }
    EXPECT_TRUE(log().contains(" :: Wait Screen<br>\r\n"));
}

TEST_F(PlayerFixture, WelcomeScreenGetsTheFailureTextInItsQuery)
{
    // The gadget has to lie where the player looks for it; without it the welcome screen fails and
    // level 0 has no query to check.
    WriteFile(dir() + "media/gadgets/welcome.swf", PlainMovie(300, 200, 12, 1, 0xFFFFFF));
    player->NoAnim = "True";
    player->CloseMedia("Файл не найден");
    ASSERT_NE(player->SWF->runtime()->level(0), nullptr);
    // The failure text is percent-encoded as UTF-8, so "Ф" becomes %D0%A4 and the blank %20. The
    // version text is not encoded and keeps its blank.
    EXPECT_EQ(player->SWF->runtime()->queryString(0),
              "version=Vellumo 1.0.0&error=%D0%A4%D0%B0%D0%B9%D0%BB%20%D0%BD%D0%B5%20%D0%BD%D0%B0%D0%B9%D0%B4%D0%B5%D0%BD"
              "&noanim=True");
    EXPECT_EQ(player->MediaTitle, "Экран приветствия");
    EXPECT_EQ(player->windowTitle(), "Vellumo"); // CloseMedia puts the plain caption back
    // The Close item shows it without a failure text.
    player->mnuClose->trigger();
    // Without a failure the error key stays in the query with an empty value.
    EXPECT_EQ(player->SWF->runtime()->queryString(0), "version=Vellumo 1.0.0&error=&noanim=True");
}

TEST_F(PlayerFixture, SoundPanelLiesOverTheMovie)
{
    WriteFile(dir() + "media/gadgets/sound.swf", PlainMovie(10, 10, 12, 1, 0));
    const QString movie = WriteFile(dir() + "m.swf", PlainMovie(100, 100, 12, 3, 0x00FF00));
    // Set before any movie is loaded, so the player itself must remember the values until
    // LoadFlash applies them.
    player->SetSound(70, -40);
    player->LoadFlash(movie, "");
    // The load re-applies the sound state: the panel in layer 6000 carries it.
    ASSERT_NE(player->SWF->runtime()->level(6000), nullptr);
    EXPECT_EQ(player->SWF->runtime()->queryString(6000), "volume=70&pan=-40");
    player->SetSound(150, -300);
    // Values are clamped to their ranges: 150 becomes 100 and -300 becomes -100.
    EXPECT_EQ(player->SWF->runtime()->queryString(6000), "volume=100&pan=-100");
    // The panel is a movie with a black background of its own, and loading it must not leave that
    // colour on the stage.
    EXPECT_EQ(player->SWF->BGColor(), "00FF00"); // the movie's background again
}

TEST_F(PlayerFixture, StartUpModes)
{
    // 2 with an empty recent-files list: LoadFlash of nothing, the welcome screen.
    player->StartUpMode = 2;
    player->FormLoad("");
    // The path in the log is empty: the line break after the bracket is followed at once by the
    // close entry.
    EXPECT_TRUE(log().contains(" :: LoadFlash (\r\n<br>\r\n :: Close Flash<br>\r\n"));
    // Another value loads nothing.
    auto other = std::make_unique<player::Player>();
    other->StartUpMode = 7;
    // The second player writes to the same log, which already holds a LoadFlash entry from the
    // first, so just the new part is searched.
    const qsizetype before = log().size();
    other->FormLoad("");
    EXPECT_FALSE(log().mid(before).contains(" :: LoadFlash"));
}

TEST_F(PlayerFixture, CompressionCommandConvertsInPlace)
{
    // Kept for the end of the round trip, when the decompressed file must equal it byte for byte.
    const QByteArray plain = PlainMovie(50, 50, 12, 2, 0);
    const QString path = WriteFile(dir() + "m.swf", plain);
    player->LoadFlash(path, "");
    EXPECT_EQ(player->mnuCompress->text(), "Сжать...");
    // Converts the file on disk in place; success shows no message.
    player->mnuCompress_Click();
    EXPECT_TRUE(ReadFile(path).startsWith("CWS"));
    EXPECT_TRUE(messages.empty());
    // The caption keeps the old direction until the movie is opened again.
    EXPECT_EQ(player->mnuCompress->text(), "Сжать...");
    // Loading again reads the signature anew, and the command then offers the opposite direction.
    player->LoadFlash(path, "");
    EXPECT_EQ(player->mnuCompress->text(), "Снять сжатие");
    player->mnuCompress_Click();
    EXPECT_EQ(ReadFile(path), plain);
    // Once more before reopening: the file is plain now, the decompression fails.
    player->mnuCompress_Click();
    // Comparing the whole list also proves that none of the earlier conversions raised a message.
    EXPECT_EQ(messages, std::vector<QString>{"Ошибка при распаковке файла."});
}

// Asks for 100 × 100 against a minimum of 300 × 200. The minimum is measured on the window with
// its frame, so the inside may be smaller, and a larger window is accepted.
TEST_F(PlayerFixture, MinimumSizeHoldsTheWindow)
{
    player->MinWidth = 300;
    player->MinHeight = 200;
    player->show();
    player->resize(100, 100);
    EXPECT_GE(player->frameGeometry().width(), 300);
    EXPECT_GE(player->frameGeometry().height(), 200);
}

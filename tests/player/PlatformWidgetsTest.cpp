// The widget adapters: PNG icons, the dialog error texts, the top-most layer.

#include "PlayerFixture.h"

#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/KeyTranslation.h"
#include "platform/widgets/PngPicture.h"
#include "platform/widgets/WindowServices.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <QPainter>

using player_test::AppFolderFixture;

// The icon is 4 by 3 pixels and drawn at 5, 7, so it covers columns 5 to 8 and rows 7 to 9. The
// pixel checks sit on both sides of that edge: 8, 9 is the last red one, 9, 9 and 5, 10 are the
// first white ones.
TEST_F(AppFolderFixture, DrawPngIconAtNaturalSizeAndPoint)
{
    QImage icon(4, 3, QImage::Format_ARGB32);
    icon.fill(QColor(255, 0, 0));
    ASSERT_TRUE(icon.save(dir() + "icon.png"));

    QImage surface(20, 20, QImage::Format_ARGB32);
    surface.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the surface before the
        // pixels are read.
        QPainter p(&surface);
        EXPECT_TRUE(platform::DrawPngIcon(dir() + "icon.png", p, 5, 7));
        EXPECT_FALSE(platform::DrawPngIcon(dir() + "missing.png", p, 0, 0));
        // Not a PNG: nothing drawn, nothing reported.
        QFile bmp(dir() + "fake.png");
        ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
        bmp.write("not a picture");
        // Closed before the draw call, so that the buffered text is really on disk when the file
        // is read.
        bmp.close();
        EXPECT_FALSE(platform::DrawPngIcon(dir() + "fake.png", p, 0, 0));
    }
    EXPECT_EQ(surface.pixelColor(5, 7), QColor(255, 0, 0));
    EXPECT_EQ(surface.pixelColor(8, 9), QColor(255, 0, 0));
    EXPECT_EQ(surface.pixelColor(9, 9), QColor(Qt::white));
    EXPECT_EQ(surface.pixelColor(5, 10), QColor(Qt::white));
    // Both failing calls aimed at this corner, so white here shows that they left the surface
    // alone.
    EXPECT_EQ(surface.pixelColor(0, 0), QColor(Qt::white));
}

TEST(DialogErrors, MessagesAndBoxText)
{
    EXPECT_EQ(platform::DialogErrorMessage(0x3002), "A filename is invalid.");
    EXPECT_TRUE(platform::DialogErrorMessage(4).endsWith("instance handle was not provide."));
    // A number without an entry of its own gets this general text instead of an empty string.
    EXPECT_EQ(platform::DialogErrorMessage(77), "Unknown Error");
    EXPECT_TRUE(platform::DialogErrorMessage(0xFFFF).startsWith("The dialog box could not be created.\rThe common dialog box function’s call"));
    // The text is put together from the function name, the number and the message for that number,
    // here 9, with bare carriage returns between the parts.
    EXPECT_EQ(platform::DialogErrorText(9, "DLG_GetOpenFileName"),
              "COMDLG32.DLL encountered the following error while calling the 'DLG_GetOpenFileName' function:\r\r"
              "Error Number = 9\rError Description = The common dialog box function was unable to allocate memory for "
              "internal structures.");
    EXPECT_FALSE(platform::CheckDialogError(true, "DLG_GetOpenFileName"));
}

TEST(WindowServices, TopMostKeepsGeometry)
{
    // This test has no fixture, and Qt needs the application object before the first widget is
    // made.
    player_test::qapp();
    QWidget w;
    w.setGeometry(40, 50, 120, 90);
    w.show();
    platform::SetTopMost(&w, true);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing the window flags makes Qt hide a widget, so SetTopMost has to show it again and
    // must not lose its place on the way.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.geometry(), QRect(40, 50, 120, 90));
    platform::SetTopMost(&w, false);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.geometry(), QRect(40, 50, 120, 90));
    // An empty target is refused with false.
    EXPECT_FALSE(platform::ShellOpen(""));
}

TEST(KeyTranslation, QtKeysToFlashCodes)
{
    // The code stands for the key and the ascii value for the character typed. Both forms of A
    // give code 65 but ascii 97 and 65, and an exclamation mark gives 49, the code of the 1 key.
    // The 5 on the keypad is 101 where the digit row would be 53, and Delete gives 127 although Qt
    // hands over no text for it.
    struct Row {
        int key;
        bool keypad;
        const char* text;
        uint16_t code;
        uint32_t ascii;
    };
    for (const Row& r : {Row{Qt::Key_A, false, "a", 65, 'a'}, Row{Qt::Key_A, false, "A", 65, 'A'},
                         Row{Qt::Key_Exclam, false, "!", 49, '!'}, Row{Qt::Key_Semicolon, false, ";", 186, ';'},
                         Row{Qt::Key_5, true, "5", 101, '5'}, Row{Qt::Key_Left, false, "", 37, 0},
                         Row{Qt::Key_Return, false, "\r", 13, 13}, Row{Qt::Key_Escape, false, "\x1b", 27, 27},
                         Row{Qt::Key_F5, false, "", 116, 0}, Row{Qt::Key_Space, false, " ", 32, 32},
                         Row{Qt::Key_Delete, false, "", 46, 127}})
    {
        const platform::FlashKey k = platform::TranslateKey(r.key, r.keypad, QString::fromLatin1(r.text));
        EXPECT_EQ(k.code, r.code) << r.key;
        EXPECT_EQ(k.ascii, r.ascii) << r.key;
    }
    // A Cyrillic letter types its own character; its key is the layout's (Qt reports none here).
    const platform::FlashKey ya = platform::TranslateKey(0x42f, false, QString::fromUtf8("я"));
    EXPECT_EQ(ya.ascii, 0x44Fu);
}

TEST_F(AppFolderFixture, FileDialogWrapperReturnsPathTitleAndPattern)
{
    // A path longer than 260 characters: nothing is cut.
    QString folder = dir();
    // Grows by about 20 characters a round, so the whole path passes 300 while each folder name
    // stays far below the usual limit of 255. The current length in the name keeps the names
    // distinct.
    while (folder.size() < 300)
        folder += "long-folder-name-" + QString::number(folder.size()) + "/";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile(folder + "movie.swf").open(QIODevice::WriteOnly);

    QString seenTitle;
    // ShowFileDialog blocks until the dialog closes, so the answer has to be queued beforehand.
    // The timer fires inside the dialog's own event loop, when it is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seenTitle = dialog->windowTitle();
        // The filter comes in as pairs of description and pattern. A description that lacks its
        // pattern gets it added, with spaces for semicolons, and one that already shows it is left
        // as it is.
        EXPECT_EQ(dialog->nameFilters(), QStringList({"Все поддерживаемые файлы (*.swf *.exe)", "Macromedia Flash (*.swf)",
                                                      "Flash Projector (*.exe)"}));
        dialog->selectNameFilter("Macromedia Flash (*.swf)");
        dialog->selectFile(folder + "movie.swf");
        // The cast is needed because accept is protected in QFileDialog but public in QDialog. The
        // call is virtual and still ends up in the derived version.
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept checks the choice
    });
    uint32_t flags = platform::kOfnFileMustExist | platform::kOfnHideReadOnly;
    QString fileName, fileTitle;
    QString filter = "Все поддерживаемые файлы|*.swf;*.exe|Macromedia Flash (*.swf)|*.swf|Flash Projector (*.exe)|*.exe";
    ASSERT_TRUE(platform::ShowFileDialog(nullptr, flags, fileName, fileTitle, "swf", "Открыть файл Macromedia Flash...",
                                         filter, folder + "movie.swf", true));
    EXPECT_EQ(seenTitle, "Открыть файл Macromedia Flash...");
    EXPECT_EQ(fileName, folder + "movie.swf");
    EXPECT_EQ(fileTitle, "movie.swf");
    // The filter string is also an output: the list goes in, and the pattern of the chosen entry
    // comes back. The second entry was chosen, hence *.swf alone.
    EXPECT_EQ(filter, "*.swf");

    // A cancel empties what it hands back.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    // Set to a nonzero value on purpose, and the names still hold the results of the first call,
    // so the checks below show that a cancel clears them.
    flags = platform::kOfnOverwritePrompt;
    filter = "Сохранение без изменений|*.swf";
    EXPECT_FALSE(platform::ShowFileDialog(nullptr, flags, fileName, fileTitle, "", "Сохранить как...", filter, "", false));
    EXPECT_EQ(flags, 0u);
    EXPECT_TRUE(fileName.isEmpty());
    EXPECT_TRUE(fileTitle.isEmpty());
    EXPECT_TRUE(filter.isEmpty());
}

TEST_F(AppFolderFixture, FolderDialogDefaultsAndCancel)
{
    QString seenTitle, seenRoot;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seenTitle = dialog->windowTitle();
        seenRoot = dialog->directory().absolutePath();
        dialog->close();
    });
    uint32_t flags = 0;
    // Both strings start filled, so finding them empty later proves that the cancel cleared them.
    // The folder also serves as the place where the dialog opens.
    QString displayName = "x", folder = dir() + "cache";
    EXPECT_FALSE(platform::ShowFolderDialog(nullptr, flags, displayName, folder, ""));
    // The title passed in was empty, so this is the built-in default.
    EXPECT_EQ(seenTitle, "Select Folder:");
    EXPECT_EQ(seenRoot, QDir(dir() + "cache").absolutePath());
    EXPECT_EQ(flags, 0u);
    EXPECT_TRUE(displayName.isEmpty());
    EXPECT_TRUE(folder.isEmpty());
}

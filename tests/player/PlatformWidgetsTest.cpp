// The widget adapters: PNG icons, the dialog error texts, the top-most layer.

#include "PlayerFixture.h"

#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/PngPicture.h"
#include "platform/widgets/WindowServices.h"

#include <QImage>
#include <QPainter>

using player_test::AppFolderFixture;

TEST_F(AppFolderFixture, DrawPngIconAtNaturalSizeAndPoint)
{
    QImage icon(4, 3, QImage::Format_ARGB32);
    icon.fill(QColor(255, 0, 0));
    ASSERT_TRUE(icon.save(dir() + "icon.png"));

    QImage surface(20, 20, QImage::Format_ARGB32);
    surface.fill(Qt::white);
    {
        QPainter p(&surface);
        EXPECT_TRUE(platform::DrawPngIcon(dir() + "icon.png", p, 5, 7));
        EXPECT_FALSE(platform::DrawPngIcon(dir() + "missing.png", p, 0, 0));
        // Not a PNG: nothing drawn, nothing reported.
        QFile bmp(dir() + "fake.png");
        ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
        bmp.write("not a picture");
        bmp.close();
        EXPECT_FALSE(platform::DrawPngIcon(dir() + "fake.png", p, 0, 0));
    }
    EXPECT_EQ(surface.pixelColor(5, 7), QColor(255, 0, 0));
    EXPECT_EQ(surface.pixelColor(8, 9), QColor(255, 0, 0));
    EXPECT_EQ(surface.pixelColor(9, 9), QColor(Qt::white));
    EXPECT_EQ(surface.pixelColor(5, 10), QColor(Qt::white));
    EXPECT_EQ(surface.pixelColor(0, 0), QColor(Qt::white));
}

TEST(DialogErrors, MessagesAndBoxText)
{
    EXPECT_EQ(platform::DialogErrorMessage(0x3002), "A filename is invalid.");
    EXPECT_TRUE(platform::DialogErrorMessage(4).endsWith("instance handle was not provide."));
    EXPECT_EQ(platform::DialogErrorMessage(77), "Unknown Error");
    EXPECT_TRUE(platform::DialogErrorMessage(0xFFFF).startsWith("The dialog box could not be created.\rThe common dialog box function’s call"));
    EXPECT_EQ(platform::DialogErrorText(9, "DLG_GetOpenFileName"),
              "COMDLG32.DLL encountered the following error while calling the 'DLG_GetOpenFileName' function:\r\r"
              "Error Number = 9\rError Description = The common dialog box function was unable to allocate memory for "
              "internal structures.");
    EXPECT_FALSE(platform::CheckDialogError(true, "DLG_GetOpenFileName"));
}

TEST(WindowServices, TopMostKeepsGeometry)
{
    player_test::qapp();
    QWidget w;
    w.setGeometry(40, 50, 120, 90);
    w.show();
    platform::SetTopMost(&w, true);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.geometry(), QRect(40, 50, 120, 90));
    platform::SetTopMost(&w, false);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.geometry(), QRect(40, 50, 120, 90));
    EXPECT_FALSE(platform::ShellOpen(""));
}

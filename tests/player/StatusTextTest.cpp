// The time and frame texts, and the query values of gadget addresses.

#include "PlayerFixture.h"

#include "player/EncodeUrlText.h"
#include "player/TimeDisplay.h"

using player_test::AppFolderFixture;

TEST(GetTime, MinutesAndSecondsWithHalvesToEven)
{
    struct Row {
        int frame;
        double rate;
        const char* text;
    };
    for (const Row& r : {Row{750, 12, "1:02"}, Row{30, 12, "0:02"}, Row{42, 12, "0:04"}, Row{718, 12, "1:00"},
                         Row{120, 12, "0:10"}, Row{86400, 12, "120:00"}, Row{100, 0, "0:00"}, Row{0, 0, "0:00"},
                         Row{-1, 12, "0:00"}})
        EXPECT_EQ(player::GetTime(r.frame, r.rate), r.text) << r.frame << " at " << r.rate;
}

TEST(TimeInfoText, EachMode)
{
    struct Row {
        int mode;
        const char* text;
    };
    for (const Row& r : {Row{0, "Прошло времени: 0:02"}, Row{1, "Осталось времени: 0:06"}, Row{2, "Всего времени: 0:08"},
                         Row{3, "Прошло кадров: 30"}, Row{4, "Осталось кадров: 70"}, Row{5, "Всего кадров: 100"}})
        EXPECT_EQ(player::TimeInfoText(r.mode, 30, 100, 12).value_or("none"), r.text) << r.mode;
    EXPECT_FALSE(player::TimeInfoText(6, 30, 100, 12));
    EXPECT_FALSE(player::TimeInfoText(-1, 30, 100, 12));
    EXPECT_EQ(player::NextTimeMode(4), 5);
    EXPECT_EQ(player::NextTimeMode(5), 0);
    EXPECT_EQ(player::NextTimeMode(9), 0);
}

TEST(EncodeUrlText, EscapesLowCodesAndWritesUtf8)
{
    struct Row {
        const char* text;
        const char* encoded;
    };
    for (const Row& r : {Row{"A1 Я", "A%31%20%D0%AF"}, Row{"Файл", "%D0%A4%D0%B0%D0%B9%D0%BB"}, Row{"яр", "%D1%8F%D1%80"},
                         Row{"a&b=c?", "a%26b%3Dc%3F"}, Row{"~{}", "~{}"}, Row{"Ёё", "%D0%81%D1%91"},
                         Row{"«№»", "%C2%AB%E2%84%96%C2%BB"}, Row{"", ""}})
        EXPECT_EQ(player::EncodeUrlText(QString::fromUtf8(r.text)), r.encoded) << r.text;
}

TEST_F(AppFolderFixture, GadgetAddresses)
{
    EXPECT_EQ(player::WelcomeAddress("Файл не найден", "False"),
              dir() + "media/gadgets/welcome.swf?version=Vellumo 1.0.0&error=%D0%A4%D0%B0%D0%B9%D0%BB%20%D0%BD%D0%B5%20"
                      "%D0%BD%D0%B0%D0%B9%D0%B4%D0%B5%D0%BD&noanim=False");
    EXPECT_EQ(player::SoundPanelAddress(100, -100), dir() + "media/gadgets/sound.swf?volume=100&pan=-100");
}

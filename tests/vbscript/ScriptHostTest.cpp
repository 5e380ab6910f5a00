// The script host as the skin engine uses it: set-up in the loader's order,
// QObjects published with their members as globals or not, statements and
// expressions at global level, and the failures each operation reports.

#include "platform/ScriptHost.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Stands in for the main window: public state as properties, public methods as slots.
class FakeWindow : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "Caption")
    Q_PROPERTY(int XOffset MEMBER xOffset)
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(QObject* SWF READ swf)
public:
    int xOffset = 0;
    QString caption = QStringLiteral("Vellumo");
    // Not owned. The SWF property reads this pointer on each access, so it must be set before a
    // script uses SWF.
    QObject* child = nullptr;
    QStringList calls;
    QObject* swf() const { return child; }
public slots:
    void PlayMedia() { calls << QStringLiteral("PlayMedia"); }
    void ZoomFlash(double percent, int count) { calls << QStringLiteral("ZoomFlash %1 %2").arg(percent).arg(count); }
    QString FitText(const QString& text, int width) { return text.left(width); }
};

class FakeControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Width MEMBER width)
public:
    int width = 320;
};

class ScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.child = &control;
        ASSERT_TRUE(host.setLanguage("vbscript"));
        host.setSafeSubset(true);
        host.reset();
        // Must follow reset(), which drops published objects. The last argument, true, also makes
        // the window's members callable without the "Player." prefix.
        ASSERT_TRUE(host.addObject("Player", &window, true));
    }
    QVariant eval(const char* e)
    {
        QVariant v;
        EXPECT_TRUE(host.evaluate(e, v)) << host.error().description.toStdString();
        return v;
    }

    FakeWindow window;
    FakeControl control;
    // Declared last so that it is destroyed first, while the window and control it was given still
    // exist.
    platform::ScriptHost host;
};

TEST_F(ScriptHostTest, PlayerMembersAreGlobals)
{
    ASSERT_TRUE(host.addCode("Sub onLoad\n PlayMedia\n Player.ZoomFlash 150, 2\n XOffset = 12\nEnd Sub"));
    ASSERT_TRUE(host.executeStatement("onLoad")) << host.error().description.toStdString();
    // The script passes the whole number 150 to a double parameter, so this also checks the
    // argument conversion.
    EXPECT_EQ(window.calls, QStringList({"PlayMedia", "ZoomFlash 150 2"}));
    EXPECT_EQ(window.xOffset, 12);
    EXPECT_EQ(eval("FitText(\"Привет\", 3)").toString(), QStringLiteral("При"));
    // An object used as a value yields its default member, here Caption, named by the
    // DefaultMember class info.
    EXPECT_EQ(eval("Player & \"!\"").toString(), QStringLiteral("Vellumo!"));
    // 320 / 2 + 0 = 160: SkinXOffset is no member of the window, and an unset name counts as 0.
    EXPECT_EQ(eval("SWF.Width / 2 + SkinXOffset").toDouble(), 160.0);
    EXPECT_TRUE(eval("Player.SWF Is SWF").toBool());
}

TEST_F(ScriptHostTest, ElementsOnlyThroughTheirName)
{
    FakeControl button;
    ASSERT_TRUE(host.addObject("btnPlay", &button, false));
    // Names differ only in case, which makes them the same name to a script.
    EXPECT_FALSE(host.addObject("BTNPLAY", &button, false)) << "a name already published";
    EXPECT_EQ(host.error().number, 457);
    ASSERT_TRUE(host.executeStatement("btnPlay.Width = Player.SWF.Width - 20"));
    EXPECT_EQ(button.width, 300);
    // Published with false, so the button's Width is no global; the bare name is just a new, Empty
    // variable.
    EXPECT_TRUE(eval("IsEmpty(Width)").toBool());
}

TEST_F(ScriptHostTest, FailuresCarryNumberDescriptionAndLine)
{
    ASSERT_TRUE(host.addCode("Sub A\n x = 1\n Missing 1\nEnd Sub"));
    EXPECT_FALSE(host.executeStatement("A"));
    EXPECT_EQ(host.error().number, 13);
    EXPECT_EQ(host.error().description, QStringLiteral("Type mismatch: 'Missing'"));
    // Counted within the text given to addCode, where "Missing 1" is the third line, not within
    // the statement "A" that started the run.
    EXPECT_EQ(host.errorLine(), 3);
    EXPECT_FALSE(host.addCode("Sub B(\nEnd Sub"));
    EXPECT_EQ(host.error().source, QStringLiteral("Microsoft VBScript compilation error"));
    EXPECT_FALSE(host.setLanguage("JScript"));
    EXPECT_EQ(host.language(), QStringLiteral("VBScript"));
    // Starts with a valid value, so the check below proves that the failed call cleared it.
    QVariant v = 5;
    EXPECT_FALSE(host.evaluate("1 / 0", v));
    EXPECT_FALSE(v.isValid()) << "a failed expression is empty";
}

TEST_F(ScriptHostTest, ResetForgetsTheSkin)
{
    ASSERT_TRUE(host.addCode("Dim v: v = 3\nSub onLoad: v = 4: End Sub"));
    host.reset();
    EXPECT_FALSE(host.executeStatement("onLoad"));
    // Succeeds although SetUp already used this name, because reset() removed it.
    ASSERT_TRUE(host.addObject("Player", &window, true));
    EXPECT_TRUE(eval("IsEmpty(v)").toBool());
}

TEST_F(ScriptHostTest, DeadQObjectFailsInsteadOfCrashing)
{
    auto* temp = new FakeControl;
    ASSERT_TRUE(host.addObject("temp", temp, false));
    // Deleted while still published: the host has to notice this on the next access and report
    // error 424.
    delete temp;
    EXPECT_FALSE(host.executeStatement("temp.Width = 1"));
    EXPECT_EQ(host.error().number, 424);
}

} // namespace

#include "ScriptHostTest.moc"

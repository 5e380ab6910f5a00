// The host-object seam: objects published by the program, their members as
// globals or only through their name, default members, enumeration,
// identity, host errors, and the engine operations the skin host uses.

#include "ScriptRunner.h"

#include "vbscript/Convert.h"
#include "vbscript/Engine.h"
#include "vbscript/Interpreter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using vbs::CallStatus;
using vbs::Variant;

// A test double for the program's objects: named properties, methods that
// record their calls, an optional default property and optional items.
class FakeObject : public vbs::Object {
public:
    // What TypeName shows to a script. Tests that leave it alone see "Fake".
    std::string name = "Fake";
    std::map<std::string, Variant> props;                              // lower-case keys
    // Looked up by exact text like props, so these keys must be lower case too: a script's
    // PlayMedia arrives as "playmedia".
    std::map<std::string, std::function<CallStatus(std::vector<Variant>&, Variant&)>> methods;
    std::string defaultProp;                                           // empty: none
    std::vector<Variant> items;
    // While this is false, enumerate fails even if items has entries.
    bool enumerable = false;
    // Gets one entry per method call, the name and the argument count, as in "add(2)". Property
    // reads and writes leave no trace here.
    std::string log;

    std::string typeName() const override { return name; }
    // Answers for properties and methods alike, though assign accepts only properties.
    bool hasMember(std::string_view k) const override { return props.count(std::string(k)) || methods.count(std::string(k)); }
    CallStatus invoke(std::string_view key, std::vector<Variant>& args, Variant& result) override
    {
        // An empty key asks for the default member. Without a defaultProp the key stays empty,
        // finds nothing in the maps these tests fill, and the call ends in 438.
        std::string k = key.empty() ? defaultProp : std::string(key);
        // Methods win over properties of the same name. The call is logged before it runs, so a
        // method that fails is recorded as well.
        if (auto m = methods.find(k); m != methods.end()) {
            log += k + "(" + std::to_string(args.size()) + ")";
            return m->second(args, result);
        }
        // Properties take no arguments here. Reading one with arguments falls through to the same
        // failure as an unknown name.
        if (auto p = props.find(k); p != props.end() && args.empty()) {
            result = p->second;
            return CallStatus::ok();
        }
        return CallStatus::fail(438);
    }
    // Writes to existing properties only and never adds one, so a misspelt name in a script fails
    // with 438 instead of passing unnoticed. The last parameter is ignored.
    CallStatus assign(std::string_view key, std::vector<Variant>& args, const Variant& value, bool) override
    {
        std::string k = key.empty() ? defaultProp : std::string(key);
        if (!props.count(k) || !args.empty())
            return CallStatus::fail(438);
        props[k] = value;
        return CallStatus::ok();
    }
    CallStatus enumerate(std::vector<Variant>& out) override
    {
        if (!enumerable)
            return CallStatus::fail(451);
        // Hands out a copy, so later changes to items do not alter a list already returned.
        out = items;
        return CallStatus::ok();
    }
};

// Gives each test its own engine with Out and Player published. Player leads on to two more fakes,
// through SWF and Items. The button is created but not published, so that a test can choose its
// name and the moment it appears.
class HostBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.setTimeLimitMs(5000);
        echo = vbs::Ref<vbs::Object>(vbstest::makeEchoObject(output, engine));
        ASSERT_TRUE(engine.addObject("Out", echo.get(), false).hasValue());

        swf = vbs::makeRef<FakeObject>();
        swf->name = "FlashControl";
        // As the default property, this number is what Player.SWF yields in an expression:
        // Player.SWF + 1 gives 321.
        swf->props["width"] = Variant::lng(320);
        swf->defaultProp = "width";

        list = vbs::makeRef<FakeObject>();
        list->enumerable = true;
        list->items = {Variant::string("a"), Variant::integer(1), Variant::string("b")};

        player = vbs::makeRef<FakeObject>();
        player->name = "frmMain";
        player->props["xoffset"] = Variant::integer(0);
        player->props["caption"] = Variant::string("Vellumo");
        player->props["swf"] = Variant::object(swf.get());
        player->props["items"] = Variant::object(list.get());
        player->defaultProp = "caption";
        player->methods["playmedia"] = [](std::vector<Variant>&, Variant&) { return CallStatus::ok(); };
        // Checks its own argument count, as the engine passes on whatever the script wrote. A true
        // result from binaryOp means the addition failed and becomes a type mismatch.
        player->methods["add"] = [](std::vector<Variant>& a, Variant& r) {
            if (a.size() != 2)
                return CallStatus::fail(450);
            return vbs::binaryOp(vbs::BinOp::Add, a[0], a[1], r) ? CallStatus::fail(13) : CallStatus::ok();
        };
        player->methods["fail"] = [](std::vector<Variant>&, Variant&) { return CallStatus::fail(5, "custom failure"); };
        // The last argument makes Player's members usable as plain globals, so XOffset and
        // Player.XOffset are the same property. Out is published with false and is reached only by
        // name.
        ASSERT_TRUE(engine.addObject("Player", player.get(), true).hasValue());

        button = vbs::makeRef<FakeObject>();
        button->props["visible"] = Variant::boolean(true);
    }

    // Runs code that is expected to succeed. The ASSERT leaves only this helper, so after a
    // failure the calling test is marked as failed but still continues.
    void run(const char* code)
    {
        auto st = engine.addCode(code);
        ASSERT_TRUE(st.hasValue()) << engine.lastError().describe();
    }

    vbs::Engine engine;
    std::string output;
    vbs::Ref<vbs::Object> echo;
    // The test keeps its own reference to each object, so they outlive engine.reset() and count
    // towards refCount().
    vbs::Ref<FakeObject> player, swf, list, button;
};

TEST_F(HostBinding, MembersAsGlobalsAreTheSameCalls)
{
    run("PlayMedia\nPlayer.PlayMedia\nXOffset = 5\nOut.Echo XOffset + Player.XOffset, Add(2, 3), Player.Add(1, 1)\n"
        "Sub S: XOffset = XOffset + 1: PlayMedia: End Sub\nS");
    // Both spellings must reach the object in the order written: two PlayMedia calls, two Add
    // calls, then the PlayMedia inside S. XOffset is set to 5, so the sum prints 10, and S raises
    // it to 6.
    EXPECT_EQ(player->log, "playmedia(0)playmedia(0)add(2)add(2)playmedia(0)");
    EXPECT_EQ(player->props["xoffset"].intValue(), 6);
    EXPECT_EQ(output, "10 5 2\n");
}

TEST_F(HostBinding, ElementMembersOnlyThroughTheirName)
{
    ASSERT_TRUE(engine.addObject("btnPlay", button.get(), false).hasValue());
    // The bare Visible is not the button's member but an undeclared variable, hence Empty.
    run("btnPlay.Visible = False\nOut.Echo btnPlay.Visible, IsEmpty(Visible)");
    EXPECT_EQ(output, "False True\n");
    EXPECT_FALSE(button->props["visible"].boolValue());
}

TEST_F(HostBinding, ObjectsPublishedAfterTheCodeReachItsProcedures)
{
    // btnPlay is unknown when this procedure is compiled, so the name has to be resolved when
    // onLoad runs.
    run("Sub onLoad: btnPlay.Visible = 0: Out.Echo TypeName(btnPlay): End Sub");
    ASSERT_TRUE(engine.addObject("btnPlay", button.get(), false).hasValue());
    ASSERT_TRUE(engine.executeStatement("onLoad").hasValue()) << engine.lastError().describe();
    EXPECT_EQ(output, "Fake\n");
}

TEST_F(HostBinding, DefaultMembersEnumerationAndIdentity)
{
    // Where a plain value is needed the object's default member stands in: Player prints its
    // caption and Player.SWF its width of 320. Is compares the objects themselves, and two reads
    // of Player.SWF give the same one.
    run("Out.Echo Player, \"w=\" & Player.SWF, Player.SWF + 1\n"
        "For Each it In Player.Items: s = s & it: Next\nOut.Echo s\n"
        "Set a = Player.SWF\nOut.Echo a Is Player.SWF, a Is Player, Player Is Nothing, TypeName(a)");
    EXPECT_EQ(output, "Vellumo w=320 321\na1b\nTrue False False FlashControl\n");
}

TEST_F(HostBinding, ObjectWithoutItemsIsNotACollection)
{
    // Player never sets enumerable, so its enumerate refuses with 451 and the loop reports that
    // number.
    ASSERT_FALSE(engine.addCode("For Each x In Player: Next").hasValue());
    EXPECT_EQ(engine.lastError().number, 451);
}

TEST_F(HostBinding, HostErrorsCarryTheirNumberAndText)
{
    ASSERT_FALSE(engine.addCode("x = 1\nPlayer.Fail").hasValue());
    EXPECT_EQ(engine.lastError().number, 5);
    EXPECT_EQ(engine.lastError().description, "custom failure");
    EXPECT_EQ(engine.lastError().line, 2);
    // Under Resume Next the same host error lands in Err, also when Fail is called as a global.
    // The unknown member Nope then replaces it with 438.
    run("On Error Resume Next\nFail\nOut.Echo Err.Number, Err.Description\nPlayer.Nope\nOut.Echo Err.Number");
    EXPECT_EQ(output, "5 custom failure\n438\n");
}

TEST_F(HostBinding, PublishedNamesAreUniqueAndReadOnly)
{
    // Names are compared without regard to case, so "player" collides with the published "Player".
    EXPECT_FALSE(engine.addObject("player", button.get(), false).hasValue());
    ASSERT_FALSE(engine.addCode("Set Player = Nothing").hasValue());
    EXPECT_EQ(engine.lastError().number, 501);
}

TEST_F(HostBinding, StatementsAndExpressionsRunAtGlobalLevel)
{
    run("Dim v: v = 3\nFunction Half(n): Half = n / 2: End Function");
    auto e = engine.evaluate("v * 2");
    ASSERT_TRUE(e.hasValue());
    EXPECT_EQ(e->intValue(), 6);
    ASSERT_TRUE(engine.executeStatement("v = Half(40): X = 1: Y = 2").hasValue());
    // The cached text sees the new values, and new globals are visible to later texts.
    e = engine.evaluate("v * 2");
    ASSERT_TRUE(e.hasValue());
    // Half(40) makes v 20, so the same expression now gives 40. The / operator yields a real
    // number, which is why realValue is read here and intValue above.
    EXPECT_EQ(e->realValue(), 40.0);
    e = engine.evaluate("X + Y");
    ASSERT_TRUE(e.hasValue());
    EXPECT_EQ(e->intValue(), 3);
}

TEST_F(HostBinding, FailingExpressionReportsAndLeavesEngineUsable)
{
    // Two kinds of failure one after the other: the default width 320 divided by zero at run time,
    // then a text that does not compile. Each must replace lastError, and neither may spoil the
    // next evaluation.
    auto e = engine.evaluate("Player.SWF / 0");
    ASSERT_FALSE(e.hasValue());
    EXPECT_EQ(engine.lastError().number, 11);
    EXPECT_FALSE(engine.evaluate("1 +").hasValue());
    EXPECT_EQ(engine.lastError().number, 1023);
    EXPECT_TRUE(engine.evaluate("1 + 1").hasValue());
}

TEST_F(HostBinding, ResetDiscardsCodeVariablesAndObjects)
{
    run("Sub OldSkin: Out.Echo \"old\": End Sub\nDim kept: kept = 1");
    ASSERT_TRUE(engine.executeStatement("OldSkin").hasValue());
    engine.reset();
    ASSERT_TRUE(engine.addObject("Player", player.get(), true).hasValue()) << "names are free again";
    // With its code gone, OldSkin is just an unknown name, and calling one gives a type mismatch
    // that names it.
    auto st = engine.executeStatement("OldSkin");
    ASSERT_FALSE(st.hasValue());
    EXPECT_EQ(engine.lastError().number, 13);
    EXPECT_EQ(engine.lastError().description, "Type mismatch: 'OldSkin'");
    // The old variable held 1. Reading the name now yields a new, Empty variable.
    auto e = engine.evaluate("IsEmpty(kept)");
    ASSERT_TRUE(e.hasValue());
    EXPECT_TRUE(e->boolValue());
}

TEST_F(HostBinding, ResetFromAHostCallStopsTheOldScriptQuietly)
{
    // A skin button that loads another skin resets the engine under its own statement.
    player->methods["loadnewskin"] = [this](std::vector<Variant>&, Variant&) {
        // Runs while Click is still executing, so the engine drops the code it is in the middle
        // of. The lambda itself survives because the test, not only the engine, holds player.
        engine.reset();
        // Reset has also removed Out, so it must be published again before NewSkin can print. The
        // lambda returns a value, so ASSERT cannot be used in it. The statements after run show
        // whether both steps worked.
        base::ignoreError(engine.addObject("Out", echo.get(), false), "fresh after reset");
        base::ignoreError(engine.addCode("Sub NewSkin: Out.Echo \"new\": End Sub\nDim g: g = 1"), "checked below");
        return CallStatus::ok();
    };
    run("Sub Click\n LoadNewSkin\n Out.Echo \"old code goes on\"\nEnd Sub");
    // The interrupted statement must count as a success, and the Echo after LoadNewSkin must not
    // run: only "new" may appear in the output.
    ASSERT_TRUE(engine.executeStatement("Click").hasValue()) << engine.lastError().describe();
    ASSERT_TRUE(engine.executeStatement("NewSkin").hasValue()) << engine.lastError().describe();
    EXPECT_EQ(output, "new\n");
}

TEST_F(HostBinding, ResetFreesScriptObjectsCaughtInCycles)
{
    ASSERT_TRUE(engine.addObject("btn", button.get(), false).hasValue());
    // The two nodes refer to each other, so clearing a and b leaves both alive, and the first
    // still holds the button. Counting references alone would never free them.
    run("Class Node: Public Other, Held: End Class\nSet a = New Node: Set b = New Node\n"
        "Set a.Other = b: Set b.Other = a: Set a.Held = btn\nSet a = Nothing: Set b = Nothing");
    EXPECT_EQ(button->refCount(), 3u) << "the test, the published name and the unreachable cycle";
    engine.reset();
    // Reset must break the cycle and drop the published name, which leaves only the test's own
    // reference.
    EXPECT_EQ(button->refCount(), 1u);
}

TEST_F(HostBinding, DragCoordinateStatementsDoNotPileUp)
{
    // Every pointer move runs "X=<x>" and "Y=<y>": distinct texts without end.
    run("Sub OnDrag: Out.Echo X + Y: End Sub");
    // Three times as many different texts as the cache may hold, so entries have to be given up
    // along the way.
    for (int i = 0; i < 3 * int(vbs::UnitCache::kMaxEntries); ++i)
        ASSERT_TRUE(engine.executeStatement("X=" + std::to_string(i)).hasValue());
    ASSERT_TRUE(engine.executeStatement("Y=1").hasValue());
    ASSERT_TRUE(engine.executeStatement("OnDrag").hasValue());
    // The last X is 3 * kMaxEntries - 1, and Y adds 1. Dropping cached statements must not lose
    // the variables they set.
    EXPECT_EQ(output, std::to_string(3 * vbs::UnitCache::kMaxEntries) + "\n");
    EXPECT_LE(engine.interpreter().stmtCache.size(), vbs::UnitCache::kMaxEntries + 1);
}

TEST_F(HostBinding, SafeSubsetRefusesUnknownObjects)
{
    // The fixture never sets this, so it is the engine's starting state. The refusal is an
    // ordinary run-time error, 429, that names the requested class.
    EXPECT_TRUE(engine.safeSubset());
    ASSERT_FALSE(engine.addCode("Set fs = CreateObject(\"Scripting.FileSystemObject\")").hasValue());
    EXPECT_EQ(engine.lastError().number, 429);
    EXPECT_EQ(engine.lastError().description, "ActiveX component can't create object: 'Scripting.FileSystemObject'");
}

} // namespace

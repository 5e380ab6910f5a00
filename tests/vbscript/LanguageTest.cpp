// The language, statement by statement and rule by rule: each row is a small
// script and the exact lines its Out.Echo calls print.

#include "ScriptRunner.h"

#include <gtest/gtest.h>

namespace {

// One row of the table below. All three members point at string literals, which live as long as
// the program, so googletest can copy rows freely and the copies stay valid. The table fills the
// members by position: swapping script and expected would still compile, and the test would then
// run the expected text as a script.
struct Case {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores; googletest rejects other names when it registers the tests.
    const char* name;
    const char* script;
    // Everything Out.Echo must print, as UTF-8: arguments parted by one blank, and \n after each
    // call, the last one included. In ForNext the first line is "10,7,4,1, -2" because the script
    // puts a comma after each number, Echo then adds its blank, and i has already stepped from 1
    // to -2 when the loop ends. Some scripts append "|" to a value so that trailing blanks or an
    // empty string show up in the line.
    const char* expected;
};

const Case kCases[] = {
    // ---- literals, names, lines ----
    {"Literals", R"vb(Out.Echo 1, 1.5, "a""b", &HFF, &H8000, &O17, True, #2000-01-02#, .5)vb",
     "1 1.5 a\"b 255 -32768 15 True 1/2/2000 0.5\n"},
    {"CaseContinuationComments", "DIM Xy: xY = 3 _\n  + 4 ' a comment\nREM another\nout.ECHO XY ' end\n", "7\n"},
    {"Constants", "Const K = 5, S = \"s\", N = -2\nOut.Echo K, S, N, vbCrLf = Chr(13) & Chr(10), vbRed, vbTextCompare, vbObjectError",
     "5 s -2 True 255 1 -2147221504\n"},
    {"OptionExplicitWithDeclarations", "Option Explicit\nDim a, b(1)\na = 1: b(1) = 2\nOut.Echo a + b(1)", "3\n"},

    // ---- Variant coercions ----
    {"IntegerPromotion", "Out.Echo TypeName(32767 + 1), TypeName(2147483647 + 1), TypeName(1 + 1), TypeName(1.5 + 1), TypeName(CByte(200) + CByte(100))",
     "Long Double Integer Double Integer\n"},
    {"PlusWithStrings", R"vb(Out.Echo "1" + "2", "1" + 2, 1 & 2, TypeName("1" + 2), "a" + Empty)vb", "12 3 12 Double a\n"},
    {"EmptyAndNull", R"vb(Out.Echo IsEmpty(x), x + 1, "a" & x & "b", IsNull(Null + 1), IsNull(Null & Null), "a" & Null)vb",
     "True 1 ab True True a\n"},
    {"Comparisons", R"vb(Out.Echo 1 < 2, "a" < "b", "B" < "a", 10 < 9, "10" < "9", Empty = 0, Empty = "", IsNull(Null = 1))vb",
     "True True True False True True True True\n"},
    {"StringNumberComparison", "s = \"10\": n = 10\nOut.Echo s = 10, s > 9, s = n, s > n", "True True False True\n"},
    {"LogicalAndBitwise", "Out.Echo True And False, 12 And 10, 12 Or 3, Not 0, Not True, 5 Xor 3, True Eqv True, False Imp True, TypeName(True And 1)",
     "False 8 15 -1 False 6 True True Integer\n"},
    {"NullLogic", "Out.Echo IsNull(Null And True), Null And False, Null Or True, IsNull(Not Null)", "True False True True\n"},
    {"IntDivModRounding", R"vb(Out.Echo 7 \ 2, -7 \ 2, 7.5 \ 2, 7 Mod -3, 5.5 Mod 2, CInt(2.5), CInt(3.5), CLng(-2.5), Round(-1.5), Round(2.5), Round(1.25, 1))vb",
     "3 -3 4 1 0 2 4 -2 -2 2 1.2\n"},
    {"PowerAndUnaryMinus", "Out.Echo -2 ^ 2, 2 ^ -1, 2 ^ 3 ^ 2, -(-3)", "-4 0.5 64 3\n"},
    {"NumberTexts", "Out.Echo 1/3, 1E+20 * 10, 0.1 + 0.2, 1/4, 100000 * 100000, CSng(1/3), 1E-5, 123456789012345678",
     "0.333333333333333 1E+21 0.3 0.25 10000000000 0.3333333 1E-05 1.23456789012346E+17\n"},
    {"Currency", "Out.Echo CCur(1.23456), TypeName(CCur(1) + 1), CCur(10) / 4, CCur(0.5) * 3", "1.2346 Currency 2.5 1.5\n"},
    {"Conversions", R"vb(Out.Echo CBool("true"), CBool(0), CInt("12"), CDbl("1.5e3"), CStr(True), Hex(-1), Hex(CLng(-1)), Oct(8), CLng("&H10"))vb",
     "True False 12 1500 True FFFF FFFFFFFF 10 16\n"},
    {"CharacterCodes", R"vb(Out.Echo Asc("A"), Chr(66), AscW("Б"), ChrW(1041), Asc("Б"), Chr(193))vb", "65 B 1041 Б 193 Б\n"},
    {"TypeNames", "Dim a(2)\nOut.Echo TypeName(1), TypeName(1.5), TypeName(\"s\"), TypeName(Empty), TypeName(Null), TypeName(Nothing), TypeName(a), VarType(a), VarType(\"s\"), TypeName(CByte(1)), TypeName(True), TypeName(Now)",
     "Integer Double String Empty Null Nothing Variant() 8204 8 Byte Boolean Date\n"},
    {"Predicates", R"vb(Out.Echo IsNumeric("1.5"), IsNumeric("x"), IsNumeric(Empty), IsDate("1/1/2000"), IsDate("x"), IsArray(Array()), IsObject(Nothing))vb",
     "True False True True False True True\n"},

    // ---- built-in functions ----
    {"StringFunctions", R"vb(Out.Echo Len("abc"), Left("abc", 2), Right("abc", 2), Mid("abcdef", 2, 3), Mid("abc", 5) & "|", InStr(1, "aXbX", "x", 1), InStr("abc", "z"), InStrRev("aXbX", "X"), LCase("ÄБ"), UCase("äб"), Trim("  a  ") & "|", StrReverse("abc"), String(3, "z"), StrComp("a", "B", 1))vb",
     "3 ab bc bcd | 2 0 4 äб ÄБ a| cba zzz -1\n"},
    {"ReplaceSplitJoinFilter", R"vb(Out.Echo Replace("abcabc", "b", "-"), Replace("abcabc", "B", "-", 1, -1, 1), Replace("abcabc", "b", "-", 3), Join(Split("a b  c"), "|"), UBound(Split("")), Join(Filter(Array("ab", "cd", "abc"), "ab"), ","), Join(Split("a,b,c", ",", 2), "|"))vb",
     "a-ca-c a-ca-c ca-c a|b||c -1 ab,abc a|b,c\n"},
    {"ByteFunctions", R"vb(Out.Echo LenB("ab"), LeftB("ab", 2), MidB("abc", 3, 2), RightB("abc", 2), InStrB("abc", "b"), AscB("A"), ChrB(65))vb",
     "4 a b c 3 65 A\n"},
    {"Maths", "Out.Echo Abs(-3), Sgn(-2), Int(-2.5), Fix(-2.5), Sqr(16), Exp(0), Log(1), Atn(1) * 4, RGB(1, 2, 3)",
     "3 -1 -3 -2 4 1 0 3.14159265358979 197121\n"},
    {"Dates", "d = DateSerial(2024, 2, 29)\nOut.Echo d, Year(d), Month(d), Day(d), Weekday(d), DateAdd(\"m\", 1, #1/31/2024#), DateDiff(\"d\", #1/1/2024#, #3/1/2024#), CDate(\"2024-02-29 13:05:09\"), TimeSerial(25, 0, 0), DatePart(\"q\", d)",
     "2/29/2024 2024 2 29 5 2/29/2024 60 2/29/2024 1:05:09 PM 12/31/1899 1:00:00 AM 1\n"},
    {"DateNames", "Out.Echo MonthName(2), MonthName(2, True), WeekdayName(1), WeekdayName(2, True)", "February Feb Sunday Mon\n"},
    {"Formatting", R"vb(Out.Echo FormatNumber(1234.567, 2), FormatNumber(-0.5, 1, 0), FormatPercent(0.256, 1), FormatCurrency(-3), FormatDateTime(#1/2/2003 4:05:06 PM#, 4), Escape("a b&"), Unescape("%41%u0411"))vb",
     "1,234.57 -.5 25.6% ($3.00) 16:05 a%20b%26 AБ\n"},
    {"RandomNumbers", "x = Rnd(-1): a = Rnd: x = Rnd(-1): b = Rnd\nOut.Echo a = b, a >= 0 And a < 1", "True True\n"},

    // ---- statements ----
    {"IfForms", "x = 2\nIf x = 1 Then Out.Echo \"one\" Else Out.Echo \"not one\"\nIf x > 5 Then\n Out.Echo \"big\"\nElseIf x > 1 Then\n Out.Echo \"mid\"\nElse\n Out.Echo \"small\"\nEnd If\nIf x Then Out.Echo \"a\": Out.Echo \"b\"",
     "not one\nmid\na\nb\n"},
    {"SelectCase", "For Each v In Array(1, 4, 9, 20)\n Select Case v\n Case 1, 2: r = \"low\"\n Case 3 To 5: r = \"range\"\n Case Is >= 19: r = \"is\"\n Case Else: r = \"else\"\n End Select\n s = s & r & \" \"\nNext\nSelect Case LCase(\"X\")\n Case \"y\": s = s & \"y\"\n Case \"x\": s = s & \"x\"\nEnd Select\nSelect Case 0\n Case 1: s = s & \"none\"\nEnd Select\nOut.Echo s",
     "low range else is x\n"},
    {"ForNext", "For i = 10 To 1 Step -3: s = s & i & \",\": Next\nOut.Echo s, i\nFor x = 0 To 1 Step 0.25: n = n + 1: Next\nOut.Echo n\nFor i = 1 To 10\n If i = 3 Then Exit For\nNext\nOut.Echo i",
     "10,7,4,1, -2\n5\n3\n"},
    {"ForEach", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1: d.Add \"b\", 2\nFor Each k In d: s = s & k & d(k): Next\nFor Each v In Array(1, Array(2, 3), 4)\n If IsArray(v) Then Exit For\n s = s & v\nNext\nOut.Echo s", "a1b21\n"},
    {"DoLoops", "i = 0\nDo While i < 3: i = i + 1: Loop\nDo: i = i - 1: Loop Until i <= 0\nDo Until i = 2: i = i + 1: Loop\nDo\n i = i + 1\n If i = 5 Then Exit Do\nLoop\nOut.Echo i\nWhile i > 0: i = i - 2: Wend\nOut.Echo i\nDo\n While True\n  Exit Do\n Wend\nLoop\nOut.Echo \"out\"",
     "5\n-1\nout\n"},
    {"SubsAndFunctions", "Sub S(a, b): Out.Echo a + b: End Sub\nFunction F(n)\n If n > 2 Then Exit Function\n F = n * 10\nEnd Function\nS 1, 2\nCall S(3, 4)\nOut.Echo F(2), IsEmpty(F(3))\nFunction Fact(n): If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function\nOut.Echo Fact(10)",
     "3\n7\n20 True\n3628800\n"},
    {"ByRefByVal", "Sub Bump(ByRef a, ByVal b): a = a + 1: b = b + 1: End Sub\nx = 1: y = 1\nBump x, y\nOut.Echo x, y\nBump (x), y\nOut.Echo x\nFunction F(a): a = 10: F = 1: End Function\nz = 0: r = F(z)\nOut.Echo z\nSub Outer(q): Bump q, 0: End Sub\nOuter z\nOut.Echo z",
     "2 1\n2\n10\n11\n"},
    {"ByRefArrayElements", "Sub Swap(a, b): Dim t: t = a: a = b: b = t: End Sub\nSub Grow(ByRef x): ReDim Preserve arr(5): x = \"kept\": End Sub\narr = Array(1, 2, 3)\nSwap arr(0), arr(2)\nOut.Echo Join(arr, \",\")\nGrow arr(1)\nOut.Echo UBound(arr), arr(1)",
     "3,2,1\n5 kept\n"},
    {"Arrays", "a = Array(1, 2): b = a: b(0) = 9\nOut.Echo a(0), b(0)\nDim m(1, 2): m(1, 2) = 5\nOut.Echo UBound(m, 1), UBound(m, 2), m(1, 2), LBound(m)\nReDim r(2): r(2) = \"x\"\nReDim Preserve r(4)\nOut.Echo UBound(r), r(2)\nErase m\nOut.Echo IsEmpty(m(1, 2))\nReDim r(1)\nOut.Echo IsEmpty(r(1))",
     "1 9\n1 2 5 0\n4 x\nTrue\nTrue\n"},
    {"With", "Set d = CreateObject(\"Scripting.Dictionary\")\nWith d\n .Add \"a\", 1\n .Item(\"b\") = 2\n Out.Echo .Count, .Item(\"a\") + .Item(\"b\")\nEnd With", "2 3\n"},

    // ---- classes ----
    {"ClassFieldsAndMethods", "Class Counter\n Public Count\n Private Sub Class_Initialize: Count = 10: End Sub\n Public Sub Add(n): Count = Count + n: Twice: End Sub\n Private Sub Twice: Me.Count = Count * 2: End Sub\nEnd Class\nSet c = New Counter\nc.Add 5\nOut.Echo c.Count, TypeName(c)",
     "30 Counter\n"},
    {"ClassProperties", "Class C\n Private m, mo\n Property Get V: V = m * 2: End Property\n Property Let V(x): m = x: End Property\n Property Get O: Set O = mo: End Property\n Property Set O(x): Set mo = x: End Property\n Public Default Function Item(i): Item = i * 2: End Function\nEnd Class\nSet c = New C\nc.V = 5\nSet c.O = c\nOut.Echo c.V, c(21), c.O.V, c.O Is c",
     "10 42 10 True\n"},
    {"PropertyArgumentsAndExit", "Class Grid\n Private m(2)\n Property Get Cell(i)\n  If i > 2 Then Exit Property\n  Cell = m(i)\n End Property\n Property Let Cell(i, v): m(i) = v: End Property\nEnd Class\nSet g = New Grid\ng.Cell(1) = \"x\"\nOut.Echo g.Cell(1), IsEmpty(g.Cell(5))",
     "x True\n"},
    {"NestedWith", "Class P: Public Name, Child: End Class\nSet a = New P: Set a.Child = New P\nWith a\n .Name = \"outer\"\n With .Child\n  .Name = \"inner\"\n End With\n Out.Echo .Name, .Child.Name\nEnd With", "outer inner\n"},
    {"ClassTerminate", "Class T\n Public Name\n Private Sub Class_Terminate: Out.Echo \"bye \" & Name: End Sub\nEnd Class\nSet t = New T: t.Name = \"one\"\nOut.Echo \"a\"\nSet t = Nothing\nOut.Echo \"b\"\nSub Scope: Dim u: Set u = New T: u.Name = \"two\": End Sub\nScope\nOut.Echo \"c\"",
     "a\nbye one\nb\nbye two\nc\n"},
    {"ObjectIdentity", "Class C: End Class\nSet a = New C: Set b = a\nOut.Echo a Is b, a Is New C, a Is Nothing, Nothing Is Nothing", "True False False True\n"},
    {"DefaultPropertyInExpressions", "Class V\n Public Default Property Get Value: Value = 7: End Property\nEnd Class\nClass N: End Class\nSet v = New V\nOut.Echo v + 1, \"x\" & v\nx = v\nOut.Echo TypeName(x), VarType(v), VarType(New N), TypeName(v)", "8 x7\nInteger 2 9 V\n"},

    // ---- errors handled by scripts ----
    {"OnErrorResumeNext", "On Error Resume Next\nx = 1 / 0\nOut.Echo Err.Number, Err.Description, Err.Source\nErr.Clear\nOut.Echo Err.Number\nErr.Raise 1000, \"me\", \"custom\"\nOut.Echo Err.Number, Err.Source, Err.Description\nOn Error GoTo 0\nOut.Echo Err.Number",
     "11 Division by zero Microsoft VBScript runtime error\n0\n1000 me custom\n0\n"},
    {"ErrorInCalleeResumesCaller", "Sub Bad: x = 1 / 0: Out.Echo \"not here\": End Sub\nOn Error Resume Next\nBad\nOut.Echo \"after\", Err.Number", "after 11\n"},
    {"ErrorInIfConditionRunsThen", "On Error Resume Next\nIf 1 / 0 Then Out.Echo \"then\" Else Out.Echo \"else\"", "then\n"},
    {"ErrRaiseStandardNumber", "On Error Resume Next\nErr.Raise 9\nOut.Echo Err.Number, Err.Description", "9 Subscript out of range\n"},

    // ---- the engine inside the language ----
    {"ExecuteEvalGetRef", "Execute \"a = 1: b = a + 1\"\nOut.Echo Eval(\"a + b\")\nFunction Twice(x): Twice = 2 * x: End Function\nSet f = GetRef(\"Twice\")\nOut.Echo f(21)\nExecuteGlobal \"Sub G: Out.Echo \"\"g\"\": End Sub\"\nG\nSub L: Dim v: v = 5: Execute \"v = v * 2\": Out.Echo v: End Sub\nL",
     "3\n42\ng\n10\n"},

    // ---- built-in objects ----
    {"Dictionary", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.CompareMode = 1\nd.Add \"Key\", 1\nd(2) = \"two\"\nOut.Echo d.Exists(\"KEY\"), d.Exists(\"2\"), d.Count, Join(d.Keys, \",\"), d.Item(2)\nd.Remove \"key\"\nx = d(\"new\")\nOut.Echo d.Count, Join(d.Items, \"|\")\nd.Key(2) = \"k\"\nOut.Echo d(\"k\")",
     "True False 2 Key,2 two\n2 two|\ntwo\n"},
    {"RegExp", "Set re = New RegExp\nre.Pattern = \"(\\w)(\\d+)\"\nre.Global = True\nSet ms = re.Execute(\"a1 b22 c333\")\nOut.Echo ms.Count, ms(1).Value, ms(1).FirstIndex, ms(2).SubMatches(1)\nOut.Echo re.Replace(\"a1 b22\", \"$2$1\"), re.Test(\"zz\")\nre.IgnoreCase = True: re.Pattern = \"^abc$\"\nOut.Echo re.Test(\"ABC\")",
     "3 b22 3 333\n1a 22b False\nTrue\n"},
};

// Holds no state and needs no SetUp, since the engine is created and destroyed inside runScript
// for each test. Rows can therefore run in any order, or alone through a test filter. The template
// argument must match the element type of the table, as the rows are handed over as parameters.
class Language : public ::testing::TestWithParam<Case> {};

// Shared body for the whole table: fetch the row, run its script, require success, then compare
// the text. A failing row does not stop the others, because googletest registers each as a
// separate test. Errors that a script handles itself count as success: in OnErrorResumeNext, 1 / 0
// only sets Err.Number to 11 and the run carries on, so that number is checked through the printed
// text and not through r.ok.
TEST_P(Language, PrintsExpectedLines)
{
    // googletest owns the parameter and keeps it for the whole test, so a reference is enough.
    const Case& c = GetParam();
    // Compiles and runs the script in one call, under the runner's time limit of 5000 ms, which is
    // there so that a loop whose exit condition breaks cannot hang the test run. Both kinds of
    // failure, in compiling or in running, arrive here as r.ok being false.
    auto r = vbstest::runScript(c.script);
    // ASSERT and not EXPECT: after an unhandled error the output is only partial, and comparing it
    // would add a second, misleading failure. The message includes the lines printed so far
    // because they show how far the script got; if ClassTerminate stopped after "a" and "bye one",
    // the fault would lie after the first object's release. r.error is filled only on failure,
    // which is the only time this message is built.
    ASSERT_TRUE(r.ok) << r.error.describe() << "\noutput so far:\n" << r.output;
    // Compares the whole text at once, so an extra, missing or reordered line fails just as a
    // wrong value does. ErrorInCalleeResumesCaller depends on this: it expects only "after 11",
    // which proves that the rest of the failed Sub, with its "not here" line, was skipped.
    // ClassTerminate depends on the order, since "bye one" must come between "a" and "b" to show
    // that the object ends at the moment its last reference goes.
    EXPECT_EQ(r.output, c.expected);
}

// Registers one test per row, in table order. The lambda supplies the row's name, giving for
// example Scripts/Language.PrintsExpectedLines/ForNext; without it googletest would number the
// tests, and a row inserted in the middle would rename those after it. ValuesIn reads the array's
// length from its type, so a new row needs no change here.
INSTANTIATE_TEST_SUITE_P(Scripts, Language, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace

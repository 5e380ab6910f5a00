// Errors as scripts and hosts see them: compile errors with their number,
// line and column, run-time errors with their number, description and the
// line of the failing statement, and the limits that stop runaway scripts.

#include "ScriptRunner.h"

#include "vbscript/Errors.h"

#include <gtest/gtest.h>

namespace {

// One failing script with the error it must report. Compile and run-time tables share this type,
// and the test suite that reads a table decides which further checks apply. Lines count from 1.
struct ErrorCase {
    const char* name;
    const char* script;
    int32_t number;
    const char* description;
    int line;
};

const ErrorCase kCompileErrors[] = {
    {"UnterminatedString", "x = 1\nx = \"abc", 1033, "Unterminated string constant", 2},
    {"ExpectedEnd", "If x Then\n y = 1\n", 1014, "Expected 'End'", 3},
    {"ExpectedThen", "If x y = 1", 1017, "Expected 'Then'", 1},
    {"LoopWithoutDo", "x = 1\nLoop", 1038, "'loop' without 'do'", 2},
    {"InvalidExit", "Exit Sub", 1039, "Invalid 'exit' statement", 1},
    {"ParensOnSubCall", "Foo(1, 2)", 1044, "Cannot use parentheses when calling a Sub", 1},
    {"NameRedefined", "Sub A: End Sub\nSub A: End Sub", 1041, "Name redefined", 2},
    {"ExpectedExpression", "x = ", 1023, "Expected expression", 1},
    {"InvalidCharacter", "x = 1 ? 2", 1032, "Invalid character", 1},
    {"ExpectedIdentifier", "Dim 1", 1010, "Expected identifier", 1},
    {"UnexpectedNext", "x = 1\nNext", 1055, "Unexpected 'Next'", 2},
    {"ExpectedWend", "While x\n", 1018, "Expected 'Wend'", 2},
    {"ExpectedEndOfStatement", "x = 1 2", 1025, "Expected end of statement", 1},
    {"DefaultOnPropertyLet", "Class C\nPublic Default Property Let P(v): End Property\nEnd Class", 1058, "'Default' can only be on Property Get", 2},
    {"PropertyLetWithoutArgument", "Class C\nProperty Let P: End Property\nEnd Class", 1054, "Property Set or Let must have at least one argument", 2},
    {"PropertyArgumentsDisagree", "Class C\nProperty Get P(i): End Property\nProperty Let P(v): End Property\nEnd Class", 1051, "Number of arguments must be consistent across the declarations of a property", 3},
    {"InitializeWithArguments", "Class C\nSub Class_Initialize(a): End Sub\nEnd Class", 1053, "Class initialize or terminate do not have arguments", 2},
    {"NextOfOtherVariable", "For i = 1 To 2\nNext j", 1040, "Invalid 'for' loop control variable", 2},
    {"ConstNeedsLiteral", "Const K = x", 1045, "Expected literal constant", 1},
};

const ErrorCase kRuntimeErrors[] = {
    {"DivisionByZero", "x = 1\ny = x / 0", 11, "Division by zero", 2},
    {"ZeroByZeroOverflows", "y = 0 / 0", 6, "Overflow", 1},
    {"TypeMismatch", "x = \"a\" * 2", 13, "Type mismatch", 1},
    {"UndefinedSub", "x = 1\nFoo 1", 13, "Type mismatch: 'Foo'", 2},
    {"VariableUndefined", "Option Explicit\nDim y\nx = 1", 500, "Variable is undefined: 'x'", 3},
    {"SubscriptOutOfRange", "Dim a(2)\na(3) = 1", 9, "Subscript out of range", 2},
    {"ObjectRequired", "x = 5\nx.Foo", 424, "Object required: 'x'", 2},
    {"NoSuchMember", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Frob", 438, "Object doesn't support this property or method: 'd.Frob'", 2},
    {"PrivateMember", "Class C\nPrivate x\nEnd Class\nSet c = New C\ny = c.x", 438, "Object doesn't support this property or method: 'c.x'", 5},
    {"WrongArgumentCount", "Sub S(a): End Sub\nS 1, 2", 450, "Wrong number of arguments or invalid property assignment: 'S'", 2},
    {"CantCreateObject", "Set o = CreateObject(\"WScript.Shell\")", 429, "ActiveX component can't create object: 'WScript.Shell'", 1},
    {"ClassNotDefined", "Set o = New Nope", 506, "Class not defined: 'Nope'", 1},
    {"ConstAssignment", "Const K = 1\nK = 2", 501, "Illegal assignment: 'K'", 2},
    {"FixedArrayReDim", "Dim a(2)\nReDim a(3)", 10, "This array is fixed or temporarily locked", 2},
    {"InvalidUseOfNull", "x = CInt(Null)", 94, "Invalid use of Null", 1},
    {"InvalidProcedureCall", "x = Mid(\"a\", 0)", 5, "Invalid procedure call or argument", 1},
    {"Overflow", "x = CInt(40000)", 6, "Overflow", 1},
    {"SetNeedsObject", "Set x = 5", 424, "Object required", 1},
    {"ErrRaiseUnhandled", "Err.Raise 5000, \"src\", \"boom\"", 5000, "boom", 1},
    {"LineInsideProcedure", "Sub S\n  x = 1\n  y = x / 0\nEnd Sub\nS", 11, "Division by zero", 3},
    {"KeyExists", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add 1, 1\nd.Add 1, 2", 457, "This key is already associated with an element of this collection", 3},
    {"ElementNotFound", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Remove \"x\"", 32811, "Element not found", 2},
    {"NotACollection", "For Each x In 5: Next", 451, "Object not a collection", 1},
    {"ResumeNextEndsWithProcedure", "Sub S\n On Error Resume Next\nEnd Sub\nS\nx = 1 / 0", 11, "Division by zero", 5},
    {"OnErrorGoto0RestoresFailure", "On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\ny = 1 / 0", 11, "Division by zero", 4},
    {"RegExpSyntax", "Set r = New RegExp\nr.Pattern = \"(\"\nx = r.Test(\"a\")", 5020, "Expected ')' in regular expression", 3},
};

// Both fixtures are empty. They are separate classes so that each table gets its own test body and
// its own name in the test report.
class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};
class RuntimeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrors, ReportNumberTextAndLine)
{
    const ErrorCase& c = GetParam();
    auto r = vbstest::runScript(c.script);
    // The error fields mean something only after a failed run, so a script that unexpectedly
    // succeeds ends the test here.
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.number, c.number);
    EXPECT_EQ(r.error.description, c.description);
    EXPECT_EQ(r.error.line, c.line);
    // Only the presence of a column is checked for the whole table.
    // ColumnPointsAtTheOffendingToken checks an exact one.
    EXPECT_GT(r.error.column, 0);
    EXPECT_TRUE(r.error.compile);
    EXPECT_EQ(r.error.source, vbs::kCompileSource);
    EXPECT_EQ(r.output, "") << "nothing runs when the text does not compile";
}

TEST_P(RuntimeErrors, ReportNumberTextAndLine)
{
    const ErrorCase& c = GetParam();
    auto r = vbstest::runScript(c.script);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.number, c.number);
    EXPECT_EQ(r.error.description, c.description);
    EXPECT_EQ(r.error.line, c.line);
    // This flag is what tells a run-time failure from a compile error. Output is not compared,
    // since statements before the failing one may already have run.
    EXPECT_FALSE(r.error.compile);
}

// Turns the row's name into the test name for both suites. googletest needs these names to be
// unique within a suite and free of blanks and punctuation.
auto caseName = [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); };
INSTANTIATE_TEST_SUITE_P(Scripts, CompileErrors, ::testing::ValuesIn(kCompileErrors), caseName);
INSTANTIATE_TEST_SUITE_P(Scripts, RuntimeErrors, ::testing::ValuesIn(kRuntimeErrors), caseName);

// A plain TEST can share the name CompileErrors with the parameterised suite because the
// instantiated one is registered under the prefix Scripts.
TEST(CompileErrors, ColumnPointsAtTheOffendingToken)
{
    auto r = vbstest::runScript("x = 1\n  y = 1 ? 2");
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.line, 2);
    // Columns count from 1 and include the indentation: two blanks, then y at 3, = at 5, 1 at 7
    // and the question mark at 9.
    EXPECT_EQ(r.error.column, 9);
}

// ---- limits: a runaway script ends with an error instead of hanging ----

struct LimitCase {
    const char* name;
    const char* script;
    // Only the number is compared for these rows. Text and line of a timeout are covered by
    // TimeoutIsReportedInTheLanguageStyle.
    int32_t number;
};

// The expected numbers depend on the limits set in the test body. StringDoubling starts at 100
// characters: 13 doublings give 819200, still under the limit of 1048576, and the 14th would give
// 1638400 and fails with 14. EndlessLoopUnderResumeNext shows that a script cannot swallow the
// timeout with its own error handling. The huge arrays ask for 30001 to the fourth power elements,
// about 8.1e17, declared globally, in a procedure and as a class field, so each way of creating a
// fixed array has to refuse the size.
const LimitCase kLimits[] = {
    {"EndlessLoop", "Do: Loop", vbs::kTimeoutErrorNumber},
    {"EndlessLoopUnderResumeNext", "On Error Resume Next\nDo: x = 1 / 0: Loop", vbs::kTimeoutErrorNumber},
    {"EndlessRecursion", "Sub R: R: End Sub\nR", 28},
    {"EndlessRecursionThroughEval", "Function F: F = Eval(\"F()\"): End Function\nx = F()", 28},
    {"StringDoubling", "s = Space(100)\nDo: s = s & s: Loop", 14},
    {"HugeArray", "ReDim a(100000, 100000)", 7},
    {"HugeFixedArray", "Dim a(30000, 30000, 30000, 30000)", 7},
    {"HugeLocalArray", "Sub S: Dim a(30000, 30000, 30000, 30000): End Sub\nS", 7},
    {"HugeFieldArray", "Class C: Dim f(30000, 30000, 30000, 30000): End Class\nSet c = New C", 7},
    {"HugeSpace", "s = Space(2000000000)", 14},
};

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, StopTheScriptWithAnError)
{
    // A fresh engine with small limits for each row, so that endless scripts end quickly. They
    // must be set before addCode, because that call also runs the global code and the limit
    // strikes inside it.
    vbs::Engine engine;
    engine.setTimeLimitMs(200);
    engine.setMaxCallDepth(200);
    engine.setMaxStringLength(1 << 20);
    auto st = engine.addCode(GetParam().script);
    ASSERT_FALSE(st.hasValue());
    EXPECT_EQ(engine.lastError().number, GetParam().number) << engine.lastError().describe();
    // The engine stays usable.
    EXPECT_TRUE(engine.evaluate("1 + 1").hasValue());
}

// This suite needs its own naming function, since caseName takes an ErrorCase and these rows are
// of type LimitCase.
INSTANTIATE_TEST_SUITE_P(Scripts, Limits, ::testing::ValuesIn(kLimits),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

TEST(Limits, TimeoutIsReportedInTheLanguageStyle)
{
    vbs::Engine engine;
    engine.setTimeLimitMs(50);
    ASSERT_FALSE(engine.addCode("x = 1\nDo\nLoop").hasValue());
    EXPECT_EQ(engine.lastError().description, vbs::kTimeoutDescription);
    EXPECT_EQ(engine.lastError().line, 2);
}

TEST(Limits, DeepExpressionsInDeepRecursionRunOutOfStackCleanly)
{
    // Each call nests 150 parentheses deep before the next call: the native
    // stack, not the call count, is what runs out.
    std::string expr = "F(n + 1)";
    // Wraps the call in 150 pairs of parentheses, so the evaluation of each level of F is nested
    // that deep when it calls the next one.
    for (int i = 0; i < 150; ++i)
        expr = "(" + expr + ")";
    vbs::Engine engine;
    // The call limit and the time limit are set far out of the way, so that neither is meant to
    // end the run before the stack does.
    engine.setMaxCallDepth(1000000);
    engine.setTimeLimitMs(20000);
    ASSERT_FALSE(engine.addCode("Function F(n): F = " + expr + ": End Function\nx = F(0)").hasValue());
    // Running out of native stack reports the same number, 28, as exceeding the call depth does in
    // the EndlessRecursion row.
    EXPECT_EQ(engine.lastError().number, 28);
}

TEST(Limits, LongChainsAreFreedWithoutDeepRecursion)
{
    // Freeing the head frees the next link, and so on: a million links deep,
    // which overflowed the native stack when each free recursed into the next.
    std::string out;
    vbs::Engine engine;
    // Both loops below make a million steps and must finish, so the run relies on zero not cutting
    // them short.
    engine.setTimeLimitMs(0);
    // The echo object writes into out, which is declared before the engine and therefore destroyed
    // after it.
    vbs::Ref<vbs::Object> echo(vbstest::makeEchoObject(out, engine));
    ASSERT_TRUE(engine.addObject("Out", echo.get(), false).hasValue());
    // Builds and drops two chains: objects linked through Tail, then arrays nested in arrays.
    // After the first loop n and head refer to the same link, so both must be cleared before the
    // chain can go. The final Echo is reached only if both releases came through.
    auto st = engine.addCode("Class Link: Public Tail: End Class\n"
                             "Set head = Nothing\n"
                             "For i = 1 To 1000000: Set n = New Link: Set n.Tail = head: Set head = n: Next\n"
                             "Set n = Nothing: Set head = Nothing\n"
                             "For i = 1 To 1000000: a = Array(a): Next\na = Empty\nOut.Echo \"freed\"");
    ASSERT_TRUE(st.hasValue()) << engine.lastError().describe();
    EXPECT_EQ(out, "freed\n");
}

TEST(Limits, DefaultDepthSurvivesDeepButFiniteRecursion)
{
    // 300 levels fit in the stack budget even with a sanitizer's bigger frames.
    auto r = vbstest::runScript("Function D(n): If n = 0 Then D = 0 Else D = 1 + D(n - 1)\nEnd Function\nOut.Echo D(300)");
    ASSERT_TRUE(r.ok) << r.error.describe();
    // Each level adds 1 and D(0) returns 0, so 300 proves that all 301 nested calls returned.
    EXPECT_EQ(r.output, "300\n");
}

} // namespace

// vellumo-cli script: WScript.Echo output, WScript.Quit codes, error reports.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One run of the command-line program. The name becomes part of the script's file name and of the
// test name, so it must be unique in the table and use only letters, digits and underscores.
struct CliCase {
    const char* name;
    const char* script;
    const char* out;     // exact stdout
    const char* err;     // a part of stderr ("" for none expected)
    int exitCode;
};

// Null & "" and Empty both print as empty text, so in the first row the blanks that join them
// remain as two spaces after 1.5. The bare Echo then adds an empty line.
const CliCase kCli[] = {
    {"EchoJoinsWithBlanks", "WScript.Echo 1, \"a\", True, 1.5, Null & \"\", Empty\nWScript.Echo", "1 a True 1.5  \n\n", "", 0},
    {"QuitEndsTheRun", "WScript.Echo \"x\"\nWScript.Quit 7\nWScript.Echo \"y\"", "x\n", "", 7},
    {"QuitInsideProcedure", "Sub S: WScript.Quit: End Sub\nS\nWScript.Echo \"y\"", "", "", 0},
    {"RuntimeError", "WScript.Echo \"a\"\nx = 1 / 0", "a\n", "(2, 0) Microsoft VBScript runtime error: Division by zero (11)", 1},
    {"CompileError", "x = (1", "", "(1, 7) Microsoft VBScript compilation error: Expected ')' (1006)", 1},
};

class CliScript : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliScript, PrintsAndExits)
{
    const CliCase& c = GetParam();
    std::string dir = ::testing::TempDir();
    std::string file = dir + "/cli_" + c.name + ".vbs";
    std::ofstream(file) << c.script;
    // popen hands back only stdout, so stderr goes to a file beside the script.
    std::string errFile = file + ".err";
    std::string cmd = std::string(VELLUMO_APP_DIR) + "/vellumo-cli script " + file + " 2>" + errFile;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    // pclose waits for the program to end, so the error file is complete before it is read. The
    // result is a wait status, which WEXITSTATUS turns into the exit code.
    int status = pclose(p);
    std::ifstream ef(errFile);
    std::string err((std::istreambuf_iterator<char>(ef)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    // A row without an expected message demands an empty stderr, so stray warnings fail it too.
    if (*c.err)
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    else
        EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Scripts, CliScript, ::testing::ValuesIn(kCli),
                         [](const ::testing::TestParamInfo<CliCase>& i) { return std::string(i.param.name); });

} // namespace

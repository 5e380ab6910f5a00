// vellumo-cli script FILE.vbs: runs a script file in the skin script engine,
// with a WScript object for output, so skin code can be tried without a window.

#include "CommandRegistry.h"

#include "vbscript/Convert.h"
#include "vbscript/Engine.h"
#include "vbscript/Interpreter.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// WScript: Echo prints its arguments as CStr converts them, joined by blanks;
// Quit [code] ends the run with that exit code.
class WScriptObject : public vbs::Object {
public:
    explicit WScriptObject(vbs::Engine& engine) : m_engine(engine) {}
    // Stays 0 unless the script calls Quit with a code; runScript returns it when the script ends
    // without an error.
    int exitCode = 0;

    std::string typeName() const override { return "WScript"; }
    // Names are compared in lower case here and in invoke, so the engine has to pass them already
    // lowered. A new member needs an entry in both.
    bool hasMember(std::string_view k) const override { return k == "echo" || k == "quit" || k == "scriptname"; }
    vbs::CallStatus invoke(std::string_view key, std::vector<vbs::Variant>& args, vbs::Variant& result) override
    {
        if (key == "echo") {
            std::u16string line;
            for (size_t i = 0; i < args.size(); ++i) {
                // A copy, so that replacing an object by its value doesn't change the script's own
                // variable.
                vbs::Variant v = args[i];
                std::u16string s;
                // An object is printed through its value. If getting that fails, the interpreter's
                // pending mark is cleared and the error number is returned as the failure of this
                // call instead.
                if (v.isObject() && !m_engine.interpreter().valueOf(v)) {
                    m_engine.interpreter().pending = false;
                    return vbs::CallStatus::fail(m_engine.interpreter().err.number);
                }
                // A nonzero number is an error. Since the line is printed only after the loop, a
                // failing argument means that nothing of the line appears.
                if (vbs::ErrNo e = vbs::toStr(v, s))
                    return vbs::CallStatus::fail(e);
                if (i)
                    line += u' ';
                line += s;
            }
            // Echo without arguments still prints an empty line.
            std::string out = vbs::toUtf8(line) + "\n";
            std::fwrite(out.data(), 1, out.size(), stdout);
            return vbs::CallStatus::ok();
        }
        if (key == "quit") {
            if (!args.empty()) {
                int32_t code;
                // The code is converted into a local first, so a value that isn't a number leaves
                // exitCode unchanged and the script running on with an error instead of stopping.
                if (vbs::ErrNo e = vbs::toLong(args[0], code))
                    return vbs::CallStatus::fail(e);
                exitCode = code;
            }
            m_engine.halt();
            return vbs::CallStatus::ok();
        }
        if (key == "scriptname") {
            result = vbs::Variant::string(std::string_view(scriptName));
            return vbs::CallStatus::ok();
        }
        return vbs::CallStatus::fail(438);
    }
    // No member can be assigned to, so each attempt fails with the number that an unknown member
    // gives.
    vbs::CallStatus assign(std::string_view, std::vector<vbs::Variant>&, const vbs::Variant&, bool) override
    {
        return vbs::CallStatus::fail(438);
    }
    std::string scriptName;

private:
    // Not owned. The engine has to outlive this object's use of it, and runScript declares the
    // engine first for that reason of order.
    vbs::Engine& m_engine;
};

int runScript(const cli::Args& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "Usage: vellumo-cli script FILE.vbs\n");
        return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vellumo-cli script: cannot read \"%s\"\n", args[0].c_str());
        return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Drops a UTF-8 byte order mark, which would otherwise reach the script compiler as text. The
    // casts are needed because a signed char would never equal 0xEF; the size test comes first so
    // that short files aren't read past their end.
    if (text.size() >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB && (unsigned char)text[2] == 0xBF)
        text.erase(0, 3);

    vbs::Engine engine;
    engine.setTimeLimitMs(0); // a command-line run may take as long as it likes
    // There is no window, so a message box becomes a line on standard output and is answered at
    // once as if OK had been pressed.
    engine.interpreter().messageBox = [](const std::u16string& prompt, int, const std::u16string&) {
        std::string out = vbs::toUtf8(prompt) + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 1; // vbOK
    };
    vbs::Ref<WScriptObject> ws(new WScriptObject(engine));
    // Keeps what follows the last slash: skins/a.vbs becomes a.vbs, and a name without a slash is
    // kept whole.
    ws->scriptName = args[0].substr(args[0].find_last_of('/') == std::string::npos ? 0 : args[0].find_last_of('/') + 1);
    // The object has to be registered before the code is added, since the script uses the name
    // WScript as it runs.
    base::ignoreError(engine.addObject("WScript", ws.get(), false), "a fresh engine has no other names");
    auto st = engine.addCode(text);
    // Standard output is buffered, so it is flushed before an error is printed; where both streams
    // go to one place, the script's output then comes ahead of the error.
    std::fflush(stdout);
    if (!st) {
        const vbs::ScriptError& e = engine.lastError();
        std::fprintf(stderr, "%s(%d, %d) %s: %s (%d)\n", args[0].c_str(), e.line, e.column, e.source.c_str(),
                     e.description.c_str(), e.number);
        return 1;
    }
    return ws->exitCode;
}

} // namespace

VELLUMO_CLI_COMMAND(script, "script", "run a VBScript file with WScript.Echo and WScript.Quit",
                    "Usage: vellumo-cli script FILE.vbs\n\n"
                    "Runs FILE.vbs in the skin script engine. WScript.Echo prints its arguments,\n"
                    "converted as CStr converts them and joined by blanks, on one line;\n"
                    "WScript.Quit [code] ends the run with that exit code. A compilation or\n"
                    "run-time error prints FILE(line, column) source: description (number)\n"
                    "on stderr and exits with 1.\n",
                    runScript);

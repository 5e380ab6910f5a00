/*
 * Translates a line-based text form into AVM1 bytes and back. assemble splits the whole text into
 * tokens first; Assembler::block then walks the lines through a shared position and calls itself
 * for each brace body, because a header can be encoded only once its body size is known. Labels
 * belong to one block and are patched in by resolve when that block ends. In the other direction
 * disasmRange goes over a range twice, first to name the branch targets and then to print, and
 * recurses into bodies so that its labels have the same scope as the assembler's.
 */
#include "swf/avm1/Assembler.h"

#include "swf/avm1/Action.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace swf::avm1 {

namespace {

// Quotes and escapes are already resolved in the text, so the quoted flag is all that tells the
// string "null" from the word null, or a "}" operand from a closing brace.
struct Token {
    std::string text;
    bool quoted = false;
};

// Success is an error string left empty. On failure the tokens found so far are still returned, so
// the caller has to look at the error first.
std::vector<Token> tokenize(const std::string& line, std::string& error)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Tested only where a token would begin, so two slashes inside a token or a quoted string
        // stay part of it.
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '/')
            break;
        Token t;
        // A token may start plain and continue quoted (r:1:"name").
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            // Quoted text joins the token being built, spaces included: r:1:"my name" becomes the
            // single unquoted token r:1:my name.
            if (line[i] == '"') {
                // Only a token that opens with a quote counts as a string.
                if (t.text.empty())
                    t.quoted = true;
                ++i;
                while (i < line.size() && line[i] != '"') {
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        char e = line[++i];
                        t.text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                    } else {
                        t.text += line[i];
                    }
                    ++i;
                }
                if (i >= line.size()) {
                    error = "unterminated string";
                    return out;
                }
                ++i;
            } else {
                t.text += line[i++];
            }
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Carries its source line number so that errors found after tokenizing can still name the line.
struct Line {
    int number;
    std::vector<Token> tokens;
};

// State shared by all levels of the recursion. A nested block advances the same position past its
// closing line, so the enclosing block goes on with the line after it. Each level has its own
// output, labels and fixups.
struct Assembler {
    std::vector<Line> lines;
    size_t pos = 0;
    std::vector<Token> lastClose; // the line that ended the last nested block ("}", "} catch {")
    std::string error;
    int errorLine = 0;

    // Keeps the first error only, so levels unwinding from a nested failure cannot replace it. It
    // returns false so that callers can report and leave in one statement.
    bool fail(const std::string& m, int line)
    {
        if (error.empty()) {
            error = m;
            errorLine = line;
        }
        return false;
    }

    // Assembles lines until a closing brace (or the end), into `out`.
    bool block(std::vector<uint8_t>& out, bool nested)
    {
        // Local to this block, so a branch can reach only labels within the same braces. Positions
        // count from the start of this block's buffer; branches are relative, so they stay right
        // when the buffer is copied into its parent.
        std::map<std::string, uint32_t> labels;
        std::vector<std::pair<size_t, std::pair<std::string, int>>> fixups; // offset of the operand, label, line
        while (pos < lines.size()) {
            // The position moves on before the line is handled, so a nested call starts on the
            // first line of the body. The reference stays valid through the recursion because the
            // lines do not change during assembly.
            const Line& ln = lines[pos++];
            const auto& t = ln.tokens;
            if (t.empty())
                continue;
            if (t[0].text == "}" && !t[0].quoted) {
                if (!nested)
                    return fail("unbalanced }", ln.number);
                // The whole line is kept, because for Try the words after the brace tell whether a
                // catch or finally part follows.
                lastClose = t;
                return resolve(out, labels, fixups);
            }
            // A label must stand alone on its line and emits no bytes; it takes the offset of
            // whatever is encoded next. A lone colon is not a label.
            if (!t[0].quoted && t.size() == 1 && t[0].text.size() > 1 && t[0].text.back() == ':') {
                labels[t[0].text.substr(0, t[0].text.size() - 1)] = uint32_t(out.size());
                continue;
            }
            int code = opByName(t[0].text);
            if (code < 0)
                return fail("unknown action \"" + t[0].text + "\"", ln.number);
            Action a;
            a.code = uint8_t(code);
            a.op = Op(code);
            // A missing operand counts as 0. Base 0 lets numbers be written in decimal, in hex
            // with 0x, or in octal with a leading 0.
            auto num = [&](size_t i) -> long { return i < t.size() ? std::strtol(t[i].text.c_str(), nullptr, 0) : 0; };
            bool hasBody = false;
            switch (a.op) {
            case Op::Push:
                for (size_t i = 1; i < t.size(); ++i) {
                    PushValue v;
                    const std::string& s = t[i].text;
                    // Tested before the keywords and prefixes, so "true" or "r:1" in quotes is
                    // pushed as a string.
                    if (t[i].quoted) {
                        v.type = PushValue::Type::String;
                        v.string = s;
                    } else if (s == "null") {
                        v.type = PushValue::Type::Null;
                    } else if (s == "undefined") {
                        v.type = PushValue::Type::Undefined;
                    } else if (s == "true" || s == "false") {
                        v.type = PushValue::Type::Boolean;
                        v.index = s == "true";
                    } else if (s.rfind("r:", 0) == 0) {
                        v.type = PushValue::Type::Register;
                        v.index = uint32_t(std::strtoul(s.c_str() + 2, nullptr, 10));
                    } else if (s.rfind("c:", 0) == 0) {
                        v.index = uint32_t(std::strtoul(s.c_str() + 2, nullptr, 10));
                        // The index picks the narrowest form: c:255 fits the one-byte operand and
                        // c:256 needs the two-byte one.
                        v.type = v.index < 256 ? PushValue::Type::Constant8 : PushValue::Type::Constant16;
                    } else {
                        char* end = nullptr;
                        double d = std::strtod(s.c_str(), &end);
                        // The whole token has to be a number; 12x stops the conversion at x and is
                        // rejected.
                        if (!end || *end)
                            return fail("bad Push operand \"" + s + "\"", ln.number);
                        // The spelling matters as well as the value: 7 becomes an Integer, while
                        // 7.0 and 2.5 become Doubles. number() relies on this when it adds .0 to
                        // whole values.
                        if (d == double(int32_t(d)) && s.find('.') == std::string::npos && s.find('e') == std::string::npos) {
                            v.type = PushValue::Type::Integer;
                        } else {
                            v.type = PushValue::Type::Double;
                        }
                        v.number = d;
                    }
                    a.values.push_back(std::move(v));
                }
                break;
            case Op::ConstantPool:
                for (size_t i = 1; i < t.size(); ++i)
                    a.pool.push_back(t[i].text);
                break;
            case Op::GotoFrame:
            case Op::StoreRegister:
            case Op::GetURL2:
                a.number = int32_t(num(1));
                break;
            case Op::GotoFrame2:
                a.number = int32_t(num(1));
                a.number2 = int32_t(num(2));
                // Bit 2 tells encodeAction to write the scene bias, so a nonzero second operand
                // sets it: operands 1 and 5 give flags 3 and bias 5.
                if (a.number2)
                    a.number |= 2;
                break;
            case Op::WaitForFrame:
                a.number = int32_t(num(1));
                a.number2 = int32_t(num(2));
                break;
            case Op::WaitForFrame2: a.number2 = int32_t(num(1)); break;
            case Op::GetURL:
                a.text = t.size() > 1 ? t[1].text : "";
                a.text2 = t.size() > 2 ? t[2].text : "";
                break;
            case Op::SetTarget:
            case Op::GoToLabel: a.text = t.size() > 1 ? t[1].text : ""; break;
            case Op::Jump:
            case Op::If:
                // Only the presence of a label is checked here. The number stays 0 and is encoded
                // as a placeholder that resolve overwrites.
                if (t.size() < 2)
                    return fail("branch without a label", ln.number);
                break;
            case Op::DefineFunction:
            case Op::DefineFunction2: {
                size_t i = 1;
                // A quoted first operand is the function's name, not a parameter. A function
                // without a name but with quoted parameters therefore needs "" in front.
                if (i < t.size() && t[i].quoted)
                    a.text = t[i++].text;
                for (; i < t.size(); ++i) {
                    const std::string& s = t[i].text;
                    if (s == "{" && !t[i].quoted) {
                        hasBody = true;
                        break;
                    }
                    if (!t[i].quoted && s.rfind("regs=", 0) == 0)
                        a.registerCount = uint8_t(std::strtoul(s.c_str() + 5, nullptr, 0));
                    else if (!t[i].quoted && s.rfind("flags=", 0) == 0)
                        a.flags = uint16_t(std::strtoul(s.c_str() + 6, nullptr, 0));
                    else if (!t[i].quoted && s.rfind("r:", 0) == 0) {
                        FunctionParam p;
                        // The conversion stops at the second colon, so r:1:q yields register 1.
                        p.reg = uint8_t(std::strtoul(s.c_str() + 2, nullptr, 10));
                        // The register form is r:N:"name"; the token keeps the name after the colon.
                        size_t colon = s.find(':', 2);
                        p.name = colon == std::string::npos ? std::string() : s.substr(colon + 1);
                        a.params.push_back(p);
                    } else {
                        // A parameter given by name alone gets register 0, which means none.
                        a.params.push_back(FunctionParam{0, s});
                    }
                }
                if (!hasBody)
                    return fail("function without a { body", ln.number);
                break;
            }
            case Op::With:
                if (t.size() < 2 || t[1].text != "{")
                    return fail("With without a { body", ln.number);
                hasBody = true;
                break;
            case Op::Try: {
                // Try "name" { ... } catch { ... } finally { ... }; r:N catches into a register.
                if (t.size() < 3 || t.back().text != "{")
                    return fail("Try without a { body", ln.number);
                // A quoted name is the catch variable. The r:N form sets bit 4 instead, which
                // makes encodeAction write a register byte in place of the name.
                if (t[1].quoted) {
                    a.text = t[1].text;
                } else if (t[1].text.rfind("r:", 0) == 0) {
                    a.flags |= 4;
                    a.catchRegister = uint8_t(std::strtoul(t[1].text.c_str() + 2, nullptr, 10));
                }
                // All three parts are assembled before the header, which holds their sizes. A part
                // that is absent stays empty and gets size 0.
                std::vector<uint8_t> parts[3];
                if (!block(parts[0], true))
                    return false;
                for (int part = 1; part < 3; ++part) {
                    const char* word = part == 1 ? "catch" : "finally";
                    // Looks at the line that closed the previous part. After "} finally {" without
                    // a catch, the first round does not match and the second does. A Try nested in
                    // a part also sets lastClose, but the part's own closing line comes later and
                    // replaces it.
                    if (lastClose.size() >= 3 && lastClose[1].text == word) {
                        a.flags |= part == 1 ? 1 : 2;
                        if (!block(parts[part], true))
                            return false;
                    }
                }
                a.codeSize = uint32_t(parts[0].size());
                a.catchSize = uint32_t(parts[1].size());
                a.finallySize = uint32_t(parts[2].size());
                // The header goes first, then the try, catch and finally code in that order, which
                // is the layout disasmRange assumes when it adds up the sizes.
                encodeAction(a, out);
                for (auto& p : parts)
                    out.insert(out.end(), p.begin(), p.end());
                // The record and its parts are already written, so the shared encoding below must
                // be skipped.
                continue;
            }
            default: break;
            }
            if (hasBody) {
                std::vector<uint8_t> body;
                if (!block(body, true))
                    return false;
                // With stores its body size in the number operand, while functions use codeSize.
                // The size has to be set before the header is encoded.
                if (a.op == Op::With)
                    a.number = int32_t(body.size());
                else
                    a.codeSize = uint32_t(body.size());
                encodeAction(a, out);
                out.insert(out.end(), body.begin(), body.end());
                continue;
            }
            // The branch offset is the last two bytes of the record just written, which is why a
            // fixup points two bytes before the end of the output. Patching waits until the block
            // ends because the label may come later.
            encodeAction(a, out);
            if (a.op == Op::Jump || a.op == Op::If)
                fixups.push_back({out.size() - 2, {t[1].text, ln.number}});
        }
        if (nested)
            return fail("missing }", lines.empty() ? 0 : lines.back().number);
        return resolve(out, labels, fixups);
    }

    // Runs once per block, when all its labels are known and the output still holds just that
    // block, so label positions and fixup positions share one origin.
    bool resolve(std::vector<uint8_t>& out, const std::map<std::string, uint32_t>& labels,
                 const std::vector<std::pair<size_t, std::pair<std::string, int>>>& fixups)
    {
        for (auto& [at, ref] : fixups) {
            auto it = labels.find(ref.first);
            if (it == labels.end())
                return fail("unknown label \"" + ref.first + "\"", ref.second);
            // Branches count from the end of their record, which is two bytes past the operand's
            // start. With the label at 0 and the operand at 13, the offset is 0 - 15 = -15, stored
            // as F1 FF.
            int32_t off = int32_t(it->second) - int32_t(at + 2);
            // The operand is a signed 16-bit field, so a label outside that reach is an error.
            if (off < -32768 || off > 32767)
                return fail("branch too far", ref.second);
            out[at] = uint8_t(off & 0xFF);
            out[at + 1] = uint8_t((off >> 8) & 0xFF);
        }
        return true;
    }
};

// Writes a string so that tokenize reads it back unchanged. Line breaks must be escaped because
// the assembler splits the text into lines before it looks at quotes; a tab may stay as it is
// inside quotes.
std::string quote(const std::string& s)
{
    std::string o = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            o += '\\', o += c;
        else if (c == '\n')
            o += "\\n";
        else if (c == '\r')
            o += "\\r";
        else
            o += c;
    }
    return o + "\"";
}

std::string number(double d)
{
    char buf[40];
    // Seventeen significant digits are enough for strtod to recover the same double.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    std::string s = buf;
    // Without a point or exponent the assembler would read a whole number as an Integer, so 3 is
    // printed as 3.0. The n in the set matches nan and inf, which take no suffix.
    if (s.find_first_of(".en") == std::string::npos)
        s += ".0";
    return s;
}

// Positions are offsets into the whole code, not into the range, so nested calls pass the same
// span with narrower bounds. The indent is also the nesting depth, and 0 marks the outermost
// range.
void disasmRange(std::span<const uint8_t> code, uint32_t start, uint32_t end, int indent, std::ostringstream& o)
{
    // First pass: branch targets become labels.
    std::map<uint32_t, std::string> labels;
    // This pass must step over bodies just as the printing pass does. Branches inside a body are
    // left to the recursive call, which builds its own labels. A record that cannot be decoded
    // ends the pass quietly, since the second pass reports it.
    for (uint32_t pos = start; pos < end;) {
        auto a = decodeAction(code, pos);
        if (!a)
            break;
        if (a->op == Op::Jump || a->op == Op::If) {
            uint32_t target = uint32_t(int64_t(a->end()) + a->number);
            // Names follow the order in which branches are met, not the order of their targets.
            // Several branches to one place share the first name given.
            if (!labels.count(target))
                labels[target] = "L" + std::to_string(labels.size() + 1);
        }
        pos = a->end();
        // Body sizes are not included in end(), so they are added here to reach the next record of
        // this level.
        if (a->op == Op::DefineFunction || a->op == Op::DefineFunction2)
            pos += a->codeSize;
        if (a->op == Op::Try)
            pos += a->codeSize + a->catchSize + a->finallySize;
        if (a->op == Op::With)
            pos += uint32_t(a->number);
    }
    std::string pad(size_t(indent) * 2, ' ');
    uint32_t pos = start;
    while (pos < end) {
        if (auto l = labels.find(pos); l != labels.end())
            o << l->second << ":\n";
        auto r = decodeAction(code, pos);
        if (!r) {
            // The error is written as a comment line and ends this range only; an enclosing call
            // still prints its closing brace and goes on.
            o << pad << "// " << r.error().describe() << "\n";
            return;
        }
        const Action& a = *r;
        // The assembler ends every block with End itself.
        if (a.op == Op::End && indent == 0 && a.end() >= end)
            break;
        const OpInfo& info = opInfo(a.code);
        o << pad << (info.known ? std::string(info.name) : "Unknown" + std::to_string(a.code));
        switch (a.op) {
        case Op::Push:
            for (auto& v : a.values) {
                o << ' ';
                switch (v.type) {
                case PushValue::Type::String: o << quote(v.string); break;
                // Both print in the same form, and the assembler reads either one back as a
                // Double.
                case PushValue::Type::Float:
                case PushValue::Type::Double: o << number(v.number); break;
                case PushValue::Type::Integer: o << int32_t(v.number); break;
                case PushValue::Type::Null: o << "null"; break;
                case PushValue::Type::Undefined: o << "undefined"; break;
                case PushValue::Type::Boolean: o << (v.index ? "true" : "false"); break;
                case PushValue::Type::Register: o << "r:" << v.index; break;
                // Covers both constant widths. The width is not shown because the assembler
                // chooses it again from the index.
                default: o << "c:" << v.index; break;
                }
            }
            break;
        case Op::ConstantPool:
            for (auto& s : a.pool)
                o << ' ' << quote(s);
            break;
        case Op::GotoFrame:
        case Op::StoreRegister:
        case Op::GetURL2: o << ' ' << a.number; break;
        // Bit 2 is not printed, because the assembler sets it again from a nonzero bias: flags 3
        // with bias 5 prints as 1 5.
        case Op::GotoFrame2: o << ' ' << (a.number & 1) << ' ' << a.number2; break;
        case Op::WaitForFrame: o << ' ' << a.number << ' ' << a.number2; break;
        case Op::WaitForFrame2: o << ' ' << a.number2; break;
        case Op::GetURL: o << ' ' << quote(a.text) << ' ' << quote(a.text2); break;
        case Op::SetTarget:
        case Op::GoToLabel: o << ' ' << quote(a.text); break;
        case Op::Jump:
        // The first pass has already visited this record, so its target has a name in the map.
        case Op::If: o << ' ' << labels[uint32_t(int64_t(a.end()) + a.number)]; break;
        case Op::Try: {
            if (a.flags & 4)
                o << " r:" << int(a.catchRegister);
            else
                o << ' ' << quote(a.text);
            // The parts lie back to back after the header: try from p0, catch from p1, finally
            // from p2, ending at p3. The sizes come from the record and may reach past the code,
            // so each bound is cut to the limit before use.
            uint32_t p0 = a.end(), p1 = p0 + a.codeSize, p2 = p1 + a.catchSize, p3 = p2 + a.finallySize;
            uint32_t limit = uint32_t(code.size());
            o << " {\n";
            disasmRange(code, p0, std::min(p1, limit), indent + 1, o);
            if (a.flags & 1) {
                o << pad << "} catch {\n";
                disasmRange(code, std::min(p1, limit), std::min(p2, limit), indent + 1, o);
            }
            if (a.flags & 2) {
                o << pad << "} finally {\n";
                disasmRange(code, std::min(p2, limit), std::min(p3, limit), indent + 1, o);
            }
            o << pad << "}\n";
            // Resumes after the last part. The continue skips the shared ending, which would step
            // only past the header and so print the parts a second time.
            pos = std::min(p3, limit);
            continue;
        }
        case Op::DefineFunction:
        case Op::DefineFunction2:
        case Op::With: {
            if (a.op != Op::With) {
                o << ' ' << quote(a.text);
                // The stream is shared by the whole dump, so it is set back to decimal right after
                // the flags; otherwise later numbers would come out in hex.
                if (a.op == Op::DefineFunction2)
                    o << " regs=" << int(a.registerCount) << " flags=0x" << std::hex << a.flags << std::dec;
                for (auto& p : a.params) {
                    // Register 0 means none, so such a parameter prints as a bare quoted name, the
                    // form the assembler maps back to 0.
                    if (p.reg)
                        o << " r:" << int(p.reg) << ':' << quote(p.name);
                    else
                        o << ' ' << quote(p.name);
                }
            }
            uint32_t size = a.op == Op::With ? uint32_t(a.number) : a.codeSize;
            // A body size that reaches past the code is cut to the bytes present, and printing
            // goes on from the same point.
            uint32_t bodyEnd = std::min<uint32_t>(a.end() + size, uint32_t(code.size()));
            o << " {\n";
            disasmRange(code, a.end(), bodyEnd, indent + 1, o);
            o << pad << "}\n";
            pos = bodyEnd;
            continue;
        }
        default: break;
        }
        o << '\n';
        pos = a.end();
    }
    // A branch may lead to the end of the range, where no record starts. The loop writes labels
    // only in front of records, so that one is written here.
    if (auto l = labels.find(pos); l != labels.end())
        o << l->second << ":\n";
}

} // namespace

base::Expected<std::vector<uint8_t>> assemble(const std::string& text)
{
    Assembler as;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // Every line is tokenized before any is assembled, so an unterminated string is reported ahead
    // of an assembly error on an earlier line.
    while (std::getline(in, line)) {
        ++n;
        std::string err;
        auto toks = tokenize(line, err);
        if (!err.empty())
            return base::unexpected(err, -1, "line " + std::to_string(n));
        as.lines.push_back(Line{n, std::move(toks)});
    }
    std::vector<uint8_t> out;
    if (!as.block(out, false))
        return base::unexpected(as.error, -1, "line " + std::to_string(as.errorLine));
    // The closing End byte is added to the outermost block only; nested bodies are delimited by
    // their sizes. Empty text therefore assembles to a single 0 byte.
    out.push_back(0);
    return out;
}

std::string disassemble(std::span<const uint8_t> code)
{
    std::ostringstream o;
    // Starting at indent 0 makes the outermost range leave out its final End, which assemble adds
    // again.
    disasmRange(code, 0, uint32_t(code.size()), 0, o);
    return o.str();
}

} // namespace swf::avm1

/*
 * Converts AVM1 action records between bytes and the typed Action form, in both directions.
 * decodeAction reads the header, hands the payload to a Cursor and fills the operand fields by op;
 * a failed read sticks in the cursor, so one check after the switch covers the whole record.
 * decodeAll chains it from record to record through Action::end(), and encodeAction mirrors the
 * decoding switch, so both must agree on field order and widths. The opcode table behind the name
 * and code lookups is built on first use and only read after that.
 */
#include "swf/avm1/Action.h"

#include <cstring>

namespace swf::avm1 {

namespace {

const OpInfo kUnknown{};

// Indexed by the action code itself, so looking up a code needs no search. Only codes listed in
// VELLUMO_AVM1_OPCODES get a filled row.
struct Table {
    OpInfo rows[256];
    Table()
    {
#define VELLUMO_AVM1_ROW(c, n, p, q, l) rows[c] = OpInfo{true, #n, p, q, l};
        VELLUMO_AVM1_OPCODES(VELLUMO_AVM1_ROW)
#undef VELLUMO_AVM1_ROW
    }
};

const Table& table()
{
    // A function-local static is built on the first call, so lookups made during another file's
    // static initialization still find a filled table.
    static const Table t;
    return t;
}

// Bounds-checked little-endian reads over one record's payload.
class Cursor {
public:
    // The base is where the payload starts in its block. It plays no part in reading and only lets
    // offset() report positions relative to the block.
    Cursor(std::span<const uint8_t> b, uint32_t base) : m_b(b), m_base(base) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos >= m_b.size(); }
    uint8_t u8()
    {
        if (m_pos + 1 > m_b.size()) return fail();
        return m_b[m_pos++];
    }
    uint16_t u16()
    {
        if (m_pos + 2 > m_b.size()) return fail();
        uint16_t v = uint16_t(m_b[m_pos] | (m_b[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    uint32_t u32()
    {
        if (m_pos + 4 > m_b.size()) return fail();
        uint32_t v = uint32_t(m_b[m_pos]) | uint32_t(m_b[m_pos + 1]) << 8 | uint32_t(m_b[m_pos + 2]) << 16 | uint32_t(m_b[m_pos + 3]) << 24;
        m_pos += 4;
        return v;
    }
    // A NUL-terminated string; a missing terminator takes the rest of the payload.
    std::string str()
    {
        // Running out of bytes is not a failure here: at the end of the payload the result is an
        // empty string and ok() stays as it was. Only the fixed-width reads can fail.
        size_t start = m_pos;
        while (m_pos < m_b.size() && m_b[m_pos] != 0)
            ++m_pos;
        std::string s(reinterpret_cast<const char*>(m_b.data()) + start, m_pos - start);
        if (m_pos < m_b.size())
            ++m_pos;
        return s;
    }
    uint32_t offset() const { return m_base + uint32_t(m_pos); }

private:
    // Moving to the end makes every later fixed-width read fail too and makes atEnd() true, so
    // loops stop and callers can read several fields before checking ok(). The returned 0 widens
    // to whatever the calling reader returns.
    uint8_t fail()
    {
        m_ok = false;
        m_pos = m_b.size();
        return 0;
    }
    std::span<const uint8_t> m_b;
    uint32_t m_base;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Low byte first, and bits above the sixteenth are dropped: 0x1234 becomes 34 12. put32 relies on
// this order to write its low half first.
void put16(std::vector<uint8_t>& o, uint32_t v)
{
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v)
{
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}
void putStr(std::vector<uint8_t>& o, const std::string& s)
{
    o.insert(o.end(), s.begin(), s.end());
    o.push_back(0);
}

} // namespace

const OpInfo& opInfo(uint8_t code)
{
    const OpInfo& r = table().rows[code];
    return r.known ? r : kUnknown;
}

// Exact, case-sensitive match by linear scan. Failure is -1 because every value from 0 to 255 is a
// possible code.
int opByName(std::string_view name)
{
    for (int c = 0; c < 256; ++c)
        if (table().rows[c].known && table().rows[c].name == name)
            return c;
    return -1;
}

base::Expected<Action> decodeAction(std::span<const uint8_t> code, uint32_t offset)
{
    if (offset >= code.size())
        return base::unexpected("action offset past the end of its block", offset, "avm1");
    Action a;
    a.offset = offset;
    a.code = code[offset];
    a.op = Op(a.code);
    uint32_t len = 0;
    uint32_t header = 1;
    // Codes below 0x80 are a single byte without payload. From 0x80 on, a two-byte length follows
    // the code: length bytes 05 00 give len 5, header 3 and size 8.
    if (a.code >= 0x80) {
        if (offset + 3 > code.size())
            return base::unexpected("truncated action header", offset, "avm1");
        len = code[offset + 1] | (code[offset + 2] << 8);
        header = 3;
        // This must precede the subspan below, which requires its range to lie inside the block.
        if (offset + 3 + len > code.size())
            return base::unexpected("action length runs past the end of its block", offset, "avm1");
    }
    a.size = header + len;
    Cursor c(code.subspan(offset + header, len), offset + header);
    // A code without a table row is not an error. Its payload is kept as bytes, which encodeAction
    // writes back through its default case.
    if (!opInfo(a.code).known) {
        a.raw.assign(code.begin() + offset + header, code.begin() + offset + header + len);
        return a;
    }
    switch (a.op) {
    case Op::GotoFrame: a.number = c.u16(); break;
    case Op::GetURL: a.text = c.str(); a.text2 = c.str(); break;
    case Op::StoreRegister: a.number = c.u8(); break;
    case Op::ConstantPool: {
        uint16_t n = c.u16();
        // The atEnd() test is needed because str() does not fail at the end. A count of 3 over a
        // payload holding one string gives a pool of one entry.
        for (uint32_t i = 0; i < n && c.ok() && !c.atEnd(); ++i)
            a.pool.push_back(c.str());
        break;
    }
    case Op::WaitForFrame: a.number = c.u16(); a.number2 = c.u8(); break;
    case Op::SetTarget: a.text = c.str(); break;
    case Op::GoToLabel: a.text = c.str(); break;
    case Op::WaitForFrame2: a.number2 = c.u8(); break;
    case Op::DefineFunction2: {
        a.text = c.str();
        uint16_t n = c.u16();
        a.registerCount = c.u8();
        a.flags = c.u16();
        for (uint32_t i = 0; i < n && c.ok(); ++i) {
            FunctionParam p;
            p.reg = c.u8();
            p.name = c.str();
            a.params.push_back(std::move(p));
        }
        a.codeSize = c.u16();
        break;
    }
    case Op::DefineFunction: {
        a.text = c.str();
        uint16_t n = c.u16();
        // With too few bytes the remaining names come out empty, and the codeSize read after the
        // loop then fails, which rejects the record.
        for (uint32_t i = 0; i < n && c.ok(); ++i)
            a.params.push_back(FunctionParam{0, c.str()});
        // The body is not part of this record. It starts at a.end() and runs for codeSize bytes.
        a.codeSize = c.u16();
        break;
    }
    case Op::Try: {
        a.flags = c.u8();
        a.codeSize = c.u16();
        a.catchSize = c.u16();
        a.finallySize = c.u16();
        // Bit 4 decides the layout of the last field: one register byte when set, a string when
        // clear.
        if (a.flags & 4)
            a.catchRegister = c.u8();
        else
            a.text = c.str();
        break;
    }
    case Op::With: a.number = c.u16(); break;
    case Op::Push: {
        // The record carries no operand count, so values are read until the payload is used up.
        while (c.ok() && !c.atEnd()) {
            PushValue v;
            v.type = PushValue::Type(c.u8());
            switch (v.type) {
            case PushValue::Type::String: v.string = c.str(); break;
            case PushValue::Type::Float: {
                uint32_t bits = c.u32();
                float f;
                std::memcpy(&f, &bits, 4);
                v.number = f;
                break;
            }
            case PushValue::Type::Null:
            case PushValue::Type::Undefined: break;
            case PushValue::Type::Register: v.index = c.u8(); break;
            case PushValue::Type::Boolean: v.index = c.u8() ? 1 : 0; break;
            case PushValue::Type::Double: {
                // Stored as two 32-bit halves, high word first.
                uint64_t hi = c.u32(), lo = c.u32();
                // For 1.0 the bits are 0x3FF0000000000000, so the record holds 00 00 F0 3F and
                // then four zero bytes.
                uint64_t bits = hi << 32 | lo;
                std::memcpy(&v.number, &bits, 8);
                break;
            }
            // The cast restores the sign, so FF FF FF FF reads as -1. A double holds every 32-bit
            // integer exactly.
            case PushValue::Type::Integer: v.number = int32_t(c.u32()); break;
            case PushValue::Type::Constant8: v.index = c.u8(); break;
            case PushValue::Type::Constant16: v.index = c.u16(); break;
            default:
                return base::unexpected("unknown Push value type " + std::to_string(int(v.type)), c.offset(), "avm1");
            }
            if (c.ok())
                a.values.push_back(std::move(v));
        }
        break;
    }
    case Op::Jump:
    // Sign-extended, since branches go both ways: F6 FF is -10. The offset counts from the end of
    // this record.
    case Op::If: a.number = int16_t(c.u16()); break;
    case Op::GetURL2: a.number = c.u8(); break;
    case Op::GotoFrame2:
        a.number = c.u8();
        if (a.number & 2)
            a.number2 = c.u16();
        break;
    default: break;
    }
    if (!c.ok())
        return base::unexpected(std::string("truncated ") + std::string(opInfo(a.code).name) + " record", offset, "avm1");
    return a;
}

// The list is flat: bodies of functions, With and Try are not skipped, so their records follow the
// header that owns them.
base::Expected<std::vector<Action>> decodeAll(std::span<const uint8_t> code)
{
    std::vector<Action> out;
    uint32_t pos = 0;
    while (pos < code.size()) {
        Action a = TRY(decodeAction(code, pos));
        // A record is at least one byte long, so the position moves forward each time and the loop
        // ends.
        pos = a.end();
        bool end = a.op == Op::End;
        out.push_back(std::move(a));
        if (end)
            break;
    }
    return out;
}

// The code decides the leading byte and whether a length follows, while op picks the payload
// layout, so a caller building an Action must set both. The offset and size fields are not used.
void encodeAction(const Action& a, std::vector<uint8_t>& out)
{
    out.push_back(a.code);
    if (a.code < 0x80)
        return;
    // Built apart from the output because its length has to be written in front of it.
    std::vector<uint8_t> p;
    switch (a.op) {
    case Op::GotoFrame: put16(p, a.number); break;
    case Op::GetURL: putStr(p, a.text); putStr(p, a.text2); break;
    case Op::StoreRegister: p.push_back(uint8_t(a.number)); break;
    case Op::ConstantPool:
        put16(p, uint32_t(a.pool.size()));
        for (const auto& s : a.pool)
            putStr(p, s);
        break;
    case Op::WaitForFrame: put16(p, a.number); p.push_back(uint8_t(a.number2)); break;
    case Op::SetTarget:
    case Op::GoToLabel: putStr(p, a.text); break;
    case Op::WaitForFrame2: p.push_back(uint8_t(a.number2)); break;
    case Op::DefineFunction2:
        putStr(p, a.text);
        put16(p, uint32_t(a.params.size()));
        p.push_back(a.registerCount);
        put16(p, a.flags);
        for (const auto& prm : a.params) {
            p.push_back(prm.reg);
            putStr(p, prm.name);
        }
        put16(p, a.codeSize);
        break;
    case Op::DefineFunction:
        putStr(p, a.text);
        put16(p, uint32_t(a.params.size()));
        for (const auto& prm : a.params)
            putStr(p, prm.name);
        put16(p, a.codeSize);
        break;
    case Op::Try:
        p.push_back(uint8_t(a.flags));
        put16(p, a.codeSize);
        put16(p, a.catchSize);
        put16(p, a.finallySize);
        if (a.flags & 4)
            p.push_back(a.catchRegister);
        else
            putStr(p, a.text);
        break;
    case Op::With: put16(p, a.number); break;
    case Op::Push:
        for (const auto& v : a.values) {
            p.push_back(uint8_t(v.type));
            switch (v.type) {
            case PushValue::Type::String: putStr(p, v.string); break;
            case PushValue::Type::Float: {
                float f = float(v.number);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                put32(p, bits);
                break;
            }
            case PushValue::Type::Register:
            case PushValue::Type::Boolean:
            case PushValue::Type::Constant8: p.push_back(uint8_t(v.index)); break;
            case PushValue::Type::Double: {
                uint64_t bits;
                std::memcpy(&bits, &v.number, 8);
                put32(p, uint32_t(bits >> 32));
                put32(p, uint32_t(bits));
                break;
            }
            case PushValue::Type::Integer: put32(p, uint32_t(int32_t(v.number))); break;
            case PushValue::Type::Constant16: put16(p, v.index); break;
            // Null and Undefined consist of their type byte alone.
            default: break;
            }
        }
        break;
    case Op::Jump:
    case Op::If: put16(p, uint16_t(int16_t(a.number))); break;
    case Op::GetURL2: p.push_back(uint8_t(a.number)); break;
    case Op::GotoFrame2:
        p.push_back(uint8_t(a.number));
        // Must test the same bit as the decoder, or the record's length and fields would no longer
        // match its flags.
        if (a.number & 2)
            put16(p, a.number2);
        break;
    default: p = a.raw; break;
    }
    // StoreRegister with number 2 has a one-byte payload, so the output is the code, then 01 00,
    // then 02.
    put16(out, uint32_t(p.size()));
    out.insert(out.end(), p.begin(), p.end());
}

} // namespace swf::avm1

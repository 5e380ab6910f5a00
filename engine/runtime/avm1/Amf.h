#pragma once
// AMF0, the value format of SharedObject files, LocalConnection messages and
// remoting calls. Encoding follows what Flash writes for AVM1 values: dense
// arrays become strict arrays (holes as undefined), arrays with other own
// properties ECMA arrays, objects whose class was registered with
// Object.registerClass typed objects under that alias, Date and XML their own
// markers, and clips and functions what Flash makes of them (undefined, a
// plain object; as a property a function is left out). An object met twice is written as a reference, so cycles
// end. Accessor properties are written as undefined: their getters never run.
// Decoding rebuilds the values in a Vm, bounded by the input and by a depth
// limit; malformed data ends the value as undefined.

#include "runtime/avm1/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rt::avm1 {

class Vm;
class Object;

class AmfWriter {
public:
    explicit AmfWriter(Vm& vm) : m_vm(vm) {}
    void value(const Value& v);
    // Pieces for the containers around values (SharedObject files).
    void u8(uint8_t b) { out.push_back(b); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void utf8(const std::string& s); // u16 length and the bytes
    std::vector<uint8_t> out;

private:
    Vm& m_vm;
    std::vector<Object*> m_seen;
    int m_depth = 0;
    void properties(Object* o);
    void number(double d);
};

class AmfReader {
public:
    AmfReader(Vm& vm, std::span<const uint8_t> data) : m_vm(vm), m_data(data) {}
    Value value();
    bool atEnd() const { return m_pos >= m_data.size(); }
    bool failed() const { return m_failed; }
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    std::string utf8();

private:
    Vm& m_vm;
    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
    bool m_failed = false;
    int m_depth = 0;
    std::vector<Object*> m_refs;
    double number();
    std::string bytes(size_t n);
    void properties(Object* o);
};

// A value as it arrives after an AMF round trip (LocalConnection arguments).
Value amfCopy(Vm& vm, const Value& v);

// SharedObject files (.sol): the object name and the data's properties.
std::vector<uint8_t> writeSolFile(Vm& vm, const std::string& name, Object* data);
// Fills `data` from a file; false when it is not one.
bool readSolFile(Vm& vm, std::span<const uint8_t> file, Object* data);

} // namespace rt::avm1

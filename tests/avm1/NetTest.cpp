// AMF0 as SharedObject files and LocalConnection carry it, the shared-object
// store's confinement to its folder, and SharedObject data surviving from one
// player to the next.

#include "runtime/Host.h"
#include "runtime/avm1/Amf.h"
#include "runtime/avm1/MovieRunner.h"
#include "runtime/avm1/Vm.h"
#include "swf/MovieBuilder.h"
#include "swf/avm1/Assembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace rt::avm1;

namespace {

// A host whose callbacks do nothing and whose clock stands at 0. The tests that drive a Vm
// directly judge it by bytes, objects and return values alone, so a trace or a warning here
// neither shows up nor fails a test.
class QuietHost : public VmHost {
public:
    void trace(const std::string&) override {}
    void warn(const std::string&) override {}
    double timerMs() override { return 0; }
    void fscommand(const std::string&, const std::string&) override {}
    void getUrl(const std::string&, const std::string&, int) override {}
};

// Each byte becomes two uppercase digits and a space, so 00 and BF give "00 BF" once the last
// space is dropped. The buffer's four chars are those three and the terminator.
std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    // pop_back on an empty string is undefined, and empty input leaves the string empty.
    if (!s.empty())
        s.pop_back();
    return s;
}

// Uses a new writer for each value, so the bytes belong to that value alone. The cyclic case
// relies on this: its reference is index 0 although other objects were encoded on the same Vm
// before it.
std::string encode(Vm& vm, const Value& v)
{
    AmfWriter w(vm);
    w.value(v);
    return hex(w.out);
}

} // namespace

TEST(Amf0, EncodesAsFlashWritesAvm1Values)
{
    QuietHost host;
    Vm vm(host, 8);
    ArrayObject* dense = vm.newArray({Value("a"), Value()});
    ArrayObject* mixed = vm.newArray({Value(1.0)});
    // A named property beside index 0 is what turns this array into an ECMA one. Its expected
    // count stays 1, the array's length, while two entries follow: "0" and "k".
    vm.set(mixed, "k", Value(true));
    Object* plain = vm.newObject(vm.objectProto);
    vm.set(plain, "x", Value::null());
    Object* accessor = vm.newObject(vm.objectProto);
    // The property has both a stored text and a getter returning "ran". The expected 06,
    // undefined, shows that neither reaches the output.
    accessor->put("g", Value("never read")).getter = vm.newNative([](CallInfo&) { return Value("ran"); });
    Object* cyclic = vm.newObject(vm.objectProto);
    vm.set(cyclic, "self", Value(cyclic));
    struct {
        Value v;
        const char* bytes;
    } cases[] = {
        {Value(), "06"},
        {Value(1.0), "00 3F F0 00 00 00 00 00 00"},
        {Value("hi"), "02 00 02 68 69"},
        // Dense arrays are strict, holes undefined; other own names make an ECMA array.
        {Value(dense), "0A 00 00 00 02 02 00 01 61 06"},
        {Value(mixed), "08 00 00 00 01 00 01 30 00 3F F0 00 00 00 00 00 00 00 01 6B 01 01 00 00 09"},
        {Value(plain), "03 00 01 78 05 00 00 09"},
        // Getters do not run; an object met again is a reference.
        {Value(accessor), "03 00 01 67 06 00 00 09"},
        {Value(cyclic), "03 00 04 73 65 6C 66 07 00 00 00 00 09"},
    };
    for (auto& c : cases)
        EXPECT_EQ(encode(vm, c.v), c.bytes) << c.bytes;
}

TEST(Amf0, TypedObjectsUseTheRegisteredAliasBothWays)
{
    QuietHost host;
    Vm vm(host, 8);
    Object* proto = vm.newObject(vm.objectProto);
    FunctionObject* ctor = vm.newNative([](CallInfo& c) { return c.thisv; }, 0, proto);
    vm.set(ctor, "prototype", Value(proto));
    // Object.registerClass's table for SWF 7 and later code.
    Object* table = vm.classRegistry(8, true);
    table->put("a.B", Value(ctor));
    Object* o = vm.newObject(proto);
    o->putFlags("__constructor__", Value(ctor), kDontEnum); // as new leaves it
    vm.set(o, "n", Value(2.0));
    // Marker 10, then the alias length 3 and "a.B", then n as the double 2. The hidden
    // __constructor__ property must not appear among the members.
    EXPECT_EQ(encode(vm, Value(o)), "10 00 03 61 2E 42 00 01 6E 00 40 00 00 00 00 00 00 00 00 00 09");
    Value back = amfCopy(vm, Value(o));
    ASSERT_TRUE(back.asObject());
    // The copy must be a separate object that still has the registered class's prototype and the
    // value of n.
    EXPECT_NE(back.asObject(), o);
    EXPECT_EQ(back.asObject()->proto(), proto);
    EXPECT_EQ(vm.toNumber(vm.get(back.asObject(), "n")), 2);
}

TEST(Amf0, SolFilesRoundTripAndBrokenOnesStaySafe)
{
    QuietHost host;
    Vm vm(host, 8);
    Object* data = vm.newObject(vm.objectProto);
    vm.set(data, "score", Value(42.0));
    vm.set(data, "list", Value(vm.newArray({Value("x"), Value(false)})));
    std::vector<uint8_t> file = writeSolFile(vm, "game", data);
    // Stops the test on a short result, since the next check takes the first two bytes through
    // iterators.
    ASSERT_GT(file.size(), 18u);
    EXPECT_EQ(hex({file.begin(), file.begin() + 2}), "00 BF");

    Object* back = vm.newObject(vm.objectProto);
    ASSERT_TRUE(readSolFile(vm, file, back));
    EXPECT_EQ(vm.toNumber(vm.get(back, "score")), 42);
    // The cast gives null for anything but an array, and the assertion then ends the test before
    // the size is read.
    auto* list = dynamic_cast<ArrayObject*>(vm.get(back, "list").asObject());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);

    // Every truncation and a lying array count end quietly.
    for (size_t n = 0; n < file.size(); ++n) {
        // A new target for each prefix keeps what one partial read stored out of the next. The
        // result is ignored, as the point is only that reading returns, from the empty prefix up
        // to one byte short of the whole file.
        Object* into = vm.newObject(vm.objectProto);
        readSolFile(vm, std::span<const uint8_t>(file.data(), n), into);
    }
    // A strict array that claims 4294967295 elements but carries one, an undefined. The reader
    // must still return an array, holding no more than that one.
    std::vector<uint8_t> lie = {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x06};
    AmfReader r(vm, lie);
    auto* arr = dynamic_cast<ArrayObject*>(r.value().asObject());
    ASSERT_TRUE(arr);
    EXPECT_LE(arr->size(), 1u);
}

// Refused are the empty key, a leading slash, empty, "." and ".." segments, and backslashes. The
// backslash key has no forward slash at all, so splitting on "/" alone would not reveal its "..".
TEST(SharedObjectStore, KeysCannotLeaveTheFolder)
{
    struct {
        const char* key;
        bool ok;
    } cases[] = {
        {"localhost/games/a.swf/save.sol", true}, {"localhost/../../etc/passwd", false}, {"/etc/passwd", false},
        {"localhost//x.sol", false},          {"localhost/./x.sol", false},      {"a\\..\\b.sol", false},
        {"", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(rt::SharedObjectStore::validKey(c.key), c.ok) << c.key;
}

// The two players live in separate blocks, so the first is destroyed before the second starts and
// the value can pass between them only through the folder.
TEST(SharedObject, DataFlushedByOnePlayerIsThereForTheNext)
{
    auto folder = std::filesystem::temp_directory_path() / ("vellumo-so-" + std::to_string(::getpid()));
    // Leftovers under the same process id could otherwise satisfy the file check below without
    // this run having written anything.
    std::filesystem::remove_all(folder);
    auto movie = [](const std::string& script) {
        swf::MovieBuilder mb(8);
        auto code = swf::avm1::assemble(script);
        EXPECT_TRUE(code);
        mb.doAction(*code).showFrame();
        auto bytes = mb.bytes();
        return bytes ? *bytes : std::vector<uint8_t>{};
    };
    // "so" is pushed first and stays beneath the call's arguments, so DefineLocal finds the name
    // under the returned object.
    const std::string getLocal = "Push \"so\" \"save\" 1 \"SharedObject\"\nGetVariable\nPush \"getLocal\"\nCallMethod\nDefineLocal\n";
    std::string out;
    {
        MovieRunner runner([&](const std::string& l) { out += l + "\n"; });
        runner.setSharedObjectFolder(folder.string());
        // Sets data.level to 7, then traces what flush returns, which is the "true" expected
        // below.
        auto writer = movie(getLocal + "Push \"so\"\nGetVariable\nPush \"data\"\nGetMember\nPush \"level\" 7\nSetMember\n"
                                       "Push 0 \"so\"\nGetVariable\nPush \"flush\"\nCallMethod\nTrace\n");
        ASSERT_TRUE(runner.load(writer, "/movies/game.swf"));
        runner.run(1);
    }
    EXPECT_EQ(out, "true\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "localhost/movies/game.swf/save.sol"));
    // Both players append to the same string, so without this the second check would see "true"
    // ahead of "7".
    out.clear();
    {
        MovieRunner runner([&](const std::string& l) { out += l + "\n"; });
        runner.setSharedObjectFolder(folder.string());
        auto reader = movie(getLocal + "Push \"so\"\nGetVariable\nPush \"data\"\nGetMember\nPush \"level\"\nGetMember\nTrace\n");
        // The url must match the first player's, because the movie's path is part of where the
        // data is stored.
        ASSERT_TRUE(runner.load(reader, "/movies/game.swf"));
        runner.run(1);
    }
    EXPECT_EQ(out, "7\n");
    std::filesystem::remove_all(folder);
}

#pragma once
// The objects the language itself provides: Err, Scripting.Dictionary,
// RegExp with its Match collections, and the function references of GetRef.

#include "vbscript/Variant.h"

namespace vbs {

class Interpreter;
struct Proc;

Object* makeErrObject(Interpreter& in);
Object* makeDictionary();
Object* makeRegExp(Interpreter& in);
Object* makeProcRef(Interpreter& in, Proc* p);

// A read-only collection: Count, Item(i) (the default) and For Each.
Object* makeCollection(std::string typeName, std::vector<Variant> items);

} // namespace vbs

#pragma once
// Installers of the built-in classes, one per file, called by Vm::installBuiltins
// in dependency order (Object and Function first).

namespace rt::avm1 {

class Vm;
class Object;

void installCore(Vm& vm, Object* global);     // Object, Function, Boolean, Number, Error, globals
void installArray(Vm& vm, Object* global);
void installString(Vm& vm, Object* global);
void installMath(Vm& vm, Object* global);     // Math and Date
void installXml(Vm& vm, Object* global);      // XMLNode and XML
void installLoad(Vm& vm, Object* global);     // LoadVars, XML.load
void installClipClasses(Vm& vm, Object* global); // MovieClip, Button, TextField, Stage, Key, Mouse...

} // namespace rt::avm1

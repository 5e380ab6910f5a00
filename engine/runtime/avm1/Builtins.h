#pragma once
// Installers of the built-in classes, one per file, called by Vm::installBuiltins
// in dependency order (Object and Function first).

namespace rt::avm1 {

class Vm;
class Object;

void installCore(Vm& vm, Object* global);     // Object, Function, Boolean, Number, Error, globals
void installArray(Vm& vm, Object* global);
void installString(Vm& vm, Object* global);
void installMath(Vm& vm, Object* global);     // Math, then Date
void installDate(Vm& vm, Object* global);
void installXml(Vm& vm, Object* global);      // XMLNode and XML
void installLoad(Vm& vm, Object* global);     // LoadVars, XML.load
void installClipClasses(Vm& vm, Object* global); // MovieClip, Button, TextField, Stage, Key, Mouse...
void installGeom(Vm& vm, Object* global);      // flash.geom: Point, Rectangle, Matrix, ColorTransform
void installBitmap(Vm& vm, Object* global);    // flash.display.BitmapData and the flash.filters classes
void installSound(Vm& vm, Object* global);     // Sound, over the movie's mixer
void installExternal(Vm& vm, Object* global); // flash.external.ExternalInterface
void installAbsent(Vm& vm, Object* global);    // the API without a backend here: stubs, after the real classes
void installNative(Vm& vm, Object* global);    // ASnative and the numbered tables, after every class

// `_global.flash.<name>` (flash.geom, flash.display, flash.filters), made on first use.
Object* package(Vm& vm, Object* global, const char* name);

} // namespace rt::avm1

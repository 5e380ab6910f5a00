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
void installStage(Vm& vm, Object* global);     // Stage
void installColor(Vm& vm, Object* global);     // Color
void installContextMenu(Vm& vm, Object* global); // ContextMenu and ContextMenuItem
void installTransform(Vm& vm, Object* global); // flash.geom.Transform and MovieClip.transform
void installDrawingApi(Vm& vm, Object* movieClipProto); // lineStyle, beginFill, lineTo... of MovieClip
void installGeom(Vm& vm, Object* global);      // flash.geom: Point, Rectangle, Matrix, ColorTransform
void installBitmap(Vm& vm, Object* global);    // flash.display.BitmapData and the flash.filters classes
void installSound(Vm& vm, Object* global);     // Sound, over the movie's mixer

// `_global.flash.<name>` (flash.geom, flash.display, flash.filters), made on first use.
Object* package(Vm& vm, Object* global, const char* name);

} // namespace rt::avm1

#pragma once
// Installers of the built-in classes, one per file, called by Vm::installBuiltins
// in dependency order (Object and Function first).

#include <memory>
#include <string>

namespace rt {
class ScriptBitmap;
}

namespace rt::avm1 {

class Vm;
class Object;
class Value;

void installCore(Vm& vm, Object* global);     // Object, Function, Boolean, Number, Error, globals
void installArray(Vm& vm, Object* global);
void installString(Vm& vm, Object* global);
void installMath(Vm& vm, Object* global);     // Math, then Date
void installDate(Vm& vm, Object* global);
void installXml(Vm& vm, Object* global);      // XMLNode and XML
void installLoad(Vm& vm, Object* global);     // LoadVars, XML.load
void installClipClasses(Vm& vm, Object* global); // MovieClip, Button, TextField, Stage, System
void installClipClasses(Vm& vm, Object* global); // MovieClip, Button, TextField, Stage, Key, Mouse...
void installStage(Vm& vm, Object* global);     // Stage
void installColor(Vm& vm, Object* global);     // Color
void installContextMenu(Vm& vm, Object* global); // ContextMenu and ContextMenuItem
void installTransform(Vm& vm, Object* global); // flash.geom.Transform and MovieClip.transform
void installDrawingApi(Vm& vm, Object* movieClipProto); // lineStyle, beginFill, lineTo... of MovieClip
void installGeom(Vm& vm, Object* global);      // flash.geom: Point, Rectangle, Matrix, ColorTransform
void installBitmap(Vm& vm, Object* global);    // flash.display.BitmapData and the flash.filters classes
// BitmapData.draw, BitmapData.loadBitmap and MovieClip.attachBitmap (from installBitmap).
void installBitmapDisplay(Vm& vm, Object* bitmapProto, Object* bitmapCtor);
// BitmapData.perlinNoise (from installBitmap).
void installBitmapNoise(Vm& vm, Object* bitmapProto);
// The pixels of a BitmapData object (disposed ones too); null for any other value.
std::shared_ptr<ScriptBitmap> scriptBitmapOf(const Value& v);
void installSound(Vm& vm, Object* global);     // Sound, over the movie's mixer
void installMovieLoading(Vm& vm, Object* global); // MovieClipLoader, MovieClip.loadMovie...
void installNet(Vm& vm, Object* global);
void installNetStream(Vm& vm, Object* global); // NetStream over local FLV files (from installNet)
// Once a frame: playing NetStreams move on by the frame's time and send
// their status events.
void advanceNetStreams(Vm& vm, double elapsedMs);
void installSharedObject(Vm& vm, Object* global);
void installSocket(Vm& vm, Object* global);    // XMLSocket
// Delivers what XMLSocket connections received (the end of every frame).
void pollSockets(Vm& vm);       // LocalConnection, NetConnection, FileReference, System.security

// The load forms of getURL (loadMovie, loadMovieNum, loadVariables, unload):
// queues them with the bridge's Loader and returns true; false for a url
// meant for a browser window. `base` is the clip target paths start from.
bool scriptLoadRequest(Vm& vm, Object* base, const std::string& url, const std::string& target, int flags);
// getURL in all its forms (GetURL2, getURL(), MovieClip.getURL): fscommand,
// the load forms, or a page for the host. Flags as GetURL2's: the low two
// bits are the method (1 GET, 2 POST), which sends the variables of `base`.
void scriptGetUrl(Vm& vm, Object* base, const std::string& url, const std::string& target, int flags);

// What getVersion(), System.capabilities.version and $version report.
inline constexpr const char* kPlayerVersion = "LNX 32,0,0,0";
void installExternal(Vm& vm, Object* global); // flash.external.ExternalInterface
void installAbsent(Vm& vm, Object* global);    // the API without a backend here: stubs, after the real classes
void installNative(Vm& vm, Object* global);    // ASnative and the numbered tables, after every class
void installInput(Vm& vm, Object* global);     // Key, Mouse, Selection
void installTextSnapshot(Vm& vm, Object* global); // TextSnapshot, MovieClip.getTextSnapshot (from installText)
void installStyleSheet(Vm& vm, Object* textFieldCtor); // TextField.StyleSheet (from installText)
// Once a frame: the Sound objects' finished loads (onID3, onLoad) and the
// sounds they started that ended (onSoundComplete).
void deliverSoundEvents(Vm& vm);

// `_global.flash.<name>` (flash.geom, flash.display, flash.filters), made on first use.
Object* package(Vm& vm, Object* global, const char* name);

} // namespace rt::avm1

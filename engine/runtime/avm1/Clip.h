#pragma once
// A display object of the VM's headless timeline: a movie clip (the root, a
// DefineSprite instance or an empty clip made by script) or a non-scriptable
// character (shape, text, button) placed at a depth. Each one has its script
// object (ClipObject), through which ActionScript reads _x, _name, children by
// instance name and so on. Owned by the Stage; removed clips stay allocated
// (scripts may hold them) but are marked dead.

#include "runtime/avm1/Movie.h"
#include "runtime/avm1/Object.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rt::avm1 {

class Stage;
class ClipObject;

class Clip {
public:
    CharType type = CharType::Sprite;
    Stage* stage = nullptr;
    Clip* parent = nullptr;
    int level = 0;     // _levelN for a root
    int depth = 0;     // as the timeline counts it (script depths are offset by -16384)
    int charId = -1;
    std::string name;
    std::shared_ptr<SpriteDef> def;
    const CharDef* charDef = nullptr;
    int frame = -1;            // current frame, from 0; -1 before the first
    bool playing = true;
    bool dead = false;
    bool scriptPlaced = false; // attachMovie/duplicate/createEmptyMovieClip: survives rewinds
    bool loadDone = false;
    double x = 0, y = 0;       // pixels
    double xscale = 100, yscale = 100, rotation = 0; // percent, degrees
    double alpha = 100;
    bool visible = true;
    std::vector<ClipAction> actions;
    const PlaceCommand* placedBy = nullptr; // the timeline record that created it
    std::map<int, Clip*> children; // by depth
    ClipObject* object = nullptr;

    int totalFrames() const { return def ? std::max<int>(1, int(def->frames.size())) : 1; }
    Clip* childByName(std::string_view n, bool ci) const;
    void setMatrix(const Matrix& m);
};

class ClipObject : public Object {
public:
    ClipObject(Object* proto, bool ci, Clip* c, Kind k) : Object(proto, ci, k), m_clip(c) {}
    Clip* clip() override { return m_clip; }
    bool getSpecial(Vm& vm, std::string_view name, Value& out) override;
    bool setSpecial(Vm& vm, std::string_view name, const Value& v) override;
    bool hasSpecial(Vm& vm, std::string_view name) override;
    void specialNames(Vm& vm, std::vector<std::string>& out) override;

private:
    Clip* m_clip;
};

} // namespace rt::avm1

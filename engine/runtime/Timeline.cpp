#include "runtime/Timeline.h"

#include <algorithm>
#include <cctype>

namespace rt {

namespace {

std::string lowerAscii(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

PlaceCommand fromRecord(const swf::PlaceObjectRecord& r)
{
    PlaceCommand p;
    p.depth = r.depth;
    p.move = r.move;
    p.characterId = r.characterId.value_or(0);
    p.matrix = r.matrix ? &*r.matrix : nullptr;
    p.cxform = r.cxform ? &*r.cxform : nullptr;
    p.ratio = r.ratio;
    p.name = r.name ? &*r.name : nullptr;
    p.clipDepth = r.clipDepth;
    p.clipActions = r.clipActions ? &*r.clipActions : nullptr;
    return p;
}

} // namespace

int TimelineDef::frameOfLabel(const std::string& label) const
{
    auto it = labels.find(lowerAscii(label));
    return it == labels.end() ? -1 : it->second;
}

TimelineDef buildTimeline(std::span<const swf::Tag> tags, int declaredFrames)
{
    TimelineDef t;
    FrameDef current;
    bool pending = false; // tags seen since the last ShowFrame
    bool ended = false;
    for (const swf::Tag& tag : tags) {
        if (tag.as<swf::ShowFrame>()) {
            t.frames.push_back(std::move(current));
            current = FrameDef{};
            pending = false;
            continue;
        }
        if (tag.as<swf::End>()) {
            ended = true;
            break;
        }
        pending = true;
        if (auto* p = tag.as<swf::PlaceObject>()) {
            PlaceCommand c;
            c.depth = p->depth;
            c.characterId = p->characterId;
            c.matrix = &p->matrix;
            c.cxform = p->cxform ? &*p->cxform : nullptr;
            current.commands.emplace_back(c);
        } else if (auto* p2 = tag.as<swf::PlaceObject2>()) {
            current.commands.emplace_back(fromRecord(*p2));
        } else if (auto* p3 = tag.as<swf::PlaceObject3>()) {
            PlaceCommand c = fromRecord(*p3);
            c.blendMode = p3->blendMode;
            c.filters = p3->filters.empty() ? nullptr : &p3->filters;
            c.className = p3->className ? &*p3->className : nullptr;
            if (p3->visible)
                c.visible = *p3->visible != 0;
            current.commands.emplace_back(c);
        } else if (auto* r = tag.as<swf::RemoveObject>()) {
            current.commands.emplace_back(RemoveCommand{r->depth});
        } else if (auto* r2 = tag.as<swf::RemoveObject2>()) {
            current.commands.emplace_back(RemoveCommand{r2->depth});
        } else if (auto* a = tag.as<swf::DoAction>()) {
            current.actions.push_back(&a->actions);
            current.actionCommandsBefore.push_back(current.commands.size());
        } else if (auto* ia = tag.as<swf::DoInitAction>()) {
            current.initActions.push_back({ia->spriteId, &ia->actions});
        } else if (auto* im = tag.as<swf::ImportAssets>()) {
            current.imports.push_back(&im->url);
        } else if (auto* im2 = tag.as<swf::ImportAssets2>()) {
            current.imports.push_back(&im2->url);
        } else if (auto* s = tag.as<swf::StartSound>()) {
            current.sounds.push_back(s);
        } else if (auto* s2 = tag.as<swf::StartSound2>()) {
            current.sounds2.push_back(s2);
        } else if (auto* sb = tag.as<swf::SoundStreamBlock>()) {
            current.streamBlock = sb;
        } else if (auto* sh = tag.as<swf::SoundStreamHead>()) {
            t.streamHead = sh;
        } else if (auto* sh2 = tag.as<swf::SoundStreamHead2>()) {
            t.streamHead = sh2;
        } else if (auto* l = tag.as<swf::FrameLabel>()) {
            current.label = l->name;
            int frame = int(t.frames.size());
            t.labels.emplace(lowerAscii(l->name), frame); // the first of equal labels wins
        } else if (auto* sc = tag.as<swf::DefineSceneAndFrameLabelData>()) {
            for (const auto& s : sc->scenes)
                t.scenes.push_back({s.name, int(s.frameOffset)});
        }
    }
    t.loops = ended && t.frames.size() > 1;
    // Tags after the last ShowFrame still count as a frame when they change anything.
    if (pending && (!current.commands.empty() || !current.actions.empty() || !current.initActions.empty() || !current.imports.empty()))
        t.frames.push_back(std::move(current));
    // Frames the header declares but the tags lack are not played: Flash
    // plays the frames that are there (a one-frame movie declaring two does
    // not loop its frame).
    (void)declaredFrames;
    if (t.frames.empty())
        t.frames.emplace_back();
    if (t.scenes.empty())
        t.scenes.push_back({"Scene 1", 0});
    return t;
}

} // namespace rt

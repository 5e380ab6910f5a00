#pragma once
// ScriptHooks that write what they are called with into a log, one line per
// call ("actions root 1", "load child"...), so tests can check the order.

#include "runtime/MovieClip.h"
#include "runtime/ScriptHooks.h"

#include <string>
#include <vector>

namespace fx {

class RecordingHooks : public rt::ScriptHooks {
public:
    std::vector<std::string> log;
    bool logEnterFrame = false;

    static std::string who(rt::DisplayObject& o)
    {
        if (auto* c = o.asClip(); c && c->isLevelRoot())
            return c->levelNumber() == 0 ? "root" : c->targetPath();
        return o.name();
    }

    void onConstruct(rt::MovieClip& clip, const std::string& exportName) override
    {
        log.push_back("construct " + who(clip) + (exportName.empty() ? "" : " " + exportName));
    }
    void runFrameActions(rt::MovieClip& clip, const rt::ActionBlock& block) override
    {
        log.push_back("actions " + who(clip) + " " + std::string(block.bytes.begin(), block.bytes.end()));
    }
    void runInitActions(rt::MovieClip&, uint16_t spriteId, const rt::ActionBlock&) override
    {
        log.push_back("init " + std::to_string(spriteId));
    }
    void clipEvent(rt::DisplayObject& o, rt::ClipEventKind kind, uint8_t) override
    {
        if (kind == rt::ClipEventKind::Load)
            log.push_back("load " + who(o));
        else if (kind == rt::ClipEventKind::Unload)
            log.push_back("unload " + o.targetPath()); // the path it had: the parent link is kept until now
        else if (kind == rt::ClipEventKind::EnterFrame && logEnterFrame)
            log.push_back("enterFrame " + who(o));
    }
    void buttonAction(rt::Button&, const rt::ActionBlock&) override {}
    void onRemove(rt::DisplayObject& o) override { log.push_back("remove " + who(o)); }
    void setVariable(rt::MovieClip& root, const std::string& name, const std::string& value) override
    {
        log.push_back("var " + who(root) + " " + name + "=" + value);
    }

    // The lines starting with prefix, in order.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (auto& l : log)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
};

} // namespace fx

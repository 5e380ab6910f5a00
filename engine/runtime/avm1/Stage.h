#pragma once
// The headless player the VM runs movies on: levels of root clips, the
// frame loop (display-list changes, then frame actions, init actions first,
// clip events and onEnterFrame), the action queue, and fscommand("quit").
// Used by `vellumo-cli run` and the corpus tests; single-threaded.
//
// FIXME: input replay (input.json), loadMovie of other files, sound and
// drawing are not carried out here; they belong to the runtime's Player.

#include "runtime/avm1/Clip.h"
#include "runtime/avm1/Vm.h"

#include <deque>
#include <functional>
#include <memory>

namespace rt::avm1 {

class Stage : public VmHost {
public:
    explicit Stage(std::function<void(const std::string&)> traceSink);
    ~Stage() override;

    base::Status load(const std::vector<uint8_t>& file, const std::string& url);
    // One frame interval: timers, events, timelines, actions.
    void tick();
    bool quitRequested() const { return m_quit; }
    double frameRate() const { return m_movie ? m_movie->frameRate : 12; }
    Vm& vm() { return *m_vm; }
    Clip* root() { return m_root; }
    const MovieDef& movie() const { return *m_movie; }

    // VmHost.
    void trace(const std::string& line) override;
    void warn(const std::string& message) override;
    double timerMs() override { return m_timeMs; }
    void fscommand(const std::string& command, const std::string& args) override;
    void getUrl(const std::string& url, const std::string& target, int method) override;

    // Display-list operations used by the clip built-ins.
    Clip* createClip(Clip* parent, int depth, int charId, const std::string& name, bool byScript);
    void removeClip(Clip* c);
    void gotoFrame(Clip* c, int frame, bool play);
    void runFrame(Clip* c, bool actions);
    Clip* attach(Clip* parent, const std::string& exportName, const std::string& name, int depth, Object* init);
    Clip* duplicate(Clip* c, const std::string& name, int depth, Object* init);
    void queueActions(Clip* c, const std::shared_ptr<Program>& p);
    void queueEvent(Clip* c, uint32_t event, const char* handler);
    void runQueue();
    Clip* level(int n);
    double mouseX = 0, mouseY = 0;

private:
    struct Queued {
        Clip* clip;
        std::shared_ptr<Program> program;
        const char* handler = nullptr; // method to call instead of a program
    };
    void placeCommand(Clip* c, const PlaceCommand& pc, bool fromRewind);
    void rewind(Clip* c, int frame);
    void startNewChildren(Clip* c, size_t firstNew);
    void enterFrame(Clip* c);
    void advance(Clip* c);
    void collect(Clip* c, std::vector<Clip*>& out);
    void initActionsOf(const FrameDef& f);

    std::function<void(const std::string&)> m_traceSink;
    std::unique_ptr<Vm> m_vm;
    std::shared_ptr<MovieDef> m_movie;
    std::vector<std::unique_ptr<Clip>> m_clips;
    std::map<int, Clip*> m_levels;
    Clip* m_root = nullptr;
    std::deque<Queued> m_queue;
    std::vector<int> m_initDone;
    double m_timeMs = 0;
    bool m_started = false;
    bool m_quit = false;
    int m_instanceCounter = 1;
};

} // namespace rt::avm1

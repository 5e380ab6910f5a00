#include "runtime/avm1/Stage.h"

#include <algorithm>
#include <cstdio>

namespace rt::avm1 {

Stage::Stage(std::function<void(const std::string&)> traceSink) : m_traceSink(std::move(traceSink)) {}

Stage::~Stage() = default;

base::Status Stage::load(const std::vector<uint8_t>& file, const std::string& url)
{
    auto m = parseMovie(file);
    if (!m)
        return base::unexpected(m.takeError());
    m_movie = *m;
    m_movie->url = url;
    m_vm = std::make_unique<Vm>(*this, std::max(1, m_movie->version));
    m_vm->setStage(this);
    auto c = std::make_unique<Clip>();
    c->stage = this;
    c->def = m_movie->root;
    c->name = "";
    c->level = 0;
    c->object = m_vm->alloc<ClipObject>(m_vm->movieClipProto, m_vm->caseInsensitive(), c.get(), Kind::Clip);
    m_root = c.get();
    m_levels[0] = m_root;
    m_clips.push_back(std::move(c));
    return {};
}

void Stage::trace(const std::string& line)
{
    // Flash prints a carriage return as a line break.
    std::string s = line;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n')
                s[i] = '\n';
            else
                s[i] = '\n';
        }
    m_traceSink(s);
}

void Stage::warn(const std::string& message) { std::fprintf(stderr, "avm1: %s\n", message.c_str()); }

void Stage::fscommand(const std::string& command, const std::string&)
{
    if (command == "quit")
        m_quit = true;
}

void Stage::getUrl(const std::string&, const std::string&, int) {}

Clip* Stage::level(int n)
{
    auto it = m_levels.find(n);
    return it == m_levels.end() ? nullptr : it->second;
}

Clip* Stage::createClip(Clip* parent, int depth, int charId, const std::string& name, bool byScript)
{
    auto c = std::make_unique<Clip>();
    c->stage = this;
    c->parent = parent;
    c->depth = depth;
    c->charId = charId;
    c->scriptPlaced = byScript;
    Kind kind = Kind::Clip;
    Object* proto = m_vm->movieClipProto;
    if (charId >= 0) {
        auto it = m_movie->characters.find(charId);
        if (it != m_movie->characters.end()) {
            c->charDef = &it->second;
            c->type = it->second.type;
            c->def = it->second.sprite;
        } else {
            c->type = CharType::Other;
        }
    }
    if (c->type == CharType::Button) {
        kind = Kind::Button;
        proto = m_vm->buttonProto;
    } else if (c->type == CharType::EditText) {
        kind = Kind::TextField;
        proto = m_vm->textFieldProto;
    } else if (c->type != CharType::Sprite) {
        kind = Kind::Other;
        proto = m_vm->objectProto;
    }
    if (c->type == CharType::Sprite && !c->def)
        c->def = std::make_shared<SpriteDef>(), c->def->frames.emplace_back();
    c->name = name;
    if (name.empty() && c->type != CharType::Shape && c->type != CharType::Text)
        c->name = "instance" + std::to_string(m_instanceCounter++);
    // A class registered for the exported symbol supplies the prototype.
    Object* ctor = nullptr;
    if (c->type == CharType::Sprite && charId >= 0) {
        Object* table = m_vm->get(m_vm->global(), "__registeredClasses").asObject();
        if (table)
            for (auto& [n, id] : m_movie->exports)
                if (id == charId) {
                    Value v = m_vm->get(table, n);
                    if (Object* f = v.asObject()) {
                        ctor = f;
                        if (Object* p = m_vm->get(f, "prototype").asObject())
                            proto = p;
                    }
                }
    }
    c->object = m_vm->alloc<ClipObject>(proto, m_vm->caseInsensitive(), c.get(), kind);
    if (c->type == CharType::EditText && c->charDef)
        c->object->put("text", Value(c->charDef->initialText));
    Clip* raw = c.get();
    m_clips.push_back(std::move(c));
    if (auto it = parent->children.find(depth); it != parent->children.end())
        removeClip(it->second);
    parent->children[depth] = raw;
    if (ctor)
        raw->object->putFlags("__constructor__", Value(ctor), kDontEnum);
    return raw;
}

void Stage::removeClip(Clip* c)
{
    if (c->dead)
        return;
    if (c->parent) {
        auto it = c->parent->children.find(c->depth);
        if (it != c->parent->children.end() && it->second == c)
            c->parent->children.erase(it);
    }
    queueEvent(c, kEvUnload, "onUnload");
    std::vector<Clip*> kids;
    for (auto& [d, ch] : c->children)
        kids.push_back(ch);
    for (Clip* k : kids)
        removeClip(k);
    c->dead = true;
}

void Stage::queueActions(Clip* c, const std::shared_ptr<Program>& p)
{
    m_queue.push_back(Queued{c, p, nullptr});
}

void Stage::queueEvent(Clip* c, uint32_t event, const char* handler)
{
    for (auto& a : c->actions)
        if (a.events & event)
            m_queue.push_back(Queued{c, a.program, nullptr});
    if (handler)
        m_queue.push_back(Queued{c, nullptr, handler});
}

void Stage::runQueue()
{
    size_t guard = 0;
    while (!m_queue.empty() && guard++ < 100000) {
        Queued q = m_queue.front();
        m_queue.pop_front();
        bool unload = q.handler && std::string_view(q.handler) == "onUnload";
        if (q.clip->dead && !unload && q.program)
            continue;
        if (q.program) {
            if (!q.clip->dead)
                m_vm->runScript(q.program, q.clip->object);
            else
                m_vm->runScript(q.program, q.clip->object);
        } else if (q.handler) {
            m_vm->callHandler(q.clip->object, q.handler);
        }
    }
}

void Stage::placeCommand(Clip* c, const PlaceCommand& pc, bool fromRewind)
{
    if (pc.remove) {
        auto it = c->children.find(pc.depth);
        if (it != c->children.end())
            removeClip(it->second);
        return;
    }
    Clip* target = nullptr;
    auto it = c->children.find(pc.depth);
    if (pc.charId >= 0 && !(pc.move && it != c->children.end() && it->second->charId == pc.charId)) {
        if (pc.move && it != c->children.end())
            removeClip(it->second);
        target = createClip(c, pc.depth, pc.charId, pc.hasName ? pc.name : std::string(), false);
        target->actions = pc.actions;
        target->placedBy = &pc;
        if (pc.hasMatrix)
            target->setMatrix(pc.matrix);
        if (pc.hasAlpha)
            target->alpha = pc.alphaMul * 100;
        (void)fromRewind;
        return;
    }
    if (it == c->children.end())
        return;
    target = it->second;
    if (pc.hasMatrix)
        target->setMatrix(pc.matrix);
    if (pc.hasAlpha)
        target->alpha = pc.alphaMul * 100;
    if (pc.hasName)
        target->name = pc.name;
}

void Stage::initActionsOf(const FrameDef& f)
{
    for (auto& [id, prog] : f.initActions) {
        if (std::find(m_initDone.begin(), m_initDone.end(), id) != m_initDone.end())
            continue;
        m_initDone.push_back(id);
        m_vm->runScript(prog, m_root->object);
    }
}

// Applies frame c->frame: display-list changes, then its actions; clips
// placed by it run their first frame after this one's actions.
void Stage::runFrame(Clip* c, bool actions)
{
    if (!c->def || c->frame < 0 || size_t(c->frame) >= c->def->frames.size())
        return;
    const FrameDef& f = c->def->frames[size_t(c->frame)];
    size_t firstNew = m_clips.size();
    for (auto& pc : f.commands)
        placeCommand(c, pc, !actions);
    if (actions) {
        initActionsOf(f);
        for (auto& p : f.actions)
            queueActions(c, p);
    }
    startNewChildren(c, firstNew);
}

// Children placed since m_clips had `firstNew` entries run their first frame,
// in the order they were placed, after their parent's frame.
void Stage::startNewChildren(Clip* c, size_t firstNew)
{
    std::vector<Clip*> fresh;
    for (size_t i = firstNew; i < m_clips.size(); ++i)
        if (m_clips[i]->parent == c && !m_clips[i]->dead)
            fresh.push_back(m_clips[i].get());
    for (Clip* ch : fresh) {
        if (ch->type == CharType::Sprite && ch->frame < 0) {
            queueEvent(ch, kEvInitialize | kEvConstruct, nullptr);
            ch->frame = 0;
            runFrame(ch, true);
        }
        if (!ch->loadDone) {
            ch->loadDone = true;
            queueEvent(ch, kEvLoad, "onLoad");
        }
    }
}

void Stage::gotoFrame(Clip* c, int frame, bool play)
{
    c->playing = play;
    if (!c->def)
        return;
    frame = std::clamp(frame, 0, c->totalFrames() - 1);
    if (frame == c->frame)
        return;
    if (frame < c->frame) {
        rewind(c, frame);
        return;
    }
    while (c->frame < frame) {
        ++c->frame;
        runFrame(c, c->frame == frame);
    }
}

// Going back rebuilds the display list of the target frame from the first
// frame on; objects that the target frame has with the same character at the
// same depth stay (and keep their state), the others go or come.
void Stage::rewind(Clip* c, int frame)
{
    struct Slot {
        const PlaceCommand* created = nullptr;
        std::vector<const PlaceCommand*> changes;
    };
    std::map<int, Slot> want;
    for (int f = 0; f <= frame && size_t(f) < c->def->frames.size(); ++f)
        for (auto& pc : c->def->frames[size_t(f)].commands) {
            if (pc.remove) {
                want.erase(pc.depth);
                continue;
            }
            auto it = want.find(pc.depth);
            if (pc.charId >= 0 && (it == want.end() || !pc.move || it->second.created->charId != pc.charId)) {
                want[pc.depth] = Slot{&pc, {}};
            } else if (it != want.end()) {
                it->second.changes.push_back(&pc);
            }
        }
    std::vector<Clip*> gone;
    for (auto& [d, ch] : c->children) {
        if (ch->scriptPlaced)
            continue;
        auto it = want.find(d);
        if (it == want.end() || it->second.created != ch->placedBy)
            gone.push_back(ch);
    }
    for (Clip* g : gone)
        removeClip(g);
    c->frame = frame;
    size_t firstNew = m_clips.size();
    for (auto& [d, slot] : want) {
        auto it = c->children.find(d);
        if (it == c->children.end()) {
            placeCommand(c, *slot.created, true);
            for (auto* ch : slot.changes)
                placeCommand(c, *ch, true);
        } else if (!it->second->scriptPlaced) {
            for (auto* ch : slot.changes)
                if (ch->hasMatrix)
                    it->second->setMatrix(ch->matrix);
        }
    }
    const FrameDef& fd = c->def->frames[size_t(frame)];
    initActionsOf(fd);
    for (auto& p : fd.actions)
        queueActions(c, p);
    startNewChildren(c, firstNew);
}

Clip* Stage::attach(Clip* parent, const std::string& exportName, const std::string& name, int depth, Object* init)
{
    std::string key = exportName;
    for (auto& ch : key)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch + 32);
    auto it = m_movie->exports.find(key);
    if (it == m_movie->exports.end())
        return nullptr;
    auto ct = m_movie->characters.find(it->second);
    if (ct == m_movie->characters.end() || ct->second.type != CharType::Sprite)
        return nullptr;
    Clip* c = createClip(parent, depth, it->second, name, true);
    if (init)
        init->forEachOwn([&](const Property& p) { m_vm->set(c->object, p.name, p.value); });
    if (Property* ctor = c->object->findOwn("__constructor__"))
        m_vm->callWithHome(ctor->value, Value(static_cast<Object*>(c->object)), {}, c->object->proto());
    c->frame = 0;
    runFrame(c, true);
    c->loadDone = true;
    queueEvent(c, kEvLoad, "onLoad");
    return c;
}

Clip* Stage::duplicate(Clip* src, const std::string& name, int depth, Object* init)
{
    Clip* c = createClip(src->parent, depth, src->charId, name, true);
    c->x = src->x, c->y = src->y, c->xscale = src->xscale, c->yscale = src->yscale;
    c->rotation = src->rotation, c->alpha = src->alpha, c->visible = src->visible;
    c->actions = src->actions;
    if (init)
        init->forEachOwn([&](const Property& p) { m_vm->set(c->object, p.name, p.value); });
    if (c->type == CharType::Sprite) {
        c->frame = 0;
        runFrame(c, true);
    }
    c->loadDone = true;
    queueEvent(c, kEvLoad, "onLoad");
    return c;
}

void Stage::collect(Clip* c, std::vector<Clip*>& out)
{
    out.push_back(c);
    for (auto& [d, ch] : c->children)
        collect(ch, out);
}

void Stage::enterFrame(Clip* c)
{
    if (c->type != CharType::Sprite)
        return;
    queueEvent(c, kEvEnterFrame, "onEnterFrame");
}

void Stage::advance(Clip* c)
{
    if (c->dead || c->type != CharType::Sprite || !c->playing || !c->def)
        return;
    int total = c->totalFrames();
    if (total <= 1)
        return;
    if (c->frame + 1 >= total)
        gotoFrame(c, 0, true);
    else {
        ++c->frame;
        runFrame(c, true);
    }
}

void Stage::tick()
{
    if (!m_root)
        return;
    if (!m_started) {
        m_started = true;
        m_root->frame = 0;
        runFrame(m_root, true);
        runQueue();
    } else {
        std::vector<Clip*> all;
        collect(m_root, all);
        // Timelines move on children first, parents last, as Flash does.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (!(*it)->dead)
                advance(*it);
        runQueue();
        std::vector<Clip*> now;
        collect(m_root, now);
        for (auto it = now.rbegin(); it != now.rend(); ++it)
            if (!(*it)->dead)
                enterFrame(*it);
        runQueue();
    }
    m_timeMs += 1000.0 / frameRate();
    m_vm->runTimers(m_timeMs);
    runQueue();
}

} // namespace rt::avm1

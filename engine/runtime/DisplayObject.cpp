#include "runtime/DisplayObject.h"

#include "runtime/MovieClip.h"
#include "runtime/Player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rt {

gfx::Matrix toMatrix(const swf::Matrix& m)
{
    return {m.scaleX / 65536.0, m.rotateSkew0 / 65536.0, m.rotateSkew1 / 65536.0, m.scaleY / 65536.0,
            double(m.translateX), double(m.translateY)};
}

gfx::ColorTransform toColorTransform(const swf::CXForm& cx)
{
    return {cx.redMult / 256.0f, cx.greenMult / 256.0f, cx.blueMult / 256.0f, cx.alphaMult / 256.0f,
            float(cx.redAdd), float(cx.greenAdd), float(cx.blueAdd), float(cx.alphaAdd)};
}

gfx::Rect toRect(const swf::Rect& r)
{
    return {double(r.xMin), double(r.yMin), double(r.xMax), double(r.yMax)};
}

gfx::Filter toFilter(const swf::Filter& f)
{
    gfx::Filter g;
    g.kind = f.type <= 7 ? gfx::FilterKind(f.type) : gfx::FilterKind::Blur;
    g.blurX = f.blurX / 65536.0;
    g.blurY = f.blurY / 65536.0;
    g.passes = std::clamp(int(f.passes), 1, 15);
    g.strength = f.strength / 256.0;
    g.angle = f.angle / 65536.0;
    g.distance = f.distance / 65536.0;
    g.inner = f.innerShadow;
    g.knockout = f.knockout;
    g.hideObject = f.type == swf::FilterType::DropShadow && !f.compositeSource;
    g.onTop = f.onTop;
    g.color = gfx::Rgba(f.color.r, f.color.g, f.color.b, f.color.a);
    g.highlight = gfx::Rgba(f.highlightColor.r, f.highlightColor.g, f.highlightColor.b, f.highlightColor.a);
    // A bevel record stores its highlight first and its shadow second (Flash
    // reads them so, whatever the field names in the published layout say).
    if (f.type == swf::FilterType::Bevel)
        std::swap(g.color, g.highlight);
    for (const auto& s : f.gradient)
        g.gradient.push_back({s.ratio, gfx::Rgba(s.color.r, s.color.g, s.color.b, s.color.a)});
    g.matrixX = f.matrixX;
    g.matrixY = f.matrixY;
    if (f.type == swf::FilterType::ColorMatrix) {
        for (size_t i = 0; i < 20 && i < f.matrix.size(); ++i)
            g.colorMatrix[i] = f.matrix[i];
    } else {
        g.matrix = f.matrix;
    }
    g.divisor = f.divisor;
    g.bias = f.bias;
    g.defaultColor = gfx::Rgba(f.defaultColor.r, f.defaultColor.g, f.defaultColor.b, f.defaultColor.a);
    g.clamp = f.clamp;
    g.preserveAlpha = f.preserveAlpha;
    return g;
}

DisplayObject::DisplayObject(DisplayKind kind, std::shared_ptr<const MovieLibrary> library, const Character* character)
    : m_kind(kind), m_library(std::move(library)), m_character(character), m_characterId(character ? character->id : 0)
{
}

DisplayObject::~DisplayObject() = default;

int DisplayObject::nesting() const
{
    // Steps up to the top of the tree, plus where that top sits.
    int steps = 0;
    const DisplayObject* top = this;
    while (top->m_parent) {
        top = top->m_parent;
        ++steps;
    }
    return steps + top->m_baseNesting;
}

MovieClip* DisplayObject::asClip()
{
    return isClip() ? static_cast<MovieClip*>(this) : nullptr;
}

DisplayObject* DisplayObject::container() const
{
    if (m_parent)
        return m_parent;
    return m_holder;
}

MovieClip* DisplayObject::root()
{
    DisplayObject* o = this;
    while (o->container())
        o = o->container();
    return o->asClip();
}

Player* DisplayObject::player() const
{
    const DisplayObject* o = this;
    while (o->container())
        o = o->container();
    return o->isClip() ? static_cast<const MovieClip*>(o)->owner() : nullptr;
}

void DisplayObject::setMatrix(const gfx::Matrix& m)
{
    m_matrix = m;
    m_scriptTransformed = true;
}

namespace {

// Positions are whole twips in a 32-bit integer: the rest of a twip is cut
// off, and a value the integer cannot hold (infinities too) becomes its
// smallest value, as the processor's conversion gives it.
double wholeTwips(double px)
{
    double t = std::trunc(px * 20.0);
    return t >= -2147483648.0 && t < 2147483648.0 ? t : -2147483648.0;
}

} // namespace

void DisplayObject::setX(double px)
{
    m_matrix.tx = wholeTwips(px);
    m_scriptTransformed = true;
}

void DisplayObject::setY(double px)
{
    m_matrix.ty = wholeTwips(px);
    m_scriptTransformed = true;
}

DisplayObject* DisplayObject::scriptMask() const
{
    auto m = m_scriptMask.lock();
    return m && !m->isRemoved() ? m.get() : nullptr;
}

void DisplayObject::setScriptMask(DisplayObject* mask)
{
    if (auto old = m_scriptMask.lock())
        old->m_maskedBy.reset();
    m_scriptMask.reset();
    if (!mask)
        return;
    if (auto prev = mask->m_maskedBy.lock())
        prev->m_scriptMask.reset();
    m_scriptMask = mask->weak_from_this();
    mask->m_maskedBy = weak_from_this();
}

bool DisplayObject::isScriptMask() const
{
    auto o = m_maskedBy.lock();
    return o && !o->isRemoved() && o->m_scriptMask.lock().get() == this;
}

double DisplayObject::xScale() const
{
    return std::hypot(m_matrix.a, m_matrix.b) * 100.0;
}

double DisplayObject::yScale() const
{
    // A mirrored matrix (negative determinant) shows as a negative y scale,
    // the rotation staying that of the x axis.
    double s = std::hypot(m_matrix.c, m_matrix.d) * 100.0;
    return m_matrix.determinant() < 0 ? -s : s;
}

void DisplayObject::setXScale(double percent)
{
    double current = std::hypot(m_matrix.a, m_matrix.b);
    double want = percent / 100.0;
    if (current == 0) {
        double r = rotation() * std::numbers::pi / 180.0;
        m_matrix.a = want * std::cos(r);
        m_matrix.b = want * std::sin(r);
    } else {
        m_matrix.a *= want / current;
        m_matrix.b *= want / current;
    }
    m_scriptTransformed = true;
}

void DisplayObject::setYScale(double percent)
{
    double current = std::hypot(m_matrix.c, m_matrix.d);
    if (m_matrix.determinant() < 0)
        current = -current;
    double want = percent / 100.0;
    if (current == 0) {
        double r = rotation() * std::numbers::pi / 180.0;
        m_matrix.c = -want * std::sin(r);
        m_matrix.d = want * std::cos(r);
    } else {
        m_matrix.c *= want / current;
        m_matrix.d *= want / current;
    }
    m_scriptTransformed = true;
}

double DisplayObject::rotation() const
{
    return std::atan2(m_matrix.b, m_matrix.a) * 180.0 / std::numbers::pi;
}

void DisplayObject::setRotation(double degrees)
{
    // Keep both scales (and mirroring); put the axes at the new angle.
    double sx = xScale() / 100.0, sy = yScale() / 100.0;
    double r = degrees * std::numbers::pi / 180.0;
    m_matrix.a = sx * std::cos(r);
    m_matrix.b = sx * std::sin(r);
    m_matrix.c = -sy * std::sin(r);
    m_matrix.d = sy * std::cos(r);
    m_scriptTransformed = true;
}

void DisplayObject::setAlpha(double percent)
{
    // The multiplier is a signed 8.8 fixed-point number: 30 % keeps 76/256
    // and reads back as 29.6875. What does not fit (infinities) is 0.
    double f = std::trunc(percent * 2.56);
    int16_t fixed = f > -2147483649.0 && f < 2147483648.0 ? int16_t(int32_t(f)) : 0;
    m_cxform.aMult = float(fixed / 256.0);
    m_scriptTransformed = true;
}

namespace {

// The bounds of `local` in the parent's space as the size properties see
// them, in whole twips. Movies before SWF 8 are measured in fixed point:
// each product of a matrix part and a coordinate is whole twips before
// they are added up. Later ones compute exactly and round the edges.
gfx::Rect sizeBox(const gfx::Rect& local, const gfx::Matrix& m, int swfVersion)
{
    if (local.isEmpty())
        return {};
    if (swfVersion >= 8) {
        gfx::Rect r = local.mapped(m);
        return {std::round(r.x0), std::round(r.y0), std::round(r.x1), std::round(r.y1)};
    }
    gfx::Rect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (double x : {local.x0, local.x1})
        for (double y : {local.y0, local.y1}) {
            double px = std::round(m.a * x) + std::round(m.c * y) + m.tx;
            double py = std::round(m.b * x) + std::round(m.d * y) + m.ty;
            r = {std::min(r.x0, px), std::min(r.y0, py), std::max(r.x1, px), std::max(r.y1, py)};
        }
    return r;
}

} // namespace

double DisplayObject::width() const
{
    gfx::Rect r = sizeBox(localBounds(), m_matrix, m_library ? m_library->swfVersion() : 8);
    return r.isEmpty() ? 0.0 : r.width() / 20.0;
}

double DisplayObject::height() const
{
    gfx::Rect r = sizeBox(localBounds(), m_matrix, m_library ? m_library->swfVersion() : 8);
    return r.isEmpty() ? 0.0 : r.height() / 20.0;
}

void DisplayObject::setWidth(double px)
{
    double w = width();
    if (w > 0)
        setXScale(xScale() * px / w);
}

void DisplayObject::setHeight(double px)
{
    double h = height();
    if (h > 0)
        setYScale(std::fabs(yScale()) * px / h * (m_matrix.determinant() < 0 ? -1 : 1));
}

std::string DisplayObject::targetPath(bool slashes) const
{
    std::vector<const DisplayObject*> chain;
    for (const DisplayObject* o = this; o; o = o->container())
        chain.push_back(o);
    const DisplayObject* top = chain.back();
    int level = top->isClip() ? static_cast<const MovieClip*>(top)->levelNumber() : 0;
    std::string path;
    if (slashes) {
        if (chain.size() == 1)
            return level == 0 ? "/" : "_level" + std::to_string(level) + "/";
        if (level != 0)
            path = "_level" + std::to_string(level);
        for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
            path += "/" + (*it)->m_name;
        return path;
    }
    path = "_level" + std::to_string(level < 0 ? 0 : level);
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        path += "." + (*it)->m_name;
    return path;
}

gfx::Matrix DisplayObject::concatenatedMatrix() const
{
    gfx::Matrix m = m_matrix;
    for (const DisplayObject* p = container(); p; p = p->container())
        m = p->m_matrix * m;
    return m;
}

double DisplayObject::halfStagePixel() const
{
    gfx::Matrix m = concatenatedMatrix();
    double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    return scale > 1e-9 && std::isfinite(scale) ? 10.0 / scale : 10.0;
}

gfx::ColorTransform DisplayObject::concatenatedColorTransform() const
{
    // Flash concatenates in its 16-bit fixed point: each step's offsets are
    // whole (a fraction falls to the next lower integer) and wrap around
    // as 16-bit integers do.
    auto wrap = [](float add) {
        double whole = std::floor(double(add));
        if (!std::isfinite(whole))
            return 0.0f;
        return float(int16_t(uint16_t(int64_t(std::fmod(whole, 65536.0)) & 0xFFFF)));
    };
    gfx::ColorTransform cx = m_cxform;
    for (const DisplayObject* p = container(); p; p = p->container()) {
        cx = p->m_cxform * cx;
        cx.rAdd = wrap(cx.rAdd);
        cx.gAdd = wrap(cx.gAdd);
        cx.bAdd = wrap(cx.bAdd);
        cx.aAdd = wrap(cx.aAdd);
    }
    return cx;
}

gfx::Rect DisplayObject::boundsIn(const DisplayObject* space) const
{
    gfx::Rect local = localBounds();
    if (local.isEmpty())
        return local;
    gfx::Matrix toStage = concatenatedMatrix();
    if (space == this)
        return local;
    if (!space)
        return local.mapped(toStage);
    auto inv = space->concatenatedMatrix().inverted();
    if (!inv)
        return {};
    return local.mapped(*inv * toStage);
}

gfx::Point DisplayObject::localToGlobal(gfx::Point local) const
{
    return concatenatedMatrix().map(local);
}

gfx::Point DisplayObject::globalToLocal(gfx::Point global) const
{
    auto inv = concatenatedMatrix().inverted();
    return inv ? inv->map(global) : gfx::Point{0, 0};
}

bool DisplayObject::hitTest(gfx::Point global, bool shapeFlag) const
{
    if (!shapeFlag) {
        // A clip scaled to nothing still has its bounds: the point (or line)
        // they shrink to is hit.
        gfx::Rect local = localBounds();
        if (local.isEmpty())
            return false;
        gfx::Rect b = local.mapped(concatenatedMatrix());
        return global.x >= b.x0 && global.x <= b.x1 && global.y >= b.y0 && global.y <= b.y1;
    }
    auto inv = concatenatedMatrix().inverted();
    if (!inv || !hitTestLocal(inv->map(global)))
        return false;
    // The object's own script mask hides the rest of it (the masks of its
    // children do not count).
    if (const DisplayObject* mask = scriptMask()) {
        auto mi = mask->concatenatedMatrix().inverted();
        return mi && mask->hitTestLocal(mi->map(global));
    }
    return true;
}

bool DisplayObject::hitTestLocal(gfx::Point p) const
{
    gfx::Rect b = localBounds();
    return !b.isEmpty() && p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1;
}

} // namespace rt

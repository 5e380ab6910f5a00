#include "runtime/Stage.h"

#include "runtime/Bitmap.h"
#include "runtime/BitmapDecoder.h"
#include "runtime/Button.h"
#include "runtime/EditText.h"
#include "runtime/MorphShape.h"
#include "runtime/ShapeConverter.h"
#include "runtime/StaticText.h"
#include "runtime/TextShapes.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

namespace rt {

namespace {

// Display trees are bounded by the runtime, but a deep chain of nested
// clips still must not overflow the stack while drawing.
constexpr int kMaxDrawDepth = 64;

class ListBuilder {
public:
    // stageScale: device pixels per stage pixel, for filter sizes.
    ListBuilder(gfx::DisplayList& out, double stageScale) : m_out(out), m_stageScale(stageScale) {}

    void object(const DisplayObject& o, const gfx::Matrix& parent, const gfx::ColorTransform& parentCx, bool asMask, int depth)
    {
        if ((!o.visible() && !asMask) || depth > kMaxDrawDepth)
            return;
        if (!asMask) {
            // A script's mask is drawn only as the mask of its object.
            if (o.isScriptMask())
                return;
            if (const DisplayObject* mask = o.scriptMask()) {
                // The mask keeps its own place in the tree: its parent's
                // device matrix is reached from this object's parent.
                auto parentOf = [](const DisplayObject& d) {
                    return d.parent() ? d.parent()->concatenatedMatrix() : gfx::Matrix();
                };
                auto inv = parentOf(o).inverted();
                if (!inv)
                    return;
                m_out.beginMask();
                object(*mask, parent * *inv * parentOf(*mask), gfx::ColorTransform::identity(), true, depth);
                m_out.beginMasked();
                body(o, parent, parentCx, asMask, depth);
                m_out.endMask();
                return;
            }
        }
        body(o, parent, parentCx, asMask, depth);
    }

    void body(const DisplayObject& o, const gfx::Matrix& parent, const gfx::ColorTransform& parentCx, bool asMask, int depth)
    {
        gfx::Matrix m = parent * o.matrix();
        gfx::ColorTransform cx = parentCx * o.colorTransform();
        // Blend modes and filters draw the object into a layer of its own
        // (not inside masks: there only coverage counts).
        bool layer = !asMask && ((o.blendMode() > uint8_t(gfx::BlendMode::Normal) && o.blendMode() <= uint8_t(gfx::BlendMode::Hardlight))
                                 || !o.filters().empty());
        if (layer) {
            std::vector<gfx::Filter> filters = o.filters();
            for (gfx::Filter& f : filters) {
                f.blurX *= m_stageScale;
                f.blurY *= m_stageScale;
                f.distance *= m_stageScale;
            }
            gfx::BlendMode blend = o.blendMode() > 1 ? gfx::BlendMode(o.blendMode()) : gfx::BlendMode::Normal;
            m_out.beginLayer(blend, 1, std::move(filters));
        }
        // A scale-9 grid belongs to the clip whose children are being drawn;
        // it reaches that clip's own shapes only, not deeper ones.
        const std::optional<gfx::Rect> grid = std::exchange(m_scale9, std::nullopt);
        drawContent(o, m, cx, asMask, depth, grid);
        m_scale9 = grid;
        if (layer)
            m_out.endLayer();
    }

    void drawContent(const DisplayObject& o, const gfx::Matrix& m, const gfx::ColorTransform& cx, bool asMask, int depth,
                     const std::optional<gfx::Rect>& parentGrid)
    {
        switch (o.kind()) {
        case DisplayKind::Shape: {
            gfx::DrawShape cmd{shapeOfCharacter(*o.library(), *o.character()), m, cx, {}};
            // The parent's grid in the shape's own units (the renderer keeps
            // to unrotated placements, so a plain rectangle maps over).
            if (auto inv = o.matrix().inverted(); parentGrid && inv) {
                cmd.scale9.enabled = true;
                cmd.scale9.grid = parentGrid->mapped(*inv);
            }
            m_out.commands.emplace_back(std::move(cmd));
            break;
        }
        case DisplayKind::MorphShape:
            m_out.drawShape(static_cast<const MorphShape&>(o).shapeAtRatio(), m, cx);
            break;
        case DisplayKind::StaticText:
            m_out.drawShape(staticTextShape(*o.library(), *o.character()), m, cx);
            break;
        case DisplayKind::EditText:
            static_cast<const EditText&>(o).field().draw(m_out, m, cx);
            break;
        case DisplayKind::Bitmap: {
            const auto& placed = static_cast<const Bitmap&>(o);
            if (auto bmp = placed.pixels())
                m_out.drawBitmap(bmp, m * gfx::Matrix::scale(20, 20), cx, placed.smoothing);
            break;
        }
        case DisplayKind::Button:
            children(static_cast<const Button&>(o).stateChildren(), m, cx, asMask, depth + 1);
            break;
        case DisplayKind::MovieClip: {
            const auto& clip = static_cast<const MovieClip&>(o);
            if (const swf::DefineScalingGrid* g = o.character() ? o.character()->scalingGrid : nullptr)
                m_scale9 = toRect(g->splitter);
            // What scripts drew paints under the children.
            if (const Drawing* d = clip.drawingIfAny(); d && !d->isEmpty())
                m_out.drawShape(d->shape(), m, cx);
            children(clip.children(), m, cx, asMask, depth + 1);
            m_scale9.reset();
            break;
        }
        case DisplayKind::Video:
            break; // FIXME: video frames are not decoded
        }
    }

    using Children = std::map<int32_t, std::shared_ptr<DisplayObject>>;

    void children(const Children& list, const gfx::Matrix& m, const gfx::ColorTransform& cx, bool asMask, int depth)
    {
        auto it = list.begin();
        range(it, list.end(), INT_MAX, m, cx, asMask, depth);
    }

private:
    gfx::DisplayList& m_out;
    double m_stageScale;
    std::optional<gfx::Rect> m_scale9; // the grid of the clip whose children are drawn, its units (twips)

    // Draws children up to depth `limit`; a mask child takes the children it
    // covers into its masked range.
    void range(Children::const_iterator& it, Children::const_iterator end, int32_t limit, const gfx::Matrix& m,
               const gfx::ColorTransform& cx, bool asMask, int depth)
    {
        while (it != end && it->first <= limit) {
            const DisplayObject& child = *it->second;
            ++it;
            if (child.clipDepth() > 0 && !asMask) {
                m_out.beginMask();
                object(child, m, cx, true, depth);
                m_out.beginMasked();
                range(it, end, child.clipDepth(), m, cx, asMask, depth);
                m_out.endMask();
            } else if (child.clipDepth() > 0) {
                // Masks inside a mask do not mask: Flash ignores them there.
                continue;
            } else {
                object(child, m, cx, asMask, depth);
            }
        }
    }
};

} // namespace

gfx::Matrix stageMatrix(const swf::Rect& stage, int vw, int vh, StageScale mode)
{
    double sw = std::max(1, stage.width()) / 20.0, sh = std::max(1, stage.height()) / 20.0; // pixels
    double sx = 1, sy = 1;
    switch (mode) {
    case StageScale::ExactFit:
        sx = vw / sw;
        sy = vh / sh;
        break;
    case StageScale::ShowAll:
        sx = sy = std::min(vw / sw, vh / sh);
        break;
    case StageScale::NoBorder:
        sx = sy = std::max(vw / sw, vh / sh);
        break;
    case StageScale::NoScale:
        break;
    }
    double ox = (vw - sw * sx) / 2, oy = (vh - sh * sy) / 2;
    return gfx::Matrix::translate(ox, oy) * gfx::Matrix::scale(sx / 20.0, sy / 20.0)
        * gfx::Matrix::translate(-stage.xMin, -stage.yMin);
}

gfx::Quality renderQuality(QualityLevel q)
{
    switch (q) {
    case QualityLevel::Low:
    case QualityLevel::AutoLow:
        return gfx::Quality::Low;
    case QualityLevel::Medium:
        return gfx::Quality::Medium;
    case QualityLevel::High:
    case QualityLevel::AutoHigh:
        return gfx::Quality::High;
    }
    return gfx::Quality::High;
}

void buildDisplayList(const Player& player, int vw, int vh, gfx::DisplayList& out)
{
    out.clear();
    out.background = player.backgroundColor();
    out.quality = renderQuality(player.qualityLevel());
    gfx::Matrix stage = stageMatrix(player.stageRect(), vw, vh, player.stageScale());
    out.stageScale = stage.meanScale();
    ListBuilder b(out, stage.meanScale() * 20.0);
    for (auto& [n, root] : player.levels())
        b.object(*root, stage, gfx::ColorTransform::identity(), false, 0);
}

void appendObject(const DisplayObject& object, const gfx::Matrix& parentToDevice, const gfx::ColorTransform& parentCx,
                  gfx::DisplayList& out)
{
    ListBuilder(out, 1.0).object(object, parentToDevice, parentCx, false, 0);
}

void appendContent(const DisplayObject& object, const gfx::Matrix& toDevice, const gfx::ColorTransform& cx,
                   gfx::DisplayList& out)
{
    ListBuilder(out, 1.0).drawContent(object, toDevice, cx, false, 0, std::nullopt);
}

} // namespace rt

// Every record family written and read back through the tag codec, with
// values away from the defaults so that a field the writer drops or the reader
// misplaces shows. One table row per family and version; a row names what it
// stresses.

#include "swf/CodePage.h"
#include "swf/Movie.h"

#include <gtest/gtest.h>

using namespace swf;

namespace {

RGBA rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return {r, g, b, a}; }

Matrix oddMatrix()
{
    Matrix m;
    m.scaleX = 98304;    // 1.5
    m.scaleY = -32768;   // -0.5
    m.rotateSkew0 = 1234;
    m.rotateSkew1 = -77;
    m.translateX = -4000;
    m.translateY = 65535;
    return m;
}

CXForm oddCxform(bool alpha)
{
    CXForm c;
    c.redMult = 128;
    c.greenMult = -256;
    c.blueMult = 300;
    c.redAdd = -255;
    c.greenAdd = 17;
    c.blueAdd = 0;
    if (alpha) {
        c.alphaMult = 64;
        c.alphaAdd = 12;
    }
    return c;
}

ShapeStyles styles(int version)
{
    ShapeStyles s;
    FillStyle solid;
    solid.color = rgba(10, 20, 30, version >= 3 ? 40 : 255);
    s.fills.push_back(solid);
    FillStyle grad;
    grad.type = FillType::RadialGradient;
    grad.matrix = oddMatrix();
    grad.gradient.records = {{0, rgba(255, 0, 0, version >= 3 ? 0 : 255)}, {128, rgba(0, 255, 0)}, {255, rgba(0, 0, 255)}};
    if (version >= 4) {
        grad.type = FillType::FocalRadialGradient;
        grad.gradient.spreadMode = 2;
        grad.gradient.interpolationMode = 1;
        grad.gradient.focalPoint = -128;
    }
    s.fills.push_back(grad);
    FillStyle bitmap;
    bitmap.type = FillType::NonSmoothedClippedBitmap;
    bitmap.bitmapId = 7;
    bitmap.matrix = Matrix::translate(3, -3);
    s.fills.push_back(bitmap);
    LineStyle line;
    line.width = 60;
    line.color = rgba(1, 2, 3, version >= 3 ? 4 : 255);
    if (version >= 4) {
        line.startCapStyle = 2;
        line.endCapStyle = 1;
        line.joinStyle = 2;
        line.miterLimitFactor = 768;
        line.noHScale = true;
        line.pixelHinting = true;
        line.noClose = true;
        line.hasFill = true;
        line.fill = grad;
        line.color = {}; // not stored when the line has a fill
    }
    s.lines.push_back(line);
    return s;
}

Shape edges(bool withNewStyles, int version)
{
    Shape s;
    StyleChange start;
    start.hasMove = true;
    start.moveX = -100000; // needs a wide move field
    start.moveY = 5;
    start.hasFill0 = true;
    start.fill0 = 2;
    start.hasLine = true;
    start.line = 1;
    s.addChange(start);
    s.addEdge(ShapeEdge::straight(0, 1));          // vertical
    s.addEdge(ShapeEdge::straight(-65536, 0));     // horizontal, 17 bits
    s.addEdge(ShapeEdge::straight(3, -3));         // general
    s.addEdge(ShapeEdge::curve(100, -200, 65535, -1));
    if (withNewStyles) {
        StyleChange change;
        change.hasNewStyles = true;
        change.hasFill1 = true;
        change.fill1 = 3;
        s.addChange(change);
        s.newStyles.push_back(styles(version));
        s.addEdge(ShapeEdge::straight(10, 0));
    }
    return s;
}

template <typename T> Tag shapeTag(int version)
{
    T s;
    s.shapeId = 42;
    s.bounds = {-20, 2000, -1, 1};
    if (version >= 4) {
        s.edgeBounds = {0, 1, 2, 3};
        s.usesFillWindingRule = true;
        s.usesScalingStrokes = true;
    }
    s.shape.styles = styles(version);
    s.shape.shape = edges(version >= 2, version);
    return Tag::of(std::move(s));
}

template <typename T> Tag morphTag(int version)
{
    T m;
    m.characterId = 9;
    m.startBounds = {1, 2, 3, 4};
    m.endBounds = {-5, 6, -7, 8};
    if (version >= 2) {
        m.startEdgeBounds = {0, 10, 0, 10};
        m.usesNonScalingStrokes = true;
    }
    MorphFillStyle solid;
    solid.startColor = rgba(1, 2, 3, 4);
    solid.endColor = rgba(5, 6, 7, 8);
    MorphFillStyle grad;
    grad.type = version >= 2 ? FillType::FocalRadialGradient : FillType::LinearGradient;
    grad.startMatrix = oddMatrix();
    grad.endMatrix = Matrix::translate(1, 1);
    grad.gradient = {{0, rgba(1, 1, 1, 1), 255, rgba(2, 2, 2, 2)}, {9, rgba(3, 3, 3, 3), 10, rgba(4, 4, 4, 4)}};
    grad.startFocalPoint = version >= 2 ? 100 : 0;
    grad.endFocalPoint = version >= 2 ? -100 : 0;
    MorphFillStyle bitmap;
    bitmap.type = FillType::RepeatingBitmap;
    bitmap.bitmapId = 3;
    m.fills = {solid, grad, bitmap};
    MorphLineStyle line;
    line.startWidth = 1;
    line.endWidth = 99;
    line.startColor = rgba(9, 9, 9, 9);
    if (version >= 2) {
        line.joinStyle = 2;
        line.miterLimitFactor = 3;
        line.hasFill = true;
        line.fill = grad;
        line.startColor = {};
    }
    m.lines = {line};
    m.startEdges = edges(false, 3);
    m.endEdges.edges = {ShapeEdge::straight(1, 1), ShapeEdge::curve(2, 2, 3, 3)};
    return Tag::of(std::move(m));
}

std::vector<Filter> allFilters()
{
    std::vector<Filter> out;
    for (uint8_t type = 0; type <= 7; ++type) {
        Filter f;
        f.type = type;
        f.blurX = 5 << 16;
        f.blurY = 3 << 16;
        f.passes = 3;
        if (type != FilterType::Blur && type != FilterType::Convolution && type != FilterType::ColorMatrix) {
            f.color = rgba(1, 2, 3, 4);
            f.strength = 512;
            f.knockout = true;
            f.innerShadow = true;
        }
        if (type == FilterType::DropShadow || type == FilterType::Bevel || type == FilterType::GradientGlow || type == FilterType::GradientBevel) {
            f.angle = 51471;
            f.distance = 4 << 16;
        }
        if (type == FilterType::Bevel || type == FilterType::GradientGlow || type == FilterType::GradientBevel)
            f.onTop = true;
        if (type == FilterType::Bevel)
            f.highlightColor = rgba(5, 6, 7, 8);
        if (type == FilterType::GradientGlow || type == FilterType::GradientBevel) {
            f.color = {};
            f.gradient = {{0, rgba(1, 1, 1, 1)}, {255, rgba(2, 2, 2, 2)}};
        }
        if (type == FilterType::Convolution) {
            f.blurX = f.blurY = 0;
            f.passes = 1;
            f.matrixX = 3;
            f.matrixY = 2;
            f.divisor = 2.5f;
            f.bias = -1;
            f.matrix = {1, 2, 3, 4, 5, 6};
            f.defaultColor = rgba(9, 8, 7, 6);
            f.clamp = true;
        }
        if (type == FilterType::ColorMatrix) {
            f.blurX = f.blurY = 0;
            f.passes = 1;
            for (int i = 0; i < 20; ++i)
                f.matrix.push_back(float(i) / 4);
        }
        out.push_back(f);
    }
    return out;
}

ClipActions clipActions(bool swf6)
{
    ClipActions c;
    ClipActionRecord load;
    load.events = ClipEvent::Load | ClipEvent::EnterFrame;
    load.actions = {0x07, 0x00};
    ClipActionRecord key;
    key.events = swf6 ? (ClipEvent::KeyPress | ClipEvent::Construct) : ClipEvent::KeyDown;
    key.keyCode = swf6 ? 13 : 0;
    key.actions = {0x06, 0x00};
    c.records = {load, key};
    c.allEvents = load.events | key.events;
    return c;
}

SoundInfo fullSoundInfo()
{
    SoundInfo s;
    s.syncNoMultiple = true;
    s.inPoint = 100;
    s.outPoint = 4000000;
    s.loopCount = 3;
    s.envelope = {{0, 32768, 0}, {44100, 0, 32768}};
    return s;
}

Shape glyphShape()
{
    Shape s;
    StyleChange m;
    m.hasMove = true;
    m.moveX = 10;
    m.moveY = -700;
    m.hasFill1 = true;
    m.fill1 = 1;
    s.changes = {m};
    s.edges = {ShapeEdge::straight(400, 0), ShapeEdge::straight(0, 700), ShapeEdge::curve(-200, 0, -200, -700)};
    return s;
}

template <typename T> Tag font23()
{
    T f;
    f.fontId = 4;
    f.bold = true;
    f.smallText = true;
    f.languageCode = 2;
    f.name = "Serif Ünïcode";
    f.glyphs = {glyphShape(), Shape{}, glyphShape()};
    f.codes = {'A', 0x416, 0xFFFD};
    FontLayout l;
    l.ascent = 900;
    l.descent = 300;
    l.leading = -20;
    l.advances = {500, -1, 600};
    l.bounds = {{0, 400, -700, 0}, {}, {-1, 1, -1, 1}};
    l.kerning = {{'A', 0x416, -30}, {0xFFFD, 'A', 5}};
    f.layout = l;
    return Tag::of(std::move(f));
}

struct Row {
    const char* what;
    Tag tag;
    uint8_t version = 10;
};

std::vector<Row> rows()
{
    std::vector<Row> r;
    r.push_back({"DefineShape, RGB colours", shapeTag<DefineShape>(1), 1});
    r.push_back({"DefineShape2, new styles", shapeTag<DefineShape2>(2), 2});
    r.push_back({"DefineShape3, alpha", shapeTag<DefineShape3>(3)});
    r.push_back({"DefineShape4, caps, joins, fill lines, focal", shapeTag<DefineShape4>(4)});
    {
        DefineShape3 many;
        for (int i = 0; i < 300; ++i)
            many.shape.styles.fills.push_back(FillStyle{});
        StyleChange use;
        use.hasFill0 = true;
        use.fill0 = 300;
        many.shape.shape.changes = {use};
        many.shape.shape.edges = {ShapeEdge::straight(1, 1)};
        r.push_back({"DefineShape3 with 300 fills (extended count)", Tag::of(many)});
    }
    r.push_back({"DefineMorphShape", morphTag<DefineMorphShape>(1)});
    r.push_back({"DefineMorphShape2", morphTag<DefineMorphShape2>(2)});

    PlaceObject p1{3, 4, oddMatrix(), oddCxform(false)};
    r.push_back({"PlaceObject with colour transform", Tag::of(p1), 1});
    r.push_back({"PlaceObject without colour transform", Tag::of(PlaceObject{3, 4, Matrix::translate(1, 2), std::nullopt}), 1});
    PlaceObject2 p2;
    p2.move = true;
    p2.depth = 16384;
    p2.characterId = 2;
    p2.matrix = oddMatrix();
    p2.cxform = oddCxform(true);
    p2.ratio = 65535;
    p2.name = "clip_1";
    p2.clipDepth = 20;
    p2.clipActions = clipActions(false);
    r.push_back({"PlaceObject2, SWF 5 clip actions", Tag::of(p2), 5});
    p2.clipActions = clipActions(true);
    r.push_back({"PlaceObject2, SWF 6 clip actions with key code", Tag::of(p2), 6});
    PlaceObject2 bare;
    bare.depth = 1;
    r.push_back({"PlaceObject2 with no optional field", Tag::of(bare)});
    PlaceObject3 p3;
    static_cast<PlaceObjectRecord&>(p3) = p2;
    p3.className = "flash.display.Sprite";
    p3.hasImage = true;
    p3.filters = allFilters();
    p3.blendMode = BlendMode::HardLight;
    p3.bitmapCache = 1;
    p3.visible = 0;
    p3.backgroundColor = rgba(1, 2, 3, 4);
    r.push_back({"PlaceObject3, every filter, blend, cache", Tag::of(p3), 8});
    r.push_back({"RemoveObject", Tag::of(RemoveObject{5, 6}), 1});
    r.push_back({"RemoveObject2", Tag::of(RemoveObject2{65535})});
    r.push_back({"FrameLabel", Tag::of(FrameLabel{"intro", false}), 5});
    r.push_back({"FrameLabel named anchor", Tag::of(FrameLabel{"#anchor", true}), 6});
    r.push_back({"SetBackgroundColor", Tag::of(SetBackgroundColor{rgba(0, 0x33, 0xCC)}), 1});

    DefineButton b1;
    b1.buttonId = 8;
    b1.characters = {{ButtonState::Up | ButtonState::HitTest, 2, 1, oddMatrix(), {}, {}, 0}, {0, 3, 2, {}, {}, {}, 0}};
    b1.actions = {0x07, 0x00};
    r.push_back({"DefineButton, a record shown in no state", Tag::of(b1), 1});
    DefineButton2 b2;
    b2.buttonId = 9;
    b2.trackAsMenu = true;
    ButtonRecord br{ButtonState::Over, 2, 1, Matrix::translate(5, 5), oddCxform(true), allFilters(), BlendMode::Multiply};
    b2.characters = {br};
    b2.conditions = {{ButtonCondition::OverDownToOverUp, {0x07, 0x00}, 0}, {uint16_t(13 << 1), {0x06, 0x00}, 0}};
    r.push_back({"DefineButton2 with filters, blend and two conditions", Tag::of(b2), 8});
    DefineButton2 noActions;
    noActions.buttonId = 1;
    noActions.characters = {br};
    r.push_back({"DefineButton2 without actions", Tag::of(noActions), 8});
    r.push_back({"DefineButtonCxform", Tag::of(DefineButtonCxform{8, oddCxform(false)}), 2});
    DefineButtonSound bs;
    bs.buttonId = 8;
    bs.soundIds = {0, 5, 0, 6};
    bs.soundInfos[1] = fullSoundInfo();
    bs.soundInfos[3].syncStop = true;
    r.push_back({"DefineButtonSound", Tag::of(bs), 2});

    r.push_back({"DefineBits", Tag::of(DefineBits{1, {0xFF, 0xD8, 1, 2}}), 1});
    r.push_back({"JPEGTables", Tag::of(JPEGTables{{0xFF, 0xD8, 0xFF, 0xD9}}), 1});
    r.push_back({"DefineBitsJPEG2", Tag::of(DefineBitsJPEG2{2, {0x89, 'P', 'N', 'G'}}), 2});
    r.push_back({"DefineBitsJPEG3", Tag::of(DefineBitsJPEG3{3, {0xFF, 0xD8}, {0x78, 0x9C, 1}}), 3});
    r.push_back({"DefineBitsJPEG4", Tag::of(DefineBitsJPEG4{4, 0x0180, {0xFF, 0xD8}, {0x78}}), 10});
    DefineBitsLossless l1;
    l1.characterId = 5;
    l1.format = BitmapFormat::ColorMapped8;
    l1.width = 3;
    l1.height = 65535;
    l1.colorTableSize = 255;
    l1.zlibData = {1, 2, 3};
    r.push_back({"DefineBitsLossless colour-mapped", Tag::of(l1), 2});
    DefineBitsLossless2 l2;
    l2.characterId = 6;
    l2.format = BitmapFormat::Rgb24;
    l2.width = 1;
    l2.height = 1;
    l2.zlibData = {9};
    r.push_back({"DefineBitsLossless2", Tag::of(l2), 3});

    DefineFont f1;
    f1.fontId = 3;
    f1.glyphs = {glyphShape(), glyphShape()};
    r.push_back({"DefineFont", Tag::of(f1), 1});
    DefineFontInfo fi;
    fi.fontId = 3;
    fi.name = "Arial";
    fi.italic = true;
    fi.ansi = true;
    fi.codes = {'a', 'b'};
    r.push_back({"DefineFontInfo, 8-bit codes", Tag::of(fi), 1});
    fi.wideCodes = true;
    fi.codes = {0x416, 'b'};
    r.push_back({"DefineFontInfo, wide codes", Tag::of(fi), 6});
    DefineFontInfo2 fi2;
    static_cast<FontInfo&>(fi2) = fi;
    fi2.languageCode = 5;
    r.push_back({"DefineFontInfo2", Tag::of(fi2), 6});
    r.push_back({"DefineFont2 with layout and kerning", font23<DefineFont2>(), 6});
    r.push_back({"DefineFont3", font23<DefineFont3>(), 8});
    DefineFont2 noGlyphs;
    noGlyphs.fontId = 1;
    noGlyphs.name = "Device";
    noGlyphs.wideCodes = false;
    r.push_back({"DefineFont2 without glyphs", Tag::of(noGlyphs), 6});
    DefineFont2 big;
    big.fontId = 2;
    big.wideCodes = false;
    for (int i = 0; i < 2000; ++i) {
        big.glyphs.push_back(glyphShape());
        big.codes.push_back(uint16_t(i % 200));
    }
    r.push_back({"DefineFont2 beyond 64 KB of glyphs (wide offsets)", Tag::of(big), 6});
    r.push_back({"DefineFont4", Tag::of(DefineFont4{5, true, false, "CFF Font", {1, 2, 3}}), 10});
    r.push_back({"DefineFont4 without data", Tag::of(DefineFont4{5, false, true, "Device", {}}), 10});
    DefineFontAlignZones az;
    az.fontId = 4;
    az.csmTableHint = 2;
    az.addZone({{0x3C00, 0x3800}, {0x0001, 0x7BFF}}, true, false);
    az.addZone({}, false, true);
    az.addZone({{0x1234, 0x0000}}, false, false); // one entry only
    r.push_back({"DefineFontAlignZones", Tag::of(az), 8});
    r.push_back({"DefineFontName", Tag::of(DefineFontName{4, "Name", "(c) Someone"}), 9});

    DefineText2 text;
    text.characterId = 10;
    text.bounds = {-1, 1000, -2, 2000};
    text.matrix = oddMatrix();
    TextRecord tr;
    tr.fontId = 3;
    tr.textHeight = 240;
    tr.color = rgba(1, 2, 3, 128);
    tr.xOffset = -5;
    tr.yOffset = 300;
    tr.glyphs = {{0, 200}, {1000, -15}, {7, 0}};
    TextRecord tr2;
    tr2.glyphs = {{2, 1}};
    text.records = {tr, tr2};
    r.push_back({"DefineText2", Tag::of(text), 3});
    DefineText text1;
    static_cast<TextDefinition&>(text1) = text;
    text1.records[0].color = rgba(1, 2, 3);
    r.push_back({"DefineText", Tag::of(text1), 1});

    DefineEditText et;
    et.characterId = 11;
    et.bounds = {0, 2000, 0, 400};
    et.wordWrap = et.multiline = et.password = et.readOnly = et.autoSize = et.noSelect = et.border = et.wasStatic = et.html = et.useOutlines = true;
    et.fontId = 3;
    et.fontHeight = 240;
    et.textColor = rgba(0, 0, 0, 200);
    et.maxLength = 40;
    et.layout = EditTextLayout{2, 20, 40, 60, -80};
    et.variableName = "_root.value";
    et.initialText = "<b>hello</b>";
    r.push_back({"DefineEditText with every field", Tag::of(et), 8});
    DefineEditText etClass;
    etClass.characterId = 12;
    etClass.fontClass = "MyFont";
    etClass.fontHeight = 100;
    r.push_back({"DefineEditText with a font class", Tag::of(etClass), 9});
    r.push_back({"CSMTextSettings", Tag::of(CSMTextSettings{11, 1, 2, -1.5f, 200.25f}), 8});

    r.push_back({"DefineSound", Tag::of(DefineSound{1, SoundFormat::Mp3, 3, true, true, 123456, {0, 0, 0xFF, 0xFB}}), 4});
    r.push_back({"StartSound", Tag::of(StartSound{1, fullSoundInfo()}), 1});
    r.push_back({"StartSound2", Tag::of(StartSound2{"Sound.Class", SoundInfo{true, false, {}, {}, {}, {}}}), 9});
    SoundStreamHead2 sh;
    sh.playbackRate = 2;
    sh.playbackStereo = true;
    sh.compression = SoundFormat::Mp3;
    sh.streamRate = 3;
    sh.stream16Bit = false;
    sh.sampleCount = 1152;
    sh.latencySeek = -3;
    r.push_back({"SoundStreamHead2 MP3", Tag::of(sh), 6});
    SoundStreamHead sh1;
    static_cast<SoundStreamHeadRecord&>(sh1) = sh;
    sh1.compression = SoundFormat::Adpcm;
    sh1.latencySeek = 0;
    r.push_back({"SoundStreamHead ADPCM", Tag::of(sh1), 1});
    r.push_back({"SoundStreamBlock", Tag::of(SoundStreamBlock{{1, 2, 3}}), 1});
    r.push_back({"DefineVideoStream", Tag::of(DefineVideoStream{7, 100, 320, 240, 5, true, 4}), 6});
    r.push_back({"VideoFrame", Tag::of(VideoFrame{7, 99, {1, 2}}), 6});

    r.push_back({"DoAction", Tag::of(DoAction{{0x96, 0x02, 0x00, 0x00, 0x00, 0x26, 0x00}, 0}), 5});
    r.push_back({"DoInitAction", Tag::of(DoInitAction{3, {0x00}, 0}), 6});
    r.push_back({"DoABC", Tag::of(DoABC{1, "frame1", {0x10, 0x00, 0x2E, 0x00}}), 9});
    r.push_back({"ExportAssets", Tag::of(ExportAssets{{{1, "a"}, {65535, "b"}}}), 5});
    r.push_back({"ImportAssets", Tag::of(ImportAssets{"lib.swf", {{1, "a"}}}), 5});
    r.push_back({"ImportAssets2", Tag::of(ImportAssets2{"lib.swf", {{2, "b"}}}), 8});
    r.push_back({"SymbolClass", Tag::of(SymbolClass{{{0, "Main"}, {4, "Other"}}}), 9});
    r.push_back({"Protect with password", Tag::of(Protect{{0, 0, '$', '1', '$', 0}}), 5});
    r.push_back({"Protect without password", Tag::of(Protect{}), 2});
    r.push_back({"EnableDebugger", Tag::of(EnableDebugger{"$1$md5"}), 5});
    r.push_back({"EnableDebugger2", Tag::of(EnableDebugger2{0, "$1$md5"}), 6});
    r.push_back({"EnableTelemetry", Tag::of(EnableTelemetry{std::vector<uint8_t>(32, 0xAA)}), 19});
    r.push_back({"ScriptLimits", Tag::of(ScriptLimits{1000, 60}), 7});
    r.push_back({"SetTabIndex", Tag::of(SetTabIndex{3, 4}), 7});
    r.push_back({"FileAttributes", Tag::of(FileAttributes{true, false, true, false, true}), 8});
    r.push_back({"Metadata", Tag::of(Metadata{"<rdf:RDF/>"}), 8});
    r.push_back({"DefineScalingGrid", Tag::of(DefineScalingGrid{5, {100, 900, -100, 800}}), 8});
    r.push_back({"DefineSceneAndFrameLabelData", Tag::of(DefineSceneAndFrameLabelData{{{0, "Scene 1"}, {300, "Scene 2"}}, {{0, "a"}, {200000, "b"}}}), 9});
    r.push_back({"DefineBinaryData", Tag::of(DefineBinaryData{3, {1, 2, 3, 4, 5}}), 9});
    r.push_back({"ShowFrame", Tag::of(ShowFrame{}), 1});
    DefineSprite sprite;
    sprite.spriteId = 20;
    sprite.frameCount = 2;
    sprite.tags = {Tag::of(p2), Tag::of(ShowFrame{}), Tag::of(RemoveObject2{16384}), Tag::of(ShowFrame{}), Tag::of(End{})};
    r.push_back({"DefineSprite with its own tags", Tag::of(sprite), 6});
    Tag unknown;
    unknown.code = 200;
    unknown.body = UnknownTag{{1, 2, 3}};
    r.push_back({"unknown tag kept raw", unknown});
    return r;
}

} // namespace

TEST(RecordRoundTrip, EveryFamilyTable)
{
    for (const auto& row : rows()) {
        auto body = writeTagBody(row.tag, row.version);
        ASSERT_TRUE(body) << row.what;
        auto back = parseTagBody(row.tag.code, *body, row.version, 0);
        ASSERT_TRUE(back) << row.what << ": " << back.error().describe();
        EXPECT_TRUE(*back == row.tag.body) << row.what;
    }
}

TEST(RecordRoundTrip, WholeMovieKeepsUnknownTagsByteForByte)
{
    Movie m;
    m.header.version = 6;
    m.header.frameSize = {0, 11000, 0, 8000};
    m.header.frameRate = 0x0C80;
    m.header.frameCount = 1;
    std::vector<uint8_t> raw(100);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i * 7);
    Tag unknown;
    unknown.code = 1000 & 0x3FF; // codes are 10 bits
    unknown.body = UnknownTag{raw};
    for (const auto& row : rows())
        if (row.version == 6)
            m.tags.push_back(row.tag);
    m.tags.push_back(unknown);
    m.tags.push_back(Tag::of(ShowFrame{}));
    m.tags.push_back(Tag::of(End{}));
    auto bytes = writeMovie(m);
    ASSERT_TRUE(bytes);
    auto back = parseMovie(*bytes);
    ASSERT_TRUE(back) << back.error().describe();
    m.header.fileLength = uint32_t(bytes->size());
    EXPECT_EQ(back->header, m.header);
    EXPECT_EQ(back->tags, m.tags);
    // The unknown body sits in the file unchanged after a long tag header.
    auto at = std::search(bytes->begin(), bytes->end(), raw.begin(), raw.end());
    ASSERT_NE(at, bytes->end());
    EXPECT_EQ(*(at - 6), uint8_t((unknown.code << 6 | 0x3F) & 0xFF));
}

TEST(RecordRoundTrip, OldMoviesStringsUseTheChosenCodePage)
{
    // "Привет" in Windows-1251, and "café" in Windows-1252.
    const std::string cyrillic1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
    const std::string latin1252 = "caf\xE9";
    struct Case { CodePage page; std::string bytes; std::string utf8; };
    const Case cases[] = {
        {CodePage::Windows1251, cyrillic1251, "Привет"},
        {CodePage::Windows1252, latin1252, "café"},
        {CodePage::Windows1252, "\x80\x81\x9F", "€\xC2\x81Ÿ"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> body(c.bytes.begin(), c.bytes.end());
        body.push_back(0);
        ParseOptions o;
        o.codePage = c.page;
        auto rec = parseTagBody(uint16_t(TagCode::FrameLabel), body, 5, 0, o);
        ASSERT_TRUE(rec);
        EXPECT_EQ(std::get<FrameLabel>(*rec).name, c.utf8);
        auto back = writeTagBody(Tag::of(std::get<FrameLabel>(*rec)), 5, c.page);
        EXPECT_EQ(*back, body);
        // SWF 6 strings are UTF-8 already and pass through.
        auto v6 = parseTagBody(uint16_t(TagCode::FrameLabel), body, 6, 0, o);
        EXPECT_EQ(std::get<FrameLabel>(*v6).name, c.bytes);
    }
    // Every byte survives decode and encode in both pages.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    for (auto page : {CodePage::Windows1251, CodePage::Windows1252})
        EXPECT_EQ(encodeCodePage(decodeCodePage(all, page), page), all);
    EXPECT_EQ(encodeCodePage("日本", CodePage::Windows1251), "??");
}

TEST(RecordRoundTrip, MalformedBodiesFailWithTagAndOffset)
{
    struct Case { const char* what; TagCode code; std::vector<uint8_t> body; const char* message; };
    const Case cases[] = {
        {"fill style of unknown type", TagCode::DefineShape, {1, 0, 0x00, 1, 0x33}, "unknown fill style type 51"},
        {"style count beyond the data", TagCode::DefineShape3, {1, 0, 0x00, 0xFF, 0xFF, 0xFF}, "exceeds the bytes that remain"},
        {"string without terminator", TagCode::FrameLabel, {'a', 'b'}, "without terminator"},
        {"JPEG3 alpha offset past the end", TagCode::DefineBitsJPEG3, {1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1}, "truncated"},
        {"font glyph offset past the end", TagCode::DefineFont, {1, 0, 4, 0, 0x50, 0}, "outside the font"},
        {"button action offset outside", TagCode::DefineButton2, {1, 0, 0, 0x40, 0, 0}, "action offset"},
        {"lossless bitmap of unknown format", TagCode::DefineBitsLossless, {1, 0, 9, 1, 0, 1, 0}, "format 9"},
    };
    for (const auto& c : cases) {
        auto rec = parseTagBody(uint16_t(c.code), c.body, 8, 1000);
        ASSERT_FALSE(rec) << c.what;
        EXPECT_NE(rec.error().message.find(c.message), std::string::npos) << c.what << ": " << rec.error().message;
        EXPECT_GE(rec.error().offset, 1000) << c.what;
    }
}

TEST(RecordRoundTrip, ShapeRecordsCutOffAnywhereFail)
{
    // Many short records of every kind, so that the last ones sit in the final
    // bytes of the body, where the reader's word-wide windows run out; then
    // the same body cut at every length.
    DefineShape3 s;
    s.shapeId = 7;
    s.shape.styles = styles(3);
    for (int i = 0; i < 12; ++i) {
        StyleChange& c = s.shape.shape.addChange();
        c.hasMove = i % 3 != 2;
        c.moveX = c.hasMove ? i * 900 - 4000 : 0;
        c.moveY = c.hasMove ? -i * 77 : 0;
        c.hasFill1 = i % 2 == 0;
        c.fill1 = c.hasFill1 ? 1 + i % 3 : 0;
        c.hasFill0 = i % 3 == 2; // a change without any flag would end the shape
        c.fill0 = c.hasFill0 ? 2 : 0;
        c.hasLine = i % 4 == 1;
        c.line = c.hasLine ? 1 : 0;
        s.shape.shape.addEdge(ShapeEdge::straight(i * 5 - 30, 0));
        s.shape.shape.addEdge(ShapeEdge::straight(0, 1 << (i % 16)));
        s.shape.shape.addEdge(ShapeEdge::straight(-3, 2 + i));
        s.shape.shape.addEdge(ShapeEdge::curve(i, -i, 1000 * i, 1 - (1 << (i % 15))));
    }
    const Tag tag = Tag::of(s);
    const auto body = *writeTagBody(tag, 10);
    auto whole = parseTagBody(tag.code, body, 10, 0);
    ASSERT_TRUE(whole) << whole.error().describe();
    EXPECT_EQ(*whole, tag.body);
    for (size_t n = 0; n < body.size(); ++n) {
        auto cut = parseTagBody(tag.code, std::span(body).first(n), 10, 0);
        EXPECT_FALSE(cut) << "cut to " << n << " of " << body.size() << " bytes";
    }
}

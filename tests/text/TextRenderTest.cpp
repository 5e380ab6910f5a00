// Text fields drawn by the renderer, against reference pictures that were
// looked at and judged right. VELLUMO_REBASELINE=1 rewrites the references.

#include "render/Renderer.h"
#include "runtime/text/TextField.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Fonts = rt::text::DeviceFontProvider;

QImage renderField(rt::text::TextField& field, int w, int h)
{
    gfx::DisplayList list;
    list.background = gfx::Rgba(255, 255, 255);
    field.draw(list, gfx::Matrix::scale(1.0 / 20, 1.0 / 20), {});
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    render::Renderer r;
    r.render(list, gfx::BitmapView{img.bits(), w, h, img.bytesPerLine()});
    return img;
}

// Compares with the reference: every channel within `tolerance`, at most
// `outliers` pixels beyond it (font hinting and anti-aliasing may shift a few).
void expectLooksLike(const QImage& got, const char* name, int tolerance = 24, int outliers = 40)
{
    const QString dir = QStringLiteral(VELLUMO_SOURCE_DIR "/tests/text/golden/");
    const QString path = dir + name + ".png";
    if (std::getenv("VELLUMO_REBASELINE")) {
        QDir().mkpath(dir);
        ASSERT_TRUE(got.save(path));
        return;
    }
    QImage want(path);
    ASSERT_FALSE(want.isNull()) << "missing reference " << path.toStdString();
    want = want.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(want.size(), got.size());
    int bad = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > tolerance)
                ++bad;
        }
    EXPECT_LE(bad, outliers) << name;
}

TEST(TextRender, CyrillicDeviceFontText)
{
    Fonts fonts;
    rt::text::TextField f(0, 0, 260 * 20, 40 * 20, fonts);
    rt::text::TextFormat tf;
    tf.font = "_sans";
    tf.size = 22;
    tf.color = 0x203080;
    f.setNewTextFormat(tf);
    f.border = true;
    f.borderColor = 0x808080;
    f.setText("Привет, мир! Ёжик");
    const QImage img = renderField(f, 260, 40);
    expectLooksLike(img, "cyrillic-device-font");
    // Ink where the text is, paper right of it.
    int ink = 0;
    for (int x = 4; x < 200; ++x)
        ink += qBlue(img.pixel(x, 20)) > qRed(img.pixel(x, 20)) + 40 ? 1 : 0;
    EXPECT_GT(ink, 10);
}

TEST(TextRender, HtmlTextWithStylesAndAlignment)
{
    Fonts fonts;
    rt::text::TextField f(0, 0, 300 * 20, 90 * 20, fonts);
    f.html = true;
    f.multiline = true;
    f.wordWrap = true;
    f.background = true;
    f.backgroundColor = 0xFFFFE0;
    // An opening <p> does not start a line: the first one is closed too.
    f.setHtmlText("<p><font face='_serif' size='18'>Plain <b>bold</b> <i>italic</i> <u>under</u></font></p>"
                  "<p align='center'><font face='_sans' size='16' color='#CC0000'>centred red</font></p>"
                  "<p align='right'><font face='_typewriter' size='14' color='#008800'>mono, right</font></p>");
    expectLooksLike(renderField(f, 300, 90), "html-text");
}

TEST(TextRender, ScrolledInputFieldShowsTheCaretLine)
{
    Fonts fonts;
    rt::text::TextField f(0, 0, 120 * 20, 24 * 20, fonts);
    f.input = true;
    f.multiline = true;
    rt::text::TextFormat tf;
    tf.font = "_sans";
    tf.size = 14;
    f.setNewTextFormat(tf);
    f.setText("first line\rsecond line");
    f.setFocus(true);
    f.setSelection(22, 22); // the end: the field scrolls to the second line
    EXPECT_EQ(f.scroll(), 2);
    expectLooksLike(renderField(f, 120, 24), "scrolled-input");
}

} // namespace

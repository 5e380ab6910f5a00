/*
 * Builds the addresses of the welcome and sound gadgets, with their data in the query string. The
 * error text is percent-encoded first, while the other values are appended as they are.
 */
#include "player/EncodeUrlText.h"

#include "app/Log.h"
#include "app/Paths.h"

#include <QList>

namespace player {

namespace {
void appendEscaped(QString& out, unsigned byte)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(kHex[(byte >> 4) & 0xF]);
    out += QLatin1Char(kHex[byte & 0xF]);
}
} // namespace

QString EncodeUrlText(const QString& text)
{
    QString out;
    out.reserve(text.size() * 3);
    // Whole code points, so that a surrogate pair is encoded as one character of four UTF-8 bytes.
    const QList<uint> codes = text.toUcs4();
    for (const uint c : codes) {
        // This range includes "%" (37), "&" (38) and "=" (61), so a value cannot break up the
        // query.
        if (c <= 64) {
            appendEscaped(out, c);
        } else if (c <= 127) {
            out += QChar(char16_t(c));
        } else {
            const char32_t one = c;
            const QByteArray utf8 = QString::fromUcs4(&one, 1).toUtf8();
            for (const char b : utf8)
                appendEscaped(out, static_cast<unsigned char>(b));
        }
    }
    return out;
}

QString WelcomeAddress(const QString& errDescr, const QString& noAnim)
{
    return app::GadgetsPath() + QStringLiteral("welcome.swf?version=") + app::AppVersionText() + QStringLiteral("&error=") +
           EncodeUrlText(errDescr) + QStringLiteral("&noanim=") + noAnim;
}

QString SoundPanelAddress(int volume, int pan)
{
    // Decimal numbers need no escaping: a pan of -100 gives "&pan=-100".
    return app::GadgetsPath() + QStringLiteral("sound.swf?volume=") + QString::number(volume) + QStringLiteral("&pan=") +
           QString::number(pan);
}

} // namespace player

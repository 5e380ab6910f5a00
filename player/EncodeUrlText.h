#pragma once
// Query values of gadget addresses. The gadgets read their data from the query
// string of their address, so every value is escaped the one way they decode.

#include <QString>

namespace player {

// Encodes one query value, character by character:
//   codes 0 to 64    "%" and two upper-case hexadecimal digits (digits, the
//                    blank and most punctuation are escaped too);
//   codes 65 to 127  the character itself;
//   anything else    the UTF-8 bytes of the character, each as "%XX".
// "A1 Я" gives "A%31%20%D0%AF". For the Cyrillic letters А to я this is the
// same as the Windows-1251 arithmetic the gadgets were written against
// ("%D0"/"%D1" and the code less 48 or 112); for the other non-ASCII
// characters (Ё, «», №, ...) that arithmetic gave broken UTF-8, so their real
// UTF-8 bytes are written instead.
QString EncodeUrlText(const QString& text);

// The welcome screen's address: GadgetsPath + "welcome.swf?version=" +
// AppVersionText() (not encoded) + "&error=" + EncodeUrlText(errDescr) +
// "&noanim=" + noAnim.
QString WelcomeAddress(const QString& errDescr, const QString& noAnim);

// The sound panel's address: GadgetsPath + "sound.swf?volume=" + volume +
// "&pan=" + pan, plain decimal.
QString SoundPanelAddress(int volume, int pan);

} // namespace player

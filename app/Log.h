#pragma once
// The HTML application log, App.Log.html beside the executable.
// One entry per call: the file is opened, appended to and closed every time, so
// it is complete up to the last entry even when the program dies.

#include <QString>

namespace app {

// Appends one entry: text, then "<br>" when lineBreak, then CR LF. Text is
// written raw (UTF-8). A log that cannot be written raises AppError (75), which
// becomes an error of the operation that wanted to log.
void Log(const QString& text, bool lineBreak = true);

// Replaces, in this order, "<" by "&lt;", ">" by "&gt;" and '"' by "&quot;".
// The ampersand stays as it is.
QString HtmlEscape(const QString& text);

// "Vellumo 1.0.0": the product name, a blank, major.minor.revision.
QString AppVersionText();

// "Vellumo 1.0": the title of message boxes.
QString AppTitle();

// The product name: "Vellumo".
QString ProductName();

// The operating-system line of the log: "Linux 6.1 Build #<build>", or
// "Linux version is n/a" when the system cannot be asked.
QString GetSystemVersion();

// The same line from the two texts uname gives (release "6.1.0-18-amd64",
// version "#1 SMP ..."); null or unreadable texts give the n/a line.
QString FormatSystemVersion(const char* release, const char* version);

} // namespace app

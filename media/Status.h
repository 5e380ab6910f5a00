#pragma once
// SetStatus: how media operations report progress ("Чтение файла", "Запись",
// "Готово"...). The main window installs a sink that sets its StatusInfo and
// repaints the status display at once (Player.UpdateInfo), so the text is on
// screen before the next long step begins. Without a sink (the CLI, tests)
// SetStatus does nothing. User-interface thread only.

#include <QString>

#include <functional>

namespace media {

using StatusSink = std::function<void(const QString& text)>;

// Installs the sink (an empty function removes it).
void setStatusSink(StatusSink sink);

// Hands text to the installed sink; nothing else.
void SetStatus(const QString& text);

} // namespace media

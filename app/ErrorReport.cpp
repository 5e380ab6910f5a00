#include "app/ErrorReport.h"

#include "app/Log.h"
#include "app/MainWindowLink.h"

#include <cstdio>

namespace app {

namespace {
ErrorPresenter& presenter()
{
    static ErrorPresenter p;
    return p;
}

// The error block must not fail the report: an unwritable log would otherwise
// turn every report into a second, unreported error.
void logQuietly(const QString& text)
{
    IgnoreErrors([&] { Log(text, true); });
}
} // namespace

void setErrorPresenter(ErrorPresenter p)
{
    presenter() = std::move(p);
}

void ReportError(const AppError& error, const QString& label, const QString& details)
{
    MainWindowLink& link = mainWindowLink();
    const bool reduced = error.number() == kErrCantCreateComponent;

    // 1. Unless a component could not be created: pause the status timer.
    bool timerWasOn = false;
    if (!reduced && link.statusTimerEnabled && link.setStatusTimerEnabled) {
        timerWasOn = link.statusTimerEnabled();
        link.setStatusTimerEnabled(false);
    }

    // 2. The error block of the log.
    logQuietly(QString());
    logQuietly(QStringLiteral("<B><FONT color=\"#000000\">") + QString::number(error.number()));
    logQuietly(label);
    logQuietly(error.source());
    logQuietly(error.description());
    if (!details.isEmpty())
        logQuietly(QStringLiteral("</B><I><FONT color=\"#333333\">") + HtmlEscape(details) + QStringLiteral("</FONT></I><B>"));
    logQuietly(QStringLiteral("</FONT></B>"));

    // 3.-5. Show it: the dialog in the player, stderr elsewhere.
    if (presenter()) {
        presenter()(error, label, details);
    } else {
        std::fprintf(stderr, "%s: error %d: %s (%s)\n", label.toUtf8().constData(), error.number(),
                     error.description().toUtf8().constData(), error.source().toUtf8().constData());
        if (!details.isEmpty())
            std::fprintf(stderr, "%s\n", details.toUtf8().constData());
    }

    // 6. The timer runs again as it did before.
    if (!reduced && link.setStatusTimerEnabled && link.statusTimerEnabled)
        link.setStatusTimerEnabled(timerWasOn);
}

} // namespace app

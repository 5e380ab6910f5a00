/*
 * Runs the player process from the Qt application object to the end of the event loop. That object
 * must exist before a dialog is shown, and the presenter is installed before the start-up steps so
 * that their errors reach the dialog.
 */
#include "app/Startup.h"

#include "app/AppError.h"
#include "app/ErrorReport.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/ui/frmError.h"

#include <QApplication>
#include <QDir>

namespace app {

int Main(int argc, char** argv, const MainWindowLoader& loadMainWindow)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(ProductName());
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(VELLUMO_VERSION_MAJOR).arg(VELLUMO_VERSION_MINOR).arg(VELLUMO_VERSION_PATCH));

    // 1. The error handler: every report goes through the error dialog.
    setErrorPresenter(ShowErrorDialog);

    // 2. The executable's folder.
    QString appPath = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    // An executable in the root folder already gives "/", which must not become "//".
    if (!appPath.endsWith(QLatin1Char('/')))
        appPath += QLatin1Char('/');
    const QString argument = CommandLineTail(argc, argv);

    RunStartup(appPath, argument, loadMainWindow);
    return QApplication::exec();
}

} // namespace app

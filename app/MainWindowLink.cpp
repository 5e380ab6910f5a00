/*
 * Holds the process's single link record, created empty on first use.
 */
#include "app/MainWindowLink.h"

namespace app {

MainWindowLink& mainWindowLink()
{
    static MainWindowLink link;
    return link;
}

} // namespace app

/*
 * Keeps the one progress sink in a function-local static and passes status texts to it.
 */
#include "media/Status.h"

#include <utility>

namespace media {

namespace {
StatusSink& sink()
{
    static StatusSink s;
    return s;
}
} // namespace

void setStatusSink(StatusSink s)
{
    sink() = std::move(s);
}

void SetStatus(const QString& text)
{
    if (sink())
        sink()(text);
}

} // namespace media

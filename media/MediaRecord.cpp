#include "media/MediaRecord.h"

namespace media {

MediaRecord CurrentMedia;

} // namespace media

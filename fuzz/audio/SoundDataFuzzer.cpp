// libFuzzer entry: see SoundDataInput.h for the layout of an input.

#include "SoundDataInput.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    av_log_set_level(AV_LOG_QUIET); // damaged input makes FFmpeg talk a lot
    audio::playSoundDataInput(data, size);
    return 0;
}

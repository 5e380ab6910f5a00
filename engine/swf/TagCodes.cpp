// Names and versions from the tag table.

#include "swf/TagCodes.h"

namespace swf {

// Turns a tag code into its name or its first version by expanding the header's tables into switch
// cases, so a new row there needs no edit here. Raw-table codes have a name but miss the version
// switch and get 0.
const char* tagName(uint16_t code)
{
    switch (code) {
#define VELLUMO_SWF_TAG_NAME(code_, name, version) \
    case code_:                                    \
        return #name;
        VELLUMO_SWF_TAGS(VELLUMO_SWF_TAG_NAME)
#undef VELLUMO_SWF_TAG_NAME
#define VELLUMO_SWF_RAW_NAME(code_, name) \
    case code_:                           \
        return #name;
        VELLUMO_SWF_RAW_TAGS(VELLUMO_SWF_RAW_NAME)
#undef VELLUMO_SWF_RAW_NAME
    default:
        return nullptr;
    }
}

int tagMinimumVersion(uint16_t code)
{
    switch (code) {
#define VELLUMO_SWF_TAG_VERSION(code_, name, version) \
    case code_:                                       \
        return version;
        VELLUMO_SWF_TAGS(VELLUMO_SWF_TAG_VERSION)
#undef VELLUMO_SWF_TAG_VERSION
    default:
        return 0;
    }
}

// Holds because each row of the parsed table gives a version of 1 or more.
bool isParsedTag(uint16_t code) { return tagMinimumVersion(code) > 0; }

} // namespace swf

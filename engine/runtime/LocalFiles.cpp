/*
 * Cuts the query string off a URL, then refuses what is left if it is empty, starts with a slash,
 * holds a colon or has a `..` segment.
 */
#include "runtime/LocalFiles.h"

namespace rt {

base::Expected<std::string> pathInsideMovieFolder(const std::string& url)
{
    std::string path = url.substr(0, url.find('?'));
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos)
        return base::unexpected("only files beside the movie can be loaded", -1, url);
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find_first_of("/\\", start);
        // Whole segments are compared: `a..b` passes, but `a/../b` is refused.
        if (path.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == "..")
            return base::unexpected("paths may not leave the movie's folder", -1, url);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return path;
}

} // namespace rt

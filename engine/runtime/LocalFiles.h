#pragma once
// Which files a movie may read: those inside its own folder, named by a
// relative path. No absolute paths, no schemes, no ".." that climbs out; a
// query string is not part of the name.

#include "base/Error.h"

#include <string>

namespace rt {

// `url` as a path relative to the movie's folder, or why it may not be read.
base::Expected<std::string> pathInsideMovieFolder(const std::string& url);

} // namespace rt

#include "runtime/Host.h"

#include <cstdio>

namespace rt {

void RecordingHost::fsCommand(const std::string& command, const std::string& args)
{
    commands.push_back({command, args});
}

void RecordingHost::getUrl(const std::string& url, const std::string&, const std::string&)
{
    urls.push_back(url);
}

void RecordingHost::trace(const std::string& line)
{
    traceOutput += line;
    traceOutput += '\n';
}

base::Expected<std::vector<uint8_t>> RecordingHost::loadFile(const std::string& path)
{
    return readLocalFile(path);
}

base::Expected<std::vector<uint8_t>> readLocalFile(const std::string& path, uint64_t maxBytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return base::unexpected("not found", -1, path);
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (bytes.size() + n > maxBytes) {
            std::fclose(f);
            return base::unexpected("file too large", -1, path);
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    std::fclose(f);
    return bytes;
}

} // namespace rt

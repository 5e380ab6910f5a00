#include "runtime/Host.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace rt {

std::string formEncode(const Host::FormVariables& variables)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : variables) {
        if (!out.empty())
            out += '&';
        for (const std::string* part : {&name, &value}) {
            for (unsigned char ch : *part) {
                if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '*')
                    out += char(ch);
                else if (ch == ' ')
                    out += '+';
                else {
                    out += '%';
                    out += hex[ch >> 4];
                    out += hex[ch & 15];
                }
            }
            if (part == &name)
                out += '=';
        }
    }
    return out;
}

void Host::getUrlWithVariables(const std::string& url, const std::string& target, const std::string& method,
                               const FormVariables& variables)
{
    if (method == "GET" && !variables.empty())
        getUrl(url + (url.find('?') == std::string::npos ? "?" : "&") + formEncode(variables), target, method);
    else
        getUrl(url, target, method);
}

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

bool SharedObjectStore::validKey(const std::string& key)
{
    if (key.empty() || key.size() > 4096 || key[0] == '/' || key.find('\0') != std::string::npos
        || key.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= key.size()) {
        size_t slash = key.find('/', start);
        std::string part = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

base::Expected<std::vector<uint8_t>> SharedObjectStore::load(const std::string& key) const
{
    if (!validKey(key))
        return base::unexpected("bad shared object name", -1, key);
    if (m_folder.empty()) {
        auto it = m_memory.find(key);
        if (it == m_memory.end())
            return base::unexpected("not found", -1, key);
        return it->second;
    }
    return readLocalFile(m_folder + "/" + key, 16ull << 20);
}

bool SharedObjectStore::save(const std::string& key, const std::vector<uint8_t>& bytes)
{
    if (!validKey(key))
        return false;
    if (m_folder.empty()) {
        m_memory[key] = bytes;
        return true;
    }
    std::filesystem::path path = std::filesystem::path(m_folder) / key;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return false;
    // A new file that replaces the old one whole: a crash mid-write keeps the old.
    std::string tmp = path.string() + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        std::filesystem::rename(tmp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

void SharedObjectStore::remove(const std::string& key)
{
    if (!validKey(key))
        return;
    if (m_folder.empty()) {
        m_memory.erase(key);
        return;
    }
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(m_folder) / key, ec);
}

} // namespace rt

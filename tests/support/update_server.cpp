/*
 * Builds the replies of loopback update servers on an HttpTestServer. FolderFiles reads a folder
 * into ServedFile records, and ListOf deflates each one and writes the file list through EntryLine
 * and FileListText. ServeFiles registers fixed bodies once, while ServeFolder installs a prefix
 * handler that reads the folder again on every request. Both go through FilePath, so the name in a
 * list and the path it is served at agree.
 */
#include "tests/support/update_server.h"

#include <zlib.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/inet/inet.h"

// compressBound is the most compress can write; size is in and out, so after success it holds the
// real length and out is cut to it.
std::string Deflate(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 data.size()) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(size);
    return out;
}

std::vector<ServedFile> FolderFiles(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<ServedFile> files;
    std::error_code ec;
    // Errors go to ec instead of throwing, so a missing root or a failed step ends the walk with
    // what was gathered so far.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st;
        // Only regular files whose stat succeeds are listed; st_mtime, cut to 32 bits, becomes the
        // listed time.
        if (!it->is_regular_file() || ::stat(it->path().c_str(), &st) != 0)
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        files.push_back({fs::relative(it->path(), dir).string(), content.str(), static_cast<uint32_t>(st.st_mtime)});
    }
    return files;
}

namespace {

// The list of the files, each with its deflated bytes.
std::string ListOf(const std::vector<ServedFile>& files, std::vector<std::string>* packed) {
    std::vector<std::string> lines;
    for (const ServedFile& f : files) {
        packed->push_back(Deflate(f.content));
        // The packed size is read from the bytes just pushed, which keeps packed index-aligned
        // with files.
        lines.push_back(EntryLine(static_cast<uint32_t>(f.content.size()), static_cast<uint32_t>(packed->back().size()),
                                  f.time, f.name));
    }
    return FileListText(lines);
}

}  // namespace

std::string EntryLine(uint32_t size, uint32_t packed, uint32_t time, const std::string& name) {
    char numbers[64];
    // Lowercase hex without padding and a fixed 0 third field: size 255, packed 16, time 0 give
    // "ff,10,0,0,".
    std::snprintf(numbers, sizeof numbers, "%x,%x,0,%x,", size, packed, time);
    return numbers + name;
}

std::string FileListText(const std::vector<std::string>& lines) {
    std::string text = "Zandorf Patch\r\n" + std::to_string(lines.size()) + "\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string UpdateServers::Name(const std::string& path) const {
    return http_.HostPort() + "/" + path;
}

std::string UpdateServers::UpdateDat() const {
    return "Zandorf Patch\n" + http_.HostPort() + "\n";
}

void UpdateServers::ServeServerList(const std::string& patcher, const std::string& product) {
    http_.SetBody("/", "Zandorf Patch\n" + Name(patcher) + "\n" + Name(product) + "\n");
}

std::string UpdateServers::FilePath(const std::string& server, const std::string& name) {
    std::string path = name;
    for (char& c : path)
        c = c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return "/" + server + "/" + platform::EscapeForUrl(path, "%#?");
}

void UpdateServers::ServeFiles(const std::string& server, const std::vector<ServedFile>& files) {
    std::vector<std::string> packed;
    const std::string list = ListOf(files, &packed);
    for (size_t i = 0; i < files.size(); ++i)
        http_.SetBody(FilePath(server, files[i].name), packed[i]);
    http_.SetBody("/" + server + "/zandfix.dat", list);
}

void UpdateServers::ServeFolder(const std::string& server, const std::string& dir) {
    // server and dir are captured by value. The folder is read at each request, so a change shows
    // at the next one.
    http_.SetPrefix("/" + server + "/", [server, dir](const std::string& path) {
        const std::vector<ServedFile> files = FolderFiles(dir);
        HttpTestServer::Response response;
        if (path == "/" + server + "/zandfix.dat") {
            std::vector<std::string> packed;
            // Every file is deflated here only because the list needs the packed sizes.
            response.body = ListOf(files, &packed);
            return response;
        }
        // A file's request deflates that file alone.
        for (const ServedFile& f : files)
            if (FilePath(server, f.name) == path) {
                response.body = Deflate(f.content);
                return response;
            }
        response.status = 404;
        response.body = "not here";
        return response;
    });
}

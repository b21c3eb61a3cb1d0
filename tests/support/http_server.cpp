/*
 * Serves scripted HTTP answers on loopback. The constructor binds the listening socket and starts
 * an accept thread, which polls that socket together with a wake pipe and starts one worker thread
 * per connection. Each worker reads the request head, records it, picks a response and writes it.
 * One mutex guards the response and prefix tables, the recorded requests and the stall counters. A
 * stalled worker waits on `released_` until `ReleaseStalls` bumps the generation or the destructor
 * sets `stopping_`, and the destructor joins the accept thread before the workers so `workers_`
 * stops growing before it is walked.
 */
#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Any status outside the six listed gets the generic phrase, so 403 goes out as "HTTP/1.1 403
// Status".
const char* ReasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// ASCII-only and length-preserving, so an offset found in the lowered copy is also valid in the
// original head.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

HttpTestServer::HttpTestServer(int port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error("socket failed");
    // SO_REUSEADDR lets a fixed port be bound again soon after an earlier server on it closed.
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("cannot listen on loopback");
    }
    // Reads the bound address back, so port 0 reports the port the kernel actually chose.
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The wake pipe exists only so the destructor can make the accept thread's blocking poll
    // return.
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("pipe failed");
    }
    // Started last, once both descriptors it polls are open.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock that AcceptLoop holds while adding a worker, so once this is true no
        // new worker can be added.
        stopping_ = true;
    }
    // Wakes stalled workers; their wait predicate sees `stopping_` and they go on to close their
    // connections.
    released_.notify_all();
    char b = 0;
    (void)!::write(wakePipe_[1], &b, 1);
    // Joined before the workers so `workers_` is not changed while the loop below walks it.
    acceptThread_.join();
    for (std::thread& t : workers_)
        t.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string HttpTestServer::HostPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void HttpTestServer::Set(const std::string& path, Response response) {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_[path] = std::move(response);
}

void HttpTestServer::SetBody(const std::string& path, const std::string& body) {
    Response r;
    r.body = body;
    Set(path, std::move(r));
}

void HttpTestServer::SetPrefix(const std::string& prefix, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    prefixes_[prefix] = std::move(answer);
}

void HttpTestServer::Remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_.erase(path);
}

// Returns a copy, so the caller can read it without holding the lock.
std::vector<HttpTestServer::Request> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int HttpTestServer::RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    // The comparison adds 1 for each exact path match and 0 otherwise.
    for (const Request& r : requests_)
        n += r.path == path;
    return n;
}

bool HttpTestServer::Stalled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stalled_ > 0;
}

// Workers stalled now captured the old generation, so the bump frees them; a stall that starts
// later captures the new value and waits again. Zeroing `stalled_` makes `Stalled()` false at
// once, before the woken workers run.
void HttpTestServer::ReleaseStalls() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++releaseGeneration_;
        stalled_ = 0;
    }
    released_.notify_all();
}

void HttpTestServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // The wake pipe is checked first, so a stop wins even when a connection is also pending.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into a failed send instead of
// SIGPIPE, and a return of 0 also counts as failure.
bool HttpTestServer::SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void HttpTestServer::Serve(int fd) {
    // The request head, up to its blank line.
    std::string head;
    char buf[4096];
    // Stops at the blank line, at 64 KiB, after 10 s with no data, or at EOF; whatever arrived is
    // then parsed.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        head.append(buf, static_cast<size_t>(n));
    }
    // For "GET /a/b HTTP/1.1", sp1 is 3 and sp2 is 8, so the path is substr(4, 4), "/a/b"; any
    // query string stays part of the path.
    size_t sp1 = head.find(' ');
    size_t sp2 = sp1 == std::string::npos ? std::string::npos : head.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) {
        ::close(fd);
        return;
    }
    Request request;
    request.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string lowerHead = Lower(head);
    // 13 is the length of "\r\nuser-agent:". The value runs from the first non-space after the
    // colon to the next CRLF.
    size_t ua = lowerHead.find("\r\nuser-agent:");
    if (ua != std::string::npos) {
        size_t start = head.find_first_not_of(' ', ua + 13);
        request.userAgent = head.substr(start, head.find("\r\n", start) - start);
    }

    Response response;
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every parsed request is recorded, including those answered with 404.
        requests_.push_back(request);
        // An exact path set with Set or SetBody wins over every prefix.
        auto it = responses_.find(request.path);
        if (it != responses_.end()) {
            response = it->second;
        } else {
            // `prefixes_` is ordered, and the loop keeps the last match, so the greatest matching
            // key wins: for "/a/b/c", "/a/b" beats "/a".
            for (auto& [prefix, a] : prefixes_)
                if (request.path.compare(0, prefix.size(), prefix) == 0)
                    answer = a;
            // This default 404 is replaced below when a prefix answer was found.
            response.status = 404;
            response.body = "not here";
        }
    }
    // Outside the lock: an answer may read files.
    if (answer)
        response = answer(request.path);

    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
    // kBodyLength announces the body's size. Any other negative value, such as kNoLength, omits
    // the header. A non-negative value is sent as given, even when it differs from the body.
    long long length = response.announcedLength == kBodyLength ? static_cast<long long>(response.body.size())
                                                                : response.announcedLength;
    if (length >= 0)
        out += "Content-Length: " + std::to_string(length) + "\r\n";
    for (auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // With no length header, the client can only find the end of the body when the connection
    // closes.
    out += "Connection: close\r\n\r\n";
    // With no stall set, the whole body is sent. A 10-byte body with stallAfter 4 sends 4 bytes
    // and then waits. A stallAfter of 10 or more sends all 10 bytes and still waits.
    size_t bodyBytes = std::min(response.body.size(), response.stallAfter);
    if (SendAll(fd, out.data(), out.size()) && SendAll(fd, response.body.data(), bodyBytes) &&
        response.stallAfter != std::string::npos) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++stalled_;
        // Captured under the same lock that counts the stall, so a later ReleaseStalls is certain
        // to change the generation this wait compares against.
        int generation = releaseGeneration_;
        released_.wait(lock, [this, generation] { return stopping_ || releaseGeneration_ != generation; });
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

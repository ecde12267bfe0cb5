/*
 * Runs the HTTP front end. cpp-httplib's accepting thread only passes each socket through
 * process_and_close_socket and hand into m_incoming. One loop thread polls every connection,
 * buffers its bytes in Conn::in, checks the head and waits for the whole body under a deadline,
 * then moves the connection into m_queue. Worker threads pop the queue, and serve runs httplib's
 * process_request over a RequestStream that reads the buffered bytes and writes to the socket. A
 * kept-alive connection then returns through hand to the loop. Atomic counters mirror each
 * connection's state for stats, and startIntake must run before stopIntake joins the threads.
 */
#include "intake.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::devnode {

using Clock = std::chrono::steady_clock;

namespace {

// A refused connection is answered, its writing side shut, and what the
// client still sends is read and dropped for a while: closing with unread
// bytes would reset the connection and could take the answer with it.
constexpr auto kLinger = std::chrono::seconds(5);
// A lingering connection that discards more than this is closed before kLinger runs out.
constexpr std::size_t kLingerBytes = 64u * 1024 * 1024;
// Once this many connections linger, refuse closes a connection at once without sending an answer.
constexpr int kMaxLingering = 256;
// A declared body of 2 MiB exceeds this, so 2097152 / 131072 = 16 seconds are added to its
// deadline.
constexpr std::size_t kBodyGraceStart = 1024 * 1024;
constexpr std::size_t kBodyGraceBytesPerSecond = 128 * 1024;

// 503 and any status not listed here take the default text.
const char *reason(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Service Unavailable";
    }
}

std::string cannedAnswer(int status, const std::string &message, int retryAfter)
{
    // The message goes between quotes as it is; every message passed in this file is fixed text.
    std::string body = "{\"error\":\"" + message + "\"}";
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n";
    // A zero retryAfter leaves the header out; the busy answers in this file pass 1.
    if (retryAfter > 0)
        out += "Retry-After: " + std::to_string(retryAfter) + "\r\n";
    return out + "\r\n" + body;
}

// If getnameinfo fails, ip keeps its old value. The port is read from the sockaddr and converted
// from network order.
void numericName(const sockaddr_storage &addr, socklen_t len, std::string &ip, int &port)
{
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&addr), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
        ip = host;
    if (addr.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in &>(addr).sin_port);
    else if (addr.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 &>(addr).sin6_port);
}

// The prefix must already be lower case, since only the text side is lowered. Text too short to
// hold the prefix gives false.
bool startsWithNoCase(const std::string &text, std::size_t at, const char *prefix)
{
    std::size_t n = std::strlen(prefix);
    if (text.size() < at + n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i])
            return false;
    return true;
}

// Trims spaces and tabs within [from, to). For example "Content-Length:  42 " gives "42".
std::string trimmed(const std::string &text, std::size_t from, std::size_t to)
{
    while (from < to && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
        --to;
    return text.substr(from, to - from);
}

} // namespace

// Each Conn is held through a ConnPtr by one place at a time: m_incoming, the loop's list, m_queue
// or a worker.
struct IntakeServer::Conn {
    int fd = -1;
    std::string peerIp, localIp;
    int peerPort = 0, localPort = 0;
    std::string in;          // received and not yet answered
    std::size_t headEnd = 0; // just past the blank line; 0 while the head is incomplete
    // Taken from Content-Length; stays 0 when the header is absent.
    std::size_t bodyLen = 0;
    std::size_t scanned = 0; // bytes already searched for the end of the head
    bool expectContinue = false;
    bool idle = false; // kept alive, waiting for the next request's first byte
    bool lingering = false;
    bool refused = false; // over the connection bound: answer 503 at once
    // Bytes discarded while lingering, compared with kLingerBytes.
    std::size_t drained = 0;
    // Requests served on this connection, compared with keepAliveRequests.
    int answered = 0;
    // Depending on state, this is the request deadline, the idle deadline or the end of lingering.
    Clock::time_point deadline;
};

namespace {

// The request a worker answers: read from memory, cut at the end of this
// request's body (later pipelined bytes stay for the next one); the answer
// goes straight to the socket under a deadline for the whole answer.
class RequestStream : public httplib::Stream {
public:
    // end is headEnd + bodyLen, so httplib cannot read into a pipelined request that follows.
    RequestStream(IntakeServer::Conn &conn, std::size_t end, int writeDeadlineMs)
        : m_conn(conn), m_end(end), m_writeMs(writeDeadlineMs)
    {
    }

    bool is_readable() const override { return m_pos < m_end; }
    // A zero-timeout poll, so this reports only whether a send could go through now.
    bool is_writable() const override
    {
        pollfd p{m_conn.fd, POLLOUT, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
    }
    // Copies from the in-memory buffer and returns 0 at the frame end, which reads as end of
    // stream.
    ssize_t read(char *ptr, size_t size) override
    {
        std::size_t n = std::min(size, m_end - m_pos);
        std::memcpy(ptr, m_conn.in.data() + m_pos, n);
        m_pos += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        // The deadline starts at the first write and covers every later write of the same answer.
        if (!m_writing) {
            m_writing = true;
            m_writeDeadline = Clock::now() + std::chrono::milliseconds(m_writeMs);
        }
        for (;;) {
            // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE.
            // A short count is returned as it is.
            ssize_t n = ::send(m_conn.fd, ptr, size, MSG_NOSIGNAL);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
            // Waits in slices of at most a second; with 2500 ms left, poll gets 1000. The loop
            // then retries the send, and the deadline ends a socket that never drains.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_writeDeadline - Clock::now()).count();
            if (left <= 0)
                return -1;
            pollfd p{m_conn.fd, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR)
                return -1;
        }
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_conn.peerIp;
        port = m_conn.peerPort;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_conn.localIp;
        port = m_conn.localPort;
    }
    socket_t socket() const override { return m_conn.fd; }

private:
    IntakeServer::Conn &m_conn;
    std::size_t m_pos = 0, m_end;
    int m_writeMs;
    bool m_writing = false;
    Clock::time_point m_writeDeadline;
};

// Runs the accepting thread's hand-off at once: it only passes the socket on.
class HandOff : public httplib::TaskQueue {
public:
    // Runs the task on the accepting thread itself; the task here only hands the socket on.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

} // namespace

IntakeServer::IntakeServer(IntakeLimits limits) : m_limits(limits)
{
    // Replaces httplib's thread pool, so sockets are not handed to pooled threads.
    new_task_queue = [] { return new HandOff; };
}

IntakeServer::~IntakeServer()
{
    stopIntake();
}

void IntakeServer::startIntake()
{
    // Non-blocking, so wake never blocks and the loop's drain never stalls.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        throw std::runtime_error("cannot make an eventfd");
    m_stop = false;
    m_started = true;
    m_loop = std::thread([this] { loop(); });
    // At least one worker even when limits.workers is zero or negative; dispatch uses the same
    // max(1, ...).
    for (int i = 0; i < std::max(1, m_limits.workers); ++i)
        m_workers.emplace_back([this] { work(); });
}

void IntakeServer::stopIntake()
{
    if (!m_started)
        return;
    // Cleared first, so a second call or the destructor returns early.
    m_started = false;
    {
        // m_stop is set under the queue lock, so a worker between its predicate check and its wait
        // cannot miss the notify.
        std::lock_guard lk(m_queueMu);
        m_stop = true;
    }
    m_queueCv.notify_all();
    // Pulls the loop out of poll so it sees m_stop without waiting out its timeout.
    wake();
    if (m_loop.joinable())
        m_loop.join();
    for (auto &t : m_workers)
        t.join();
    m_workers.clear();
    // After the joins, connections left queued or handed back are closed here; the loop closed its
    // own on exit.
    for (auto &c : m_queue)
        closeConn(*c);
    m_queue.clear();
    for (auto &c : m_incoming)
        closeConn(*c);
    m_incoming.clear();
    ::close(m_wakeFd);
    m_wakeFd = -1;
}

IntakeStats IntakeServer::stats() const
{
    // Each counter is read on its own, so the fields need not match one moment.
    return {m_open.load(), m_reading.load(), m_queued.load(), m_working.load(), m_buffered.load()};
}

void IntakeServer::widenBacklog(int backlog)
{
    socket_t sock = svr_sock_;
    // Calling listen again on the listening socket only changes its backlog.
    if (sock != INVALID_SOCKET)
        ::listen(sock, backlog);
}

void IntakeServer::wake()
{
    if (m_wakeFd >= 0) {
        std::uint64_t one = 1;
        // A failed write is ignored, since a nonzero counter already wakes the loop.
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void IntakeServer::closeConn(Conn &conn)
{
    if (conn.fd < 0)
        return;
    // Buffered bytes are released with the buffer, so bufferBudget keeps counting only live data.
    m_buffered -= conn.in.size();
    conn.in.clear();
    ::shutdown(conn.fd, SHUT_RDWR);
    ::close(conn.fd);
    conn.fd = -1;
    // Reached only while fd was open, so a second close leaves m_open unchanged.
    --m_open;
}

bool IntakeServer::process_and_close_socket(socket_t sock)
{
    auto conn = std::make_unique<Conn>();
    conn->fd = sock;
    ++m_open;
    // Counted before the compare: with 1024 allowed, the 1025th connection is refused. A stopping
    // server refuses too.
    conn->refused = m_open.load() > m_limits.maxConnections || m_stop;
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        numericName(addr, len, conn->peerIp, conn->peerPort);
    len = sizeof addr;
    if (::getsockname(sock, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        numericName(addr, len, conn->localIp, conn->localPort);
    // A new connection's first deadline runs from the accept.
    conn->deadline = Clock::now() + std::chrono::milliseconds(m_limits.requestDeadlineMs);
    hand(std::move(conn));
    // Returns with the socket still open; the loop or closeConn closes it later.
    return true;
}

void IntakeServer::hand(ConnPtr conn)
{
    {
        std::lock_guard lk(m_inMu);
        // After stop the loop may already have exited, so the connection is closed here instead.
        if (!m_stop) {
            m_incoming.push_back(std::move(conn));
            // Marks the connection as handed over, so the check below closes only one that stayed
            // here.
            conn = nullptr;
        }
    }
    if (conn)
        closeConn(*conn);
    else
        wake();
}

void IntakeServer::loop()
{
    std::vector<ConnPtr> conns;
    std::vector<pollfd> fds;
    int lingering = 0;
    char buf[65536];

    // Answers and shuts the writing side; the loop keeps reading until the
    // client closes, so the answer is not lost to a reset.
    auto refuse = [&](Conn &c, int status, const std::string &message, int retryAfter = 0) {
        // Lingering connections are no longer counted as reading, so the counter drops only once.
        if (!c.lingering)
            --m_reading;
        if (lingering >= kMaxLingering) {
            c.lingering = true;
            closeConn(c);
            return;
        }
        std::string answer = cannedAnswer(status, message, retryAfter);
        // A single non-blocking send; whatever does not fit in the socket buffer is dropped.
        [[maybe_unused]] auto n = ::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(c.fd, SHUT_WR);
        // The buffer is freed, so a lingering connection holds nothing against the budget.
        m_buffered -= c.in.size();
        c.in.clear();
        c.in.shrink_to_fit();
        c.lingering = true;
        c.deadline = Clock::now() + kLinger;
        ++lingering;
    };

    // Reads the head once it is complete; returns false when the request was refused.
    auto readHead = [&](Conn &c) {
        // From where the last look stopped: a head sent a byte at a time
        // must not be searched from its start on every byte.
        std::size_t end = c.in.find("\r\n\r\n", c.scanned > 3 ? c.scanned - 3 : 0);
        // The next search starts 3 bytes back, so a "\r\n\r\n" split across reads is still found.
        // For example, scanned 10 searches from 7.
        c.scanned = c.in.size();
        if (end == std::string::npos) {
            // No blank line yet: once more than maxHeadBytes are buffered, the request is refused.
            if (c.in.size() > m_limits.maxHeadBytes) {
                refuse(c, 431, "request head too large");
                return false;
            }
            return true;
        }
        // With the 16384 default, a blank line at 16380 gives a head of exactly 16384 and is
        // accepted; one at 16381 is refused.
        if (end + 4 > m_limits.maxHeadBytes) {
            refuse(c, 431, "request head too large");
            return false;
        }
        c.headEnd = end + 4;
        bool haveLength = false;
        // Skips the request line; the loop stops before the final empty line.
        std::size_t line = c.in.find("\r\n") + 2;
        while (line < c.headEnd - 2) {
            std::size_t next = c.in.find("\r\n", line);
            if (startsWithNoCase(c.in, line, "content-length:")) {
                std::string v = trimmed(c.in, line + 15, next);
                // Twelve digits at most keeps stoull in range; blanks around the value were
                // trimmed.
                if (v.empty() || v.size() > 12 ||
                    !std::all_of(v.begin(), v.end(), [](char d) { return d >= '0' && d <= '9'; })) {
                    refuse(c, 400, "Content-Length is not a number");
                    return false;
                }
                std::size_t n = std::stoull(v);
                // A repeated equal value is accepted, and differing values are refused.
                if (haveLength && n != c.bodyLen) {
                    refuse(c, 400, "Content-Length given twice");
                    return false;
                }
                haveLength = true;
                c.bodyLen = n;
            } else if (startsWithNoCase(c.in, line, "transfer-encoding:")) {
                // Any Transfer-Encoding is refused, whatever its value.
                refuse(c, 411, "send the body with a Content-Length");
                return false;
            } else if (startsWithNoCase(c.in, line, "expect:")) {
                // Answered here, so the client sends its body while the
                // request is still being gathered; the header is taken out
                // so that it is not answered twice.
                c.expectContinue = trimmed(c.in, line + 7, next) == "100-continue";
                // After the erase, line already points at the next header, so continue reads it
                // without advancing. headEnd shrinks by the same count.
                c.in.erase(line, next + 2 - line);
                c.headEnd -= next + 2 - line;
                continue;
            }
            line = next + 2;
        }
        if (c.bodyLen > m_limits.maxBodyBytes) {
            refuse(c, 413, "body too large");
            return false;
        }
        if (c.bodyLen > kBodyGraceStart)
            c.deadline += std::chrono::seconds(c.bodyLen / kBodyGraceBytesPerSecond);
        return true;
    };

    // Hands a complete request to the workers, or refuses it when they are
    // too far behind.
    auto dispatch = [&](ConnPtr &slot) {
        Conn &c = *slot;
        {
            std::lock_guard lk(m_queueMu);
            // Requests that an idle worker is about to take do not wait.
            const int idle = std::max(0, std::max(1, m_limits.workers) - m_working.load());
            if (static_cast<int>(m_queue.size()) < m_limits.queue + idle) {
                --m_reading;
                ++m_queued;
                m_queue.push_back(std::move(slot));
            }
        }
        // A slot that still holds the connection was not queued, so it is refused. c stays valid
        // because slot still owns it.
        if (slot)
            refuse(c, 503, "node busy; try again shortly", 1);
        else
            m_queueCv.notify_one();
    };

    // Looks at what has arrived: refuses, dispatches, or waits for more.
    auto examine = [&](ConnPtr &slot) {
        Conn &c = *slot;
        // The head is read only until headEnd is set; a refused request stops here.
        if (c.headEnd == 0 && !readHead(c))
            return;
        if (c.headEnd == 0)
            return;
        // The whole frame is in, possibly with pipelined bytes after it.
        if (c.in.size() >= c.headEnd + c.bodyLen) {
            dispatch(slot);
            return;
        }
        // 100 Continue is sent at most once, and only while the body is still incomplete.
        if (c.expectContinue) {
            c.expectContinue = false;
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            [[maybe_unused]] auto n = ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    };

    auto receive = [&](ConnPtr &slot) {
        Conn &c = *slot;
        // At most four reads per wake-up, so one busy connection cannot hold the loop. slot turns
        // null once dispatch moves the connection out.
        for (int round = 0; round < 4 && slot && c.fd >= 0; ++round) {
            ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // Zero means the peer closed; any other error closes too.
            if (n <= 0) {
                if (c.lingering)
                    --lingering;
                else
                    --m_reading;
                closeConn(c);
                return;
            }
            if (c.lingering) {
                c.drained += static_cast<std::size_t>(n);
                if (c.drained > kLingerBytes) {
                    --lingering;
                    closeConn(c);
                }
                continue;
            }
            // The budget spans every connection; a read that would exceed it refuses this
            // connection.
            if (m_buffered.load() + static_cast<std::size_t>(n) > m_limits.bufferBudget) {
                refuse(c, 503, "node busy; try again shortly", 1);
                return;
            }
            // The first byte of a kept-alive connection's next request starts a fresh request
            // deadline.
            if (c.idle) {
                c.idle = false;
                c.deadline = Clock::now() + std::chrono::milliseconds(m_limits.requestDeadlineMs);
            }
            c.in.append(buf, static_cast<std::size_t>(n));
            m_buffered += static_cast<std::size_t>(n);
            examine(slot);
        }
    };

    while (!m_stop) {
        {
            std::lock_guard lk(m_inMu);
            // Connections coming back from a worker count as reading again.
            for (auto &c : m_incoming) {
                conns.push_back(std::move(c));
                ConnPtr &slot = conns.back();
                ++m_reading;
                if (slot->refused)
                    refuse(*slot, 503, "too many connections; try again shortly", 1);
                else if (!slot->in.empty())
                    examine(slot); // pipelined bytes left by the last answer
            }
            m_incoming.clear();
        }
        // Drops slots moved to the queue and connections already closed.
        conns.erase(std::remove_if(conns.begin(), conns.end(), [](const ConnPtr &c) { return !c || c->fd < 0; }),
                    conns.end());

        auto now = Clock::now();
        // Poll waits at most a second, less when a deadline falls earlier.
        auto next = now + std::chrono::seconds(1);
        fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        for (const auto &c : conns) {
            fds.push_back(pollfd{c->fd, POLLIN, 0});
            next = std::min(next, c->deadline);
        }
        auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        // The extra millisecond keeps poll from returning just before a deadline and spinning; the
        // value is clamped to 0–1000.
        int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(waitMs + 1, 0, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        // Drains the eventfd so it does not stay readable.
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(m_wakeFd, &count, sizeof count);
        }
        now = Clock::now();
        for (std::size_t i = 0; i < conns.size(); ++i) {
            ConnPtr &slot = conns[i];
            // fds[i + 1] matches conns[i], because fds[0] is the eventfd and conns was not
            // reordered since fds was built.
            if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))
                receive(slot);
            // Deadlines are checked after reading, so bytes that arrive in the same pass still
            // count.
            if (!slot || slot->fd < 0 || slot->deadline > now)
                continue;
            Conn &c = *slot;
            if (c.lingering) {
                --lingering;
                closeConn(c);
            } else if (c.idle) {
                --m_reading;
                closeConn(c); // a kept-alive connection nobody used
            } else {
                // An incomplete request gets 408 and then lingers.
                refuse(c, 408, "request not complete in time");
            }
        }
    }
    // On exit every open connection is closed; lingering ones were not counted as reading.
    for (auto &c : conns) {
        if (c && c->fd >= 0) {
            if (!c->lingering)
                --m_reading;
            closeConn(*c);
        }
    }
}

void IntakeServer::work()
{
    for (;;) {
        ConnPtr conn;
        {
            std::unique_lock lk(m_queueMu);
            m_queueCv.wait(lk, [this] { return m_stop || !m_queue.empty(); });
            // On stop, queued connections are left for stopIntake to close.
            if (m_stop)
                return;
            conn = std::move(m_queue.front());
            m_queue.pop_front();
            --m_queued;
            // Moved from queued to working under one lock, so stats never shows it in neither
            // state.
            ++m_working;
        }
        serve(std::move(conn));
        --m_working;
    }
}

void IntakeServer::serve(ConnPtr conn)
{
    Conn &c = *conn;
    // One request's bytes; anything after them stays buffered for the next request.
    const std::size_t frame = c.headEnd + c.bodyLen;
    // With keepAliveRequests 100, the 100th request is the last, and process_request is told so.
    const bool last = ++c.answered >= m_limits.keepAliveRequests || m_stop;
    bool closed = false;
    bool ok = false;
    {
        RequestStream stream(c, frame, m_limits.writeDeadlineMs);
        // The stream points into c.in, so it ends before the buffer is erased.
        ok = process_request(stream, last, closed, nullptr);
    }
    c.in.erase(0, frame);
    // The frame's bytes leave the budget along with the buffer.
    m_buffered -= frame;
    c.headEnd = 0;
    c.bodyLen = 0;
    c.scanned = 0;
    c.expectContinue = false;
    // An invalid svr_sock_ means listening has stopped, so the connection is not kept alive.
    if (!ok || closed || last || m_stop || svr_sock_ == INVALID_SOCKET) {
        closeConn(c);
        return;
    }
    // Leftover bytes mean a pipelined request, which gets the request deadline instead of the idle
    // one.
    c.idle = c.in.empty();
    c.deadline = Clock::now() + std::chrono::milliseconds(c.idle ? m_limits.idleMs : m_limits.requestDeadlineMs);
    // Back to the loop, which examines any leftover bytes as soon as it takes the connection.
    hand(std::move(conn));
}

} // namespace orvane::devnode

// The node's front door: connections are read by one event loop, and a worker
// thread is only given a request once all of its headers and body are in
// memory. A client that sends slowly (or not at all) therefore holds a socket
// and a few bytes, never a worker, and every request has a total deadline
// for its headers and body instead of only a timeout per read.
//
// cpp-httplib still parses the request, routes it and writes the answer: the
// worker hands it the buffered bytes through a Stream of our own. Only the
// accepting thread's hand-off (process_and_close_socket) is replaced.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::devnode {

struct IntakeLimits {
    int workers = 64;          // threads that run handlers
    int queue = 256;           // complete requests waiting for a worker; beyond: 503
    int maxConnections = 1024; // connections held in all; beyond: 503 and closed
    // Headers and body must have arrived this long after the request's first
    // byte (after the accept for a new connection). A declared body above
    // 1 MiB adds a second per 128 KiB, so large uploads need no fast link.
    int requestDeadlineMs = 10000;
    int idleMs = 5000; // a kept-alive connection may wait this long for its next request
    std::size_t maxHeadBytes = 16384;
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    std::size_t bufferBudget = 256u * 1024 * 1024; // request bytes held in memory in all; beyond: 503
    int writeDeadlineMs = 30000;                   // one answer, from its first byte
    int keepAliveRequests = 100;                   // requests per connection
};

struct IntakeStats {
    int connections = 0; // open, in any state
    int reading = 0;     // waiting for (the rest of) a request
    int queued = 0;      // complete, waiting for a worker
    int working = 0;     // in a handler
    std::size_t buffered = 0;
};

class IntakeServer : public httplib::Server {
public:
    explicit IntakeServer(IntakeLimits limits);
    ~IntakeServer() override;

    // Starts the event loop and the workers; call before listening.
    void startIntake();
    // Closes every connection and joins the threads; call once listening has
    // returned (handlers must be able to finish: wake long waits first).
    void stopIntake();
    IntakeStats stats() const;
    // cpp-httplib listens with a backlog of 5: a burst of new connections
    // then sees dropped SYNs and a second's wait for the retry. Call after
    // binding.
    void widenBacklog(int backlog);

    struct Conn;
    using ConnPtr = std::unique_ptr<Conn>;

private:
    // Called by cpp-httplib's accepting thread for each new socket: the
    // socket goes to the event loop, which owns it from here on.
    bool process_and_close_socket(socket_t sock) override;

    void loop();
    void work();
    void serve(ConnPtr conn);
    void hand(ConnPtr conn); // to the event loop (a new or a kept-alive connection)
    void wake();
    void closeConn(Conn &conn);

    IntakeLimits m_limits;
    std::atomic<bool> m_stop{false};
    bool m_started = false;
    int m_wakeFd = -1;
    std::thread m_loop;
    std::vector<std::thread> m_workers;

    std::mutex m_inMu;
    std::vector<ConnPtr> m_incoming; // new or returned connections for the loop

    std::mutex m_queueMu;
    std::condition_variable m_queueCv;
    std::deque<ConnPtr> m_queue;

    std::atomic<int> m_open{0}, m_reading{0}, m_queued{0}, m_working{0};
    std::atomic<std::size_t> m_buffered{0};
};

} // namespace orvane::devnode

#pragma once
// A link with latency for the benchmarks: a TCP relay on a free port of 127.0.0.1 to a port of this machine that
// holds every chunk of bytes, in either direction, for half the round trip before passing it on, in a thread of its
// own. Chunks keep their order and the relay never waits for one to be due before reading the next, so the link adds
// its latency without narrowing loopback's bandwidth.
#include <QElapsedTimer>

#include "../tests/core/LoopbackSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class DelayRelay {
public:
    DelayRelay(int upstreamPort, int roundTripMs) : upstream(upstreamPort), oneWayNs(qint64(roundTripMs) * 500000)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 128) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
            ::close(listener);
            listener = -1;
            return;
        }
        listenPort = ntohs(a.sin_port);
        clock.start();
        worker = std::thread([this] { run(); });
    }
    ~DelayRelay()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
        for (const Pair &p : pairs) {
            ::close(p.fd[0]);
            ::close(p.fd[1]);
        }
        if (listener >= 0)
            ::close(listener);
    }
    DelayRelay(const DelayRelay &) = delete;
    DelayRelay &operator=(const DelayRelay &) = delete;

    bool ok() const { return listenPort > 0; }
    int port() const { return listenPort; }

private:
    struct Chunk {
        qint64 due;
        std::vector<char> bytes;
    };
    struct Pair {
        int fd[2];                  // client, server
        std::deque<Chunk> queue[2]; // towards fd[0], towards fd[1]
        bool closing = false;       // one side closed: the other gets what is queued, then closes
    };

    void run()
    {
        std::vector<char> buffer(256 * 1024);
        const int one = 1;
        while (!stopping) {
            const qint64 now = clock.nsecsElapsed();
            // Pass on what is due; a pair whose closed side has nothing left queued goes.
            qint64 next = now + 100'000'000;
            for (size_t i = 0; i < pairs.size();) {
                Pair &p = pairs[i];
                bool broken = false;
                for (int to = 0; to < 2 && !broken; ++to) {
                    auto &q = p.queue[to];
                    while (!q.empty() && q.front().due <= now) {
                        broken = !LoopbackSocket::sendAll(p.fd[to], q.front().bytes.data(), q.front().bytes.size());
                        q.pop_front();
                    }
                    if (!q.empty())
                        next = std::min(next, q.front().due);
                }
                if (broken || (p.closing && p.queue[0].empty() && p.queue[1].empty())) {
                    ::close(p.fd[0]);
                    ::close(p.fd[1]);
                    pairs.erase(pairs.begin() + qsizetype(i));
                } else {
                    ++i;
                }
            }
            std::vector<pollfd> fds{{listener, POLLIN, 0}};
            for (const Pair &p : pairs)
                for (int side = 0; side < 2; ++side)
                    fds.push_back({p.fd[side], short(p.closing ? 0 : POLLIN), 0});
            const int waitMs = int(std::max<qint64>(0, (next - clock.nsecsElapsed() + 999'999) / 1'000'000));
            if (::poll(fds.data(), nfds_t(fds.size()), std::min(waitMs, 100)) <= 0)
                continue;
            const qint64 due = clock.nsecsElapsed() + oneWayNs;
            for (size_t i = 0; i < pairs.size(); ++i)
                for (int side = 0; side < 2; ++side) {
                    const pollfd &f = fds[1 + 2 * i + size_t(side)];
                    if (!f.revents || pairs[i].closing)
                        continue;
                    const ssize_t n = ::read(f.fd, buffer.data(), buffer.size());
                    if (n <= 0)
                        pairs[i].closing = true;
                    else
                        pairs[i].queue[1 - side].push_back({due, std::vector<char>(buffer.data(), buffer.data() + n)});
                }
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(listener, nullptr, nullptr);
                const int server = client >= 0 ? LoopbackSocket::connectTo(upstream) : -1;
                if (server < 0) {
                    if (client >= 0)
                        ::close(client);
                } else {
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    pairs.push_back(Pair{{client, server}, {}, false});
                }
            }
        }
    }

    int upstream = 0;
    qint64 oneWayNs = 0;
    int listener = -1;
    int listenPort = 0;
    QElapsedTimer clock;
    std::vector<Pair> pairs; // the relay thread's own
    std::thread worker;
    std::atomic<bool> stopping{false};
};

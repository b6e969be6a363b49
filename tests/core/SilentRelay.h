#pragma once
// A stand-in for the machine of the pooler that can stop answering: a TCP relay on a free port of 127.0.0.1 to the
// real pooler, in a thread of its own. Frozen, it accepts, reads and writes nothing, as a stopped process whose
// sockets stay open (the system still completes new connections into its backlog); thawed, it goes on with what
// waited. It can also drop every connection at the next request that comes (a pooler that restarts) or refuse
// connections altogether (a pooler that is gone).
#include "LoopbackSocket.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class SilentRelay {
public:
    explicit SilentRelay(int upstreamPort) : upstream(upstreamPort)
    {
        if (::pipe(wake) != 0)
            return;
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t length = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 64) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
            ::close(listener);
            listener = -1;
            return;
        }
        listenPort = ntohs(a.sin_port);
        worker = std::thread([this] { run(); });
    }
    ~SilentRelay()
    {
        stopping = true;
        poke();
        if (worker.joinable())
            worker.join();
        for (const Pair &p : pairs) {
            if (p.client >= 0)
                ::close(p.client);
            ::close(p.server);
        }
        if (listener >= 0)
            ::close(listener);
        ::close(wake[0]);
        ::close(wake[1]);
    }
    SilentRelay(const SilentRelay &) = delete;
    SilentRelay &operator=(const SilentRelay &) = delete;

    bool ok() const { return listenPort > 0; }
    int port() const { return listenPort; }
    // Connections accepted so far.
    int accepted() const { return acceptedCount; }

    // Stops answering. It goes on by itself after `safetyMs`, so that a call that would wait without bound still
    // ends (and the test fails on its outcome instead of hanging).
    void freeze(int safetyMs = 120000)
    {
        {
            std::lock_guard<std::mutex> lock(m);
            thawAt = QDeadlineTimer(safetyMs);
            frozen = true;
        }
        poke();
    }
    void thaw()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            frozen = false;
        }
        poke();
    }
    // The next bytes a client sends close its connection (both sides) instead of reaching the pooler.
    void dropOnRequest(bool on)
    {
        dropping = on;
        poke();
    }
    // The next request that carries `marker` reaches the pooler, and then its client's side of the connection is
    // closed at once: the call gets no answer, while the server goes on with it (its answer is read and dropped).
    // With `thenRefuse`, new connections are refused from then on (the pooler is gone with the answer).
    void cutAfter(const QByteArray &marker, bool thenRefuse)
    {
        {
            std::lock_guard<std::mutex> lock(m);
            cutMarker = marker;
            refuseAfterCut = thenRefuse;
        }
        poke();
    }
    // A request was cut by cutAfter.
    bool cut() const { return didCut; }
    // The next request that carries `marker` never reaches the pooler, and its connection goes silent for good (the
    // pooler paused for that one call).
    void swallowOn(const QByteArray &marker)
    {
        std::lock_guard<std::mutex> lock(m);
        swallowMarker = marker;
    }
    bool swallowed() const { return didSwallow; }

    // Closes every connection and the listener: new connections are refused.
    void refuse()
    {
        refusing = true;
        poke();
        const QDeadlineTimer deadline(10000);
        while (!refused && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    struct Pair {
        int client, server;
        bool muted = false;
    };

    void poke()
    {
        const char c = 1;
        [[maybe_unused]] const auto n = ::write(wake[1], &c, 1);
    }

    bool isFrozen()
    {
        std::lock_guard<std::mutex> lock(m);
        if (frozen && thawAt.hasExpired())
            frozen = false;
        return frozen;
    }

    void closePair(size_t i)
    {
        if (pairs[i].client >= 0)
            ::close(pairs[i].client);
        ::close(pairs[i].server);
        pairs.erase(pairs.begin() + qsizetype(i));
    }

    void run()
    {
        std::vector<char> buffer(65536);
        while (!stopping) {
            if (refusing && !refused) {
                while (!pairs.empty())
                    closePair(0);
                ::close(listener);
                listener = -1;
                refused = true;
            }
            const bool still = isFrozen();
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}};
            if (!still) {
                if (listener >= 0)
                    fds.push_back({listener, POLLIN, 0});
                for (const Pair &p : pairs) {
                    fds.push_back({p.muted ? -1 : p.client, POLLIN, 0});
                    fds.push_back({p.muted ? -1 : p.server, POLLIN, 0});
                }
            }
            if (::poll(fds.data(), nfds_t(fds.size()), still ? 100 : 1000) <= 0)
                continue;
            if (fds[0].revents) {
                char drain[64];
                [[maybe_unused]] const auto n = ::read(wake[0], drain, sizeof drain);
            }
            // A freeze asked for while the poll waited holds back what it found.
            if (still || stopping || isFrozen())
                continue;
            size_t at = 1;
            if (listener >= 0) {
                if (fds[at].revents & POLLIN) {
                    const int client = ::accept(listener, nullptr, nullptr);
                    if (client >= 0) {
                        const int server = LoopbackSocket::connectTo(upstream);
                        if (server < 0) {
                            ::close(client);
                        } else {
                            pairs.push_back({client, server});
                            ++acceptedCount;
                        }
                    }
                }
                ++at;
            }
            // The pairs as they stood when polled (new ones come after them).
            std::vector<int> gone;
            const size_t polled = (fds.size() - at) / 2;
            for (size_t i = 0; i < polled; ++i) {
                const pollfd &c = fds[at + 2 * i], &s = fds[at + 2 * i + 1];
                bool broken = false;
                if (c.revents) {
                    const ssize_t n = ::read(c.fd, buffer.data(), buffer.size());
                    if (n > 0 && swallowsHere(buffer.data(), n)) {
                        pairs[i].muted = true;
                        continue;
                    }
                    broken = n <= 0 || dropping || !LoopbackSocket::sendAll(s.fd, buffer.data(), size_t(n));
                    if (!broken && cutsHere(buffer.data(), n)) {
                        ::close(pairs[i].client);
                        pairs[i].client = -1;
                    }
                }
                if (!broken && s.revents) {
                    const ssize_t n = ::read(s.fd, buffer.data(), buffer.size());
                    broken =
                        n <= 0 || (pairs[i].client >= 0 && !LoopbackSocket::sendAll(c.fd, buffer.data(), size_t(n)));
                }
                if (broken)
                    gone.push_back(int(i));
            }
            for (auto i = gone.rbegin(); i != gone.rend(); ++i)
                closePair(size_t(*i));
        }
    }

    // The request in buffer carries the marker of cutAfter: the cut is due (once), and the refusal if asked.
    bool cutsHere(const char *data, ssize_t n)
    {
        std::lock_guard<std::mutex> lock(m);
        if (cutMarker.isEmpty() || !QByteArray::fromRawData(data, n).contains(cutMarker))
            return false;
        cutMarker.clear();
        didCut = true;
        if (refuseAfterCut && listener >= 0) {
            ::close(listener);
            listener = -1;
            refused = true;
        }
        return true;
    }

    bool swallowsHere(const char *data, ssize_t n)
    {
        std::lock_guard<std::mutex> lock(m);
        if (swallowMarker.isEmpty() || !QByteArray::fromRawData(data, n).contains(swallowMarker))
            return false;
        swallowMarker.clear();
        didSwallow = true;
        return true;
    }

    QByteArray swallowMarker;
    std::atomic<bool> didSwallow{false};
    int upstream = 0;
    int listener = -1;
    int listenPort = 0;
    int wake[2] = {-1, -1};
    std::vector<Pair> pairs; // the relay thread's own
    std::thread worker;
    std::mutex m;
    bool frozen = false;
    QDeadlineTimer thawAt;
    QByteArray cutMarker;
    bool refuseAfterCut = false;
    std::atomic<bool> didCut{false};
    std::atomic<bool> stopping{false}, dropping{false}, refusing{false}, refused{false};
    std::atomic<int> acceptedCount{0};
};

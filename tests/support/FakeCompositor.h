/*
 * Stands in for the compositor at the socket path the tool looks up under a runtime folder: the
 * constructor binds and listens, then starts one worker thread that serves connections one at a
 * time until destruction. Each connection must deliver a whole request; the worker decodes it,
 * calls the probe on the worker thread, stores the message under the mutex, then either writes an
 * answer of 0 or holds the connection unanswered. Messages, Codes and Clear may be called from the
 * test's thread while the worker runs.
 */
#pragma once

// A compositor's message socket for tests: records every message it receives
// together with what a probe saw at that moment (for example the store file),
// then answers. It can also be told never to answer.

#include "platform/linux/CompositorProtocol.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::test {

class FakeCompositor {
public:
    struct Message {
        uint32_t message, first, second;
        std::string probe;
    };

    // Listens where the tool looks for the compositor's socket under `runtimeDir`.
    explicit FakeCompositor(const std::string& runtimeDir, std::function<std::string()> probe = {}, bool answer = true)
        : probe(std::move(probe)), answer(answer)
    {
        ::mkdir(protocol::SocketFolder(runtimeDir).c_str(), 0700);
        path = protocol::SocketPath(runtimeDir);
        ::unlink(path.c_str());
        // The socket is bound and listening before the worker starts, so a client that connects
        // right after construction is queued rather than refused.
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address;
        if (protocol::SocketAddress(path, address))
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 16);
        worker = std::thread([this] { Serve(); });
    }

    ~FakeCompositor()
    {
        // Serve checks `stop` between polls of at most 20 ms, so join returns soon after; the
        // listener is closed only once the worker no longer uses it.
        stop = true;
        worker.join();
        ::close(listener);
        ::unlink(path.c_str());
    }

    std::vector<Message> Messages() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

    std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> codes;
        for (const Message& m : Messages())
            codes.push_back(m.message);
        return codes;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.clear();
    }

    const std::string& Path() const { return path; }

private:
    void Serve()
    {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            unsigned char request[protocol::kRequestSize];
            size_t got = 0;
            // Reads until the fixed-size request is complete, waiting up to 1 s for each piece; a
            // short or closed request is dropped without being recorded or answered.
            while (got < sizeof(request)) {
                pollfd q{peer, POLLIN, 0};
                if (::poll(&q, 1, 1000) <= 0)
                    break;
                const ssize_t n = ::read(peer, request + got, sizeof(request) - got);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            if (got == sizeof(request)) {
                const protocol::Request r = protocol::DecodeRequest(request);
                // The probe runs before the answer is written, so it sees the state the client
                // left when it sent the message.
                Message m{r.message, r.first, r.second, probe ? probe() : std::string()};
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    received.push_back(m);
                }
                if (answer) {
                    const auto result = protocol::EncodeAnswer(0);
                    (void)!::write(peer, result.data(), result.size());
                } else {
                    // Hold the connection without answering until the peer gives up.
                    pollfd q{peer, POLLIN, 0};
                    ::poll(&q, 1, 3000);
                }
            }
            ::close(peer);
        }
    }

    std::function<std::string()> probe;
    bool answer;
    std::string path;
    int listener = -1;
    // Atomic because the destructor sets it on the test's thread while the worker reads it.
    std::atomic<bool> stop{false};
    std::thread worker;
    // Mutable so the const Messages can lock it; it guards `received` only.
    mutable std::mutex mutex;
    std::vector<Message> received;
};

} // namespace velmora::test

// The compositor's message window is a Unix stream socket in the user's
// runtime folder (linux/CompositorProtocol.h): a message goes as a request
// with both parameters 0, and the compositor's answer is awaited. The whole
// exchange is bounded by kMessageTimeoutMs, so a hung compositor costs the
// caller at most that long. Nothing is reported.
#include "platform/Compositor.h"

#include "platform/linux/CompositorProtocol.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::platform {

namespace {

class Deadline {
public:
    explicit Deadline(int ms) : end(Now() + static_cast<long long>(ms) * 1000000) {}

    // Milliseconds left, rounded up so that poll never wakes early; 0 once passed.
    int RemainingMs() const
    {
        const long long left = end - Now();
        return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
    }

private:
    static long long Now()
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    long long end;
};

class Fd {
public:
    explicit Fd(int fd) : fd(fd) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, const Deadline& deadline)
{
    for (;;) {
        const int ms = deadline.RemainingMs();
        if (ms == 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, ms);
        if (n > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// The compositor's socket: its address when the path is a socket of our own user.
bool FindCompositorSocket(sockaddr_un& address)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime || !protocol::SocketAddress(protocol::SocketPath(runtime), address))
        return false;

    struct stat st {};
    return lstat(address.sun_path, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

bool Connect(int fd, const sockaddr_un& address, const Deadline& deadline)
{
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EINTR)
        return false; // refused, or a backlog that is full: nobody takes the message
    if (!WaitFor(fd, POLLOUT, deadline))
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// The peer must be of our own user too: the path could have been replaced
// between the check of its owner and the connection.
bool PeerIsOurs(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

bool SendAll(int fd, const unsigned char* data, size_t size, const Deadline& deadline)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Waits for the four bytes of the answer, which nobody examines.
void AwaitAnswer(int fd, const Deadline& deadline)
{
    unsigned char answer[protocol::kAnswerSize];
    size_t got = 0;
    while (got < sizeof answer) {
        const ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0)
            return; // closed early
        else if (errno == EINTR)
            continue;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        else if (!WaitFor(fd, POLLIN, deadline))
            return;
    }
}

} // namespace

bool SendCompositorMessage(uint32_t message)
{
    sockaddr_un address;
    if (!FindCompositorSocket(address))
        return false;

    const Deadline deadline(kMessageTimeoutMs);
    const Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0 || !Connect(socket.get(), address, deadline) || !PeerIsOurs(socket.get()))
        return false;

    const auto request = protocol::EncodeRequest({message, 0, 0});
    if (!SendAll(socket.get(), request.data(), request.size(), deadline))
        return false;
    AwaitAnswer(socket.get(), deadline);
    return true;
}

} // namespace velmora::platform

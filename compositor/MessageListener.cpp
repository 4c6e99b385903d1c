#include "compositor/MessageListener.h"

#include "platform/linux/CompositorProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::compositor {

namespace {

std::string Reason(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// The folder exists as a folder of the owner's with mode 0700 afterwards.
bool MakePrivateFolder(const std::string& dir, uid_t owner, std::string& problem)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = Reason("cannot make " + dir, errno);
        return false;
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        problem = Reason("cannot examine " + dir, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != owner) {
        problem = dir + " is not a folder of this user's";
        return false;
    }
    if ((st.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0) {
        problem = Reason("cannot make " + dir + " private", errno);
        return false;
    }
    return true;
}

// Whether something accepts connections at `path` now.
bool SomeoneListens(const sockaddr_un& address)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool listening = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                           errno == EAGAIN; // a full backlog still means a live listener
    close(fd);
    return listening;
}

long long NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

std::unique_ptr<MessageListener> MessageListener::Start(const std::string& runtimeDir, Handler handler,
                                                        std::string& problem, uid_t owner)
{
    if (runtimeDir.empty() || runtimeDir[0] != '/') {
        problem = "XDG_RUNTIME_DIR is not set to an absolute path";
        return nullptr;
    }
    const std::string dir = protocol::SocketFolder(runtimeDir);
    if (!MakePrivateFolder(dir, geteuid(), problem))
        return nullptr;
    const std::string path = protocol::SocketPath(runtimeDir);
    sockaddr_un address;
    if (!protocol::SocketAddress(path, address)) {
        problem = path + " is too long for a socket";
        return nullptr;
    }

    // One compositor at a time: the lock is held for the listener's life, so a
    // second one learns of the first even before it listens.
    const std::string lockPath = dir + "/compositor.lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        problem = Reason("cannot open " + lockPath, errno);
        return nullptr;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0 || SomeoneListens(address)) {
        close(lock);
        problem = "another compositor already listens on " + path;
        return nullptr;
    }
    // What is left at the path belongs to a compositor that is gone; anything
    // but a socket is not ours to remove.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || unlink(path.c_str()) != 0) {
            close(lock);
            problem = S_ISSOCK(st.st_mode) ? Reason("cannot remove the stale socket " + path, errno)
                                           : path + " exists and is not a socket";
            return nullptr;
        }
    }
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(listener, kMaxPendingPeers) != 0) {
        problem = Reason("cannot listen on " + path, errno);
        if (listener >= 0)
            close(listener);
        close(lock);
        return nullptr;
    }
    int wakePipe[2];
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        problem = Reason("cannot make the listener's wake-up pipe", errno);
        close(listener);
        unlink(path.c_str());
        close(lock);
        return nullptr;
    }
    auto result = std::unique_ptr<MessageListener>(
        new MessageListener(path, listener, lock, wakePipe[0], wakePipe[1], std::move(handler), owner));
    if (lstat(path.c_str(), &st) == 0)
        result->socketInode = st.st_ino;
    result->worker = std::thread([l = result.get()] { l->Serve(); });
    return result;
}

MessageListener::MessageListener(std::string path, int listener, int lock, int wake, int wakeWrite, Handler handler,
                                 uid_t owner)
    : path(std::move(path)), listener(listener), lock(lock), wake(wake), wakeWrite(wakeWrite),
      handler(std::move(handler)), owner(owner)
{}

MessageListener::~MessageListener()
{
    const char stop = 1;
    (void)!write(wakeWrite, &stop, 1);
    worker.join();
    // The socket goes with the listener, unless another one has been put there.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && st.st_ino == socketInode)
        unlink(path.c_str());
    close(listener);
    close(wake);
    close(wakeWrite);
    close(lock);
}

struct MessageListener::Peer {
    int fd;
    long long deadline; // NowMs() by which the request must be in
    unsigned char request[protocol::kRequestSize];
    size_t got = 0;
};

void MessageListener::Serve()
{
    std::vector<Peer> peers;
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign({{listener, POLLIN, 0}, {wake, POLLIN, 0}});
        long long first = -1;
        for (const Peer& p : peers) {
            fds.push_back({p.fd, POLLIN, 0});
            if (first < 0 || p.deadline < first)
                first = p.deadline;
        }
        const int timeout = first < 0 ? -1 : static_cast<int>(std::max(0LL, first - NowMs()));
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        // What the peers sent, then the ones out of time: a request that
        // arrived just at its deadline is still answered.
        const long long now = NowMs();
        std::vector<Peer> kept;
        kept.reserve(peers.size());
        for (size_t i = 0; i < peers.size(); ++i) {
            Peer& p = peers[i];
            if (fds[i + 2].revents && Read(p))
                continue;
            if (p.deadline <= now) {
                close(p.fd); // sent too little in time: dropped unanswered
                continue;
            }
            kept.push_back(p);
        }
        peers.swap(kept);
        if (!(fds[0].revents & POLLIN))
            continue;
        // Everyone waiting to connect, each checked as it comes.
        for (;;) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
                // Out of descriptors: the peer that has waited longest makes
                // room, or, with none to drop, the next try waits a little
                // rather than spinning on a listener that stays ready.
                if (peers.empty()) {
                    usleep(20 * 1000);
                    break;
                }
                close(peers.front().fd);
                peers.erase(peers.begin());
                continue;
            }
            if (fd < 0)
                break;
            ucred credentials{};
            socklen_t size = sizeof credentials;
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != owner) {
                close(fd); // another user's peer: dropped unanswered
                continue;
            }
            if (peers.size() >= static_cast<size_t>(kMaxPendingPeers)) {
                close(peers.front().fd);
                peers.erase(peers.begin());
            }
            Peer p{fd, NowMs() + kRequestTimeoutMs, {}, 0};
            // The tool sends its request right after connecting: most are
            // answered here, without another round of poll.
            if (!Read(p))
                peers.push_back(p);
        }
    }
    for (const Peer& p : peers)
        close(p.fd);
}

bool MessageListener::Read(Peer& peer)
{
    while (peer.got < sizeof peer.request) {
        const ssize_t n = recv(peer.fd, peer.request + peer.got, sizeof peer.request - peer.got, 0);
        if (n > 0) {
            peer.got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false; // more to come
        close(peer.fd);   // cut short or failed: nothing to answer
        return true;
    }
    // The answer first; whatever the message sets off happens after it.
    const auto answer = protocol::EncodeAnswer(0);
    (void)!send(peer.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(peer.fd);
    if (handler)
        handler(protocol::DecodeRequest(peer.request).message);
    return true;
}

} // namespace velmora::compositor

#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// The compositor's message socket (platform/linux/CompositorProtocol.h). A
// thread of its own accepts peers of the owner's user, reads one request,
// answers 0 and closes, and only then hands the message on, so that the
// sender never waits for what the message sets off. Every peer that has
// connected is served at once, each against its own deadline: peers that send
// nothing hold up no one.
namespace velmora::compositor {

class MessageListener {
public:
    using Handler = std::function<void(uint32_t message)>;

    // Makes the folder (mode 0700) when it is missing, replaces a socket that
    // nobody listens on any more, and listens. Null with the reason in
    // `problem` when another compositor listens there, or the folder or the
    // socket cannot be made. `owner` is the user whose peers are accepted (the
    // compositor's own; the folder and the socket are always the process's).
    static std::unique_ptr<MessageListener> Start(const std::string& runtimeDir, Handler handler, std::string& problem,
                                                  uid_t owner);

    ~MessageListener();
    MessageListener(const MessageListener&) = delete;
    MessageListener& operator=(const MessageListener&) = delete;

    const std::string& Path() const { return path; }

    // Most a peer may take to send its request, in milliseconds; a peer that
    // takes longer is dropped without an answer.
    static constexpr int kRequestTimeoutMs = 250;
    // Most peers waiting for their request at once; past that the one that
    // has waited longest is dropped to make room. As many more may wait to
    // be accepted (the listening backlog), so that a burst of connections
    // leaves the tool's room to connect.
    static constexpr int kMaxPendingPeers = 256;

private:
    MessageListener(std::string path, int listener, int lock, int wake, int wakeWrite, Handler handler, uid_t owner);
    struct Peer;
    void Serve();
    // Reads what `peer` has sent; true once it is done with (answered, cut
    // short or failed), and then closed.
    bool Read(Peer& peer);

    std::string path;
    int listener, lock, wake, wakeWrite;
    Handler handler;
    uid_t owner;
    ino_t socketInode = 0;
    std::thread worker;
};

} // namespace velmora::compositor

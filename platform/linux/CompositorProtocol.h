#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/un.h>

// Part of the Linux stand-in for the compositor: where the tool and the
// preview compositor meet, and what they say there. Both programs and the
// tests' fake compositor use these, so that the two ends cannot drift apart.
//
// The compositor's message window is a Unix stream socket in the user's
// runtime folder. A message is one request of three little-endian words
// (message, first parameter, second parameter); the compositor answers with
// one little-endian word and closes. The colour parameters that the
// compositor would keep itself live in a state file of the tool's own.
namespace velmora::protocol {

// The compositor's folder under a runtime folder: <runtimeDir>/velmora.
std::string SocketFolder(const std::string& runtimeDir);
// The message socket in that folder: <runtimeDir>/velmora/compositor.sock.
std::string SocketPath(const std::string& runtimeDir);
// The address of the socket at `path`; false when the path does not fit in
// one (the address is then unusable).
bool SocketAddress(const std::string& path, sockaddr_un& address);

// The compositor's state file: $XDG_STATE_HOME/velmora/compositor.reg (empty
// when neither that nor a home folder is known).
std::string StateFilePath();

constexpr size_t kRequestSize = 12;
constexpr size_t kAnswerSize = 4;

struct Request {
    uint32_t message = 0;
    uint32_t first = 0;
    uint32_t second = 0;
};

std::array<unsigned char, kRequestSize> EncodeRequest(const Request& request);
// Reads the kRequestSize bytes at `bytes`.
Request DecodeRequest(const unsigned char* bytes);
std::array<unsigned char, kAnswerSize> EncodeAnswer(uint32_t result);

} // namespace velmora::protocol

/*
 * Implements the meeting point and wire format that the header declares: socket and state-file
 * paths built from fixed names, a Unix socket address, and requests and answers packed as 32-bit
 * words with the least significant byte first. PutWord and Word are exact inverses, so
 * DecodeRequest of EncodeRequest(r) gives r back.
 */
#include "platform/linux/CompositorProtocol.h"

#include "platform/linux/StoreFile.h"

#include <sys/socket.h>

namespace velmora::protocol {

namespace {

void PutWord(unsigned char* out, uint32_t word)
{
    // Example: 0x11223344 is written as the bytes 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(word >> (8 * i));
}

uint32_t Word(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

} // namespace

std::string SocketFolder(const std::string& runtimeDir)
{
    return runtimeDir + "/velmora";
}

std::string SocketPath(const std::string& runtimeDir)
{
    return SocketFolder(runtimeDir) + "/compositor.sock";
}

bool SocketAddress(const std::string& path, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false; // with its terminating NUL it would not fit
    // The zero-filled address from above leaves sun_path terminated after this copy, which itself
    // writes no NUL.
    path.copy(address.sun_path, path.size());
    return true;
}

std::string StateFilePath()
{
    return store::StateStorePath("compositor.reg");
}

std::array<unsigned char, kRequestSize> EncodeRequest(const Request& request)
{
    std::array<unsigned char, kRequestSize> bytes{};
    PutWord(bytes.data(), request.message);
    PutWord(bytes.data() + 4, request.first);
    PutWord(bytes.data() + 8, request.second);
    return bytes;
}

Request DecodeRequest(const unsigned char* bytes)
{
    return {Word(bytes), Word(bytes + 4), Word(bytes + 8)};
}

std::array<unsigned char, kAnswerSize> EncodeAnswer(uint32_t result)
{
    std::array<unsigned char, kAnswerSize> bytes{};
    PutWord(bytes.data(), result);
    return bytes;
}

} // namespace velmora::protocol

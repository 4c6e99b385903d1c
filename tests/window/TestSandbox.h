#pragma once

// What the window tests need from the platform they run on, behind one small
// interface that each platform implements over its own facilities
// (TestSandbox_linux.cpp over store files and the compositor's socket,
// TestSandbox_win.cpp over the registry, a test dwmapi.dll and a
// "Dwm" window):
//
//  - a throw-away store: the per-user and machine-wide keys the tool reads,
//    seeded from registry export text, read back as text, and marked so that
//    a test can tell a store left alone from one written again;
//  - a stand-in compositor: what reached it, in order (the messages to its
//    window and the records taken by its write entry point), with what the
//    user's store held at that moment; the record its read entry point
//    returns; the record it holds now;
//  - a folder of the test's own for the files it needs.
//
// One sandbox at a time: it takes over process-wide state (the environment,
// the registry's root keys, the compositor's window) while it lives and puts
// it back when it goes. The colour dialog's answer is in ColourDialogChoice.h.

#include "platform/ColorizationParameters.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test {

class TestSandbox {
public:
    TestSandbox();
    ~TestSandbox();
    TestSandbox(const TestSandbox&) = delete;
    TestSandbox& operator=(const TestSandbox&) = delete;

    // ---- The store

    // Makes the per-user (machine-wide) store hold exactly what `exportText`
    // holds: registry export text with a header line, sections of its own hive
    // and value lines. Empty text leaves the store with nothing at all.
    void WriteUserStore(const std::string& exportText);
    void WriteMachineStore(const std::string& exportText);

    // What the per-user (machine-wide) store holds now, as text in which every
    // value is one line as an export writes it ("name"=dword:0000001e,
    // "name"="text" with the text as it stands). Where the store is a file,
    // its bytes; empty when nothing is stored.
    std::string UserContent() const;
    std::string MachineContent() const;

    // What tells the user's store left alone from one written again, even
    // with the same values: its content together with what changes at every
    // write (a file's identity and modification time, a key's last write).
    struct Mark {
        std::string content;
        std::string identity;
        bool operator==(const Mark& other) const { return content == other.content && identity == other.identity; }
        bool operator!=(const Mark& other) const { return !(*this == other); }
    };
    Mark UserMark() const;
    Mark MachineMark() const;

    // ---- The compositor

    // What reached the compositor, in order: the messages its window received
    // and, as kMessageParametersWritten, every record its write entry point
    // took, each with the user's store content at that moment in `probe`.
    struct Message {
        uint32_t message, first, second;
        std::string probe;
    };
    std::vector<Message> Messages() const;
    std::vector<uint32_t> Codes() const;
    void ClearMessages();

    // The record that the read entry point returns from now on.
    void SetCompositorParameters(const ColorizationParameters& record);
    // The record the compositor holds now: the last one written, or the one
    // it started with.
    ColorizationParameters CompositorHolds() const;

    // ---- Files of the test's own

    // A folder that goes with the sandbox, without a separator at its end.
    const std::string& Folder() const;
    // The path of `relative` (parts separated by '/') in that folder, with the
    // platform's own separators, as the toolkit's pickers give paths back.
    std::string InFolder(const std::string& relative) const;
    // Writes `bytes` to `path`, making its folders.
    static void WriteFile(const std::string& path, const std::string& bytes);

    struct Platform; // each platform's own part

    Platform& Own() { return *platform; }

private:
    std::unique_ptr<Platform> platform;
};

void PrintTo(const TestSandbox::Mark& mark, std::ostream* out);

} // namespace velmora::test

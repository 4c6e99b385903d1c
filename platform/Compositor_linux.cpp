// Without a compositor that exports colorization entry points, the parameters
// live in a small state file of our own, in the registry export format of the
// store, so that the frame colour, its balances and its transparency persist
// between runs. Every write is followed by a message that makes a running
// compositor reread the file.
#include "platform/Compositor.h"

#include "platform/linux/CompositorProtocol.h"
#include "platform/linux/RegFile.h"
#include "platform/linux/StoreFile.h"

namespace velmora::platform {

namespace {

const reg::KeyName kCompositorKey{reg::Hive::CurrentUser, "Software\\Velmora\\Compositor"};

// Failure result of the entry points for a record that is not there.
constexpr int32_t kFailed = static_cast<int32_t>(0x80004005u);

struct Word {
    const char* name;
    uint32_t ColorizationParameters::*field;
    uint32_t fallback; // what a compositor that was never configured holds
};

constexpr Word kWords[] = {
    {"color", &ColorizationParameters::color, 0xBF6BB7FA},
    {"afterglowColor", &ColorizationParameters::afterglowColor, 0xBF6BB7FA},
    {"colorBalance", &ColorizationParameters::colorBalance, 71},
    {"afterglowBalance", &ColorizationParameters::afterglowBalance, 0},
    {"blurBalance", &ColorizationParameters::blurBalance, 29},
    {"sixthParameter", &ColorizationParameters::sixthParameter, 1},
    {"seventhParameter", &ColorizationParameters::seventhParameter, 0},
};

int32_t VELMORA_SYSCALL GetColorizationParameters(ColorizationParameters* parameters)
{
    if (!parameters)
        return kFailed;
    StoreStatus status;
    const auto doc =
        store::LoadShared(protocol::StateFilePath(), status); // a missing or unreadable file holds no values
    for (const Word& word : kWords) {
        int32_t stored;
        parameters->*word.field =
            doc->QueryDword(kCompositorKey, word.name, stored) ? static_cast<uint32_t>(stored) : word.fallback;
    }
    return 0;
}

// The second argument is reserved and ignored.
int32_t VELMORA_SYSCALL SetColorizationParameters(ColorizationParameters* parameters, uint32_t)
{
    if (!parameters)
        return kFailed;
    const ColorizationParameters values = *parameters;
    // All seven words in one edit, so the file never holds half a record. A
    // record equal to the stored one leaves the file as it is, which is no failure.
    const StoreStatus status = store::Update(
        protocol::StateFilePath(),
        [&](reg::RegDocument& doc) {
            bool changed = false;
            for (const Word& word : kWords)
                changed |= doc.SetDword(kCompositorKey, word.name, static_cast<int32_t>(values.*word.field), true);
            return changed;
        },
        true);
    SendCompositorMessage(kMessageParametersWritten);
    return ColorizationResultOf(status);
}

} // namespace

ColorizationEntryPoints ResolveColorizationEntryPoints()
{
    return {&GetColorizationParameters, &SetColorizationParameters, nullptr};
}

void ReleaseColorizationEntryPoints(ColorizationEntryPoints& entryPoints)
{
    entryPoints = {}; // the emulation lives in the tool itself
}

bool QueryThemeColorizationOpacity(int32_t& opacity)
{
    StoreStatus status;
    return store::LoadShared(protocol::StateFilePath(), status)
        ->QueryDword(kCompositorKey, "ColorizationOpacity", opacity);
}

std::string ColorizationStoreLocation()
{
    return store::DisplayPath(protocol::StateFilePath());
}

} // namespace velmora::platform

// Cost of the registry store on a file of realistic size: 40 values in three
// sections with a few comments. The bare durable file replacement shows how
// much of a write is the store's own work and how much the disk's.

#include "platform/RegistryKey.h"
#include "platform/linux/StoreFile.h"
#include "tests/TempStore.h"

#include "DurableReplace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using velmora::platform::RegistryKey;
using velmora::test::TempStore;

std::string RealisticStore() {
    std::string text = "Windows Registry Editor Version 5.00\n\n; settings of the tool\n";
    const char* sections[] = {"SOFTWARE\\Microsoft\\Windows\\DWM", "Control Panel\\Desktop",
                              "SOFTWARE\\Velmora\\Extra"};
    int n = 0;
    for (const char* section : sections) {
        text += std::string("[HKEY_CURRENT_USER\\") + section + "]\n; values of this key\n";
        for (int i = 0; i < 14 && n < 40; ++i, ++n) {
            char line[160];
            if (i % 3 == 0)
                std::snprintf(line, sizeof line, "\"TextValue%02d\"=\"/home/anna/.local/share/themes/theme%02d.png\"\n", n, n);
            else
                std::snprintf(line, sizeof line, "\"DwordValue%02d\"=dword:%08x\n", n, 0x1000u * static_cast<unsigned>(n));
            text += line;
        }
        text += "\n";
    }
    return text;
}

void BM_QueryOneValue(benchmark::State& state) {
    TempStore files;
    files.WriteUserFile(RealisticStore());
    const RegistryKey key(RegistryKey::Hive::CurrentUser, "Control Panel\\Desktop");
    for (auto _ : state) {
        int32_t value = 0;
        benchmark::DoNotOptimize(key.QueryValue("DwordValue20", value));
        benchmark::DoNotOptimize(value);
    }
    state.counters["file_bytes"] = static_cast<double>(files.ReadUserFile().size());
}
BENCHMARK(BM_QueryOneValue);

void BM_WriteOneValue(benchmark::State& state) {
    TempStore files;
    files.WriteUserFile(RealisticStore());
    RegistryKey key(RegistryKey::Hive::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\DWM");
    int32_t next = 1;
    for (auto _ : state) {
        if (key.SetValue("DwordValue05", next) != velmora::platform::StoreStatus::Ok) state.SkipWithError("write failed");
        next ^= 3;  // alternates between 1 and 2, so that every iteration writes
    }
}
BENCHMARK(BM_WriteOneValue)->Unit(benchmark::kMicrosecond);

// Temporary file, write, fsync, rename over, fsync the folder: the floor under a write.
void BM_BareDurableReplace(benchmark::State& state) {
    TempStore files;
    const std::string bytes = RealisticStore();
    files.WriteUserFile(bytes);
    const std::string path = files.UserFile();
    for (auto _ : state) {
        if (!velmora::bench::DurableReplace(path, bytes)) {
            state.SkipWithError("replace failed");
            break;
        }
    }
}
BENCHMARK(BM_BareDurableReplace)->Unit(benchmark::kMicrosecond);

} // namespace

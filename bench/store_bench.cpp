// Cost of the registry store on a file of realistic size: 40 values in three
// sections with a few comments. The bare durable file replacement shows how
// much of a write is the store's own work and how much the disk's.

#include "platform/RegistryKey.h"
#include "platform/linux/StoreFile.h"
#include "tests/support/TempStore.h"

#include "DurableReplace.h"
#include "LargeStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using velmora::platform::RegistryKey;
using velmora::test::TempStore;

std::string RealisticStore()
{
    std::string text = "Windows Registry Editor Version 5.00\n\n; settings of the tool\n";
    const char* sections[] = {"SOFTWARE\\Microsoft\\Windows\\DWM", "Control Panel\\Desktop",
                              "SOFTWARE\\Velmora\\Extra"};
    int n = 0;
    for (const char* section : sections) {
        text += std::string("[HKEY_CURRENT_USER\\") + section + "]\n; values of this key\n";
        for (int i = 0; i < 14 && n < 40; ++i, ++n) {
            char line[160];
            if (i % 3 == 0)
                std::snprintf(line, sizeof line, "\"TextValue%02d\"=\"/home/anna/.local/share/themes/theme%02d.png\"\n",
                              n, n);
            else
                std::snprintf(line, sizeof line, "\"DwordValue%02d\"=dword:%08x\n", n,
                              0x1000u * static_cast<unsigned>(n));
            text += line;
        }
        text += "\n";
    }
    return text;
}

void BM_QueryOneValue(benchmark::State& state)
{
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

void BM_WriteOneValue(benchmark::State& state)
{
    TempStore files;
    files.WriteUserFile(RealisticStore());
    RegistryKey key(RegistryKey::Hive::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\DWM");
    int32_t next = 1;
    for (auto _ : state) {
        if (key.SetValue("DwordValue05", next) != velmora::platform::StoreStatus::Ok)
            state.SkipWithError("write failed");
        next ^= 3; // alternates between 1 and 2, so that every iteration writes
    }
}
BENCHMARK(BM_WriteOneValue)->Unit(benchmark::kMicrosecond);

// Temporary file, write, fsync, rename over, fsync the folder: the floor under a write.
void BM_BareDurableReplace(benchmark::State& state)
{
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

// A store of about 1 MiB. "settled": the file has not changed for a while, a
// query looks at it without reading it. "fresh": written a moment ago, so a
// query reads it and compares it with what it parsed. "changed": a value was
// changed before every query (the file rewritten in place, as by another
// program), so every query parses the whole file again.
void BM_LargeStoreQuery(benchmark::State& state)
{
    TempStore files;
    const std::string bytes = velmora::bench::LargeStore("\"BlurDeviation\"=dword:00000021\n");
    files.WriteUserFile(bytes);
    const int mode = static_cast<int>(state.range(0));
    if (mode == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    std::string other = bytes;
    other.replace(other.find("dword:00000021"), 14, "dword:00000022");
    const RegistryKey key(RegistryKey::Hive::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\DWM");
    bool flip = false;
    for (auto _ : state) {
        if (mode == 2) {
            state.PauseTiming();
            flip = !flip;
            files.WriteUserFile(flip ? other : bytes);
            state.ResumeTiming();
        }
        int32_t value = 0;
        benchmark::DoNotOptimize(key.QueryValue("BlurDeviation", value));
        benchmark::DoNotOptimize(value);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LargeStoreQuery)
    ->ArgName("settled0_fresh1_changed2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

// A write of one value into the 1 MiB store.
void BM_LargeStoreWrite(benchmark::State& state)
{
    TempStore files;
    files.WriteUserFile(velmora::bench::LargeStore("\"BlurDeviation\"=dword:00000021\n"));
    RegistryKey key(RegistryKey::Hive::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\DWM");
    int32_t next = 1;
    for (auto _ : state) {
        if (key.SetValue("BlurDeviation", next) != velmora::platform::StoreStatus::Ok)
            state.SkipWithError("write failed");
        next ^= 3;
    }
}
BENCHMARK(BM_LargeStoreWrite)->Unit(benchmark::kMicrosecond);

} // namespace

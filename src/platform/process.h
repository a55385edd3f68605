#pragma once
// The running process: its arguments, processors, privileges, console and interruption.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fdsa::platform {

// The program's arguments after its name, as UTF-8.
std::vector<std::string> programArgs(int argc, char** argv);

// Enables the backup privilege where there is one; true when the process runs elevated.
bool enableBackupPrivilege();

// Logical processors available to this process.
int logicalProcessors();

// Large buffers that are streamed through (the file table's read chunks and record table) are
// best backed by huge pages: far fewer page faults and TLB misses. `p` should be aligned to
// hugePageBytes. A hint only; nothing happens where the system has no such thing.
inline constexpr size_t hugePageBytes = size_t{2} << 20;
void preferHugePages(void* p, size_t n);

// Bytes of memory this process may fill: the machine's memory, or less where a limit on the
// process (its address space, its control group, its job) says so.
uint64_t memoryAvailable();

// Offset of local time from UTC, in seconds, at the given moment.
int64_t utcOffsetSeconds(int64_t unixSeconds);

// Calls `fire` (from another thread) when the user interrupts the program (Ctrl+C), until the
// returned guard is destroyed.
std::unique_ptr<void, void (*)(void*)> onInterrupt(std::function<void()> fire);

// The console streams of the console mode.
struct Console {
  FILE* out;
  FILE* err;
};
Console attachConsole();

}  // namespace fdsa::platform

#pragma once

// Calling convention of the system entry points that the tool calls through
// plain function pointers (compositor and wallpaper).
#if defined(_WIN32)
#define VELMORA_SYSCALL __stdcall
#else
#define VELMORA_SYSCALL
#endif

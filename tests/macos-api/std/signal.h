// macOS's <signal.h>, as much of it as host/macos/shell.mm uses, for the
// Apple-target compile checks (see orvane_std.h); the numbers are those of
// <sys/signal.h> on macOS.
#pragma once

#define SIGINT 2
#define SIGTERM 15
#define SIG_IGN ((void (*)(int))1)

void (*signal(int sig, void (*func)(int)))(int);

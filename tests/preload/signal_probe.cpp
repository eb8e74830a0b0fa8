// Preloaded into the real program (LD_PRELOAD) by the end-to-end tests under
// an emulator, to learn whether it keeps a thread's own storage across a
// signal handler once the process has a second thread. qemu-user 7.2 does
// not for a 32-bit x86 program: back from a handler, the thread goes on
// with the storage of the thread started last (its errno, its malloc cache,
// its pthread self), as if all threads shared one emulated GDT entry for
// their TLS and the return reloaded %gs from it. It ends the process before
// main: status 0 when the storage was kept, 3 when it was lost (the program
// itself ends with 0 or 1).
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {

thread_local int tMine = 0;
volatile sig_atomic_t gStarted = 0;

void Handle(int) {}

// Not inlined, so that the storage is looked up again after the handler
// and not taken from before it.
__attribute__((noinline)) int Mine() { return tMine; }

void* Other(void*) {
    tMine = 2;
    gStarted = 1;
    for (;;) pause();
}

__attribute__((constructor)) void Probe() {
    tMine = 1;
    struct sigaction action = {};
    action.sa_handler = Handle;
    sigaction(SIGUSR1, &action, nullptr);
    pthread_t other;
    if (pthread_create(&other, nullptr, Other, nullptr) != 0) _exit(2);
    const timespec kMoment = {0, 1000000};
    while (!gStarted) nanosleep(&kMoment, nullptr);
    pthread_kill(pthread_self(), SIGUSR1);
    _exit(Mine() == 1 ? 0 : 3);
}

}  // namespace

// Loaded into a program (LD_PRELOAD) by the kill-and-rerun test: the program
// kills itself with SIGKILL right before its Nth call that changes a file
// beneath a folder (write to a file, rename, unlink, mkdir), N being
// QUIRLIN_TEST_KILL_AT. Without it, nothing is killed, and the count of such
// calls is written at exit into the file QUIRLIN_TEST_CALL_COUNT names.
// A timed kill of a run this short would hit only a few of its moments; this
// reaches every one, and no code of the programs knows of it.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long> calls{0};

long KillAt() {
    static const long at = [] {
        const char* value = std::getenv("QUIRLIN_TEST_KILL_AT");
        return value ? std::atol(value) : 0L;
    }();
    return at;
}

void CountCall() {
    const long n = ++calls;
    if (KillAt() > 0 && n >= KillAt())
        ::kill(::getpid(), SIGKILL);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using WriteCall = ssize_t (*)(int, const void*, size_t);

__attribute__((destructor)) void TellCount() {
    const char* file = std::getenv("QUIRLIN_TEST_CALL_COUNT");
    if (!file || KillAt() > 0)
        return;
    if (FILE* out = std::fopen(file, "w")) {
        std::fprintf(out, "%ld\n", calls.load());
        std::fclose(out);
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const WriteCall next = Next<WriteCall>("write");
    if (fd > 2)   // the console is no file of the site
        CountCall();
    return next(fd, data, size);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    CountCall();
    return next(fromFolder, from, toFolder, to);
}

extern "C" int unlinkat(int folder, const char* name, int flags) {
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    CountCall();
    return next(folder, name, flags);
}

extern "C" int mkdirat(int folder, const char* name, mode_t mode) {
    static const auto next = Next<int (*)(int, const char*, mode_t)>("mkdirat");
    CountCall();
    return next(folder, name, mode);
}

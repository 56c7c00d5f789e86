// A stand-in main launcher that stays running, as the real one does: it adds its process id to
// qv-starts.txt in its working folder, then waits to be ended (for a minute at most). A program
// of its own rather than a script, so that the system names this very file as what runs.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main() {
    const int out = open("qv-starts.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
        char line[32];
        const int size = std::snprintf(line, sizeof line, "%ld\n", static_cast<long>(getpid()));
        // One write: records of programs started side by side never interleave.
        if (write(out, line, size_t(size)) != size) return 1;
        close(out);
    }
    timespec left{60, 0};
    while (nanosleep(&left, &left) != 0) {
    }
    return 0;
}

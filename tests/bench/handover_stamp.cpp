// A stand-in main launcher for timing the hand-over: it writes the wall-clock time at which it
// runs, in nanoseconds, to handover.ns in its working folder and ends. A shell script in its
// place would add its own start and that of the program it calls to every figure.

#include <cstdio>
#include <ctime>

int main() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::FILE* out = std::fopen("handover.ns", "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "%lld%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    return std::fclose(out) == 0 ? 0 : 1;
}

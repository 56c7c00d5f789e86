// Asks another program's window on the X display whether it is alive, as a window manager
// does, and looks at its progress bar, for as long as the window is there:
//   window_probe WINDOW-ID SECONDS
// Every 250 ms it sends the window _NET_WM_PING and times the answer (a toolkit answers by
// sending the message back to the root window); every 1500 ms it counts the filled pixels of
// the splash window's progress bar in what the X server holds of the window. It prints
//   ping AT_MS ANSWER_MS      (ANSWER_MS -1: never answered; "gone": asked as the window
//                             went away, when no answer could come)
//   fill AT_MS PIXELS
// one line each after "start EPOCH_MS" (the wall clock's milliseconds since 1970 at the
// probe's start, to line its lines up with other clocks), AT_MS counted from the probe's start, and
// then the summary
//   answers N unanswered N p50 MS p99 MS max MS
// It ends after SECONDS, or once the window has gone and the last pings have had a second to
// be answered.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <sys/select.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPingEvery = 250ms;
constexpr auto kFillEvery = 1500ms;
constexpr auto kLastAnswers = 1s;
// A window is found gone at the first ping after it went; the pings just before may have come
// after its program stopped serving it on the way out.
constexpr auto kGoingAway = 500ms;
// The progress bar's box in the window, and the row through its middle.
constexpr int kBarLeft = 95;
constexpr int kBarWidth = 150;
constexpr int kBarRow = 304 + 17 / 2;

bool windowGone = false;

int NoteError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable ||
        error->error_code == BadMatch) {
        windowGone = true;
    }
    return 0;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

int Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long bits = mask >> shift;
    return int(((pixel >> shift) & bits) * 255 / bits);
}

// The pixels of the bar's middle row drawn in the bar's blue; -1 when the window cannot be
// read (gone, or not mapped yet).
int FilledPixels(Display* display, Window window) {
    const std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(display, window, kBarLeft, kBarRow, kBarWidth, 1, AllPlanes, ZPixmap));
    XSync(display, False);
    if (!image) return -1;
    int filled = 0;
    for (int x = 0; x < kBarWidth; ++x) {
        const unsigned long pixel = XGetPixel(image.get(), x, 0);
        const int red = Channel(pixel, image->red_mask);
        const int blue = Channel(pixel, image->blue_mask);
        if (blue >= 150 && blue > red + 50) ++filled;
    }
    return filled;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: window_probe WINDOW-ID SECONDS\n", stderr);
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const auto runFor = std::chrono::duration<double>(std::strtod(argv[2], nullptr));
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display || window == 0) {
        std::fputs("window_probe: no display or no window\n", stderr);
        return 2;
    }
    Display* d = display.get();
    XSetErrorHandler(&NoteError);
    const Window root = DefaultRootWindow(d);
    // The answer goes to the root window, to the clients that watch its structure there (Qt
    // sends it with StructureNotify, others with SubstructureNotify).
    XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);

    const Clock::time_point start = Clock::now();
    std::printf("start %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count()));
    std::map<long, Clock::time_point> sent;  // by the ping's number
    std::vector<double> answers;
    long next = 1;
    Clock::time_point nextPing = start;
    Clock::time_point nextFill = start;
    Clock::time_point stopAt = start + std::chrono::duration_cast<Clock::duration>(runFor);
    bool stopping = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!stopping && (now >= stopAt || windowGone)) {
            stopping = true;
            stopAt = now + kLastAnswers;
        }
        if (stopping && (now >= stopAt || sent.empty())) break;
        if (!stopping && now >= nextPing) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(ping);
            event.xclient.data.l[1] = next;  // stands for the time stamp, and comes back
            event.xclient.data.l[2] = long(window);
            const long number = next++;
            sent[number] = Clock::now();
            XSendEvent(d, window, False, NoEventMask, &event);
            XSync(d, False);
            if (windowGone) {
                for (auto asked = sent.begin(); asked != sent.end();) {
                    if (asked->second < now - kGoingAway) {
                        ++asked;
                        continue;
                    }
                    std::printf("ping %.0f gone\n", Ms(asked->second - start));
                    asked = sent.erase(asked);
                }
            }
            nextPing += kPingEvery;
        }
        if (!stopping && now >= nextFill) {
            const int filled = FilledPixels(d, window);
            if (filled >= 0) std::printf("fill %.0f %d\n", Ms(now - start), filled);
            nextFill += kFillEvery;
        }
        while (XPending(d) > 0) {
            XEvent event{};
            XNextEvent(d, &event);
            if (event.type != ClientMessage || event.xclient.window != root ||
                event.xclient.message_type != protocols || Atom(event.xclient.data.l[0]) != ping) {
                continue;
            }
            const auto asked = sent.find(event.xclient.data.l[1]);
            if (asked == sent.end()) continue;
            const double took = Ms(Clock::now() - asked->second);
            std::printf("ping %.0f %.1f\n", Ms(asked->second - start), took);
            answers.push_back(took);
            sent.erase(asked);
        }
        // Until the next thing to do, or an event.
        const Clock::time_point wake = stopping ? stopAt : std::min(nextPing, nextFill);
        const auto wait = std::max<Clock::duration>(wake - Clock::now(), 0ms);
        timeval timeout{0,
                        long(std::chrono::duration_cast<std::chrono::microseconds>(wait).count())};
        timeout.tv_sec = timeout.tv_usec / 1'000'000;
        timeout.tv_usec %= 1'000'000;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(d), &readable);
        select(ConnectionNumber(d) + 1, &readable, nullptr, nullptr, &timeout);
    }
    for (const auto& [number, at] : sent) std::printf("ping %.0f -1\n", Ms(at - start));
    std::printf("answers %zu unanswered %zu p50 %.1f p99 %.1f max %.1f\n", answers.size(),
                sent.size(), Percentile(answers, 0.50), Percentile(answers, 0.99),
                answers.empty() ? 0.0 : *std::max_element(answers.begin(), answers.end()));
    return 0;
}

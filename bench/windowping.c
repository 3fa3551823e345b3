/* How long the window's interface thread leaves the window without an
 * answer: sends it a _NET_WM_PING every INTERVAL ms (the window manager's
 * "are you alive" question, which Qt answers from its event loop) and
 * records how long each answer takes. Runs until SIGINT or SIGTERM, then
 * prints: pings, answered, the longest wait for an answer in ms, and how
 * many waited more than 100 ms. A ping still unanswered at the end counts
 * with its wait so far.
 *
 *   windowping WINDOW_ID [INTERVAL_MS]
 *   windowping --close WINDOW_ID      asks the window to close (WM_DELETE_WINDOW)
 *
 * Built by bench/windowfreeze.sh: cc -O2 -o windowping windowping.c -lX11
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_PINGS 100000

static volatile sig_atomic_t stopping = 0;
static void stop(int sig)
{
    (void)sig;
    stopping = 1;
}

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static double sent[MAX_PINGS];
static double answered[MAX_PINGS];

static void send_protocol(Display *dpy, Window win, Atom protocol, long stamp)
{
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)protocol;
    ev.xclient.data.l[1] = stamp;
    ev.xclient.data.l[2] = (long)win;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XFlush(dpy);
}

int main(int argc, char **argv)
{
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "windowping: no display\n");
        return 2;
    }
    if (argc >= 3 && strcmp(argv[1], "--close") == 0) {
        Window win = (Window)strtoul(argv[2], NULL, 0);
        send_protocol(dpy, win, XInternAtom(dpy, "WM_DELETE_WINDOW", False), CurrentTime);
        XCloseDisplay(dpy);
        return 0;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: windowping WINDOW_ID [INTERVAL_MS]\n");
        return 2;
    }
    Window win = (Window)strtoul(argv[1], NULL, 0);
    double interval = argc > 2 ? atof(argv[2]) : 25.0;
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
    Window root = DefaultRootWindow(dpy);
    /* The answer is sent to the root window for the clients that select
     * StructureNotify or SubstructureRedirect there (Qt's xcb plugin sends
     * it with just those two); the window manager holds the redirect, so
     * listen for StructureNotify. */
    XSelectInput(dpy, root, StructureNotifyMask);
    signal(SIGINT, stop);
    signal(SIGTERM, stop);

    /* Stamps start high so they are not taken for the window manager's. */
    const long base = 0x7000000;
    int count = 0;
    double next = now_ms();
    while (!stopping && count < MAX_PINGS) {
        double t = now_ms();
        if (t >= next) {
            sent[count] = t;
            answered[count] = -1;
            send_protocol(dpy, win, ping, base + count);
            ++count;
            next += interval;
        }
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == protocols
                && (Atom)ev.xclient.data.l[0] == ping) {
                long i = ev.xclient.data.l[1] - base;
                if (i >= 0 && i < count && answered[i] < 0)
                    answered[i] = now_ms();
            }
        }
        struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
        double wait = next - now_ms();
        poll(&fd, 1, wait > 0 ? (int)wait + 1 : 0);
    }
    double end = now_ms(), longest = 0;
    int late = 0, got = 0;
    for (int i = 0; i < count; ++i) {
        double took = (answered[i] >= 0 ? answered[i] : end) - sent[i];
        if (answered[i] >= 0)
            ++got;
        if (took > longest)
            longest = took;
        if (took > 100.0)
            ++late;
    }
    printf("pings %d answered %d longest_ms %.0f over_100ms %d\n", count, got, longest, late);
    XCloseDisplay(dpy);
    return 0;
}

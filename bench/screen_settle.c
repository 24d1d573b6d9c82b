/* Times a program from its start until the X screen stops changing: the whole root window is
   read again and again (XGetImage, a 2 ms pause between reads) and compared with the read
   before; the answer is the time at the end of the last read that differed, once the screen
   has stayed the same for the quiet time. The program runs in a process group of its own, its
   output to /dev/null, and is ended (SIGTERM, then SIGKILL) when the screen has settled or the
   time is up.
     screen_settle QUIET_MS TIMEOUT_S PROGRAM [ARGS...]
   prints "settled MS changes N reads N" (or "timeout ...") on standard output; with
   SETTLE_VERBOSE set in the environment, each change's time goes to standard error. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <fcntl.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* The root window's pixels, copied out of the image read. */
static size_t read_screen(Display *d, Window root, int width, int height, unsigned char **buf, size_t *cap) {
  XImage *im = XGetImage(d, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (!im) return 0;
  size_t size = (size_t)im->bytes_per_line * (size_t)im->height;
  if (size > *cap) {
    *buf = realloc(*buf, size);
    *cap = size;
  }
  memcpy(*buf, im->data, size);
  XDestroyImage(im);
  return size;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: screen_settle QUIET_MS TIMEOUT_S PROGRAM [ARGS...]\n");
    return 2;
  }
  const double quiet = atof(argv[1]), timeout = atof(argv[2]) * 1e3;
  const int verbose = getenv("SETTLE_VERBOSE") != NULL;
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "screen_settle: no X display\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  XWindowAttributes at;
  XGetWindowAttributes(d, root, &at);
  unsigned char *last = NULL, *cur = NULL;
  size_t lastcap = 0, curcap = 0;
  size_t lastsize = read_screen(d, root, at.width, at.height, &last, &lastcap);

  const double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    /* The program's own output would mix with the answer. */
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  setpgid(child, child);
  double changed = -1;
  long changes = 0, reads = 0;
  int settled = 0;
  for (;;) {
    size_t size = read_screen(d, root, at.width, at.height, &cur, &curcap);
    const double t = now_ms();
    reads++;
    if (size != lastsize || memcmp(cur, last, size) != 0) {
      changed = t;
      changes++;
      if (verbose) fprintf(stderr, "change %ld at %.1f ms\n", changes, t - start);
      unsigned char *swap = last;
      size_t swapcap = lastcap;
      last = cur;
      lastcap = curcap;
      lastsize = size;
      cur = swap;
      curcap = swapcap;
    }
    if (changed >= 0 && t - changed >= quiet) {
      settled = 1;
      break;
    }
    if (t - start >= timeout) break;
    usleep(2000);
  }
  kill(-child, SIGTERM);
  for (int i = 0; i < 100 && waitpid(child, NULL, WNOHANG) == 0; i++) usleep(20000);
  kill(-child, SIGKILL);
  waitpid(child, NULL, 0);
  printf("%s %.1f changes %ld reads %ld\n", settled ? "settled" : "timeout", changed >= 0 ? changed - start : -1.0,
         changes, reads);
  XCloseDisplay(d);
  free(last);
  free(cur);
  return settled ? 0 : 1;
}

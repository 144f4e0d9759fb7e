/* The window's speed as its user sees it, measured from outside: the real program
 * started on an X server (bench/window_blackbox runs it under Xvfb with openbox),
 * driven by synthetic key events (xdotool) as a user drives it, and every checkpoint
 * segment timed by the window manager's view of the "Continue?" box: from the box
 * going away (the run goes on) to the next box appearing (the run made the next
 * checkpoint's steps), on the X server's events as this program receives them.
 *
 * Kinds of a window run (each in a fresh copy of the program, default inputs):
 *   natural  Return starts the default run; Return answers each checkpoint box;
 *   prime    Alt+P checks "Primes Only" first (the driver sees the window's look
 *            change, and presses again where a busy machine's program missed it);
 *   logged   Ctrl first, so that the run writes its results file (a run that left
 *            none is made again);
 *   insight  F2 first opens the Insight window, which watches the run (the driver
 *            sees it appear by its title, then waits until the main window has the
 *            focus again, as Return acts there only).
 * Windows are told apart by their titles: a checkpoint box is titled as the main
 * window, "Quorvane", the Insight window "Quorvane Insight".
 * The last box is answered Escape (Cancel) and Escape then ends the program.
 *
 * Each round makes one run of each kind and one sample of each peer, alternated, so
 * that the load of a shared machine meets them alike; a ratio is taken within a round
 * and the medians of the rounds are printed. The peers: the PARI/GP loop
 * (bench/peer_series.gp) and the C loops of bench/peer_series.c (the full
 * _Decimal128 one and the minimal one), each timed over as many steps as a
 * segment has.
 *
 *   window_blackbox PROGRAM[,PROGRAM] PEER_C GP_SCRIPT [rounds] [segments] [memory-segments]
 * Each PROGRAM is copied into a fresh folder first, which is then the program folder
 * its logged runs write to (the file is removed after each run); two programs (a
 * build before a change and after it) alternate within every round. memory-segments
 * > 1 adds one prime run of that many segments of each at the end, with the
 * program's VmHWM at every checkpoint. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

enum { kMaxRounds = 99, kMaxSegments = 64 };
static const long kSegmentSteps = 1000000; /* the default checkpoint, "1000000" */

static xcb_connection_t* conn;
static xcb_window_t root;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

__attribute__((noreturn)) static void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "window_blackbox: ");
  vfprintf(stderr, format, args);
  fprintf(stderr, "\n");
  va_end(args);
  exit(1);
}

static void pause_for(double seconds) {
  struct timespec t = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
  nanosleep(&t, NULL);
}

/* A top-level window appearing or going away, as the root window's children change. */
typedef struct {
  int mapped; /* 1 map, 0 unmap */
  xcb_window_t window;
  double at;
} Seen;

/* The next map or unmap of a (not override-redirect) child of the root within
 * `timeout` seconds; 0 when none came. */
static int next_seen(Seen* seen, double timeout) {
  const double until = now() + timeout;
  for (;;) {
    xcb_generic_event_t* e = xcb_poll_for_event(conn);
    if (!e) {
      if (xcb_connection_has_error(conn)) fail("lost the X server");
      const double left = until - now();
      if (left <= 0) return 0;
      struct pollfd p = {xcb_get_file_descriptor(conn), POLLIN, 0};
      poll(&p, 1, (int)(left * 1000) + 1);
      continue;
    }
    const double at = now();
    const uint8_t type = e->response_type & 0x7f;
    int found = 0;
    if (type == XCB_MAP_NOTIFY) {
      const xcb_map_notify_event_t* m = (const xcb_map_notify_event_t*)e;
      if (m->event == root && !m->override_redirect) {
        *seen = (Seen){1, m->window, at};
        found = 1;
      }
    } else if (type == XCB_UNMAP_NOTIFY) {
      const xcb_unmap_notify_event_t* u = (const xcb_unmap_notify_event_t*)e;
      if (u->event == root) {
        *seen = (Seen){0, u->window, at};
        found = 1;
      }
    }
    free(e);
    if (found) return 1;
  }
}

static int wait_map(Seen* seen, double timeout) {
  const double until = now() + timeout;
  while (now() < until) {
    if (!next_seen(seen, until - now())) return 0;
    if (seen->mapped) return 1;
  }
  return 0;
}

static xcb_atom_t atom(const char* name) {
  xcb_intern_atom_reply_t* a =
      xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, (uint16_t)strlen(name), name), NULL);
  if (!a) fail("cannot intern %s", name);
  const xcb_atom_t value = a->atom;
  free(a);
  return value;
}

/* The program's own window in `w` or below it: the one with a WM_CLASS (the window
 * manager's frame holds it); XCB_NONE when there is none. */
static xcb_window_t client_of(xcb_window_t w, int depth) {
  xcb_get_property_reply_t* p = xcb_get_property_reply(
      conn, xcb_get_property(conn, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), NULL);
  const int has_class = p && xcb_get_property_value_length(p) > 0;
  free(p);
  if (has_class) return w;
  if (depth > 4) return XCB_NONE;
  xcb_query_tree_reply_t* t = xcb_query_tree_reply(conn, xcb_query_tree(conn, w), NULL);
  if (!t) return XCB_NONE;
  const xcb_window_t* children = xcb_query_tree_children(t);
  xcb_window_t found = XCB_NONE;
  for (int i = 0; i < xcb_query_tree_children_length(t) && found == XCB_NONE; ++i)
    found = client_of(children[i], depth + 1);
  free(t);
  return found;
}

/* The title of the program's window framed by `top` (its _NET_WM_NAME, else its
 * WM_NAME), written into `title`; "" when it has none. */
static void title_of(xcb_window_t top, char* title, size_t size) {
  static xcb_atom_t net_wm_name, utf8_string;
  if (!net_wm_name) {
    net_wm_name = atom("_NET_WM_NAME");
    utf8_string = atom("UTF8_STRING");
  }
  title[0] = 0;
  const xcb_window_t client = client_of(top, 0);
  if (client == XCB_NONE) return;
  const xcb_atom_t names[2][2] = {{net_wm_name, utf8_string}, {XCB_ATOM_WM_NAME, XCB_ATOM_ANY}};
  for (int i = 0; i < 2 && !title[0]; ++i) {
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, client, names[i][0], names[i][1], 0, 256), NULL);
    if (!p) continue;
    const int n = xcb_get_property_value_length(p);
    if (n > 0) snprintf(title, size, "%.*s", n, (const char*)xcb_get_property_value(p));
    free(p);
  }
}

/* The window titles: the main window and its message boxes are "Quorvane", the
 * Insight window (F2) is "Quorvane Insight". */
static const char kBoxTitle[] = "Quorvane";
static const char kInsightTitle[] = "Quorvane Insight";

/* The next window titled `title` to appear within `timeout` seconds; the program's
 * other windows appearing meanwhile are passed over. */
static int wait_map_titled(const char* title, Seen* seen, double timeout) {
  const double until = now() + timeout;
  char seen_title[256];
  while (now() < until) {
    if (!wait_map(seen, until - now())) return 0;
    title_of(seen->window, seen_title, sizeof seen_title);
    if (strcmp(seen_title, title) == 0) return 1;
  }
  return 0;
}

static int wait_unmap_of(xcb_window_t window, double timeout, double* at) {
  const double until = now() + timeout;
  Seen seen;
  while (now() < until) {
    if (!next_seen(&seen, until - now())) return 0;
    if (!seen.mapped && seen.window == window) {
      *at = seen.at;
      return 1;
    }
  }
  return 0;
}

/* True when the keyboard focus is in `top` or below it (the window manager's frame
 * holds the program's window). */
static int focus_within(xcb_window_t top) {
  xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), NULL);
  if (!f) return 0;
  xcb_window_t w = f->focus;
  free(f);
  for (int depth = 0; depth < 16 && w != XCB_NONE && w != root; ++depth) {
    if (w == top) return 1;
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(conn, xcb_query_tree(conn, w), NULL);
    if (!t) return 0;
    w = t->parent;
    free(t);
  }
  return 0;
}

/* Waits until `top` has the focus and the program had a moment to take it in. */
static void wait_focus(xcb_window_t top) {
  const double until = now() + 10;
  while (!focus_within(top)) {
    if (now() > until) fail("window 0x%x never got the keyboard focus", top);
    pause_for(0.001);
  }
  pause_for(0.03);
}

/* A hash of what the window shows (its pixels as the X server holds them). */
static uint64_t window_look(xcb_window_t w) {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), NULL);
  if (!g) return 0;
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g->width, g->height, ~0u),
      NULL);
  free(g);
  if (!image) return 0;
  const uint8_t* data = xcb_get_image_data(image);
  const int length = xcb_get_image_data_length(image);
  uint64_t hash = 14695981039346656037ull; /* FNV-1a */
  for (int i = 0; i < length; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  free(image);
  return hash;
}

/* The window's look once it holds still for 0.2 s (at most 10 s). */
static uint64_t settled_look(xcb_window_t w) {
  uint64_t last = window_look(w);
  for (int i = 0; i < 50; ++i) {
    pause_for(0.2);
    const uint64_t look = window_look(w);
    if (look == last) return look;
    last = look;
  }
  return last;
}

static void key(const char* keys);

/* Alt+P checks "Primes Only", which changes the window's look; a press that the
 * window did not take (a program still starting on a busy machine) is made again. */
static void check_primes(xcb_window_t w) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint64_t before = settled_look(w);
    key("alt+p");
    for (int i = 0; i < 100; ++i) {
      pause_for(0.05);
      if (window_look(w) != before) {
        pause_for(0.1);
        return;
      }
    }
  }
  fail("Alt+P did not check Primes Only in three tries");
}

/* F2 opens the Insight window, which shows without taking the focus; a press the
 * window did not take (no Insight window within 10 s) is made again. Return acts on
 * the main window only (from the Insight window it starts nothing), so the run starts
 * once the main window has the focus again. */
static xcb_window_t open_insight(xcb_window_t main_window) {
  Seen seen;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt) fprintf(stderr, "window_blackbox: F2 again (no Insight window)\n");
    key("F2");
    if (wait_map_titled(kInsightTitle, &seen, 10)) {
      wait_focus(main_window);
      return seen.window;
    }
  }
  fail("F2 did not open the Insight window in three tries");
}

/* True while `w` is shown. */
static int viewable(xcb_window_t w) {
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), NULL);
  const int shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  free(a);
  return shown;
}

static void key(const char* keys) {
  char* argv[] = {"xdotool", "key", (char*)keys, NULL};
  pid_t pid;
  if (posix_spawnp(&pid, "xdotool", NULL, NULL, argv, environ) != 0)
    fail("cannot start xdotool (Debian package xdotool; scripts/setup --bench)");
  int status;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("xdotool key %s failed", keys);
}

/* The CPU seconds `pid` has used. */
static double cpu_seconds(pid_t pid) {
  char path[64], line[1024];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  const char* fields = fgets(line, sizeof line, f) ? strrchr(line, ')') : NULL;
  fclose(f);
  unsigned long user = 0, system = 0;
  /* After the name: state and fields 4 to 13, then utime and stime (man 5 proc). */
  if (!fields || sscanf(fields + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                        &system) != 2)
    return -1;
  return (double)(user + system) / (double)sysconf(_SC_CLK_TCK);
}

/* True when `pid` used under 0.03 CPU seconds in a second: no run is going (a run
 * keeps a core busy, or a good share of one on a loaded machine). */
static int idle(pid_t pid) {
  const double before = cpu_seconds(pid);
  pause_for(1);
  return cpu_seconds(pid) - before < 0.03;
}

static long vm_hwm_kb(pid_t pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* f = fopen(path, "r");
  long kb = -1;
  if (!f) return kb;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
  fclose(f);
  return kb;
}

enum { kMaxPrograms = 2 };
static char folder[256];   /* the programs' copies: each its own program folder */
static char programs[kMaxPrograms][512];
static const char* program; /* the one a window run starts */

static void remove_results_files(void) {
  char command[1024];
  snprintf(command, sizeof command, "rm -f -- '%s'/*/*.txt", folder);
  if (system(command) != 0) fail("cannot clean %s", folder);
}

/* kPrimeLogged (both keys) only checks, once per program, that the keys took. A
 * round runs the kinds in this order, so that an Insight run follows the natural run
 * it is compared with. */
enum Kind { kNatural, kInsight, kPrime, kLogged, kKinds, kPrimeLogged = kKinds };
static const char* const kKindName[kKinds] = {"natural", "insight", "prime", "logged"};

typedef struct {
  double seconds[kMaxSegments]; /* segment i: steps i*10^6 .. (i+1)*10^6 */
  long hwm[kMaxSegments];       /* VmHWM at the box that ends segment i */
  double first;                 /* Return on the main window to the first box */
} WindowRun;

/* A logged prime run leaves "RP(...).txt" in the program's folder. */
static void check_prime_file(void) {
  char dir[600];
  snprintf(dir, sizeof dir, "%s", program);
  char* slash = strrchr(dir, '/');
  if (slash) *slash = 0;
  for (int tries = 0; tries < 100; ++tries) {
    DIR* d = opendir(dir);
    if (!d) fail("cannot read %s", dir);
    int found = 0;
    for (struct dirent* e; (e = readdir(d));)
      if (strncmp(e->d_name, "RP(", 3) == 0) found = 1;
    closedir(d);
    if (found) return;
    pause_for(0.01);
  }
  fail("Alt+P and Ctrl did not make a logged prime run of %s", program);
}

/* True when the program's folder holds a results file (a logged run made one). */
static int results_file_made(void) {
  char dir[600];
  snprintf(dir, sizeof dir, "%s", program);
  char* slash = strrchr(dir, '/');
  if (slash) *slash = 0;
  DIR* d = opendir(dir);
  if (!d) fail("cannot read %s", dir);
  int found = 0;
  for (struct dirent* e; (e = readdir(d));) {
    const size_t n = strlen(e->d_name);
    if (n > 4 && strcmp(e->d_name + n - 4, ".txt") == 0) found = 1;
  }
  closedir(d);
  return found;
}

/* One run of `segments` checkpoint segments; 0 when a logged run made no results
 * file (Ctrl did not take) or an Insight run's window was no longer shown at its end
 * (a late F2 closed it again), which the caller runs again. */
static int window_run(enum Kind kind, int segments, WindowRun* out) {
  memset(out, 0, sizeof *out);
  pid_t pid;
  char* argv[] = {(char*)program, NULL};
  if (posix_spawn(&pid, program, NULL, NULL, argv, environ) != 0) fail("cannot start %s", program);
  Seen seen;
  if (!wait_map(&seen, 30)) fail("the window did not appear");
  const xcb_window_t main_window = seen.window;
  wait_focus(main_window);
  /* A window not yet active takes no access key: QV_BLACKBOX_SETTLE seconds (1 unless
   * given; more for a program started under a profiler) before the first key. */
  const char* settle = getenv("QV_BLACKBOX_SETTLE");
  pause_for(settle ? atof(settle) : 1.0);
  if (kind == kPrime || kind == kPrimeLogged) check_primes(main_window);
  const xcb_window_t insight = kind == kInsight ? open_insight(main_window) : XCB_NONE;
  if (kind == kLogged || kind == kPrimeLogged) {
    key("ctrl");
    pause_for(0.1);
  }
  key("Return");
  double started = now(), resumed = started;
  for (int i = 0; i < segments; ++i) {
    /* A Return the window did not take (no box after 10 s, and the program idle) is
     * pressed again, twice at most. */
    int found = wait_map_titled(kBoxTitle, &seen, i == 0 ? 10 : 600);
    for (int again = 0; !found && i == 0 && again < 2 && idle(pid); ++again) {
      fprintf(stderr, "window_blackbox: Return again (no run started)\n");
      key("Return");
      started = now();
      found = wait_map_titled(kBoxTitle, &seen, 10);
    }
    if (!found && i == 0) found = wait_map_titled(kBoxTitle, &seen, 590);
    if (!found) fail("no checkpoint box after segment %d", i + 1);
    const xcb_window_t box = seen.window;
    if (box == main_window) fail("the main window came back instead of a box");
    if (i == 0)
      out->first = seen.at - started;
    else
      out->seconds[i] = seen.at - resumed;
    out->hwm[i] = vm_hwm_kb(pid);
    wait_focus(box);
    const int last = i + 1 == segments;
    key(last ? "Escape" : "Return");
    double gone;
    int tries = 0;
    while (!wait_unmap_of(box, 2, &gone)) {
      if (++tries == 5) fail("the box of checkpoint %d did not go", i + 1);
      key(last ? "Escape" : "Return");
    }
    resumed = gone;
  }
  int made = insight == XCB_NONE || viewable(insight);
  wait_focus(main_window);
  key("Escape"); /* no run executes: the program ends */
  if (kind == kPrimeLogged) check_prime_file();
  for (int i = 0; i < 500; ++i) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      if (kind == kLogged) made = results_file_made();
      remove_results_files();
      return made;
    }
    pause_for(0.01);
  }
  kill(pid, SIGKILL);
  waitpid(pid, NULL, 0);
  if (kind == kLogged) made = results_file_made();
  remove_results_files();
  return made;
}

/* A peer prints "steps N steps_per_second X". */
static double read_peer(const char* command) {
  FILE* p = popen(command, "r");
  if (!p) fail("cannot run %s", command);
  char word[64];
  double rate = 0;
  while (fscanf(p, "%63s", word) == 1)
    if (strcmp(word, "steps_per_second") == 0 && fscanf(p, "%lf", &rate) != 1) rate = 0;
  pclose(p);
  if (rate <= 0) fail("no figure from: %s", command);
  return rate;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double median(const double* v, int n) {
  double s[kMaxRounds * kMaxSegments];
  memcpy(s, v, sizeof(double) * (size_t)n);
  qsort(s, (size_t)n, sizeof s[0], by_value);
  return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

static double lowest(const double* v, int n) {
  double m = v[0];
  for (int i = 1; i < n; ++i) m = v[i] < m ? v[i] : m;
  return m;
}

static double highest(const double* v, int n) {
  double m = v[0];
  for (int i = 1; i < n; ++i) m = v[i] > m ? v[i] : m;
  return m;
}

static void print_figure(const char* name, const double* v, int n, const char* unit) {
  printf("%-44s %12.3f  (rounds %.3f to %.3f)%s\n", name, median(v, n), lowest(v, n),
         highest(v, n), unit);
}

/* One program's figures, round by round. */
typedef struct {
  double natural[kMaxRounds], natural2[kMaxRounds], prime2[kMaxRounds], logged[kMaxRounds],
      insight[kMaxRounds], insight2[kMaxRounds];
  double rPrime2[kMaxRounds], rPrimeLater[kMaxRounds], rLogged[kMaxRounds], rGp[kMaxRounds],
      rFull[kMaxRounds], rMinimal[kMaxRounds], rInsight[kMaxRounds], rInsight2[kMaxRounds];
} Figures;

static void scale_millions(double* v, int n) {
  for (int i = 0; i < n; ++i) v[i] *= 1e-6;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr,
            "usage: %s PROGRAM[,PROGRAM] PEER_C GP_SCRIPT [rounds] [segments] [memory-segments]\n",
            argv[0]);
    return 2;
  }
  const char* peer_c = argv[2];
  const char* gp_script = argv[3];
  int rounds = argc > 4 ? atoi(argv[4]) : 5;
  int segments = argc > 5 ? atoi(argv[5]) : 4;
  const int memory_segments = argc > 6 ? atoi(argv[6]) : 0;
  if (rounds < 1 || rounds > kMaxRounds) rounds = 5;
  if (segments < 2 || segments > kMaxSegments) segments = 4;
  /* QV_BLACKBOX_KINDS (e.g. "insight" or "prime,logged") runs only the kinds it names
   * beside the natural run, which every ratio is taken against; all unless given. */
  int chosen[kKinds] = {[kNatural] = 1};
  const char* kinds = getenv("QV_BLACKBOX_KINDS");
  char list[256];
  snprintf(list, sizeof list, "%s", kinds && *kinds ? kinds : "insight,prime,logged");
  for (char* name = strtok(list, ", "); name; name = strtok(NULL, ", ")) {
    int k = 0;
    while (k < kKinds && strcmp(name, kKindName[k]) != 0) ++k;
    if (k == kKinds) fail("QV_BLACKBOX_KINDS: no kind %s (natural, insight, prime, logged)", name);
    chosen[k] = 1;
  }

  snprintf(folder, sizeof folder, "%s", "/tmp/quorvane-blackbox-XXXXXX");
  if (!mkdtemp(folder)) fail("cannot make a folder");
  /* Two programs (before,after) alternate within every round. */
  char names[2048];
  snprintf(names, sizeof names, "%s", argv[1]);
  int count = 0;
  for (char* name = strtok(names, ","); name && count < kMaxPrograms; name = strtok(NULL, ",")) {
    char command[2048];
    snprintf(programs[count], sizeof programs[count], "%s/%d/quorvane", folder, count);
    snprintf(command, sizeof command, "mkdir -p '%s/%d' && cp -- '%s' '%s'", folder, count, name,
             programs[count]);
    if (system(command) != 0) fail("cannot copy %s", name);
    printf("program %d: %s\n", count + 1, name);
    ++count;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("HOME", folder, 1);
  unsetenv("XDG_DATA_HOME");

  int screen_number;
  conn = xcb_connect(NULL, &screen_number);
  if (xcb_connection_has_error(conn)) fail("no X server at DISPLAY");
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
  root = it.data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(conn);

  char gp_command[8192], c_full[8192], c_minimal[8192];
  snprintf(gp_command, sizeof gp_command,
           "printf 'read(\"%s\");\\npeer(%ld, 1);\\nquit\\n' | gp -q -f --default colors=no",
           gp_script, kSegmentSteps);
  snprintf(c_full, sizeof c_full, "'%s' decimal128 %ld 1", peer_c, kSegmentSteps);
  snprintf(c_minimal, sizeof c_minimal, "'%s' decimal128_minimal %ld 1", peer_c, kSegmentSteps);

  static Figures figures[kMaxPrograms];
  static double gp[kMaxRounds], full[kMaxRounds], minimal[kMaxRounds];
  WindowRun run;
  printf("segments of %ld steps; segment 1 (from Return on the window) left out\n", kSegmentSteps);
  for (int p = 0; p < count; ++p) {
    program = programs[p];
    window_run(kPrimeLogged, 2, &run); /* the keys take, and a warm-up */
  }
  for (int r = 0; r < rounds; ++r) {
    double rates[kMaxPrograms][kKinds][kMaxSegments] = {0};
    for (int k = 0; k < kKinds; ++k) {
      if (!chosen[k]) continue;
      for (int p = 0; p < count; ++p) {
        program = programs[p];
        int tries = 0;
        while (!window_run((enum Kind)k, segments, &run))
          if (++tries == 3)
            fail("%s did not make a%s run of %s in three tries", k == kLogged ? "Ctrl" : "F2",
                 k == kLogged ? " logged" : "n Insight", program);
        printf("round %d program %d %-8s", r + 1, p + 1, kKindName[k]);
        for (int i = 1; i < segments; ++i) {
          rates[p][k][i] = (double)kSegmentSteps / run.seconds[i];
          printf(" %6.2fM", rates[p][k][i] * 1e-6);
        }
        printf("  steps/s by segment\n");
      }
    }
    gp[r] = read_peer(gp_command);
    full[r] = read_peer(c_full);
    minimal[r] = read_peer(c_minimal);
    for (int p = 0; p < count; ++p) {
      Figures* f = &figures[p];
      f->natural[r] = median(rates[p][kNatural] + 1, segments - 1);
      f->natural2[r] = rates[p][kNatural][1];
      f->prime2[r] = rates[p][kPrime][1];
      f->logged[r] = median(rates[p][kLogged] + 1, segments - 1);
      f->insight[r] = median(rates[p][kInsight] + 1, segments - 1);
      f->insight2[r] = rates[p][kInsight][1];
      f->rInsight[r] = f->insight[r] / f->natural[r];
      f->rInsight2[r] = f->insight2[r] / f->natural2[r];
      f->rPrime2[r] = f->prime2[r] / f->natural2[r];
      f->rPrimeLater[r] = median(rates[p][kPrime] + 1, segments - 1) / f->natural[r];
      f->rLogged[r] = f->logged[r] / f->natural[r];
      f->rGp[r] = f->natural[r] / gp[r];
      f->rFull[r] = f->natural[r] / full[r];
      f->rMinimal[r] = f->natural[r] / minimal[r];
    }
    printf("round %d peers    pari_gp %.2fM  c_decimal128 %.2fM  c_decimal128_minimal %.2fM\n",
           r + 1, gp[r] * 1e-6, full[r] * 1e-6, minimal[r] * 1e-6);
    fflush(stdout);
  }
  scale_millions(gp, rounds);
  scale_millions(full, rounds);
  scale_millions(minimal, rounds);
  printf("\nmedians of %d rounds (M steps/s; ratios within a round)\n", rounds);
  print_figure("pari_gp", gp, rounds, "");
  print_figure("c_decimal128", full, rounds, "");
  print_figure("c_decimal128_minimal", minimal, rounds, "");
  for (int p = 0; p < count; ++p) {
    Figures* f = &figures[p];
    scale_millions(f->natural, rounds);
    scale_millions(f->natural2, rounds);
    scale_millions(f->prime2, rounds);
    scale_millions(f->logged, rounds);
    scale_millions(f->insight, rounds);
    scale_millions(f->insight2, rounds);
    printf("program %d\n", p + 1);
    print_figure("window natural (segments 2..)", f->natural, rounds, "");
    print_figure("window natural, segment 2", f->natural2, rounds, "");
    if (chosen[kPrime]) print_figure("window prime, segment 2", f->prime2, rounds, "");
    if (chosen[kLogged]) print_figure("window logged (segments 2..)", f->logged, rounds, "");
    print_figure("window / pari_gp", f->rGp, rounds, "");
    print_figure("window / c_decimal128", f->rFull, rounds, "");
    print_figure("window / c_decimal128_minimal", f->rMinimal, rounds, "");
    if (chosen[kPrime]) {
      print_figure("prime / natural, segment 2", f->rPrime2, rounds, "");
      print_figure("prime / natural, segments 2..", f->rPrimeLater, rounds, "");
    }
    if (chosen[kLogged]) print_figure("logged / unlogged (segments 2..)", f->rLogged, rounds, "");
    if (chosen[kInsight]) {
      print_figure("window Insight open (segments 2..)", f->insight, rounds, "");
      print_figure("window Insight open, segment 2", f->insight2, rounds, "");
      print_figure("Insight open / closed (segments 2..)", f->rInsight, rounds, "");
      print_figure("Insight open / closed, segment 2", f->rInsight2, rounds, "");
    }
  }

  if (memory_segments > 1) {
    int n = memory_segments < kMaxSegments ? memory_segments : kMaxSegments;
    for (int p = 0; p < count; ++p) {
      program = programs[p];
      window_run(kPrime, n, &run);
      long low = run.hwm[0], high = run.hwm[0];
      printf("\nprogram %d prime run VmHWM kB at each checkpoint:", p + 1);
      for (int i = 0; i < n; ++i) {
        printf(" %ld", run.hwm[i]);
        low = run.hwm[i] < low ? run.hwm[i] : low;
        high = run.hwm[i] > high ? run.hwm[i] : high;
      }
      printf("\nprogram %d prime run VmHWM spread %.2f %% over %d checkpoints\n", p + 1,
             100.0 * (double)(high - low) / (double)low, n);
    }
  }
  char command[1024];
  snprintf(command, sizeof command, "rm -rf -- '%s'", folder);
  if (system(command) != 0) fprintf(stderr, "window_blackbox: left %s\n", folder);
  xcb_disconnect(conn);
  return 0;
}

// The installed program as a user meets it: a fixture that starts the staged quintrel on a
// home of its own under the test program's X server and drives it with xdotool.

#pragma once

#include <gtest/gtest.h>
#include <gdk/gdk.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace qtest
{

inline bool eventually(const std::function<bool()> &done, int seconds = 10)
{
  for (int i = 0; i < seconds * 20; ++i, g_usleep(50 * 1000))
    if (done())
      return true;
  return done();
}

// An item as found on a picture of a window, in the window's coordinates.
struct Box {
  int x0, y0, x1, y1;
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};

inline std::string trim(std::string s)
{
  while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
    s.pop_back();
  return s;
}

// Sets up $HOME with Docs/Sub/Deep, Docs/notes.txt, Docs/.hidden and Desk; start() runs the
// program with that home, and TearDown ends it.
class ScenarioTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "needs the X server of the test program";
    home_ = qtest::make_temp_dir("home");
    for (const char *d : {"/Docs/Sub/Deep", "/Desk"})
      g_mkdir_with_parents((home_ + d).c_str(), 0755);
    qtest::write_file(home_ + "/Docs/notes.txt", "notes\n");
    qtest::write_file(home_ + "/Docs/.hidden", "");
    folvan::CharPtr base(g_path_get_basename(home_.c_str()));
    home_name_ = base.get();
  }
  void TearDown() override
  {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    /* the X server outlives the test: a key left down would modify every later click */
    EXPECT_EQ(held_modifiers(), 0u) << "keys or buttons are still held down in the X server";
  }

  // The modifier keys and pointer buttons the X server holds down now.
  static unsigned held_modifiers()
  {
    static const bool connected = gdk_init_check(nullptr, nullptr);
    if (!connected)
      return ~0u;
    GdkModifierType mask = GdkModifierType(0);
    gdk_display_get_pointer(gdk_display_get_default(), nullptr, nullptr, nullptr, &mask);
    return mask & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_MOD4_MASK |
                   GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK);
  }

  void start(const std::vector<std::string> &args, const std::vector<std::string> &extra_env = {})
  {
    std::vector<std::string> argv = {qtest::stage_bin("quintrel")};
    argv.insert(argv.end(), args.begin(), args.end());
    gchar **envp = g_get_environ();
    std::vector<std::string> env = qtest::home_env(home_);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    for (const std::string &e : env) {
      const size_t eq = e.find('=');
      envp = g_environ_setenv(envp, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
    }
    std::vector<gchar *> cargv;
    for (const std::string &a : argv)
      cargv.push_back(const_cast<gchar *>(a.c_str()));
    cargv.push_back(nullptr);
    GError *error = nullptr;
    ASSERT_TRUE(g_spawn_async(home_.c_str(), cargv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD,
                              nullptr, nullptr, &pid_, &error))
        << (error ? error->message : "");
    g_strfreev(envp);
  }

  // The id of the window titled exactly title, waiting for it to appear.
  std::string window(const std::string &title)
  {
    qtest::Result r =
        qtest::run({"timeout", "20", "xdotool", "search", "--sync", "--name", "^" + title + "$"});
    EXPECT_EQ(r.status, 0) << "no window " << title << ": " << r.err;
    std::vector<std::string> ids = qtest::split_lines(r.out);
    return ids.empty() ? std::string() : ids.front();
  }
  std::string title_of(const std::string &id)
  {
    return trim(qtest::run({"xdotool", "getwindowname", id}).out);
  }
  // Sends keys and waits until the title reads expected.
  bool key_until_title(const std::string &id, const std::string &keys, const std::string &expected)
  {
    qtest::run({"xdotool", "key", "--window", id, keys});
    for (int i = 0; i < 200; ++i) {
      if (title_of(id) == expected)
        return true;
      g_usleep(50 * 1000);
    }
    ADD_FAILURE() << keys << ": title is \"" << title_of(id) << "\", not \"" << expected << "\"";
    return false;
  }
  // Moves window id to x, y and waits until it stands there. Without a window manager the
  // toolkit places a window itself when it maps it (a dialog over its parent): a move that came
  // between the window's creation, which makes it findable by name, and its mapping is undone.
  bool move_window(const std::string &id, int x, int y)
  {
    const std::string want = "Position: " + std::to_string(x) + "," + std::to_string(y) + " ";
    std::string at;
    for (int i = 0; i < 50; ++i) {
      qtest::run({"timeout", "10", "xdotool", "windowmove", "--sync", id, std::to_string(x),
                  std::to_string(y)});
      g_usleep(100 * 1000);
      at = qtest::run({"xdotool", "getwindowgeometry", id}).out;
      if (at.find(want) != std::string::npos)
        return true;
    }
    ADD_FAILURE() << "window " << id << " stays at " << at;
    return false;
  }
  // Sends keys that close the window id, to it as the focused window: sent with --window,
  // xdotool looks the window up again between press and release and, finding it gone, quits
  // with the modifiers still down.
  void key_closing(const std::string &id, const std::string &keys)
  {
    qtest::run({"timeout", "10", "xdotool", "windowfocus", "--sync", id});
    qtest::Result r = qtest::run({"xdotool", "key", keys});
    EXPECT_EQ(r.status, 0) << keys << ": " << r.err;
  }
  // Waits for the program to end; its exit status, or -1 when it is still running.
  int wait_exit(int seconds)
  {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      g_usleep(50 * 1000);
    }
    return -1;
  }
  // The items drawn in the view of window w, left to right, found on a picture of the window:
  // the white area between menu and statusbar holds them, each a run of columns with ink.
  // Waits until expected items are drawn (the folder loads after the window shows).
  std::vector<Box> items(const std::string &w, size_t expected)
  {
    std::vector<Box> boxes;
    const std::string shot = home_ + "/shot.png";
    eventually([&] {
      boxes.clear();
      if (run({"timeout", "20", "import", "-window", w, shot}).status != 0)
        return false;
      boxes = find_items(run({"convert", shot, "-depth", "8", "ppm:-"}).out);
      return boxes.size() == expected;
    });
    if (boxes.size() != expected) {
      const std::string keep = QUINTREL_TEST_BINARY_DIR "/screenshots/items-not-found.png";
      g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);
      run({"cp", shot, keep});
      ADD_FAILURE() << boxes.size() << " items found, not " << expected << ": " << keep;
    }
    return boxes;
  }
  // ppm is a binary picture ("P6", width, height, 255, then RGB bytes).
  static std::vector<Box> find_items(const std::string &ppm)
  {
    int width = 0, height = 0, max = 0, header = 0;
    if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &header) != 3 || max != 255 ||
        ppm.size() < size_t(header + 1) + size_t(width) * height * 3)
      return {};
    const guchar *pixels = reinterpret_cast<const guchar *>(ppm.data()) + header + 1;
    const int stride = width * 3, n = 3;
    auto white = [&](int x, int y) {
      const guchar *p = pixels + y * stride + x * n;
      return p[0] > 250 && p[1] > 250 && p[2] > 250;
    };
    // the view is the white area: the rows, then the columns, that are mostly white (menu,
    // toolbar, frame, scrollbar and statusbar are not)
    auto mostly_white = [&](int x0, int y0, int dx, int dy, int count) {
      int n_white = 0;
      for (int i = 0; i < count; ++i)
        n_white += white(x0 + i * dx, y0 + i * dy);
      return n_white * 2 > count;
    };
    // the longest run of such rows, then of such columns within them (a highlight line
    // of the menu bar is white too)
    auto longest_run = [](int count, const std::function<bool(int)> &ok, int *from, int *to) {
      *from = *to = 0;
      for (int i = 0, start = -1; i <= count; ++i) {
        if (i < count && ok(i)) {
          if (start < 0)
            start = i;
        } else if (start >= 0) {
          if (i - start > *to - *from) {
            *from = start;
            *to = i;
          }
          start = -1;
        }
      }
    };
    int top, bottom, left, right;
    longest_run(height, [&](int y) { return mostly_white(0, y, 1, 0, width); }, &top, &bottom);
    longest_run(width, [&](int x) { return mostly_white(x, top, 0, 1, bottom - top); }, &left,
                &right);
    std::vector<Box> boxes;
    bool inside = false;
    // a few pixels in: the frame's inner shade is near white
    for (int x = left + 3; x < right - 3; ++x) {
      int y0 = -1, y1 = -1;
      for (int y = top + 3; y < bottom - 3; ++y)
        if (!white(x, y)) {
          if (y0 < 0)
            y0 = y;
          y1 = y;
        }
      if (y0 >= 0 && !inside) {
        boxes.push_back({x, y0, x, y1});
        inside = true;
      } else if (y0 >= 0) {
        Box &b = boxes.back();
        b.x1 = x;
        b.y0 = std::min(b.y0, y0);
        b.y1 = std::max(b.y1, y1);
      } else {
        inside = false;
      }
    }
    // the letters of a label can stand a column apart
    for (size_t i = 1; i < boxes.size();) {
      if (boxes[i].x0 - boxes[i - 1].x1 < 6) {
        boxes[i - 1] = {boxes[i - 1].x0, std::min(boxes[i - 1].y0, boxes[i].y0), boxes[i].x1,
                        std::max(boxes[i - 1].y1, boxes[i].y1)};
        boxes.erase(boxes.begin() + i);
      } else {
        ++i;
      }
    }
    // a selection or focus frame of an item never spans less than a few columns
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                               [](const Box &b) { return b.x1 - b.x0 < 8; }),
                boxes.end());
    return boxes;
  }

  std::string title_for(const std::string &name) { return name + " - File Manager"; }

  std::string home_;
  std::string home_name_;
  GPid pid_ = 0;
};

} // namespace qtest

// The cell renderers, drawn into an offscreen pixmap and read back: the icon box of each size,
// the cut, hidden, drop and selected states, the emblems and their places, the queue limit;
// the text renderer's fast sizing, its fixed number of lines and in-place editing; the meta
// renderer's texts and its requests for image information.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <cstring>
#include <string>
#include <vector>

#include "gui/views/folvan-icon-renderer.h"
#include "gui/views/folvan-meta-renderer.h"
#include "gui/views/folvan-text-renderer.h"
#include "tests/gui/model/model-test-util.h"

using folvan::FilePtr;
using mtest::file_of;

namespace
{

using PixbufPtr = folvan::ObjectPtr<GdkPixbuf>;

// The side in pixels of the square that draw() renders into. Tests measure against it: a 48 pixel
// icon centred here leaves 8 pixels on each side, and a text box has to end above row 64 for the
// rows below it to be checked.
constexpr int kCanvas = 64;

/* Owns a floating cell renderer. */
struct Renderer {
  // The sink turns the floating reference of a new renderer into an owned one, so the destructor's
  // unref balances it.
  explicit Renderer(GtkCellRenderer *r) : cell(GTK_CELL_RENDERER(g_object_ref_sink(r))) {}
  ~Renderer() { g_object_unref(cell); }
  // A copy would hold the same pointer without a reference of its own and release it a second
  // time.
  Renderer(const Renderer &) = delete;
  Renderer &operator=(const Renderer &) = delete;
  GtkCellRenderer *cell;
};

// A borrowed pointer without a reference: the test that sets it must keep the file alive, and
// TearDown() clears it.
FolvanFile *g_cut_file; /* the one file the clipboard holds as cut */

// Compares identity, not paths, so a test must store the very object it hands to the renderer's
// "file" property. While the global is null no real file counts as cut.
gboolean is_cut(GtkWidget *, FolvanFile *file)
{
  return file == g_cut_file;
}

// Each test gets its own realized toplevel, while icon theme and cut function are set once for the
// process. A test configures a renderer, calls draw() before and after one change, and compares
// the two shots with ink() or same_region().
class Renderers : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite() { mtest::VfsTest::SetUpTestSuite(); }
  // Ties the icon lookup to one directory and one theme name, so the drawn pixels do not depend on
  // the desktop settings of whoever runs the tests. It needs an initialized GTK, because both the
  // theme and the settings belong to the default screen.
  static void use_installed_icons()
  {
    GtkIconTheme *theme = gtk_icon_theme_get_default();
    const gchar *search[] = {"/usr/share/icons"};
    gtk_icon_theme_set_search_path(theme, search, 1);
    gtk_settings_set_string_property(gtk_settings_get_default(), "gtk-icon-theme-name", "gnome",
                                     "test");
    // The function stays installed for the whole process; tests change its answer through
    // g_cut_file.
    _folvan_icon_renderer_set_cut_func(is_cut);
  }
  void SetUp() override
  {
    /* a missing display fails every test rather than skipping them */
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
    // The static's initializer runs the set-up on the first test to get here and is skipped
    // afterwards. It stands after gtk_init_check() because it needs the display.
    static bool once = (use_installed_icons(), true);
    (void)once;
    mtest::VfsTest::SetUp();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
    // Realizing creates the GdkWindow and attaches the style without showing anything; draw()
    // needs both, for the pixmap's depth and the white GC.
    gtk_widget_realize(window_);
  }
  void TearDown() override
  {
    // A failed assertion can leave a test before it resets this, and the pointer would then
    // outlive its file into the next test.
    g_cut_file = nullptr;
    gtk_widget_destroy(window_);
    mtest::VfsTest::TearDown();
  }

  /* The cell drawn on white into an offscreen pixmap, read back. */
  PixbufPtr draw(GtkCellRenderer *cell, GdkRectangle area = {0, 0, kCanvas, kCanvas},
                 GtkCellRendererState flags = (GtkCellRendererState)0)
  {
    // Depth -1 takes over the depth of the window, so the style's GCs can be used on the pixmap.
    GdkPixmap *pixmap = gdk_pixmap_new(window_->window, kCanvas, kCanvas, -1);
    // A new pixmap has undefined contents. The white ground makes untouched pixels count as zero
    // in ink() and keeps two shots comparable.
    gdk_draw_rectangle(pixmap, window_->style->white_gc, TRUE, 0, 0, kCanvas, kCanvas);
    // The expose area is the whole canvas even when the cell area is smaller, so it does not cut
    // off what a renderer paints outside its cell.
    GdkRectangle all = {0, 0, kCanvas, kCanvas};
    gtk_cell_renderer_render(cell, pixmap, window_, &area, &area, &all, flags);
    // With null as destination a new pixbuf is created, which the smart pointer then owns. It is a
    // copy of the pixels, so the pixmap can go right after.
    PixbufPtr shot(gdk_pixbuf_get_from_drawable(nullptr, pixmap, gdk_drawable_get_colormap(pixmap),
                                                0, 0, 0, 0, kCanvas, kCanvas));
    g_object_unref(pixmap);
    return shot;
  }

  // Creates the directory before asking for its file object, so that the object describes an
  // existing folder.
  FilePtr folder(const std::string &name)
  {
    g_mkdir_with_parents((dir_ + "/" + name).c_str(), 0755);
    return file_of(dir_ + "/" + name);
  }

  GtkWidget *window_ = nullptr;
};

/* Sum over a rectangle of each pixel's distance from white. */
long ink(GdkPixbuf *p, int x0 = 0, int y0 = 0, int w = kCanvas, int h = kCanvas)
{
  // The stride may be larger than width times channels because rows can be padded, so rows are
  // addressed through it.
  const int n = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
  const guchar *px = gdk_pixbuf_get_pixels(p);
  // A white pixel adds 0, a black one 765 and a pure red one 510. A fully black canvas gives 64 *
  // 64 * 765 = 3133440.
  long sum = 0;
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++)
      for (int c = 0; c < 3; c++)
        sum += 255 - px[y * stride + x * n + c];
  return sum;
}

// Demands identical bytes, with no tolerance. Channels and stride are read from the first picture
// alone, so both must have the same layout, as two shots from draw() do.
bool same_region(GdkPixbuf *a, GdkPixbuf *b, int x0, int y0, int w, int h)
{
  const int n = gdk_pixbuf_get_n_channels(a), stride = gdk_pixbuf_get_rowstride(a);
  // Rows are compared one at a time, since the bytes between the end of the region and the next
  // row lie outside it.
  for (int y = y0; y < y0 + h; y++)
    if (memcmp(gdk_pixbuf_get_pixels(a) + y * stride + x0 * n,
               gdk_pixbuf_get_pixels(b) + y * stride + x0 * n, (size_t)w * n) != 0)
      return false;
  return true;
}

// The box follows from the size property and the padding alone, as no file is set. From LARGEST
// upwards the boxes are 4:3 instead of square.
TEST_F(Renderers, IconBoxOfEachSize)
{
  const struct {
    FolvanIconSize size;
    int width, height;
  } cases[] = {{FOLVAN_ICON_SIZE_SMALLER, 24, 24}, {FOLVAN_ICON_SIZE_LARGER, 96, 96},
               {FOLVAN_ICON_SIZE_LARGEST, 160, 120}, {FOLVAN_ICON_SIZE_WAV, 256, 192},
               {FOLVAN_ICON_SIZE_WAV3, 512, 384}, {FOLVAN_ICON_SIZE_WAV4, 1024, 768}};
  Renderer r(folvan_icon_renderer_new());
  // Different paddings reveal a mix-up of the axes: the 24 pixel box must come out as 24 + 2 * 2 =
  // 28 wide and 24 + 2 * 3 = 30 high.
  g_object_set(r.cell, "xpad", 2, "ypad", 3, nullptr);
  for (const auto &c : cases) {
    g_object_set(r.cell, "size", c.size, nullptr);
    gint w, h;
    gtk_cell_renderer_get_size(r.cell, window_, nullptr, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, c.width + 4) << c.size;
    EXPECT_EQ(h, c.height + 6) << c.size;
  }
}

TEST_F(Renderers, CutHiddenDropAndSelectedChangeTheDrawnPixels)
{
  qtest::write_file(dir_ + "/plain.txt", "x");
  qtest::write_file(dir_ + "/.hidden.txt", "x");
  FilePtr plain = file_of(dir_ + "/plain.txt"), hidden = file_of(dir_ + "/.hidden.txt");
  Renderer r(folvan_icon_renderer_new());
  // Emblems are off so that differences between the shots come from the icon itself. Both files
  // are .txt, which makes their icons comparable.
  g_object_set(r.cell, "size", FOLVAN_ICON_SIZE_NORMAL, "emblems", FALSE, nullptr);

  g_object_set(r.cell, "file", plain.get(), nullptr);
  PixbufPtr normal = draw(r.cell);
  ASSERT_GT(ink(normal.get()), 0) << "an icon was drawn";
  // No property changes between these two shots; the renderer has to ask the cut function anew on
  // drawing.
  g_cut_file = plain.get();
  PixbufPtr cut = draw(r.cell);
  g_object_set(r.cell, "file", hidden.get(), nullptr);
  PixbufPtr cut_hidden_not = draw(r.cell); /* hidden, not cut */
  g_cut_file = hidden.get();
  PixbufPtr cut_hidden = draw(r.cell);
  // Blending an icon towards the white ground lowers its ink, which is how dimming is measured
  // here.
  EXPECT_LT(ink(cut.get()), ink(normal.get())) << "a cut file is dimmed";
  EXPECT_LT(ink(cut_hidden_not.get()), ink(normal.get())) << "a hidden file is dimmed";
  EXPECT_LT(ink(cut.get()), ink(cut_hidden_not.get())) << "cut dims more than hidden";
  EXPECT_TRUE(same_region(cut.get(), cut_hidden.get(), 0, 0, kCanvas, kCanvas))
      << "a hidden cut file is drawn at 50 %, like any cut file";
  g_cut_file = nullptr;

  /* the drop target: another icon state and, following the state, a spotlight */
  FilePtr target = folder("target");
  // Following the state is switched on before the resting shot, so the next shot differs from it
  // by the drop file alone.
  g_object_set(r.cell, "file", target.get(), "follow-state", TRUE, nullptr);
  PixbufPtr resting = draw(r.cell);
  g_object_set(r.cell, "drop-file", target.get(), nullptr);
  PixbufPtr dropping = draw(r.cell);
  EXPECT_FALSE(same_region(resting.get(), dropping.get(), 0, 0, kCanvas, kCanvas));
  // The first null is the property's value and the second ends the list. Clearing the drop file
  // keeps its effect out of the selected shot.
  g_object_set(r.cell, "drop-file", nullptr, nullptr);
  PixbufPtr selected = draw(r.cell, {0, 0, kCanvas, kCanvas}, GTK_CELL_RENDERER_SELECTED);
  EXPECT_FALSE(same_region(resting.get(), selected.get(), 0, 0, kCanvas, kCanvas));
  g_object_set(r.cell, "follow-state", FALSE, nullptr);
  PixbufPtr ignored = draw(r.cell, {0, 0, kCanvas, kCanvas}, GTK_CELL_RENDERER_SELECTED);
  EXPECT_TRUE(same_region(resting.get(), ignored.get(), 0, 0, kCanvas, kCanvas))
      << "without follow-state the selection leaves the icon alone";
}

TEST_F(Renderers, EmblemsTakeTheirPlacesInTurn)
{
  qtest::write_file(dir_ + "/doc.txt", "x");
  FilePtr file = file_of(dir_ + "/doc.txt");
  GList *names = nullptr;
  // The second name has no icon and stands in the middle on purpose: if it used up a place, the
  // emblems after it would move on by one and the table below would not match.
  for (const char *n : {"emblem-photos", "emblem-no-such-emblem", "emblem-documents", "emblem-shared"})
    names = g_list_append(names, const_cast<char *>(n));
  folvan_file_set_emblem_names(file.get(), names);
  // Frees the links alone, as the names are string literals.
  g_list_free(names);

  Renderer r(folvan_icon_renderer_new());
  g_object_set(r.cell, "file", file.get(), nullptr);
  struct Case {
    FolvanIconSize size;
    int e;             /* the emblems' size */
    bool drawn[4];     /* bottom right, bottom left, top left, top right */
  };
  /* three emblems load (one name has no icon and takes no place) */
  const Case cases[] = {{FOLVAN_ICON_SIZE_SMALLER, 16, {true, true, false, false}},
                        {FOLVAN_ICON_SIZE_NORMAL, 32, {true, true, true, false}}};
  for (const Case &c : cases) {
    g_object_set(r.cell, "size", c.size, "emblems", FALSE, nullptr);
    PixbufPtr bare = draw(r.cell);
    g_object_set(r.cell, "emblems", TRUE, nullptr);
    PixbufPtr shown = draw(r.cell);
    // The enumerator's value serves as the icon's side in pixels. Emblems sit half over the icon's
    // corners but are pushed back inside the cell. A 24 pixel icon spans 20 to 44, so its 16 pixel
    // emblems start at 12 and 36; a 48 pixel icon with 32 pixel emblems would give -8 and 40,
    // which become 0 and 32.
    const int s = c.size, icon0 = (kCanvas - s) / 2, icon1 = icon0 + s;
    const int right = std::min(icon1 - c.e / 2, kCanvas - c.e), left = std::max(icon0 - c.e / 2, 0);
    const int bottom = right, top = left;
    const int places[4][2] = {{right, bottom}, {left, bottom}, {left, top}, {right, top}};
    // Places expected to stay empty are compared as well, so an emblem in a wrong corner fails
    // too.
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(!same_region(bare.get(), shown.get(), places[i][0], places[i][1], c.e, c.e),
                c.drawn[i])
          << "size " << s << ", place " << i;
  }
}

TEST_F(Renderers, QueueLimitIsTheNumberOfCellsThatFitTheWindow)
{
  GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(w), 800, 600);
  gtk_widget_show(w);
  // The size is settled by the X server after the window is shown, so the main loop must run until
  // it is reported.
  ASSERT_TRUE(mtest::spin_until([&] {
    gint ww = 0, wh = 0;
    gdk_drawable_get_size(w->window, &ww, &wh);
    return ww == 800 && wh == 600;
  }));
  // 800 * 600 / (100 * 100) is 48. Cells of 4 x 4 count as 256 square pixels, giving 1875, and the
  // huge cell, whose quotient is 0, gets the lower bound of 8.
  const struct {
    int cw, ch, limit;
  } cases[] = {{100, 100, 48}, {4, 4, 800 * 600 / 256}, {2000, 2000, 8}};
  for (const auto &c : cases) {
    GdkRectangle area = {0, 0, c.cw, c.ch};
    EXPECT_EQ(_folvan_icon_renderer_queue_limit(w, &area), c.limit) << c.cw;
  }
  // With no widget the assumed screen gives 2073600 / 9216 = 225 cells.
  GdkRectangle area = {0, 0, 96, 96};
  EXPECT_EQ(_folvan_icon_renderer_queue_limit(nullptr, &area), 1920 * 1080 / (96 * 96))
      << "an unmeasured window counts as 1920 x 1080";
  gtk_widget_destroy(w);
}

TEST_F(Renderers, OneLineTextIsSizedByItsCharacterCount)
{
  Renderer r(folvan_text_renderer_new());
  g_object_set(r.cell, "xpad", 3, nullptr);
  auto width_of = [&](const char *text) {
    g_object_set(r.cell, "text", text, nullptr);
    gint w, h;
    gtk_cell_renderer_get_size(r.cell, window_, nullptr, nullptr, nullptr, &w, &h);
    return std::make_pair(w, h);
  };
  auto [abc, abc_h] = width_of("abc");
  auto [six, six_h] = width_of("abcdef");
  auto [wide, wide_h] = width_of("WWW");
  // Subtracting the two widths cancels the padding and the extra characters, leaving three
  // character widths. If they were 46 and 70, one character would be 8 and 46 - 6 = 40 = 5 * 8.
  const int char_width = (six - abc) / 3;
  // A width of zero would make the later comparisons meaningless, so the test stops here.
  ASSERT_GT(char_width, 0);
  EXPECT_EQ(abc - 6, 5 * char_width) << "three characters and two more, plus the padding";
  // Three wide letters get the same width as "abc", which a real layout would not give in a
  // proportional font.
  EXPECT_EQ(wide, abc) << "estimated, not laid out";
  EXPECT_EQ(abc_h, six_h);
  gint fixed_h;
  gtk_cell_renderer_get_fixed_size(r.cell, nullptr, &fixed_h);
  EXPECT_GT(fixed_h, 0) << "one-line rows share a fixed height";

  /* with a wrap width the text is laid out: wide letters are wider */
  g_object_set(r.cell, "wrap-width", 1000, nullptr);
  EXPECT_GT(width_of("WWW").first, width_of("iii").first);
  EXPECT_GT(width_of("a b c d e f g h").second, 0);
}

/* Without a line limit (the compact view) names of plain characters are measured from their
 * characters' advances, not laid out: never narrower than the laid-out text, so nothing spills
 * into the next cell, and at most kerning wider; other names and names wider than the wrap
 * width are laid out. */
TEST_F(Renderers, PlainNamesAreMeasuredByTheirCharactersAndNeverTooNarrow)
{
  Renderer r(folvan_text_renderer_new());
  g_object_set(r.cell, "wrap-mode", PANGO_WRAP_WORD_CHAR, "wrap-width", 300, "xpad", 2, "ypad",
               1, nullptr);
  auto size_of = [&](const char *s) {
    g_object_set(r.cell, "text", s, nullptr);
    gint w, h;
    gtk_cell_renderer_get_size(r.cell, window_, nullptr, nullptr, nullptr, &w, &h);
    // Takes the padding off both sides, 2 * 2 and 2 * 1, so the result can be compared with a bare
    // layout.
    return std::make_pair(w - 4, h - 2);
  };
  // The reference measurement: a Pango layout with the window's font and the renderer's wrap mode,
  // at the given width in pixels.
  auto laid_out = [&](const char *s, gint wrap) {
    PangoLayout *layout = gtk_widget_create_pango_layout(window_, s);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, wrap * PANGO_SCALE);
    gint w, h;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return std::make_pair(w, h);
  };
  for (const char *name : {"IMG_00010.jpg", "report-17.pdf", "AVA Wave To.txt", "iiii lll",
                           "WWWWWWWW", "a", ""}) {
    const auto [w, h] = size_of(name);
    const auto [lw, lh] = laid_out(name, 300);
    EXPECT_GE(w, lw) << name;
    // For the 13 characters of "report-17.pdf" the estimate may be at most 1 + 6 = 7 pixels wider
    // than the layout.
    EXPECT_LE(w, lw + 1 + gint(strlen(name)) / 2) << name; /* kerning: a pixel a pair at most */
    if (*name != '\0') {
      EXPECT_EQ(h, lh) << name;
    }
  }
  // An accented letter or a tab rules out the estimate, so here the sizes must match exactly.
  for (const char *name : {"caf\xc3\xa9 cr\xc3\xa8me.txt", "tab\tname"})
    EXPECT_EQ(size_of(name), laid_out(name, 300)) << name;
  // One unbroken word; wrapping by character can still split it, hence the greater height checked
  // at the end.
  const std::string wide(200, 'm');
  const auto [w, h] = size_of(wide.c_str());
  EXPECT_EQ(std::make_pair(w, h), laid_out(wide.c_str(), 300)) << "wider than the wrap: wrapped";
  EXPECT_GT(h, size_of("m").second);
}

TEST_F(Renderers, TextInAFixedNumberOfLinesHasOneSizeAndEndsInItsBox)
{
  Renderer r(folvan_text_renderer_new());
  auto *text = FOLVAN_TEXT_RENDERER(r.cell);
  // Aligning to the top puts the first line at the upper edge, so whatever is painted below the
  // box height is surplus lines.
  g_object_set(r.cell, "wrap-mode", PANGO_WRAP_WORD_CHAR, "wrap-width", 40, "xpad", 1, "ypad",
               1, "yalign", 0.0f, nullptr);
  const PangoFontDescription *font = window_->style->font_desc;
  folvan_text_renderer_set_lines(text, window_, font, 2);
  auto size_of = [&](const char *s) {
    g_object_set(r.cell, "text", s, nullptr);
    gint w, h;
    gtk_cell_renderer_get_size(r.cell, window_, nullptr, nullptr, nullptr, &w, &h);
    return std::make_pair(w, h);
  };
  const char *long_name = "a name long enough to wrap onto very many lines of the cell";
  const auto [short_w, short_h] = size_of("ab");
  EXPECT_EQ(size_of(long_name), std::make_pair(short_w, short_h))
      << "every text gets the one size, so a view measures one item for all";
  // The width is the wrap width plus padding, 40 + 2 * 1, even for a text as short as "ab".
  EXPECT_EQ(short_w, 40 + 2);
  folvan_text_renderer_set_lines(text, window_, font, 1);
  const auto [one_w, one_h] = size_of("ab");
  EXPECT_EQ(one_w, short_w);
  EXPECT_GT(short_h, one_h + 5) << "two lines are taller than one";
  // At least ten rows must remain under the box, or the check for ink below it would have nothing
  // to look at.
  ASSERT_LT(short_h + 10, kCanvas);

  /* the long text is cut after its lines, and the last one ends in an ellipsis */
  folvan_text_renderer_set_lines(text, window_, font, 2);
  g_object_set(r.cell, "text", long_name, nullptr);
  PixbufPtr cut = draw(r.cell);
  EXPECT_GT(ink(cut.get(), 0, 0, kCanvas, short_h), 0);
  EXPECT_EQ(ink(cut.get(), 0, short_h, kCanvas, kCanvas - short_h), 0);
  folvan_text_renderer_set_lines(text, window_, font, 0);
  EXPECT_GT(size_of(long_name).second, kCanvas) << "without a limit the text takes its lines";
  // The counterpart to the cut text: without a limit the same region does receive ink, so its
  // emptiness before was due to the limit.
  PixbufPtr whole = draw(r.cell);
  EXPECT_GT(ink(whole.get(), 0, short_h, kCanvas, kCanvas - short_h), 0);
}

TEST_F(Renderers, SelectedTextGetsABackgroundOnlyWhenFollowingTheState)
{
  Renderer r(folvan_text_renderer_new());
  g_object_set(r.cell, "text", "name", nullptr);
  GdkRectangle area = {0, 0, kCanvas, 20};
  // Both shots carry the selected flag; follow-state alone makes the difference.
  PixbufPtr plain = draw(r.cell, area, GTK_CELL_RENDERER_SELECTED);
  g_object_set(r.cell, "follow-state", TRUE, nullptr);
  PixbufPtr selected = draw(r.cell, area, GTK_CELL_RENDERER_SELECTED);
  EXPECT_GT(ink(selected.get(), 0, 0, kCanvas, 20), ink(plain.get(), 0, 0, kCanvas, 20));
  const guchar *px = gdk_pixbuf_get_pixels(selected.get());
  // The bitwise and gives 255 only if red, green and blue of the top left pixel are all 255, that
  // is, white.
  EXPECT_EQ(px[0] & px[1] & px[2], 255) << "the rounded corner stays clear";
}

TEST_F(Renderers, EditingInPlaceSelectsTheNameWithoutItsLastExtension)
{
  Renderer r(folvan_text_renderer_new());
  g_object_set(r.cell, "text", "report.tar.gz", "mode", GTK_CELL_RENDERER_MODE_EDITABLE, nullptr);
  struct Edit {
    int n = 0;
    std::string path, text;
  } edit;
  // The plus turns the captureless lambda into a plain function pointer, as a C callback needs;
  // the results travel through the user data.
  g_signal_connect(r.cell, "edited", G_CALLBACK(+[](GtkCellRenderer *, const gchar *path, const gchar *text, Edit *e) {
                     e->n++;
                     e->path = path;
                     e->text = text;
                   }),
                   &edit);
  GdkRectangle area = {0, 0, 200, 20};
  // The path string "4" is not looked up in a model here; it has to come back unchanged in the
  // "edited" signal.
  GtkCellEditable *editable = gtk_cell_renderer_start_editing(r.cell, nullptr, window_, "4", &area,
                                                              &area, (GtkCellRendererState)0);
  ASSERT_NE(editable, nullptr);
  GtkWidget *entry = GTK_WIDGET(editable);
  // The container sinks the new entry's floating reference and thereby owns it. The window must
  // then be shown for the entry to take the focus.
  gtk_container_add(GTK_CONTAINER(window_), entry);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(entry);
  mtest::spin_for(50);
  gint start = -1, end = -1;
  ASSERT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
  EXPECT_EQ(start, 0);
  // Offsets count characters: "report.tar" has 10, so just ".gz" stays outside the selection.
  EXPECT_EQ(end, 10) << "report.tar";

  gtk_entry_set_text(GTK_ENTRY(entry), "summary.tar.gz");
  // Ends the edit directly through the interface instead of sending a Return key.
  gtk_cell_editable_editing_done(editable);
  EXPECT_EQ(edit.n, 1);
  EXPECT_EQ(edit.path, "4");
  EXPECT_EQ(edit.text, "summary.tar.gz");
  // The renderer must let go of its entry when editing ends, before the widget itself is
  // destroyed.
  EXPECT_EQ(_folvan_text_renderer_get_entry(FOLVAN_TEXT_RENDERER(r.cell)), nullptr);
  gtk_widget_destroy(entry);

  /* a cancelled edit reports nothing */
  editable = gtk_cell_renderer_start_editing(r.cell, nullptr, window_, "5", &area, &area,
                                             (GtkCellRendererState)0);
  // The flag has to be set before editing_done, which is where the renderer decides whether to
  // report.
  g_object_set(editable, "editing-canceled", TRUE, nullptr);
  gtk_cell_editable_editing_done(editable);
  EXPECT_EQ(edit.n, 1);
  // This entry never went into a container, so its floating reference is sunk and dropped by hand.
  g_object_ref_sink(editable);
  g_object_unref(editable);

  g_object_set(r.cell, "mode", GTK_CELL_RENDERER_MODE_INERT, nullptr);
  EXPECT_EQ(gtk_cell_renderer_start_editing(r.cell, nullptr, window_, "6", &area, &area,
                                            (GtkCellRendererState)0),
            nullptr)
      << "only an editable renderer edits";
}

TEST_F(Renderers, MetaRendererShowsNamesOrAsksForImageInformation)
{
  const std::string name = dir_ + "/photo.png";
  {
    // The inner block releases the picture as soon as it is written; its 30 x 20 pixels return in
    // the text checked at the end.
    folvan::ObjectPtr<GdkPixbuf> p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 30, 20));
    gdk_pixbuf_fill(p.get(), 0x808080ff);
    ASSERT_TRUE(gdk_pixbuf_save(p.get(), name.c_str(), "png", nullptr, nullptr));
  }
  FilePtr file = file_of(name);
  Renderer by_name(folvan_meta_renderer_new(FOLVAN_META_RENDERER_MODE_NAME));
  g_object_set(by_name.cell, "file", file.get(), nullptr);
  gchar *text = nullptr;
  g_object_get(by_name.cell, "text", &text, nullptr);
  EXPECT_STREQ(text, "photo.png");
  g_free(text);
  // Requests are made while drawing, so the queue length means something only after a draw.
  draw(by_name.cell);
  EXPECT_EQ(_folvan_thumbnail_generator_queue_length(
                _folvan_meta_renderer_get_generator(FOLVAN_META_RENDERER(by_name.cell))),
            0u)
      << "a complete regular file needs nothing for its name";

  Renderer meta(folvan_meta_renderer_new(FOLVAN_META_RENDERER_MODE_METADATA));
  g_object_set(meta.cell, "file", file.get(), nullptr);
  // This draw sets off the request. The answer arrives later, so the main loop runs until the file
  // has its image information.
  draw(meta.cell);
  ASSERT_TRUE(mtest::spin_until([&] { return folvan_file_get_image_meta_data(file.get()); }));
  // Setting the same file again makes the renderer build its text anew, now with the image
  // information.
  g_object_set(meta.cell, "file", file.get(), nullptr);
  g_object_get(meta.cell, "text", &text, nullptr);
  EXPECT_TRUE(g_str_has_prefix(text, "30x20 ")) << text;
  g_free(text);
}

} // namespace

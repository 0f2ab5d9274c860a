#pragma once
// The verb registry of quintrel-vfs. Each verb file defines its entry and registers it:
//
//   static int verb_uri(int argc, char **argv);
//   QUINTREL_VFS_VERB(uri, "uri", "FILE…", "Print the URI of each file name", verb_uri);
//
// (the first argument is a C identifier, the second the verb's name: "empty-trash").
//
// argv[0] is the verb name; options are the verb's own (GOptionContext is at hand). A verb
// returns the exit status: 0 success, 1 failure (print it with cli_fail), 2 usage (cli_usage).

#include <glib.h>
#include <cstdio>
#include <string>
#include <string_view>

typedef struct _FolvanVfsMimeInfo FolvanVfsMimeInfo;

namespace cli {

using VerbFunc = int (*)(int argc, char **argv);

struct Verb {
  const char *name;
  const char *args;    /* the parameter summary, "FILE…" */
  const char *summary; /* one line for "help" */
  VerbFunc run;
};

/* Adds a verb to the registry (called by QUINTREL_VFS_VERB at static-init time). */
bool register_verb(const Verb &verb);
/* Borrowed: the verb called name, or nullptr. */
const Verb *find_verb(const char *name);

/* Prints "quintrel-vfs: VERB: message" to stderr and returns 1. */
int fail(const char *verb, const char *format, ...) G_GNUC_PRINTF(2, 3);
/* Prints "quintrel-vfs: VERB: message" and the verb's usage to stderr and returns 2. */
int usage(const char *verb, const char *format, ...) G_GNUC_PRINTF(2, 3);
/* Parses options of a verb; on failure prints the usage error and returns false. */
bool parse_options(const char *verb, GOptionEntry *entries, int *argc, char ***argv);

/* Whether texts printed to stream are escaped: only when it is a terminal, as ls does, so a
 * name cannot move the cursor, retitle the window or fake a line, while pipes and files get the
 * names byte for byte. */
bool escapes(FILE *stream);
/* Appends text to out with control characters and bytes that are not UTF-8 escaped (\n, \t,
 * \\, other bytes as \ooo). */
void append_escaped(std::string &out, std::string_view text);
/* Text as it is shown on stream: escaped when escapes(stream). */
std::string shown(std::string_view text, FILE *stream = stdout);

/* Runs the main loop until the job (a FolvanVfsJob*, or any GObject with a "finished" signal)
 * finishes; for verbs that drive asynchronous work. */
void run_until_finished(gpointer job);

/* The display side of the client. Only its toolkit build (libexec/quintrel-vfs-toolkit,
 * cli/toolkit/) has one; the plain build hands every invocation that needs it over to that
 * build, so that the verbs that need no display load no toolkit. */
struct Toolkit {
  /* Installs the display hooks into the VFS layer (before it starts). */
  void (*install)(void);
  /* Borrowed: the icon name of info's type in the icon theme called theme. */
  const char *(*mime_icon_name)(FolvanVfsMimeInfo *info, const char *theme);
};

/* Installs the display side (called by cli/toolkit/ at static-init time). */
bool set_toolkit(const Toolkit &toolkit);
/* Borrowed: the display side, or nullptr in the plain build. */
const Toolkit *toolkit();
/* The image side of the client: the thumbnailers and the verbs that start them (cli/image/,
 * built into libexec/quintrel-vfs-image and the toolkit build). The plain build hands those
 * verbs over, so that the others load neither the image nor the font libraries. */
using ImageSide = void (*)();
/* Installs the image side (called by cli/image/ at static-init time). */
bool set_image_side(ImageSide install);
/* Runs this invocation in the toolkit build, replacing the process; returns only when that
 * fails, with status 1 after telling why (verb names the caller in the message). */
int run_in_toolkit(const char *verb);

} // namespace cli

#define QUINTREL_VFS_VERB(id, name, args, summary, func)                                          \
  static const bool quintrel_vfs_verb_registered_##id =                                           \
      ::cli::register_verb(::cli::Verb{name, args, summary, func})

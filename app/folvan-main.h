#pragma once
// The program's entry sequence and the process-wide values its options set.

#include <glib.h>

G_BEGIN_DECLS

/* Runs the program (file manager or internal command); returns the exit status. */
int folvan_main(int argc, char **argv);

/* Borrowed: the name the process was started under ("Quintrel" without arguments). */
const gchar *folvan_main_program_name(void);

G_END_DECLS

#pragma once
// The MIME cleaner, internal command "quintrel-vfs-mime-cleaner-1": merges the launchers the
// user made for the same command, drops those whose program is gone, and keeps the user's
// "defaults.list" naming only launchers that still exist.

/* Entry of the internal command (no arguments); 0 on success, 1 on failure. */
int folvan_vfs_mime_cleaner_main(int argc, char **argv);

// quintrel: the file manager, and the tools compiled into it.

#include "app/folvan-main.h"

int main(int argc, char **argv) { return folvan_main(argc, argv); }

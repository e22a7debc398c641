/* The C programs of the tests, their mains renamed as the page renames a
   program's main. */
#define main linked_picture
#include "rpgpc/examples/picture.c"
#undef main
#define main linked_exiting
#include "tests/web/exiting.c"
#undef main

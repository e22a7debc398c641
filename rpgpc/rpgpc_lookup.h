/* The lookup of a game's file name, as the game itself looks it up: a DOS
   name with backslashes (or slashes), relative to the game directory (the
   current one), each part as written or else a name that differs only in
   ASCII case, the first in byte order when several do; absolute names,
   drive letters and ".." are refused. Inside the library: not exported
   (no RPGPC_API), declared here for the test that keeps it in step with
   the game's own lookup. */
#ifndef RPGPC_LOOKUP_H
#define RPGPC_LOOKUP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum rpgpc_lookup {
  RPGPC_FOUND,          /* path names an existing file */
  RPGPC_MISSING,        /* its folder exists, the file does not; path is where it would be */
  RPGPC_PATH_NOT_FOUND, /* a folder on the way is missing, or the name leaves the game directory */
};

/* The host path of a game name into path (room bytes), "./" and the parts. */
enum rpgpc_lookup rpgpc_lookup_game_file(const char *name, char *path, size_t room);

#ifdef __cplusplus
}
#endif

#endif

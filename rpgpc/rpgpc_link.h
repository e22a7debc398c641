/* The game's side of a program that runs inside the game's own process (a
   browser page starts no processes: its programs are linked in). While the
   game runs such a program it links itself here; the program's
   rpgpc_attach then connects through serve instead of the descriptors of
   RPGPC_ENV, and every request is served at once, on the same wire. Not for
   programs: they use rpgpc.h as everywhere. */
#ifndef RPGPC_LINK_H
#define RPGPC_LINK_H

#include "rpgpc_wire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Serves one request on the game's PC; the log entries are in block. */
typedef struct rpgpc_reply (*rpgpc_serve_fn)(void *game, const struct rpgpc_request *request);

/* From now on rpgpc_attach connects to this game, whose screen is block. */
void rpgpc_link_game(struct rpgpc_block *block, rpgpc_serve_fn serve, void *game);
/* The game is gone (its program ended, or the game itself did): a program
   still attached is no longer, and nothing is sent any more. */
void rpgpc_unlink_game(void);

#ifdef __cplusplus
}
#endif

#endif

#include "hosts/page/linked_programs.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "hosts/attach.h"
#include "os/block.h"
#include "os/files/gamefiles.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/server.h"
#include "rpgpc/rpgpc.h"
#include "rpgpc/rpgpc_link.h"
#include "rt/state.h"
#include "rt/textops.h"

namespace {

// A linked program's exit(), unwinding it to its runner.
struct LinkedProgramExit {
  int status;
};
// The game ended while serving the program: the program is unwound past
// its own handlers of ProgramExit, then the game ends.
struct LinkedGameEnded {
  int status;
};

// The atexit functions of the program running now.
std::vector<void (*)()>* atExit = nullptr;

std::string currentDirectory() {
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

// Where a process would be: a folder that cannot be entered leaves the
// current one (the program then finds no files, as it would there).
void enter(const std::string& folder) {
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
}

// Both sides of a linked program: each request crosses from the program's
// machine and current directory to the game's and back, as it would cross
// from one process to the other.
struct Link {
  Machine& game;
  SiblingServer server;
  std::string gameCwd, programCwd;
};

rpgpc_reply serveLinked(void* context, const rpgpc_request* request) {
  Link& link = *static_cast<Link*>(context);
  Machine& program = machine();
  auto backToProgram = [&] {
    enter(link.programCwd);
    setMachine(&program);
  };
  enter(link.gameCwd);
  setMachine(&link.game);
  rpgpc_reply reply;
  try {
    reply = link.server.serve(reinterpret_cast<const uint8_t*>(request), sizeof *request);
  } catch (const ProgramExit& e) {
    backToProgram();
    throw LinkedGameEnded{e.status};
  }
  backToProgram();
  return reply;
}

}  // namespace

const LinkedProgram* LinkedPrograms::find(std::string_view name) const {
  std::string wanted = upperCase(std::string(name));
  for (const LinkedProgram& p : table_)
    if (upperCase(p.name) == wanted) return &p;
  return nullptr;
}

bool LinkedPrograms::run(Machine& game, const ProgramCall& call) const {
  game.noteProgramEnd(std::nullopt);
  if (!call.file.empty()) return false;
  const LinkedProgram* program = find(call.name);
  if (!program) return false;
  // The page's linked programs are the kit's standard ones: the trace says
  // so as the game's own interpreter says it for a started one.
  if (game.tracing()) game.trace("program", traceQuote(call.name).append(" standard"));
  std::vector<std::string> argv{call.name};
  argv.insert(argv.end(), call.arguments.begin(), call.arguments.end());
  game.noteProgramEnd(ProgramEnd{call.name, runLinkedProgram(*program, argv, call.name)});
  return true;
}

int runLinkedProgram(const LinkedProgram& program, const std::vector<std::string>& argv,
                     const std::string& name) {
  Machine& game = machine();
  // As before a started program: the trace so far is out, a stop is heeded.
  game.flushTrace();
  game.endIfAsked();

  // The program's own world: a fresh program state, the game directory as
  // its current directory, its own atexit list.
  ProgramState gameState = std::move(state);
  state = ProgramState{};
  const std::string gameDir = gameDirectory();
  const std::string gameCwd = currentDirectory();
  // A program's PC has no block of its own: what it runs gets no connection.
  std::optional<Link> link;
  if (SiblingBlock* shared = game.siblingBlock()) {
    rpgpc_block* block = &shared->block();
    link.emplace(Link{game, SiblingServer(game, *block, name), gameCwd, gameDir});
    rpgpc_link_game(block, serveLinked, &*link);
  }
  enter(gameDir);
  std::vector<void (*)()> functions;
  std::vector<void (*)()>* outerAtExit = std::exchange(atExit, &functions);

  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  int status = 0;
  std::optional<int> gameEnded;
  try {
    try {
      status = program.main(static_cast<int>(args.size()), pointers.data());
    } catch (const LinkedProgramExit& e) {
      status = e.status;
    } catch (const ProgramExit& e) {
      status = e.status;  // the program's own end, let out of its main
    }
    // As exit runs them, last registered first; they may still ask the game.
    while (!functions.empty()) {
      auto f = functions.back();
      functions.pop_back();
      try {
        f();
      } catch (const LinkedProgramExit& e) {
        status = e.status;
      }
    }
    // The connection ends with the program, as at its exit.
    detachFromGame();
    rpgpc_detach();
  } catch (const LinkedGameEnded& e) {
    gameEnded = e.status;
  }
  // After the game's end nothing more is sent; the program's side is let go.
  rpgpc_unlink_game();
  detachFromGame();
  atExit = outerAtExit;

  // The game's world again.
  setMachine(&game);
  state = std::move(gameState);
  setGameDirectory(gameDir);
  enter(gameCwd);
  if (gameEnded) game.exitProcess(*gameEnded);
  // The trace's detach, with the status, as at a program's end.
  if (link) link->server.end(programEndWords(ProgramEnd{name, status}));
  return status;
}

extern "C" [[noreturn]] void rpgpc_linked_exit(int status) { throw LinkedProgramExit{status}; }

extern "C" int rpgpc_linked_atexit(void (*function)(void)) {
  if (!atExit) return -1;
  atExit->push_back(function);
  return 0;
}

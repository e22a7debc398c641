#include "rt/launcher.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "os/files/fileio.h"
#include "os/files/gamefiles.h"
#include "pc/machine.h"
#include "rt/errors.h"
#include "rt/state.h"
#include "rt/textops.h"
#include "rt/trace.h"

// No shell ever sees a command line: parts of it come from data files (a
// village record), so nothing in it may redirect, chain or substitute.
// Without COMSPEC our own small interpreter stands in for the DOS one: it
// knows copy, and runs any other first word as a program of the game
// directory, or else a standard program, with the rest of the line as its
// one argument. Which kind of
// program that is (a process, or one linked into the page) is the host's.

namespace {

// Failure locations: 0001 is runCommand (see rt/errors.cpp for the scheme).
constexpr const char* launchModule = "LAUNCH";
constexpr std::size_t maxCommandLine = 124;

[[noreturn]] void illegalCall(unsigned location, const std::string& line, std::string reason) {
  fatalError(ErrorKind::illegalFunctionCall, launchModule, location, "runCommand", line,
             std::move(reason));
}

// The interpreter's failures go where the host reports (standard error).
void say(const std::string& text) { machine().host().report(text); }

// The copy's words are the DOS command's chatter, said at every New Game and
// Load: the trace keeps them (--trace asks for them), nothing else shows them.
void copySays(const std::string& text) { traceEvent("copy", traceQuote(text)); }

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while ((i = text.find_first_not_of(' ', i)) != std::string::npos) {
    std::size_t end = text.find(' ', i);
    out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

// copy SOURCE DEST: a byte-for-byte copy of one game file, reported as the
// DOS copy command does.
void copyCommand(const std::string& arguments) {
  std::vector<std::string> names = words(arguments);
  if (names.empty()) return copySays("Required parameter missing");
  if (names.size() > 2) return copySays("Too many parameters - " + names[2]);
  const std::string& source = names[0];
  std::string dest = names.size() == 2 ? names[1] : ".";
  ResolvedPath from = resolveGameFile(source);
  std::string bytes;
  if (from.status != PathStatus::found || !readGameFile(source, bytes).ok())
    return copySays("File not found - " + source);
  // Into a folder, the copy keeps the source's name.
  ResolvedPath to = resolveGameFile(dest);
  if (dest == "." || (to.status == PathStatus::found && isHostFolder(to.hostPath))) {
    std::size_t cut = source.find_last_of("\\/");
    dest = (dest == "." ? "" : dest + "\\") + source.substr(cut == std::string::npos ? 0 : cut + 1);
    to = resolveGameFile(dest);
  }
  if (to.status == PathStatus::found && to.hostPath == from.hostPath) {
    copySays("File cannot be copied onto itself");
    return copySays("        0 file(s) copied");
  }
  if (!replaceGameFile(dest, bytes).ok()) {
    copySays("File creation error - " + dest);
    return copySays("        0 file(s) copied");
  }
  copySays("        1 file(s) copied");
}

// "fight" ended with status 3; "fight" was ended by signal 9 (Killed).
void noteProgramEnd(const std::optional<ProgramEnd>& end) {
  if (!end) return;
  if (end->signal)
    state.lastProgramEnd = traceQuote(end->name) + " was ended by signal " +
                           std::to_string(end->signal) + " (" + strsignal(end->signal) + ")";
  else
    state.lastProgramEnd = traceQuote(end->name) + " ended with status " + std::to_string(end->status);
}

void builtInInterpreter(const std::string& line) {
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return;  // an empty command does nothing
  std::size_t blank = line.find(' ', start);
  std::string first = line.substr(start, blank - start);
  if (upperCase(first) == "COPY")
    return copyCommand(blank == std::string::npos ? std::string() : line.substr(blank + 1));
  // As a command search path goes on after the current folder: the game
  // directory's program by that name, else the kit's standard one. Where
  // neither is, only a host with programs of its own (the page's, linked
  // in) runs one, by the name, and says so in the trace.
  ProgramCall call{.file = programIn(gameDirectory(), first), .name = first,
                   .directory = gameDirectory()};
  if (!call.file.empty()) {
    traceEvent("program", traceQuote(first).append(" game"));
  } else {
    call.file = programIn(state.standardPrograms, first);
    if (!call.file.empty()) traceEvent("program", traceQuote(first).append(" standard"));
  }
  // The argument is the rest of the line exactly, trailing blanks included.
  if (blank != std::string::npos) call.arguments.push_back(line.substr(blank + 1));
  if (!machine().host().runProgram(call)) return say("Bad command or file name");
  noteProgramEnd(machine().lastProgramEnd());
}

}  // namespace

std::string programIn(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty() || name == "." || name == "..") return {};
  if (name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos) return {};
  ResolvedPath r = resolveFileIn(folder, name);
  if (r.status != PathStatus::found || !isHostProgram(r.hostPath)) return {};
  return r.hostPath;
}

void runCommand(const std::string& commandLine) {
  if (commandLine.size() > maxCommandLine)
    illegalCall(0x00010001, commandLine,
                "a command line of " + std::to_string(commandLine.size()) +
                    " characters; at most 124 fit");
  traceEvent("exec", traceQuote(commandLine));
  state.lastProgramEnd.clear();
  const char* comspec = std::getenv("COMSPEC");
  if (!comspec) return builtInInterpreter(commandLine);
  // The interpreter is a host program; a relative name counts from here,
  // not from the folder it runs in.
  std::string interpreter = comspec;
  if (!interpreter.empty() && interpreter[0] != '/') {
    std::error_code ec;
    interpreter = (std::filesystem::current_path(ec) / interpreter).string();
  }
  // The program that may attach is the one the line names, not the interpreter.
  std::vector<std::string> named = words(commandLine);
  if (interpreter.empty() ||
      !machine().host().runProgram({.file = interpreter,
                                    .name = named.empty() ? std::string() : named[0],
                                    .arguments = {"/C", commandLine},
                                    .directory = gameDirectory()}))
    illegalCall(0x00010002, commandLine,
                std::string("COMSPEC \"") + comspec + "\" could not be started");
  noteProgramEnd(machine().lastProgramEnd());
}

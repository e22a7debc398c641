/*
 * Runs programs as child processes for the tests and reads directory trees for comparison. The
 * runTool that takes options does the work, and the other overload and runRpgtool only prepare its
 * arguments. The child writes to files that are read after it has ended, so long output cannot
 * block it as a full pipe would.
 */
#include "tests/tools/tools_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

std::string toolPath(const std::string& name) { return std::string(RPG_BUILD_DIR) + "/" + name; }

ToolRun runTool(const std::vector<std::string>& argv, const std::string& cwd, std::size_t memoryLimit) {
  ToolRunOptions options;
  options.cwd = cwd;
  options.memoryLimit = memoryLimit;
  return runTool(argv, options);
}

// Status 126 means the child could not be set up, 127 that the program could not be started. If
// fork fails or a signal ends the child, status keeps its initial value. argv[0] must be a path,
// as execve does not search PATH.
ToolRun runTool(const std::vector<std::string>& argv, const ToolRunOptions& options) {
  const std::string& cwd = options.cwd;
  const std::size_t memoryLimit = options.memoryLimit;
  ToolRun r;
  TempDir capture;
  std::string outPath = options.outputTo.empty() ? capture / "out" : options.outputTo;
  std::string errPath = capture / "err";
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child's environment, made before the fork.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(*e);
  std::string asanOptions = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves far more address space than RLIMIT_AS would allow, so here single
  // allocations are capped instead, in megabytes: 67108864 >> 20 = 64.
  if (memoryLimit)
    asanOptions += (asanOptions.empty() ? "" : ":") + std::string("max_allocation_size_mb=") +
                   std::to_string(memoryLimit >> 20);
#endif
  if (!asanOptions.empty()) env.push_back("ASAN_OPTIONS=" + asanOptions);
  std::vector<char*> envp;
  // Taken once env is complete, since a later push_back could move the strings.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    // A given outputTo must already exist; it is neither created nor emptied.
    int out = options.outputTo.empty() ? open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                       : open(outPath.c_str(), O_WRONLY);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
#if !defined(__SANITIZE_ADDRESS__)
    rlimit limit{memoryLimit, memoryLimit};
    if (memoryLimit && setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
#endif
    // The alarm outlasts execve.
    if (options.watchdogSeconds) alarm(options.watchdogSeconds);
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated.
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (options.outputTo.empty()) r.output = readText(outPath);
  r.error = readText(errPath);
  return r;
}

// Sorted, because directory order is unspecified. Empty directories leave no entry.
std::vector<std::pair<std::string, Bytes>> treeContents(const std::string& dir) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      files.emplace_back(fs::relative(e.path(), dir).string(), readFile(e.path().string()));
  std::sort(files.begin(), files.end());
  return files;
}

ToolRun runRpgtool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {toolPath("rpgtool")};
  argv.insert(argv.end(), args.begin(), args.end());
  return runTool(argv);
}

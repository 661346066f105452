// Tests that run inside a stand-in game process under Wine, with the module's code linked in.
// State the module keeps for the life of the process is tested in child processes: a child is
// this same program started again with --child NAME (and --build), running one registered function.
#pragma once

#include <functional>
#include <string>

namespace quellix {

struct child_result {
  int status;
  std::string output;  // what the child wrote to stdout and stderr
};

// Runs the child function registered as `name` in a new process of the given build. `extra`
// is appended to the child's command line (it stays there, as a game option would).
child_result run_child(const char* name, const char* build = "steam", const std::string& extra = "");

// Runs a command line, collecting what it writes to stdout and stderr.
child_result run_process(std::string command);

struct sandbox_child {
  sandbox_child(const char* name, std::function<int()> body);
};

// Registers a child process body: SANDBOX_CHILD(name) { ...; return 0; }
#define SANDBOX_CHILD(name)                                      \
  static int child_##name();                                     \
  static const sandbox_child register_##name(#name, child_##name); \
  static int child_##name()

// Files beside this executable (the module's directory in these tests).
std::string beside_exe(const char* name);
std::string read_file(const std::string& path);       // bytes; "" when missing
std::string read_text_file(const std::string& path);  // text mode: the log's CR LF read as LF
void write_file(const std::string& path, const std::string& bytes);
void remove_file(const std::string& path);
bool file_exists(const std::string& path);

}  // namespace quellix

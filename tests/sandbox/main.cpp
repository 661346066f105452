#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sandbox/engine/engine.h"
#include "sandbox/process/clean_profile.h"
#include "sandbox/process/crash_report.h"
#include "tests/sandbox/sandbox_test.h"

namespace quellix {
namespace {

std::map<std::string, std::function<int()>>& children() {
  static std::map<std::string, std::function<int()>> all;
  return all;
}

std::string exe_path() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

}  // namespace

sandbox_child::sandbox_child(const char* name, std::function<int()> body) { children()[name] = std::move(body); }

std::string beside_exe(const char* name) {
  std::string dir = exe_path();
  return dir.substr(0, dir.find_last_of('\\') + 1) + name;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  return text.str();
}

std::string read_text_file(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void remove_file(const std::string& path) { DeleteFileA(path.c_str()); }
bool file_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The command line is UTF-8 and goes through the wide call: a tool started with a path outside
// the code page gets that path, not "?" in its place.
child_result run_process(std::string command) {
  child_result result{-1, ""};
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const int units = MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, nullptr, 0);
  std::wstring line(static_cast<std::size_t>(units > 0 ? units : 1), L'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, line.data(), units);
  BOOL started = FALSE;
  DWORD start_error = 0;
  // Under a heavy load Wine now and then fails to start a process with ERROR_INTERNAL_ERROR before
  // any of it ran; that is the host's hiccup, not the child's, so it is tried again (and said).
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) {
      std::printf("[ note ] CreateProcessW failed with error %lu; starting the child again: %s\n", start_error,
                  command.c_str());
      std::fflush(stdout);
      Sleep(250 * attempt);
    }
    started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    start_error = started ? 0 : GetLastError();
    if (started || start_error != ERROR_INTERNAL_ERROR) break;
  }
  CloseHandle(write_end);
  if (!started) {
    // Said, so that a child that never ran is told apart from one that failed without a word.
    result.output = "CreateProcessW failed with error " + std::to_string(start_error) + " for: " + command;
  }
  if (started) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) result.output.append(buffer, n);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(read_end);
  return result;
}

child_result run_child(const char* name, const char* build, const std::string& extra) {
  std::string command = "\"" + exe_path() + "\" --child " + name + " --build " + build;
  if (!extra.empty()) command += " " + extra;
  return run_process(command);
}

// The module is linked into this program, but in the game it is a DLL: when the game ends, the
// system stops the module's threads (the index worker is never joined) before the DLL's globals
// are destroyed. Returning from main would destroy them first, under a worker that may still be
// logging or scanning: a log line written to a freed path, a crash after the last test. So the
// program ends as the game's process does, its output flushed first.
[[noreturn]] void end_as_the_game_does(int status) {
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace quellix

int main(int argc, char** argv) {
  install_crash_report("sandbox_tests");
  use_game_folder_profile();
  game_build build = game_build::steam;
  const char* child = nullptr;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--child") == 0) child = argv[i + 1];
    if (std::strcmp(argv[i], "--build") == 0 && !parse_game_build(argv[i + 1], &build)) return 2;
  }
  sandbox_start(build);
  if (child) {
    auto found = quellix::children().find(child);
    if (found == quellix::children().end()) {
      std::fprintf(stderr, "no child %s\n", child);
      return 2;
    }
    quellix::end_as_the_game_does(found->second());
  }
  testing::InitGoogleTest(&argc, argv);
  quellix::end_as_the_game_does(RUN_ALL_TESTS());
}

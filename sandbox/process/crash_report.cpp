#include "sandbox/process/crash_report.h"

#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstring>

namespace {

// Filled at install: the filter may run on a broken heap or an overflowed stack, so it neither
// allocates nor formats with the C runtime, and it takes no loader lock (the faulting code may
// be the one holding it): module names come from the images' own export directories.
char program_name[32] = "?";
char exe_name[64] = "?";
const unsigned char* exe_base = nullptr;
volatile LONG reporting = 0;

struct line_buffer {
  char text[320];
  std::size_t length = 0;

  void add(const char* s) {
    while (*s && length + 1 < sizeof text) text[length++] = *s++;
  }
  void add_hex(std::uint64_t value, int min_digits) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value && n < 16);
    while (n < min_digits) digits[n++] = '0';
    while (n > 0 && length + 1 < sizeof text) text[length++] = digits[--n];
  }
};

void copy_name(char* out, std::size_t size, const char* from, std::size_t from_size) {
  std::size_t n = 0;
  while (n + 1 < size && n < from_size && from[n] > 0x20 && from[n] < 0x7F) {
    out[n] = from[n];
    ++n;
  }
  out[n] = '\0';
}

// The name an image gives itself in its export directory; false when it has none.
bool image_name(const unsigned char* base, char* out, std::size_t size) {
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 || dos->e_lfanew > 4096) return false;
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return false;
  const std::uint32_t image_size = nt->OptionalHeader.SizeOfImage;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (!dir.VirtualAddress || dir.VirtualAddress >= image_size ||
      image_size - dir.VirtualAddress < sizeof(IMAGE_EXPORT_DIRECTORY)) {
    return false;
  }
  auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  if (!exports->Name || exports->Name >= image_size) return false;
  copy_name(out, size, reinterpret_cast<const char*>(base + exports->Name), image_size - exports->Name);
  return out[0] != '\0';
}

void add_place(line_buffer& line, const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  if (!VirtualQuery(address, &info, sizeof info) || info.Type != MEM_IMAGE) {
    line.add(" in no module");
    return;
  }
  auto base = static_cast<const unsigned char*>(info.AllocationBase);
  char name[64];
  if (base == exe_base) std::memcpy(name, exe_name, sizeof name);
  else if (!image_name(base, name, sizeof name)) std::memcpy(name, "an unnamed module", 18);
  line.add(" in ");
  line.add(name);
  line.add("+0x");
  line.add_hex(static_cast<const unsigned char*>(address) - base, 1);
}

[[noreturn]] void end_with_line(line_buffer& line) {
  line.add("\r\n");  // the C runtime's text mode would have written CR LF too
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.text, static_cast<DWORD>(line.length), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), crash_status);
  ExitProcess(crash_status);  // not reached
}

// One line however many threads fault at once: the first reports and ends the process.
void wait_for_the_first_report() {
  if (InterlockedExchange(&reporting, 1) != 0) Sleep(INFINITE);
}

LONG WINAPI report_exception(EXCEPTION_POINTERS* pointers) {
  wait_for_the_first_report();
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  line_buffer line;
  line.add(program_name);
  line.add(": crash: exception ");
  line.add_hex(record->ExceptionCode, 8);
  line.add(" at ");
  line.add_hex(reinterpret_cast<std::uintptr_t>(record->ExceptionAddress), 16);
  add_place(line, record->ExceptionAddress);
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    ULONG_PTR kind = record->ExceptionInformation[0];
    line.add(kind == 1 ? " (writing " : kind == 8 ? " (executing " : " (reading ");
    line.add_hex(record->ExceptionInformation[1], 16);
    line.add(")");
  }
  end_with_line(line);
}

// abort(): an uncaught C++ exception, a Lua panic, a failed check of the C runtime.
void report_abort(int) {
  wait_for_the_first_report();
  line_buffer line;
  line.add(program_name);
  line.add(": crash: abort");
  end_with_line(line);
}

}  // namespace

void install_crash_report(const char* program) {
  copy_name(program_name, sizeof program_name, program, std::strlen(program));
  exe_base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const char* base_name = std::strrchr(path, '\\');
  base_name = base_name ? base_name + 1 : path;
  copy_name(exe_name, sizeof exe_name, base_name, std::strlen(base_name));
  // No dialog and no debugger: Wine starts winedbg for an unhandled exception unless told not to.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(report_exception);
  std::signal(SIGABRT, report_abort);
}

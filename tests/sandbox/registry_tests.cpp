#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/registry/utoc_writer.h"
#include "sandbox/engine/registry.h"
#include "exports/handler_table.h"
#include "host/lock.h"
#include "host/module.h"
#include "registry/worlds.h"
#include "tests/sandbox/index_wait.h"
#include "tests/sandbox/sandbox_test.h"
#include "tests/simulation/sandbox_support.h"

extern "C" int quellix_map_registry_open(void*);
extern "C" int quellix_map_registry_rescan(void*);
extern "C" int quellix_worlds_known(void*);

namespace quellix {
namespace {

using quellix::test::container_with;

std::string paks() {
  ensure_started();
  return paks_dir();
}

// Empties the pak folder, then writes each container (file name, paths inside it).
void lay_out_paks(const std::vector<std::pair<std::string, std::vector<std::string>>>& containers) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((paks() + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) remove_file(paks() + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  for (const auto& [name, paths] : containers) {
    auto bytes = container_with(paths).encode();
    write_file(paks() + name, std::string(bytes.begin(), bytes.end()));
  }
}


std::string query(const std::string& request) {
  write_file(beside_exe("world_request.txt"), request);
  quellix_worlds_known(nullptr);
  return read_file(beside_exe("world_reply.txt"));
}

std::string query_in_memory(const std::string& request) {
  return run_handler(*find_handler("quellix_worlds_known"), request);
}

std::string lookup(const std::wstring& name) {
  std::wstring path = sandbox_lookup_package(name);
  return std::string(path.begin(), path.end());
}

#define CHILD_CHECK(condition)                                                 \
  do {                                                                         \
    if (!(condition)) {                                                        \
      std::printf("%s:%d: %s\nlog:\n%s\n", __FILE__, __LINE__, #condition, log_text().c_str()); \
      return 1;                                                                \
    }                                                                          \
  } while (0)

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void expect_child(const char* name, const char* build = "steam") {
  child_result child = run_child(name, build);
  EXPECT_EQ(child.status, 0) << name << ":\n" << child.output;
}

SANDBOX_CHILD(open_unknown_build) {
  clear_log();
  void* before = sandbox_registry_table()[sandbox_lookup_entry];
  open_index();
  CHILD_CHECK(log_text() ==
              "refused: exe timestamp 5ca1ab1e is no build we have addresses for; the RVAs would be wrong\n");
  CHILD_CHECK(sandbox_registry_table()[sandbox_lookup_entry] == before && !index_open);
  return 0;
}

SANDBOX_CHILD(open_without_manager) {
  lay_out_paks({{"a.utoc", {"Maps/Arena.umap"}}});
  clear_log();
  sandbox_set_asset_registry_mode("no-manager");
  open_index();
  CHILD_CHECK(log_text() == "exe: Steam CU4\nAssetRegistry module not found (manager 0000000000000000)\n");
  CHILD_CHECK(query("Arena\n") == "error the world index is not open");
  clear_log();
  rescan_index();  // closed: does nothing, and says why
  CHILD_CHECK(world_count() == 0);
  CHILD_CHECK(log_text() == "rescan: the world index is not open\n");
  return 0;
}

SANDBOX_CHILD(open_without_module) {
  clear_log();
  sandbox_set_asset_registry_mode("no-module");
  open_index();
  std::string log = log_text();
  CHILD_CHECK(contains(log, "AssetRegistry module not found (manager 0000000"));
  CHILD_CHECK(!contains(log, "(manager 0000000000000000)"));
  CHILD_CHECK(sandbox_registry_table()[sandbox_lookup_entry] == sandbox_engine_lookup() && !index_open);
  return 0;
}

SANDBOX_CHILD(open_without_registry) {
  clear_log();
  sandbox_set_asset_registry_mode("no-registry");
  open_index();
  CHILD_CHECK(log_text() == "exe: Game Pass CU4\nAssetRegistry module has no registry\n");
  CHILD_CHECK(sandbox_registry_table()[sandbox_lookup_entry] == sandbox_engine_lookup() && !index_open);
  return 0;
}

TEST(RegistryOpen, RefusesWithoutTouchingTheRegistry) {
  expect_child("open_unknown_build", "unknown");
  expect_child("open_without_manager");
  expect_child("open_without_module");
  expect_child("open_without_registry", "gamepass");
}

SANDBOX_CHILD(open_and_wrap) {
  lay_out_paks({{"pakchunk1.utoc", {"Maps/Test/Arena.umap", "Maps/Test/Arena.uasset", "Maps/Other/MainMenu.umap"}},
                {"pakchunk2.utoc", {"Maps/Test/Arena.umap", "Maps/B/Canyon.UMAP"}}});
  clear_log();
  open_index();
  std::string log = log_text();
  CHILD_CHECK(contains(log, "exe: Steam CU4\n"));
  CHILD_CHECK(contains(log, "pakchunk1.utoc: 2 world(s) indexed\n"));
  CHILD_CHECK(contains(log, "pakchunk2.utoc: 1 world(s) indexed\n"));  // Arena was already known
  CHILD_CHECK(contains(log, "2 container(s) scanned, 3 world(s) known\n"));
  CHILD_CHECK(contains(log, "vtable rva "));
  CHILD_CHECK(contains(log, ": GetFirstPackageByName wrapped\n"));
  CHILD_CHECK(index_open == 1);

  // The wrap went into read-only memory and left it read-only.
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(sandbox_registry_table() + sandbox_lookup_entry, &info, sizeof info);
  CHILD_CHECK(info.Protect == PAGE_READONLY);
  CHILD_CHECK(sandbox_registry_table()[sandbox_lookup_entry] != sandbox_engine_lookup());

  // The engine answers what it knows, even when a container holds a world of that name.
  clear_log();
  CHILD_CHECK(lookup(L"MainMenu") == "/Game/Maps/MainMenu");
  CHILD_CHECK(lookup(L"arena") == "/Game/Maps/Test/Arena");
  CHILD_CHECK(lookup(L"Canyon") == "/Game/Maps/B/Canyon");
  CHILD_CHECK(lookup(L"Nowhere") == "");
  CHILD_CHECK(log_text() ==
              "arena -> /Game/Maps/Test/Arena (container map)\n"
              "Canyon -> /Game/Maps/B/Canyon (container map)\n"
              "Nowhere -> not a shipped package and not in any container\n");

  clear_log();
  open_index();
  CHILD_CHECK(log_text() == "already open\n");
  return 0;
}

TEST(RegistryOpen, WrapsTheLookupAndAnswersFromTheContainers) { expect_child("open_and_wrap"); }

SANDBOX_CHILD(wrapper_limits) {
  std::string long_name(127, 'L');
  std::string fits(126, 'F');
  lay_out_paks({{"a.utoc", {"Maps/" + long_name + ".umap", "Maps/" + fits + ".umap"}}});
  open_index();
  // A table can hold a short name of 127 characters, but the wrapper never looks one up.
  CHILD_CHECK(lookup(std::wstring(long_name.begin(), long_name.end())) == "");
  CHILD_CHECK(lookup(std::wstring(fits.begin(), fits.end())) == "/Game/Maps/" + fits);
  CHILD_CHECK(lookup(L"") == "");

  // The engine's return value comes back unchanged through the wrap.
  using lookup_fn = std::uintptr_t (*)(void*, sandbox_name*, const void*);
  struct { const wchar_t* text; std::int32_t length; } name{L"Nope", 4};
  sandbox_name result{0, 0};
  auto wrapped = reinterpret_cast<lookup_fn>(sandbox_registry_table()[sandbox_lookup_entry]);
  CHILD_CHECK(wrapped(nullptr, &result, &name) == sandbox_lookup_value(false));
  name = {L"MainMenu", 8};
  CHILD_CHECK(wrapped(nullptr, &result, &name) == sandbox_lookup_value(true));
  CHILD_CHECK(wrapped(nullptr, &result, nullptr) == sandbox_lookup_value(false));

  // The engine hands over a view that need not end where the name does: its length decides.
  std::wstring longer(fits.begin(), fits.end());
  longer += L"Tail";
  name = {longer.c_str(), 126};
  result = {0, 0};
  wrapped(nullptr, &result, &name);
  CHILD_CHECK(sandbox_name_text(result) == L"/Game/Maps/" + std::wstring(fits.begin(), fits.end()));

  // Misses are logged fifty times per process, then no more.
  clear_log();
  for (int i = 0; i < 60; ++i) lookup(L"Missing" + std::to_wstring(i));
  std::string log = log_text();
  CHILD_CHECK(contains(log, "Missing48 -> not a shipped"));  // the 50th miss: "Nope" above was the first
  CHILD_CHECK(!contains(log, "Missing49 ->"));
  return 0;
}

TEST(PackageNameWrapper, LengthLimitsReturnValueAndMissReports) { expect_child("wrapper_limits"); }

// Runs a lookup on a thread of its own, as an engine thread asks; true when it returned within the
// time limit.
bool lookup_returns(const wchar_t* name, std::string& answer) {
  struct call {
    const wchar_t* name;
    std::string* answer;
  } args{name, &answer};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<call*>(p);
        *c->answer = lookup(c->name);
        return 0;
      },
      &args, 0, nullptr);
  if (!thread) return false;
  const bool returned = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
  if (!returned) {
    // Let it finish before `args` goes: the caller releases the log, and the test fails anyway.
    LeaveCriticalSection(&log_lock());
    WaitForSingleObject(thread, INFINITE);
    EnterCriticalSection(&log_lock());
  }
  CloseHandle(thread);
  return returned;
}

// The file as it is now, without writing what is queued: what the log writer has done alone.
std::string log_on_disk() { return read_text_file(beside_exe("map_registry.log")); }

SANDBOX_CHILD(lookup_while_log_busy) {
  lay_out_paks({{"a.utoc", {"Maps/Test/Arena.umap"}}});
  open_index();
  clear_log();
  log_line("before");
  std::string answer;
  {
    lock_hold busy(log_lock());  // another thread's append, taking as long as the file makes it
    CHILD_CHECK(lookup_returns(L"Arena", answer));
    CHILD_CHECK(answer == "/Game/Maps/Test/Arena");
    CHILD_CHECK(log_on_disk() == "before\n");
  }
  // The writer writes it without being asked.
  const std::string expected = "before\nArena -> /Game/Maps/Test/Arena (container map)\n";
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (log_on_disk() != expected && GetTickCount64() < deadline) SwitchToThread();
  CHILD_CHECK(log_on_disk() == expected);

  // A queue that fills while the log is held: what fits is written in order, the rest counted
  // where it would have stood, and lines after it follow.
  clear_log();
  constexpr int lookups = 3000;  // more lines than the queue holds
  {
    lock_hold busy(log_lock());
    for (int i = 0; i < lookups; ++i) lookup(L"Arena");
    log_line_later("last queued");
  }
  log_line("after");
  const std::string log = log_text();
  const std::string line = "Arena -> /Game/Maps/Test/Arena (container map)\n";
  std::size_t at = 0;
  int written = 0;
  while (log.compare(at, line.size(), line) == 0) {
    at += line.size();
    ++written;
  }
  CHILD_CHECK(written > 0 && written < lookups);
  CHILD_CHECK(log.substr(at) == std::to_string(lookups - written + 1) +
                                     " log line(s) dropped: the log could not keep up\nafter\n");
  return 0;
}

TEST(PackageNameWrapper, LookupNeverWaitsForTheLog) { expect_child("lookup_while_log_busy"); }

SANDBOX_CHILD(world_query) {
  lay_out_paks({{"a.utoc", {"Maps/Test/Arena.umap", "Maps/" + std::string(127, 'x') + ".umap",
                            "Maps/Long/ArenaXL.umap", "Maps/Some-Name.umap"}}});
  open_index();
  struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {"ARENA\r\n", "ok\nARENA 1\n"},
      {"Arena\nArena\n", "ok\nArena 1\nArena 1\n"},
      {"\n \r\n   \n", "ok\n"},
      {"", "ok\n"},
      {"Arena  \t\n", "ok\n"},                                  // a tab is not trimmed: not a name
      {"rena\nArenaXL\nnope\n", "ok\nrena 0\nArenaXL 1\nnope 0\n"},  // the tail of a name is not the name
      {"Some-Name\nSome.Name\nA/B\ncaf\xc3\xa9\n", "ok\n"},
      {std::string(127, 'x') + "\n" + std::string(128, 'x') + "\n", "ok\n" + std::string(127, 'x') + " 1\n"},
      // A line is a name whole or not at all: no piece of a long line is looked up.
      {std::string(159, 'y') + "Arena\n", "ok\n"},
      {std::string(5000, 'z') + "\nArena\n", "ok\nArena 1\n"},
      {std::string("Are\0na\nArena\n", 13), "ok\nArena 1\n"},
  };
  for (const auto& c : cases) {
    std::string from_file = query(c.request);
    std::string from_memory = query_in_memory(c.request);
    if (from_file != c.reply || from_memory != c.reply) {
      std::printf("request [%s]: file [%s] memory [%s] wanted [%s]\n", c.request.c_str(), from_file.c_str(),
                  from_memory.c_str(), c.reply.c_str());
      return 1;
    }
  }
  clear_log();
  query(std::string(128, 'x') + "\nArena\n" + std::string(5000, 'z') + "\n");
  CHILD_CHECK(log_text() ==
              "world query: line 1 is longer than 127 bytes; not looked up\n"
              "world query: line 3 is longer than 127 bytes; not looked up\n");
  remove_file(beside_exe("world_request.txt"));
  quellix_worlds_known(nullptr);
  CHILD_CHECK(read_file(beside_exe("world_reply.txt")) == "error no world_request.txt");
  return 0;
}

TEST(WorldQuery, AnswersEachAcceptableLine) { expect_child("world_query"); }

SANDBOX_CHILD(world_query_long_reply) {
  lay_out_paks({{"a.utoc", {"Maps/" + std::string(120, 'w') + ".umap", "Maps/Test/Name00007.umap"}}});
  open_index();
  // Replies far past 32 KiB are whole: 300 answers of 123 bytes in memory, and 5,001 names of a
  // request file, each answered on its own line.
  std::string line = std::string(120, 'w') + "\n";
  std::string request, expected = "ok\n";
  for (int i = 0; i < 300; ++i) request += line, expected += std::string(120, 'w') + " 1\n";
  CHILD_CHECK(query_in_memory(request) == expected);
  request.clear();
  expected = "ok\n";
  for (int i = 0; i < 5001; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Name%05d", i);
    request += std::string(name) + "\n";
    expected += std::string(name) + (i == 7 ? " 1\n" : " 0\n");
  }
  CHILD_CHECK(query(request) == expected);
  return 0;
}

TEST(WorldQuery, EveryLineIsAnsweredWhateverTheReplysSize) { expect_child("world_query_long_reply"); }

SANDBOX_CHILD(empty_index) {
  lay_out_paks({});
  clear_log();
  open_index();
  CHILD_CHECK(contains(log_text(), "no containers under " + paks() + "\n"));
  CHILD_CHECK(index_open == 1);
  remove_file(beside_exe("world_request.txt"));  // the state checks come first
  quellix_worlds_known(nullptr);
  CHILD_CHECK(read_file(beside_exe("world_reply.txt")) == "error no world is indexed");
  return 0;
}

TEST(WorldQuery, AnOpenIndexWithoutWorlds) { expect_child("empty_index"); }

SANDBOX_CHILD(rescan) {
  lay_out_paks({{"a.utoc", {"Maps/Arena.umap"}}});
  open_index();
  CHILD_CHECK(query("Arena\nCanyon\n") == "ok\nArena 1\nCanyon 0\n");
  lay_out_paks({{"b.utoc", {"Maps/Canyon.umap"}}});
  rescan_index();
  CHILD_CHECK(query("Arena\nCanyon\n") == "ok\nArena 0\nCanyon 1\n");
  CHILD_CHECK(lookup(L"Canyon") == "/Game/Maps/Canyon");
  return 0;
}

TEST(Rescan, RefillsTheTable) { expect_child("rescan"); }

// Sets a file's last-write time `seconds` into the past, as an installed game's files have it.
bool age_file(const std::string& path, long long seconds) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
  t.QuadPart -= ULONGLONG(seconds) * 10000000;
  FILETIME then{t.LowPart, t.HighPart};
  bool set = SetFileTime(file, nullptr, nullptr, &then);
  CloseHandle(file);
  return set;
}

// A rescan reads only the containers whose listing changed, and logs and answers as a scan of
// them all: a rewrite at the same size with a new time, a container sorted before the others
// taking a world over, one removed.
SANDBOX_CHILD(rescan_after_changes) {
  lay_out_paks({{"b.utoc", {"Maps/Arena.umap", "Maps/Basin.umap"}}, {"c.utoc", {"Maps/Canyon.umap"}}});
  CHILD_CHECK(age_file(paks() + "b.utoc", 3600) && age_file(paks() + "c.utoc", 3600));
  open_index();
  auto b = container_with({"Maps/Arena.umap", "Maps/Bluff.umap"}).encode();  // the same size
  write_file(paks() + "b.utoc", std::string(b.begin(), b.end()));
  CHILD_CHECK(age_file(paks() + "b.utoc", 1800));
  auto a = container_with({"Maps/Canyon.umap"}).encode();
  write_file(paks() + "a.utoc", std::string(a.begin(), a.end()));
  clear_log();
  rescan_index();
  CHILD_CHECK(log_text() == "a.utoc: 1 world(s) indexed\nb.utoc: 2 world(s) indexed\n"
                            "3 container(s) scanned, 3 world(s) known\n");
  CHILD_CHECK(query("Arena\nBasin\nBluff\nCanyon\n") == "ok\nArena 1\nBasin 0\nBluff 1\nCanyon 1\n");
  remove_file(paks() + "a.utoc");
  clear_log();
  rescan_index();
  CHILD_CHECK(log_text() == "b.utoc: 2 world(s) indexed\nc.utoc: 1 world(s) indexed\n"
                            "2 container(s) scanned, 3 world(s) known\n");
  CHILD_CHECK(lookup(L"Canyon") == "/Game/Maps/Canyon" && lookup(L"Bluff") == "/Game/Maps/Bluff");
  return 0;
}

TEST(Rescan, ReadsWhatChangedAndAnswersAsAFullScan) { expect_child("rescan_after_changes"); }

// Containers mounted from a mod's folder are indexed after the pak folder's, in the order they
// were added, until dropped.
SANDBOX_CHILD(containers_mounted_elsewhere) {
  lay_out_paks({{"a.utoc", {"Maps/Arena.umap"}}});
  std::string mods = beside_exe("ModPaks\\");
  CreateDirectoryA(mods.c_str(), nullptr);
  auto first = container_with({"Maps/Arena.umap", "Maps/Mod1.umap"}).encode();
  auto second = container_with({"Maps/Mod1.umap", "Maps/Mod2.umap"}).encode();
  write_file(mods + "z_first.utoc", std::string(first.begin(), first.end()));
  write_file(mods + "b_second.utoc", std::string(second.begin(), second.end()));
  std::wstring wide_mods(mods.begin(), mods.end());
  CHILD_CHECK(add_mounted_container((wide_mods + L"z_first.utoc").c_str()));
  CHILD_CHECK(add_mounted_container((wide_mods + L"b_second.utoc").c_str()));
  CHILD_CHECK(!add_mounted_container((wide_mods + L"Z_FIRST.utoc").c_str()));  // listed already
  std::string in_folder = paks() + "a.utoc";
  CHILD_CHECK(!add_mounted_container(std::wstring(in_folder.begin(), in_folder.end()).c_str()));
  clear_log();
  open_index();
  std::string log = log_text();
  CHILD_CHECK(contains(log, "a.utoc: 1 world(s) indexed\n" + mods + "z_first.utoc: 1 world(s) indexed\n" + mods +
                                "b_second.utoc: 1 world(s) indexed\n3 container(s) scanned, 3 world(s) known\n"));
  CHILD_CHECK(query("Arena\nMod1\nMod2\n") == "ok\nArena 1\nMod1 1\nMod2 1\n");
  CHILD_CHECK(drop_mounted_container((wide_mods + L"z_first.utoc").c_str()));
  CHILD_CHECK(!drop_mounted_container((wide_mods + L"z_first.utoc").c_str()));
  clear_log();
  rescan_index();
  CHILD_CHECK(log_text() == "a.utoc: 1 world(s) indexed\n" + mods +
                                "b_second.utoc: 2 world(s) indexed\n2 container(s) scanned, 3 world(s) known\n");
  // With the pak folder empty, the others are still indexed.
  lay_out_paks({});
  clear_log();
  rescan_index();
  CHILD_CHECK(log_text() == "no containers under " + paks() + "\n" + mods +
                                "b_second.utoc: 2 world(s) indexed\n1 container(s) scanned, 2 world(s) known\n");
  CHILD_CHECK(lookup(L"Mod2") == "/Game/Maps/Mod2" && lookup(L"Arena").empty());
  return 0;
}

TEST(Rescan, ContainersMountedElsewhereComeAfterThePakFolders) { expect_child("containers_mounted_elsewhere"); }

SANDBOX_CHILD(table_full) {
  std::vector<std::string> paths;
  for (int i = 0; i < 8200; ++i) paths.push_back("Maps/W" + std::to_string(i) + ".umap");
  lay_out_paks({{"big.utoc", paths}});
  clear_log();
  open_index();
  rescan_index();
  std::string log = log_text();
  std::string full = "map table full at 8192; /Game/Maps/W8192 and later worlds not indexed\n";
  CHILD_CHECK(contains(log, full));
  CHILD_CHECK(log.find(full) == log.rfind(full));  // once per process, even across rescans
  CHILD_CHECK(contains(log, "big.utoc: 8192 world(s) indexed\n"));
  CHILD_CHECK(world_count() == 8192);
  return 0;
}

TEST(WorldTable, TheWorldPastTheLastEntryIsReportedOnce) { expect_child("table_full"); }

// Names outside Latin-1 reach the log as UTF-8: Cyrillic, CJK, a character outside the BMP (a
// surrogate pair) and an unpaired surrogate, which becomes U+FFFD.
SANDBOX_CHILD(wide_names_in_the_log) {
  using quellix::test::toc_text;
  const std::u16string cyrillic = u"\u041C\u043E\u0441\u043A\u0432\u0430", cjk = u"\u65E5\u672C\u8A9E",
                       astral = u"Smile\U0001F600", lone = u"X\xD800Y";
  quellix::test::directory_index_fields index;
  index.mount_point = toc_text::narrow("../../../Meteorite/Content/");
  index.directories = {{quellix::test::none, 1, quellix::test::none, quellix::test::none},
                       {index.add_string(toc_text::narrow("Maps")), quellix::test::none, quellix::test::none, 0}};
  const std::u16string names[] = {cyrillic, cjk, astral, lone};
  for (std::uint32_t i = 0; i < 4; ++i) {
    index.files.push_back({index.add_string(toc_text::wide(names[i] + u".umap")), i < 3 ? i + 1 : quellix::test::none});
  }
  lay_out_paks({});
  quellix::test::utoc_fields toc;
  toc.directory_index = index.encode();
  auto bytes = toc.encode();
  write_file(paks() + "wide.utoc", std::string(bytes.begin(), bytes.end()));
  open_index();
  CHILD_CHECK(world_count() == 4);

  clear_log();
  for (const std::u16string& name : names) lookup(std::wstring(name.begin(), name.end()));
  lookup(L"\u65E5\u672C");  // not indexed
  const std::string ru = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", jp = "\xE6\x97\xA5\xE6\x9C\xAC",
                    smile = "Smile\xF0\x9F\x98\x80", replaced = "X\xEF\xBF\xBDY";
  CHILD_CHECK(log_text() == ru + " -> /Game/Maps/" + ru + " (container map)\n" +
                                jp + "\xE8\xAA\x9E -> /Game/Maps/" + jp + "\xE8\xAA\x9E (container map)\n" +
                                smile + " -> /Game/Maps/" + smile + " (container map)\n" +
                                replaced + " -> /Game/Maps/" + replaced + " (container map)\n" +
                                jp + " -> not a shipped package and not in any container\n");
  return 0;
}

TEST(PackageNameWrapper, WideNamesAreLoggedAsUtf8) { expect_child("wide_names_in_the_log"); }

// Engine threads resolve names through the registry while the script thread rescans: a rescan
// publishes a finished table, so no indexed world is ever missing meanwhile.
SANDBOX_CHILD(lookups_during_rescans) {
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) paths.push_back("Maps/S" + std::to_string(i) + ".umap");
  lay_out_paks({{"a.utoc", paths}});
  open_index();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, missed{0}, answered{0};
  std::vector<std::thread> engine_threads;
  for (int t = 0; t < 8; ++t) {
    engine_threads.emplace_back([&, t] {
      for (int i = t; !stop; i = (i + 7) % 220) {
        std::wstring name = i % 20 == 0 ? L"MainMenu" : L"S" + std::to_wstring(i);
        std::string answer = lookup(name);
        bool engine_own = name == L"MainMenu" && answer == "/Game/Maps/MainMenu";
        bool from_table = answer == "/Game/Maps/" + std::string(name.begin(), name.end()) && i < 200;
        if (answer.empty() && i < 200) ++missed;  // indexed before and after every rescan
        else if (!(engine_own || from_table || answer.empty())) ++wrong;
        ++answered;
      }
    });
  }
  for (int i = 0; i < 100; ++i) rescan_index();
  stop = true;
  for (auto& thread : engine_threads) thread.join();
  CHILD_CHECK(wrong == 0 && answered > 0);
  CHILD_CHECK(missed == 0);
  CHILD_CHECK(world_count() == 200);
  return 0;
}

TEST(PackageNameWrapper, EngineThreadsLookUpWhileTheTableIsRefilled) { expect_child("lookups_during_rescans"); }

// quellix-worlds reads a pak folder with the same code and must print the table the module built.
SANDBOX_CHILD(tool_agrees_with_module) {
  lay_out_paks({{"pakchunk2-Windows.utoc", {"Maps/Zeta.umap", "Maps/A/Arena.umap", "Maps/B/Arena.umap"}},
                {"PakChunk10-Windows.utoc", {"Maps/Beta.umap", "Maps/Zeta.umap", "Maps/_Generated_/G.umap"}},
                {"pakchunk1-windows.utoc", {"Levels/Halo1/Solo/B40/B40.umap", "Maps/beta.umap"}}});
  // As UE 5.1 and later write them: the optional segments of packages in a *.o.utoc, and a
  // container of World Partition cells mounted inside the map's _Generated_ folder.
  auto optional = container_with({"Maps/Zeta.o.umap", "Maps/Opt.O.UMAP", "Maps/Opt.o.uasset"}).encode();
  write_file(paks() + "pakchunk2-Windows.o.utoc", std::string(optional.begin(), optional.end()));
  auto cells = container_with({"Cell_0_0.umap", "Sub/Cell_1_0.umap"}, "../../../Meteorite/Content/Maps/Big/_Generated_/").encode();
  write_file(paks() + "pakchunk3-Windows.utoc", std::string(cells.begin(), cells.end()));
  open_index();
  std::string module_table;
  quellix::world_entry entry;
  for (std::int32_t i = 0; world_entry_at(i, &entry); ++i) {
    std::u16string name(entry.short_name), path(entry.package_path);
    module_table += std::string(name.begin(), name.end()) + "\t" + std::string(path.begin(), path.end()) + "\n";
  }
  child_result tool = run_process("\"" + beside_exe("quellix-worlds.exe") + "\" \"" + paks().substr(0, paks().size() - 1) + "\"");
  std::string printed;
  for (char c : tool.output) {
    if (c != '\r') printed += c;
  }
  CHILD_CHECK(tool.status == 0);
  CHILD_CHECK(world_count() == 5);
  CHILD_CHECK(contains(printed, module_table));  // the summary lines on stderr come around it
  return 0;
}

TEST(QuellixWorlds, PrintsTheTableTheModuleBuilds) {
  if (!file_exists(beside_exe("quellix-worlds.exe"))) GTEST_SKIP() << "quellix-worlds.exe is not beside the tests";
  expect_child("tool_agrees_with_module");
}

}  // namespace
}  // namespace quellix

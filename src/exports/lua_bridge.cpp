// The two exports that talk Lua: quellix_map_call runs one request handler with the request in
// memory and returns its reply; quellix_megalo_variant_hex stages a variant given as hex text.
// Lua values are read and pushed through the host's own wrapper class, bound by export name.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/hex.h"
#include "base/text.h"
#include "exports/handler_table.h"
#include "exports/lua_bridge.h"
#include "exports/status.h"
#include "host/module.h"
#include "host/refusals.h"
#include "simulation/staging.h"
#include "variant/validate.h"

namespace quellix {
namespace {

// The host's member functions, called as free functions with the Microsoft x64 member
// convention spelled out: `self` first; a returned class through a hidden pointer after it.
struct string_view_record {
  const char* data;
  std::uint64_t size;
};
using construct_fn = void* (*)(void* self, void* state);
using destruct_fn = void (*)(void* self);
using stack_size_fn = int (*)(const void* self);
using is_string_fn = bool (*)(const void* self, int index);
using get_string_fn = string_view_record* (*)(const void* self, string_view_record* out, int index);
using discard_value_fn = void (*)(const void* self, int index);
using set_integer_fn = void (*)(const void* self, std::int64_t value);
using set_bool_fn = void (*)(const void* self, bool value);
using set_string_fn = void (*)(const void* self, const char* data, std::uint64_t size);
using set_nil_fn = void (*)(const void* self);

enum bound {
  construct = 0,
  destruct = 1,
  get_stack_size = 2,
  is_string = 7,
  get_string = 12,
  discard_value = 13,
  set_integer = 14,
  set_bool = 16,
  set_string = 17,
  set_nil = 18,
  bound_count = 21,
};

// All 21 must be there for the bridge to work, though only some are called.
const char* const bound_names[bound_count] = {
    "??0Lua@LuaMadeSimple@RC@@QEAA@PEAUlua_State@@@Z",
    "??1Lua@LuaMadeSimple@RC@@QEAA@XZ",
    "?get_stack_size@Lua@LuaMadeSimple@RC@@QEBAHXZ",
    "?is_nil@Lua@LuaMadeSimple@RC@@QEBA_NH@Z",
    "?is_bool@Lua@LuaMadeSimple@RC@@QEBA_NH@Z",
    "?is_number@Lua@LuaMadeSimple@RC@@QEBA_NH@Z",
    "?is_integer@Lua@LuaMadeSimple@RC@@QEBA_NH@Z",
    "?is_string@Lua@LuaMadeSimple@RC@@QEBA_NH@Z",
    "?is_table@Lua@LuaMadeSimple@RC@@QEBA_NH@Z",
    "?get_integer@Lua@LuaMadeSimple@RC@@QEBA_JH@Z",
    "?get_number@Lua@LuaMadeSimple@RC@@QEBANH@Z",
    "?get_bool@Lua@LuaMadeSimple@RC@@QEBA_NH@Z",
    "?get_string@Lua@LuaMadeSimple@RC@@QEBA?AV?$basic_string_view@DU?$char_traits@D@std@@@std@@H@Z",
    "?discard_value@Lua@LuaMadeSimple@RC@@QEBAXH@Z",
    "?set_integer@Lua@LuaMadeSimple@RC@@QEBAX_J@Z",
    "?set_number@Lua@LuaMadeSimple@RC@@QEBAXN@Z",
    "?set_bool@Lua@LuaMadeSimple@RC@@QEBAX_N@Z",
    "?set_string@Lua@LuaMadeSimple@RC@@QEBAXPEBD_K@Z",
    "?set_nil@Lua@LuaMadeSimple@RC@@QEBAXXZ",
    "?prepare_new_table@Lua@LuaMadeSimple@RC@@QEBA?AVTable@123@HH@Z",
    "?fuse_pair@Table@Lua@LuaMadeSimple@RC@@QEAAXXZ",
};

volatile LONG lua_bind_state = 0;  // 0 not tried, 1 bound, -1 failed (final)
FARPROC bound_functions[bound_count];

template <typename F>
F host(bound which) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(bound_functions[which]));
}

// The calls below go through one set of buffers, and mods on the game
// thread and on the mod loader's async threads may call at the same moment. A call that comes
// while another thread's runs is refused with a line rather than made to wait: the caller may
// be the game thread, and the call running may be a rescan reading the pak folder. A call from
// the thread that runs one (a handler's engine call firing a script hook) passes and is refused
// by the check that one handler call runs at a time.
SRWLOCK call_lock = SRWLOCK_INIT;
volatile DWORD call_owner = 0;  // the thread inside, or 0

class one_call_at_a_time {
 public:
  bool enter() {
    // Only this thread ever writes its own id here, so reading it without the lock is safe.
    if (call_owner == GetCurrentThreadId()) return true;
    if (!TryAcquireSRWLockExclusive(&call_lock)) return false;
    call_owner = GetCurrentThreadId();
    held_ = true;
    return true;
  }
  ~one_call_at_a_time() {
    if (!held_) return;
    call_owner = 0;
    ReleaseSRWLockExclusive(&call_lock);
  }

 private:
  bool held_ = false;
};

char handler_name[64];
char request_payload[16384];
char hex_text[65537];
unsigned char variant_bytes[32768];

constexpr std::size_t wrapper_storage = 384;

// A wrapper over the state in `storage`, once the host's functions are bound.
void construct_wrapper(void* storage, void* state) {
  std::memset(storage, 0, wrapper_storage);
  host<construct_fn>(construct)(storage, state);
}

// Binds the host's wrapper once per process, then constructs a wrapper over the state. A
// failed binding is final, so the one line that says why is the modder's only clue. Called
// only inside one_call_at_a_time, so that no call finds the binding half done.
bool lua_bind(void* storage, void* state) {
  if (InterlockedCompareExchange(&lua_bind_state, -1, 0) == 0) {
    HMODULE ue4ss = GetModuleHandleW(L"UE4SS.dll");
    const char* missing = nullptr;
    for (int i = 0; ue4ss && i < bound_count && !missing; ++i) {
      bound_functions[i] = GetProcAddress(ue4ss, bound_names[i]);
      if (!bound_functions[i]) missing = bound_names[i];
    }
    if (!ue4ss) {
      log_line("lua bridge: UE4SS.dll is not loaded; quellix_map_call and quellix_megalo_variant_hex answer nothing");
    } else if (missing) {
      log_line("lua bridge: UE4SS.dll lacks %s; quellix_map_call and quellix_megalo_variant_hex answer nothing",
               missing);
    } else {
      InterlockedExchange(&lua_bind_state, 1);
    }
  }
  if (lua_bind_state != 1 || !state) return false;
  construct_wrapper(storage, state);
  return true;
}

enum class argument { ok, missing, bad };

// Reads the string at index 1 (reading takes it off the stack, so the next argument comes
// to index 1) into `buffer`, cut to its capacity less one and terminated. `length` is the
// string's whole length.
argument read_string_argument(const void* lua, char* buffer, std::size_t capacity, std::uint64_t* length) {
  if (host<stack_size_fn>(get_stack_size)(lua) < 1) return argument::missing;
  if (!host<is_string_fn>(is_string)(lua, 1)) {
    host<discard_value_fn>(discard_value)(lua, 1);
    return argument::bad;
  }
  string_view_record view{nullptr, 0};
  host<get_string_fn>(get_string)(lua, &view, 1);
  std::size_t kept = view.size < capacity - 1 ? static_cast<std::size_t>(view.size) : capacity - 1;
  if (kept) std::memcpy(buffer, view.data, kept);
  buffer[kept] = '\0';
  *length = view.size;
  return argument::ok;
}

// A handler name as the log shows it: printable ASCII as it is, any other byte as \xNN, so that
// the log stays UTF-8 whatever a script passed.
struct shown_name {
  char text[4 * 64];
  explicit shown_name(const char* name) {
    std::size_t used = 0;
    for (const char* c = name; *c && used + 5 < sizeof text; ++c) {
      const auto byte = static_cast<unsigned char>(*c);
      if (byte >= 0x20 && byte < 0x7F) {
        text[used++] = *c;
      } else {
        used += static_cast<std::size_t>(std::snprintf(text + used, sizeof text - used, "\\x%02x", byte));
      }
    }
    text[used] = '\0';
  }
};

void push_reply(const void* lua, const handler_row& row, std::size_t length) {
  map_call_handler_running = true;
  const std::string reply = run_handler(row, std::string_view(request_payload, length));
  map_call_handler_running = false;
  host<set_string_fn>(set_string)(lua, reply.data(), reply.size());
}

// When the log cannot be written, a second value after the reply says so and why; 1 when pushed.
int push_log_failure(const void* lua) {
  try {
    const std::string trouble = log_failure();
    if (trouble.empty()) return 0;
    host<set_string_fn>(set_string)(lua, trouble.data(), trouble.size());
    return 1;
  } catch (...) {
    return 0;
  }
}

// Answers a call refused because another thread's call runs: nil and a line naming what was
// refused, read with this call's own buffers. Before the bridge is bound (the other call is
// binding it, or binding failed) nothing can be read or answered, and the line says so.
int refuse_while_busy(void* state, const char* what, bool name_it) {
  if (lua_bind_state != 1 || !state) {
    log_line("%s came while another thread's call runs (the bridge is not bound); nothing done", what);
    return 0;
  }
  alignas(16) unsigned char lua[wrapper_storage];
  construct_wrapper(lua, state);
  char name[64] = {};
  std::uint64_t length = 0;
  char reason[320];
  if (name_it && read_string_argument(lua, name, sizeof name, &length) == argument::ok) {
    // The status reads what the module keeps under its own locks, and no buffer of the call
    // that runs: a mod asking what the module does is answered whatever else runs.
    char request[16] = {};
    std::uint64_t request_length = 0;
    const handler_row* row =
        length < sizeof name ? find_handler(std::string_view(name, static_cast<std::size_t>(length))) : nullptr;
    if (row && row->handler == status &&
        read_string_argument(lua, request, sizeof request, &request_length) == argument::ok &&
        request_length < sizeof request) {
      try {
        const std::string text = status_text(!status_request_is_module_only(request));
        host<set_string_fn>(set_string)(lua, text.data(), text.size());
      } catch (...) {
        host<set_string_fn>(set_string)(lua, "error no memory for the status", 30);
      }
      host<destruct_fn>(destruct)(lua);
      return 1;
    }
    std::snprintf(reason, sizeof reason, "%s was called while another handler call runs", shown_name(name).text);
    log_line("map call: %s", reason);
  } else {
    std::snprintf(reason, sizeof reason, "another thread's call runs; nothing done");
    log_line("%s came while another thread's call runs; nothing done", what);
  }
  host<set_nil_fn>(set_nil)(lua);
  host<set_string_fn>(set_string)(lua, reason, std::strlen(reason));
  host<destruct_fn>(destruct)(lua);
  return 2;
}

// A wrong call answers nil and the reason, as a second value, the line the log has without the
// export's prefix; 2 values pushed.
int push_refusal(const void* lua, const std::string& reason) {
  host<set_nil_fn>(set_nil)(lua);
  host<set_string_fn>(set_string)(lua, reason.data(), reason.size());
  return 2;
}

}  // namespace

bool map_call_handler_running = false;

namespace {

int map_call(void* state) {
  ensure_started();
  one_call_at_a_time call;
  if (!call.enter()) return refuse_while_busy(state, "map call: a call", true);
  alignas(16) unsigned char lua[wrapper_storage];
  if (!lua_bind(lua, state)) return 0;
  std::uint64_t name_length = 0;
  std::uint64_t request_length = 0;
  argument name = read_string_argument(lua, handler_name, sizeof handler_name, &name_length);
  request_payload[0] = '\0';
  argument request = read_string_argument(lua, request_payload, sizeof request_payload, &request_length);
  const handler_row* row = nullptr;
  char reason[400] = "";
  if (name != argument::ok) {
    std::snprintf(reason, sizeof reason, "the handler name is missing or not a string");
  } else if (request != argument::ok) {
    std::snprintf(reason, sizeof reason, "the request for %s is missing or not a string", shown_name(handler_name).text);
  } else if (request_length >= sizeof request_payload) {
    std::snprintf(reason, sizeof reason, "the request for %s is %llu bytes; it must be shorter than %u",
                  shown_name(handler_name).text, static_cast<unsigned long long>(request_length),
                  static_cast<unsigned>(sizeof request_payload));
  } else if (name_length >= sizeof handler_name ||
             !(row = find_handler(std::string_view(handler_name, static_cast<std::size_t>(name_length))))) {
    const std::size_t text_length = std::strlen(handler_name);
    if (text_length < name_length && text_length < sizeof handler_name - 1) {
      std::snprintf(reason, sizeof reason, "no handler named %s (a zero byte follows it in the name)",
                    shown_name(handler_name).text);
    } else {
      std::snprintf(reason, sizeof reason, "no handler named %s", shown_name(handler_name).text);
    }
  } else if (map_call_handler_running) {
    // One handler call at a time: a handler's engine call that fires a script hook calling again
    // on this thread is refused, not run inside the first.
    std::snprintf(reason, sizeof reason, "%s was called while another handler call runs", shown_name(handler_name).text);
    row = nullptr;
  }
  int results = 1;
  if (row) {
    push_reply(lua, *row, static_cast<std::size_t>(request_length));
    results += push_log_failure(lua);
  } else {
    log_line("map call: %s", reason);
    results = push_refusal(lua, reason);
  }
  host<destruct_fn>(destruct)(lua);
  return results;
}

int megalo_variant_hex(void* state) {
  ensure_started();
  refusal_call refusals_from("quellix_megalo_variant_hex");
  one_call_at_a_time call;
  if (!call.enter()) return refuse_while_busy(state, "megalo: a variant", false);
  alignas(16) unsigned char lua[wrapper_storage];
  if (!lua_bind(lua, state)) return 0;
  std::uint64_t length = 0;
  hex_text[0] = '\0';
  argument text = read_string_argument(lua, hex_text, sizeof hex_text, &length);
  // A second argument "check" asks only whether the module would take the variant.
  bool check_only = false;
  if (text == argument::ok && host<stack_size_fn>(get_stack_size)(lua) >= 1 && host<is_string_fn>(is_string)(lua, 1)) {
    char mode[8] = "";
    std::uint64_t mode_length = 0;
    read_string_argument(lua, mode, sizeof mode, &mode_length);
    check_only = mode_length == 5 && std::strcmp(mode, "check") == 0;
  }
  const char* refusal = nullptr;
  if (text != argument::ok) refusal = "is missing or not a string";
  else if (length > sizeof hex_text - 1) refusal = "is longer than 65536 characters";
  else if (length % 2 != 0) refusal = "has an odd number of characters";
  else if (!decode_hex(hex_text, static_cast<std::size_t>(length), variant_bytes)) {
    refusal = "holds a character that is not a hexadecimal digit";
  }
  int results = 1;
  if (refusal) {
    const std::string reason = std::string("the variant's hexadecimal text ") + refusal;
    log_line("megalo: %s; nothing is %s", reason.c_str(), check_only ? "checked" : "staged");
    results = push_refusal(lua, reason);
  } else if (check_only) {
    // Nothing is staged and nothing is logged: a mod may ask about many variants.
    char reason[512];
    std::int64_t position = -1;
    const bool valid =
        validate_variant_at(variant_bytes, static_cast<std::uint64_t>(length / 2), reason, sizeof reason, &position) == 0;
    host<set_bool_fn>(set_bool)(lua, valid);
    if (!valid) {
      const std::string text_reason = utf8_cut(reason, sizeof reason - 1);
      host<set_string_fn>(set_string)(lua, text_reason.data(), text_reason.size());
      if (position >= 0) {
        host<set_integer_fn>(set_integer)(lua, position);
      } else {
        host<set_nil_fn>(set_nil)(lua);
      }
      results = 3;
    }
  } else {
    int staged = stage_variant(variant_bytes, static_cast<std::size_t>(length / 2));
    host<set_bool_fn>(set_bool)(lua, staged != 0);
    results = 1 + push_log_failure(lua);
  }
  host<destruct_fn>(destruct)(lua);
  return results;
}

}  // namespace

}  // namespace quellix

// The exports, global and with C linkage: their names are the ones scripts call (exports.txt).
extern "C" int quellix_map_call(void* state) { return quellix::map_call(state); }
extern "C" int quellix_megalo_variant_hex(void* state) { return quellix::megalo_variant_hex(state); }

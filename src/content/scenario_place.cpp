// quellix_scenario_place: answers where a map stands in the campaign list and moves it to the
// index a script asks for.
#include <cstdint>
#include <cstdio>

#include "bridge/build.h"
#include "bridge/channel.h"
#include "bridge/module.h"
#include "content/campaign_list.h"
#include "content/engine_access.h"
#include "content/requests.h"

namespace {

constexpr const char* reply_name = "place_reply.txt";

void reply_index(std::int32_t index) {
  char reply[32];
  std::snprintf(reply, sizeof reply, "ok %d", index);
  write_reply(reply_name, reply);
}

}  // namespace

extern "C" int quellix_scenario_place(void*) {
  ensure_started();
  if (!select_build()) {
    write_reply(reply_name, "error this game build is not one QUELLIX knows");
    return 0;
  }
  std::FILE* stream = open_request_or_reply("place_request.txt", reply_name);
  if (!stream) return 0;
  char text[4096];
  const std::size_t length = read_short_request(stream, text, sizeof text);
  place_request request;
  if (parse_place_request(text, length, &request) < 2 || request.list == 0) {
    write_reply(reply_name, "error a malformed place_request.txt");
    return 0;
  }
  auto* list = reinterpret_cast<void*>(static_cast<std::uintptr_t>(request.list));

  wchar_t code[map_code_size];
  const std::int32_t index = utf8_to_wide(request.code, code, map_code_size)
                                 ? campaign_list_index(list, name_from_string(code))
                                 : -1;
  if (index < 0) {
    write_reply(reply_name, "error the map is not in the campaign list");
    return 0;
  }
  const std::int32_t target = request.target;
  if (target < 0 || target == index) {
    reply_index(index);
    return 0;
  }
  if (target > campaign_place_limit) {
    write_reply(reply_name, "error index out of range");
    return 0;
  }
  switch (campaign_list_move(list, index, target, name_from_string(L"B40"), module_engine_allocator())) {
    case campaign_move::no_filler:
      write_reply(reply_name, "error no B40 handle to pad with");
      return 0;
    case campaign_move::out_of_memory:
      write_reply(reply_name, "error out of memory");
      return 0;
    case campaign_move::moved:
      break;
  }
  log_line("place %s: index %d -> %d (list of %d)", request.code, index, target,
           read_at<std::int32_t>(list, campaign_at::count));
  reply_index(target);
  return 0;
}

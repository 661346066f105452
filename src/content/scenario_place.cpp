// quellix_scenario_place: answers where a map stands in the campaign list and moves it to the
// index a script asks for.
#include <cstdint>
#include <cstdio>

#include "content/campaign_list.h"
#include "content/engine_access.h"
#include "content/handlers.h"
#include "content/requests.h"
#include "host/build.h"
#include "host/module.h"
#include "host/refusals.h"

namespace quellix {
namespace {

// Formats the success reply (index 4 gives "ok 4") and clears the kept place refusal, so a success
// leaves no earlier refusal standing.
std::string reply_index(std::int32_t index) {
  char reply[32];
  std::snprintf(reply, sizeof reply, "ok %d", index);
  clear_refusal(refusal_kind::place);
  return reply;
}

// Every refusal is logged as well as answered, under the code it was asked for.
std::string fail(const char* code, const char* reason) {
  // The reply keeps only what fits in 300 bytes and carries the reason alone; the code goes only
  // into the log line.
  log_refusal(refusal_kind::place, "place %s: %s", code, reason);
  char reply[300];
  std::snprintf(reply, sizeof reply, "error %s", reason);
  return reply;
}

}  // namespace

std::string scenario_place(std::string_view text) {
  place_request request;
  const int fields = parse_place_request(text, &request);
  // The parser's count tells which field is missing: 0 means no list address and 1 means no code.
  // Two fields with a list address of 0 are refused the same way.
  if (fields < 2 || request.list == 0) {
    log_refusal(refusal_kind::place, "place: a malformed place_request.txt (%s)", fields == 0   ? "no campaign list address"
                                                          : fields == 1 ? "no code"
                                                                        : "the campaign list address is 0");
    return "error a malformed place_request.txt";
  }
  char shown_code[request_word_size];
  word_for_message(request.code, shown_code);
  // A longer word is no code the list can hold; its first seven characters are not asked for.
  if (!fits_map_code(request.code)) {
    return fail(shown_code, "not a map code");
  }
  const char* code_text = request.code.text;  // handed to the engine
  const char* shown = shown_code;              // for the log and the replies: valid UTF-8
  // The list's shape is checked before any pointer is made from the script's address, and
  // shape_refusal words the reason for both the log and the reply.
  if (const shape_result shape = campaign_list_shape(request.list, 0); shape.check != shape_check::ok) {
    const std::string reason = shape_refusal(shape, request.list, "a campaign list");
    log_refusal(refusal_kind::place, "place %s: %s", shown, reason.c_str());
    return "error " + reason;
  }
  auto* list = reinterpret_cast<void*>(static_cast<std::uintptr_t>(request.list));

  wchar_t code[map_code_max + 1];
  // A code that does not convert gets index -1, so it is refused just like a map that is not in
  // the list.
  const std::int32_t index = utf8_to_wide(code_text, code, map_code_max + 1)
                                 ? campaign_list_index(list, name_from_string(code))
                                 : -1;
  if (index < 0) {
    return fail(shown, "the map is not in the campaign list");
  }
  // An unknown option is checked only after the map is found, so a missing map is the refusal a
  // script sees first.
  if (request.unknown_option.length > 0) {
    char shown_option[request_word_size];
    word_for_message(request.unknown_option, shown_option);
    char reason[reason_size];
    std::snprintf(reason, sizeof reason, "%s is no option of a place (insert, no-padding)", shown_option);
    return fail(shown, reason);
  }
  const std::int32_t target = request.target;
  // A negative target only asks where the map is. With the map at 3, a target of -1 or 3 replies
  // "ok 3" and nothing moves.
  if (target < 0 || target == index) {
    return reply_index(index);
  }
  if (target > campaign_place_limit) {
    return fail(shown, "index out of range");
  }
  // The limit is checked before the count is read. Without padding the target must lie inside the
  // list: with 5 maps, index 5 is refused.
  const std::int32_t count = read_at<std::int32_t>(list, campaign_at::count);
  if (!request.pad && target >= count) {
    char reason[reason_size];
    std::snprintf(reason, sizeof reason, "index %d is past the end of the campaign list (%d maps) and no-padding was asked",
                  target, count);
    return fail(shown, reason);
  }
  // With padding allowed, the move may fill a gap with B40 handles; no such handle gives the
  // no_filler refusal.
  switch (campaign_list_move(list, index, target, name_from_string(L"B40"), module_engine_allocator(), request.insert)) {
    case campaign_move::no_filler:
      return fail(shown, "no B40 handle to pad with");
    case campaign_move::out_of_memory:
      return fail(shown, "out of memory");
    case campaign_move::moved:
      break;
  }
  // The count is read again after the move, so the log shows the list's length after any padding
  // or insert.
  log_line("place %s: index %d -> %d (list of %d%s)", shown, index, target,
           read_at<std::int32_t>(list, campaign_at::count), request.insert ? ", inserted" : "");
  return reply_index(target);
}

}  // namespace quellix

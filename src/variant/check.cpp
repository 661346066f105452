/*
 * Checks a decoded game variant against the limits the simulation holds: how many script traits
 * there are, the string indices each traits entry names, the traits index each apply-traits action
 * names, and the sizes of the conditions, actions, triggers and object filter stores. Every
 * refusal goes through refuse. When the caller passes a checked_field, refuse also records the
 * dotted path of the refused field and the values it may take, so a field map can find its bits.
 * read_valid_variant runs the byte-size check, decoding and check_variant in that order and stops
 * at the first failure.
 */
#include <string>
#include <utility>

#include "variant/messages.h"
#include "variant/variant.h"

namespace quellix {

namespace {

// "0..n-1", or what to say when there is no such index at all.
std::string below(uint64_t n) { return n == 0 ? "none (there are none)" : "0.." + std::to_string(n - 1); }

// Fills where only when the caller asked for a location. The returned error carries just the
// message, so callers that need no field path pass null.
decode_error refuse(checked_field* where, std::string path, std::string allowed, std::string message) {
  if (where) *where = checked_field{std::move(path), std::move(allowed)};
  return decode_error::invalid(std::move(message));
}

// The maximum is inclusive. For example, a maximum of 255 accepts 255 items and refuses 256, with
// the path script.<list>_count and the allowed range 0..255.
decode_status check_store(checked_field* where, const char* list, uint64_t count, const char* noun, uint64_t maximum) {
  if (count <= maximum) return {};
  return refuse(where, std::string("script.") + list + "_count", "0.." + std::to_string(maximum),
                std::to_string(count) + " " + noun + "; the simulation's store holds at most " +
                    std::to_string(maximum));
}

// The element of the apply-traits action's operands that holds its script traits index.
constexpr int apply_traits_index_operand = 1;

}  // namespace

decode_status check_variant(const game_variant& variant, checked_field* where) {
  // The count is bounded first, and it is then the bound for every action's traits index below.
  const uint64_t traits_count = variant.script_traits.size();
  if (traits_count > script_traits_limit) {
    return refuse(where, "script.script_traits_count", "0.." + std::to_string(script_traits_limit),
                  std::to_string(traits_count) + " script traits; the simulation holds at most " +
                      std::to_string(script_traits_limit));
  }

  const uint64_t string_count = variant.strings.strings.size();
  for (size_t i = 0; i < variant.script_traits.size(); ++i) {
    const script_traits_entry& traits = variant.script_traits[i];
    const std::pair<const char*, uint8_t> indices[] = {{"name_index", traits.name_index},
                                                       {"description_index", traits.description_index}};
    // Both string indices of each entry are bounded by the string table's size. With 3 strings, an
    // index of 3 is refused and the allowed range reads 0..2.
    for (const auto& [field, index] : indices) {
      if (index >= string_count) {
        return refuse(where, "script.script_traits[" + std::to_string(i) + "]." + field, below(string_count),
                      "script traits name string " + std::to_string(index) + " of " + std::to_string(string_count));
      }
    }
  }

  for (size_t i = 0; i < variant.actions.size(); ++i) {
    const script_action& action = variant.actions[i];
    // Only apply-traits actions are looked at. std::get throws std::bad_variant_access if such an
    // action's operands hold another alternative.
    if (action.type != apply_traits_type) continue;
    const auto& apply = std::get<apply_traits_action>(action.operands);
    // With no traits at all, below gives "none (there are none)", and any apply-traits action is
    // refused.
    if (apply.script_traits_index >= traits_count) {
      // map_fields looks this path up among the traced fields to find the refused bits. If no
      // traced field carries the same path, that refusal gets no bit range.
      return refuse(where,
                    "script.actions[" + std::to_string(i) + "].operands[" +
                        std::to_string(apply_traits_index_operand) + "]",
                    below(traits_count),
                    "an action applies script traits " + std::to_string(apply.script_traits_index) + " of " +
                        std::to_string(traits_count));
    }
  }

  // Store sizes are checked only after the index checks pass, so a variant that breaks both is
  // reported with its index error.
  QUELLIX_TRY(check_store(where, "conditions", variant.conditions.size(), "conditions", condition_limit));
  QUELLIX_TRY(check_store(where, "actions", variant.actions.size(), "actions", action_limit));
  QUELLIX_TRY(check_store(where, "triggers", variant.triggers.size(), "triggers", trigger_limit));
  return check_store(where, "object_filters", variant.object_filters.size(), "object filters",
                     object_filter_limit);
}

decode_status check_variant_size(uint64_t length) {
  // The limit is inclusive: a length equal to variant_byte_limit passes.
  if (length <= variant_byte_limit) return {};
  return decode_error::invalid(std::to_string(length) + " bytes; the simulation reads at most " +
                               hex(variant_byte_limit));
}

decode_result<game_variant> read_valid_variant(const uint8_t* data, uint64_t length) {
  // The size is judged before decoding, so an oversized buffer is refused without a bit read.
  QUELLIX_TRY(check_variant_size(length));
  auto variant = decode_variant(data, length);
  // A decode failure is returned as it is, still carrying the position where the reader stopped.
  if (!variant) return variant;
  // No location is requested here, so only the message survives a refusal.
  QUELLIX_TRY(check_variant(*variant));
  return variant;
}

}  // namespace quellix

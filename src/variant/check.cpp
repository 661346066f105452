#include <string>

#include "variant/messages.h"
#include "variant/variant.h"

namespace megalo {

namespace {

Status check_store(uint64_t count, const char* noun, uint64_t maximum) {
  if (count <= maximum) return {};
  return DecodeError::invalid(std::to_string(count) + " " + noun + "; the simulation's store holds at most " +
                              std::to_string(maximum));
}

}  // namespace

Status check_variant(const Variant& variant) {
  const uint64_t traits_count = variant.script_traits.size();
  if (traits_count > kScriptTraitsLimit) {
    return DecodeError::invalid(std::to_string(traits_count) + " script traits; the simulation holds at most " +
                                std::to_string(kScriptTraitsLimit));
  }

  const uint64_t string_count = variant.strings.strings.size();
  for (const ScriptTraits& traits : variant.script_traits) {
    for (uint8_t index : {traits.name_index, traits.description_index}) {
      if (index >= string_count) {
        return DecodeError::invalid("script traits name string " + std::to_string(index) + " of " +
                                    std::to_string(string_count));
      }
    }
  }

  for (const Action& action : variant.actions) {
    if (action.type != kApplyTraitsAction) continue;
    const auto& apply = std::get<ApplyTraitsAction>(action.operands);
    if (apply.script_traits_index >= traits_count) {
      return DecodeError::invalid("an action applies script traits " + std::to_string(apply.script_traits_index) +
                                  " of " + std::to_string(traits_count));
    }
  }

  MEGALO_TRY(check_store(variant.conditions.size(), "conditions", kConditionLimit));
  MEGALO_TRY(check_store(variant.actions.size(), "actions", kActionLimit));
  MEGALO_TRY(check_store(variant.triggers.size(), "triggers", kTriggerLimit));
  return check_store(variant.object_filters.size(), "object filters", kObjectFilterLimit);
}

Result<Variant> read_valid_variant(const uint8_t* data, uint64_t length) {
  if (length > kVariantByteLimit) {
    return DecodeError::invalid(std::to_string(length) + " bytes; the simulation reads at most " +
                                hex(kVariantByteLimit));
  }
  auto variant = decode_variant(data, length);
  if (!variant) return variant;
  MEGALO_TRY(check_variant(*variant));
  return variant;
}

}  // namespace megalo

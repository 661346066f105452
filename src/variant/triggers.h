/*
 * Declares the decoded script trigger and the templated readers for triggers, conditions and
 * actions. The list readers take an explicit count and give exactly that many elements, or the
 * first element's error.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "variant/actions.h"
#include "variant/conditions.h"

namespace quellix {

// A trigger of this type also carries a 4-bit label after its 3-bit value.
inline constexpr uint8_t label_loop_trigger = 5;

// The fields hold the values in the order they are read. The defaulted equality compares all of
// them, including label.
struct script_trigger {
  uint8_t type = 0;
  uint8_t header_value_3 = 0;
  uint8_t label = 0;  // label loops only
  uint16_t value_9 = 0;
  uint16_t value_10_first = 0;
  uint16_t value_10_second = 0;
  uint16_t value_11 = 0;
  bool operator==(const script_trigger&) const = default;
};

template <class Reader>
decode_result<script_trigger> read_trigger(Reader& reader);
template <class Reader>
decode_status read_trigger_into(Reader& reader, script_trigger& trigger);

// Exactly count elements, or the first element's error.
template <class Reader>
decode_result<std::vector<script_condition>> read_conditions(Reader& reader, uint64_t count);
template <class Reader>
decode_result<std::vector<script_action>> read_actions(Reader& reader, uint64_t count);
template <class Reader>
decode_result<std::vector<script_trigger>> read_triggers(Reader& reader, uint64_t count);

}  // namespace quellix

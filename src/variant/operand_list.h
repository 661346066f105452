// The operands of an action or a condition, in stream order, as the elements of its "operands"
// list: each get() reads one of them into its destination, so that an element reads as the list
// of its fields.
#pragma once

#include <cstdint>

#include "variant/bits.h"
#include "variant/operands.h"
#include "variant/result.h"

namespace quellix {

template <class Reader>
struct operand_list {
  Reader& reader;
  uint64_t next = 0;

  typename Reader::scope_hold element() { return reader.element(next++); }
};

// The next operand of the list, decoded into out.
template <class Reader, class T>
decode_status get(operand_list<Reader>& o, T& out) {
  auto element = o.element();
  return read_operand_into(o.reader, out);
}

}  // namespace quellix

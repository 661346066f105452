// The operands of an action or a condition, in stream order, as the elements of its "operands"
// list: each get() reads one of them into its destination, so that an element reads as the list
// of its fields.
#pragma once

#include <cstdint>

#include "variant/bits.h"
#include "variant/result.h"

namespace megalo {

struct OperandList {
  BitReader& reader;
  uint64_t next = 0;

  BitReader::Scope element() { return reader.element(next++); }
};

// The operand's reader is a template argument, not a pointer: it is called directly, inline.
template <class T, Result<T> (*Read)(BitReader&)>
Status get_with(OperandList& o, T& out) {
  auto element = o.element();
  return store(Read(o.reader), out);
}

}  // namespace megalo

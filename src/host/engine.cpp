// Engine names and the engine's allocator, called at the selected build's addresses.
#include <cstring>
#include <cwchar>

#include "host/build.h"

namespace quellix {
namespace {

// What the engine's name constructor reads: the text, its length (which name_prepare may
// change), and whether any character needs more than 7 bits.
struct name_view {
  const wchar_t* text;
  std::uint32_t length;
  std::uint8_t wide;
  std::uint8_t zero;
  std::uint16_t zero2;
};
static_assert(sizeof(name_view) == 16);

using name_prepare_fn = std::uint64_t (*)(const wchar_t* text, std::uint32_t* length);
using name_make_fn = void (*)(engine_name* result, name_view* view, int one, std::uint64_t prepared);

// The allocator object's table of functions: allocate is the sixth (byte 40), free the tenth (byte 72).
using alloc_fn = void* (*)(void* allocator, std::size_t size, std::uint32_t alignment);
using free_fn = void (*)(void* allocator, void* block);

void* allocator_object() {
  return *engine_address<void**>(select_build()->global_allocator);
}

template <typename F>
F table_function(void* object, int position) {
  return reinterpret_cast<F>((*reinterpret_cast<void***>(object))[position]);
}

}  // namespace

engine_name name_from_string(const wchar_t* text) {
  const build_record* record = select_build();
  name_view view{text, static_cast<std::uint32_t>(std::wcslen(text)), 0, 0, 0};
  for (const wchar_t* c = text; *c; ++c) {
    if (static_cast<unsigned>(*c) >= 0x80) view.wide = 1;
  }
  std::uint64_t prepared = engine_address<name_prepare_fn>(record->name_prepare)(text, &view.length);
  engine_name result{0, 0};
  engine_address<name_make_fn>(record->name_make)(&result, &view, 1, prepared);
  return result;
}

void* engine_alloc(std::size_t size) {
  void* allocator = allocator_object();
  if (!allocator) return nullptr;
  void* block = table_function<alloc_fn>(allocator, 5)(allocator, size, 16);
  if (block) std::memset(block, 0, size);
  return block;
}

void engine_free(void* block) {
  void* allocator = allocator_object();
  if (allocator && block) table_function<free_fn>(allocator, 9)(allocator, block);
}

}  // namespace quellix

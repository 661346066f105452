// The header every engine object begins with: a pointer to its class's table of functions in
// the executable's read-only data, flags and an index, its class, its name and its outer. The
// module checks an object by this header before it reads through an address a script gave.
// Classes and structures are objects too, and keep what the engine keeps of a structure: the
// structure they derive from (0x40), the chain of their properties (0x50) and their size (0x58).
// A property keeps its kind (0x08, whose first field is the kind's name), the next property
// (0x20), its name (0x28), the size of one value (0x3C), where the value lies (0x4C) and, for
// an array, the property of its elements, for a structure value, the structure (0x78).
#include <cstring>

#include "sandbox/engine/content.h"
#include "sandbox/engine/engine.h"
#include "sandbox/engine/memory.h"

namespace {

void object_function() {}
using slot = void (*)();

// One table of functions per class, in read-only data as the engine's are.
const slot levels_table_functions[6] = {object_function, object_function, object_function,
                                        object_function, object_function, object_function};
const slot campaign_holder_functions[6] = {object_function, object_function, object_function,
                                           object_function, object_function, object_function};
const slot row_struct_functions[6] = {object_function, object_function, object_function,
                                      object_function, object_function, object_function};
const slot other_holder_functions[6] = {object_function, object_function, object_function,
                                        object_function, object_function, object_function};
const slot level_row_functions[2] = {object_function, object_function};  // the row's destructor
const slot class_functions[6] = {object_function, object_function, object_function,
                                 object_function, object_function, object_function};

constexpr std::size_t struct_size = 0x60;
constexpr std::size_t property_size = 0x80;

// The classes, the handle structure, property kinds and properties live for the life of the game.
enum { data_table, campaign_holder, script_struct, class_class, other_holder, row_handle, class_count };
alignas(16) unsigned char classes[class_count][struct_size];
alignas(16) unsigned char kinds[2][16];  // ArrayProperty, StructProperty
alignas(16) unsigned char list_property[property_size];
alignas(16) unsigned char handle_property[property_size];
alignas(16) unsigned char other_property[property_size];
bool classes_made = false;

void make_classes() {
  if (classes_made) return;
  const wchar_t* names[class_count] = {L"DataTable", L"CampaignDefinition", L"ScriptStruct", L"Class",
                                       L"SpawnList", L"DataTableRowHandle"};
  for (int i = 0; i < class_count; ++i) {
    put(classes[i], 0, class_functions);
    put<std::int32_t>(classes[i], 8, 0x1);
    put<void*>(classes[i], 16, i == row_handle ? classes[script_struct] : classes[class_class]);
    put(classes[i], 24, sandbox_make_name(names[i]));
  }
  put<std::int32_t>(classes[row_handle], 0x58, 16);
  put(kinds[0], 0, sandbox_make_name(L"ArrayProperty"));
  put(kinds[1], 0, sandbox_make_name(L"StructProperty"));
  // The campaign's class declares its list at 64: an array of row handles.
  put<void*>(list_property, 0x08, kinds[0]);
  put(list_property, 0x28, sandbox_make_name(L"Levels"));
  put<std::int32_t>(list_property, 0x3C, 16);
  put<std::int32_t>(list_property, 0x4C, 64);
  put<void*>(list_property, 0x78, handle_property);
  put<void*>(handle_property, 0x08, kinds[1]);
  put(handle_property, 0x28, sandbox_make_name(L"Levels"));
  put<std::int32_t>(handle_property, 0x3C, 16);
  put<void*>(handle_property, 0x78, classes[row_handle]);
  put<void*>(classes[campaign_holder], 0x50, list_property);
  put<std::int32_t>(classes[campaign_holder], 0x58, 128);
  // Another class with an array at 64, of 32-bit values.
  put<void*>(other_property, 0x08, kinds[0]);
  put(other_property, 0x28, sandbox_make_name(L"Weights"));
  put<std::int32_t>(other_property, 0x3C, 16);
  put<std::int32_t>(other_property, 0x4C, 64);
  put<void*>(classes[other_holder], 0x50, other_property);
  put<std::int32_t>(classes[other_holder], 0x58, 128);
  classes_made = true;
}

const slot* functions_of(sandbox_class kind) {
  switch (kind) {
    case sandbox_class::levels_table: return levels_table_functions;
    case sandbox_class::campaign_holder: return campaign_holder_functions;
    case sandbox_class::row_struct: return row_struct_functions;
    case sandbox_class::other_holder: return other_holder_functions;
  }
  return nullptr;
}

void* class_of(sandbox_class kind) {
  make_classes();
  switch (kind) {
    case sandbox_class::levels_table: return classes[data_table];
    case sandbox_class::campaign_holder: return classes[campaign_holder];
    case sandbox_class::row_struct: return classes[script_struct];
    case sandbox_class::other_holder: return classes[other_holder];
  }
  return nullptr;
}

}  // namespace

void sandbox_object_header(void* object, sandbox_class kind, const std::wstring& name, std::int32_t flags) {
  put(object, 0, functions_of(kind));
  put<std::int32_t>(object, 8, flags);
  put<std::int32_t>(object, 12, 4000 + static_cast<std::int32_t>(kind));
  put(object, 16, class_of(kind));
  put(object, 24, sandbox_make_name(name));
  put<void*>(object, 32, nullptr);
}

const void* sandbox_level_row_functions() { return level_row_functions; }

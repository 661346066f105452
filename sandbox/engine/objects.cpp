// The header every engine object begins with: a pointer to its class's table of functions in
// the executable's read-only data, flags and an index, its class, its name and its outer. The
// module checks an object by this header before it reads through an address a script gave.
#include <cstring>

#include "engine/content.h"
#include "engine/engine.h"
#include "engine/memory.h"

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
const slot level_row_functions[2] = {object_function, object_function};  // the row's destructor
const slot class_functions[6] = {object_function, object_function, object_function,
                                 object_function, object_function, object_function};

// The classes themselves are objects too, kept for the life of the game.
alignas(16) unsigned char classes[4][64];
bool classes_made = false;

const slot* functions_of(sandbox_class kind) {
  switch (kind) {
    case sandbox_class::levels_table: return levels_table_functions;
    case sandbox_class::campaign_holder: return campaign_holder_functions;
    case sandbox_class::row_struct: return row_struct_functions;
  }
  return nullptr;
}

void* class_of(sandbox_class kind) {
  if (!classes_made) {
    const wchar_t* names[] = {L"DataTable", L"CampaignDefinition", L"ScriptStruct", L"Class"};
    for (int i = 0; i < 4; ++i) {
      put(classes[i], 0, class_functions);
      put<std::int32_t>(classes[i], 8, 0x1);
      put<void*>(classes[i], 16, classes[3]);
      put(classes[i], 24, sandbox_make_name(names[i]));
    }
    classes_made = true;
  }
  return classes[static_cast<int>(kind)];
}

}  // namespace

void sandbox_object_header(void* object, sandbox_class kind, const std::wstring& name) {
  put(object, 0, functions_of(kind));
  put<std::int32_t>(object, 8, 0x41);  // public, standalone: loaded content
  put<std::int32_t>(object, 12, 4000 + static_cast<std::int32_t>(kind));
  put(object, 16, class_of(kind));
  put(object, 24, sandbox_make_name(name));
  put<void*>(object, 32, nullptr);
}

const void* sandbox_level_row_functions() { return level_row_functions; }

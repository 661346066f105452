// Engine names: every distinct text (ignoring case, as the engine compares names) gets one
// number; the name is that number in its low half. As the engine names instances, a text that
// ends in an underscore and a number without leading zeros is the text before the underscore,
// with the number plus one in the high half ("Rocket_4": "Rocket", then 5); "A30" and
// "Rocket_04" are names of their own.
#include <atomic>
#include <cwctype>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "sandbox/engine/entry_points.h"

namespace {

struct name_view {
  const wchar_t* text;
  std::uint32_t length;
  std::uint8_t wide;
  std::uint8_t zero;
  std::uint16_t zero2;
};

std::mutex names_lock;
std::vector<std::wstring> texts;                      // number - 1 -> first spelling seen
std::unordered_map<std::wstring, std::uint32_t> ids;  // folded text -> number
std::atomic<int> last_flag{0};
bool numbers = true;

// The length of the text before "_N" at its end, N a number without leading zeros, with at
// least one character before the underscore; 0 when there is none.
std::size_t number_start(const std::wstring& text, std::uint32_t* number) {
  std::size_t start = text.size();
  while (start > 0 && text[start - 1] >= L'0' && text[start - 1] <= L'9') --start;
  const std::size_t digits = text.size() - start;
  if (start < 2 || text[start - 1] != L'_' || digits == 0 || digits > 9 || (text[start] == L'0' && digits > 1)) {
    return 0;
  }
  *number = static_cast<std::uint32_t>(std::stoul(text.substr(start)));
  return start - 1;
}

std::wstring fold(const std::wstring& text) {
  std::wstring out = text;
  for (auto& c : out) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

std::uint32_t intern(const std::wstring& text) {
  auto [it, added] = ids.try_emplace(fold(text), static_cast<std::uint32_t>(texts.size() + 1));
  if (added) texts.push_back(text);
  return it->second;
}

}  // namespace

sandbox_name sandbox_make_name(const std::wstring& text) {
  std::lock_guard hold(names_lock);
  std::uint32_t number = 0;
  if (std::size_t start = numbers ? number_start(text, &number) : 0) return {intern(text.substr(0, start)), number + 1};
  return {intern(text), 0};
}

std::wstring sandbox_name_text(sandbox_name name) {
  std::lock_guard hold(names_lock);
  if (name.low == 0 || name.low > texts.size()) return L"";
  if (name.high == 0) return texts[name.low - 1];
  return texts[name.low - 1] + L"_" + std::to_wstring(name.high - 1);
}

void sandbox_set_name_numbers(bool on) {
  std::lock_guard hold(names_lock);
  numbers = on;
}

// The value handed on to name_make is the address of the length field it was given, so a
// name_make over another view than the one prepared yields no name.
std::uint64_t engine_name_prepare(const wchar_t*, std::uint32_t* length) {
  return reinterpret_cast<std::uint64_t>(length);
}

void engine_name_make(sandbox_name* result, const void* view_pointer, int, std::uint64_t prepared) {
  auto view = static_cast<const name_view*>(view_pointer);
  last_flag = view->wide;
  if (reinterpret_cast<std::uint64_t>(&view->length) != prepared) {
    *result = {0, 0};
    return;
  }
  *result = sandbox_make_name(std::wstring(view->text, view->length));
}

int sandbox_last_name_flag() { return last_flag; }

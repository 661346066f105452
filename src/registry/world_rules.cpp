#include "registry/world_rules.h"

#include <string_view>

#include "registry/ascii_case.h"

namespace quellix {
namespace {

constexpr std::size_t max_path = world_package_path_chars - 1;

struct content_root {
  std::u16string_view container_prefix;
  std::u16string_view engine_prefix;
};

constexpr content_root content_roots[] = {
    {u"../../../Meteorite/Content/", u"/Game/"},
    {u"../../../Engine/Content/", u"/Engine/"},
};

bool starts_with_folded(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

void copy_text(std::u16string_view text, char16_t* out) {
  text.copy(out, text.size());
  out[text.size()] = 0;
}

}  // namespace

world_refusal make_world(std::u16string_view mount, std::u16string_view relative, world_entry& out) {
  if (relative.size() < 6 || !starts_with_folded(relative.substr(relative.size() - 5), u".umap")) {
    return world_refusal::not_a_world;
  }
  if (relative.find(u"/_Generated_/") != std::u16string_view::npos) return world_refusal::generated_directory;
  if (starts_with_folded(relative, u"_Generated_/")) return world_refusal::generated_root;
  if (mount.size() + relative.size() > max_path) return world_refusal::too_long;

  char16_t joined_buffer[world_package_path_chars];
  mount.copy(joined_buffer, mount.size());
  relative.copy(joined_buffer + mount.size(), relative.size());
  std::u16string_view joined(joined_buffer, mount.size() + relative.size());

  for (const content_root& root : content_roots) {
    if (!starts_with_folded(joined, root.container_prefix)) continue;
    std::u16string_view rest = joined.substr(root.container_prefix.size());
    if (root.engine_prefix.size() + rest.size() > max_path) return world_refusal::too_long;
    rest.remove_suffix(5);  // the ".umap" that ends every accepted path
    char16_t* path = out.package_path;
    root.engine_prefix.copy(path, root.engine_prefix.size());
    copy_text(rest, path + root.engine_prefix.size());
    std::u16string_view package(path, root.engine_prefix.size() + rest.size());
    std::u16string_view short_name = package.substr(package.rfind(u'/') + 1);  // npos + 1 == 0
    if (short_name.size() >= world_short_name_chars) return world_refusal::short_name_too_long;
    copy_text(short_name, out.short_name);
    return world_refusal::none;
  }
  return world_refusal::outside_content;
}

}  // namespace quellix

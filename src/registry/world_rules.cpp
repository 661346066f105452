#include "registry/world_rules.h"

#include <algorithm>
#include <cstring>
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

// The mount point followed by the path inside the container, read as one text without copying
// them together: nearly every file the rules see is under a content root, and the join was
// most of their cost.
struct joined_text {
  std::u16string_view head;
  std::u16string_view tail;

  std::size_t size() const { return head.size() + tail.size(); }

  bool starts_with_folded(std::u16string_view prefix) const {
    if (size() < prefix.size()) return false;
    std::size_t in_head = std::min(head.size(), prefix.size());
    return equal_ignoring_ascii_case(head.data(), prefix.data(), in_head) &&
           equal_ignoring_ascii_case(tail.data(), prefix.data() + in_head, prefix.size() - in_head);
  }

  char16_t at(std::size_t i) const { return i < head.size() ? head[i] : tail[i - head.size()]; }

  // Whether `part` (beginning with '/') occurs in the text, respecting case: in the head, in the
  // tail, or across the two. A path holds a few slashes among many other characters, and the
  // part is compared only where one lies.
  bool contains_from_slash(std::u16string_view part) const {
    auto matches = [&](std::size_t from) {
      if (size() - from < part.size()) return false;
      for (std::size_t k = 1; k < part.size(); ++k) {
        if (at(from + k) != part[k]) return false;
      }
      return true;
    };
    return any_place_of(head.data(), head.size(), u'/', matches) ||
           any_place_of(tail.data(), tail.size(), u'/', [&](std::size_t i) { return matches(head.size() + i); });
  }

  // Copies characters [from, size() - drop) to `out`.
  void copy(std::size_t from, std::size_t drop, char16_t* out) const {
    std::size_t end = size() - drop;
    if (from < head.size()) {
      std::size_t n = std::min(head.size(), end) - from;
      std::memcpy(out, head.data() + from, n * sizeof(char16_t));
      out += n;
      from = head.size();
    }
    if (from < end) std::memcpy(out, tail.data() + (from - head.size()), (end - from) * sizeof(char16_t));
  }
};

bool ends_with_folded(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() &&
         equal_ignoring_ascii_case(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size());
}

bool starts_with_folded(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_ascii_case(text.data(), prefix.data(), prefix.size());
}

}  // namespace

world_refusal make_world(std::u16string_view mount, std::u16string_view relative, world_entry& out) {
  if (relative.size() < 6 || !ends_with_folded(relative, world_file_suffix)) return world_refusal::not_a_world;
  // The optional segment of a package (UE 5.1 and later write it as X.o.umap into *.o.utoc
  // containers) holds no world of its own.
  if (ends_with_folded(relative, optional_segment_suffix)) return world_refusal::optional_segment;
  joined_text joined{mount, relative};
  // On the joined path: a container of World Partition cells has its mount point end inside
  // the _Generated_ folder, and its relative paths do not show it.
  if (joined.contains_from_slash(u"/_Generated_/")) return world_refusal::generated_directory;
  if (starts_with_folded(relative, u"_Generated_/")) return world_refusal::generated_root;
  if (joined.size() > max_path) return world_refusal::too_long;

  for (const content_root& root : content_roots) {
    if (!joined.starts_with_folded(root.container_prefix)) continue;
    std::size_t rest = joined.size() - root.container_prefix.size() - world_file_suffix.size();
    if (root.engine_prefix.size() + rest + world_file_suffix.size() > max_path) return world_refusal::too_long;
    char16_t* path = out.package_path;
    root.engine_prefix.copy(path, root.engine_prefix.size());
    joined.copy(root.container_prefix.size(), world_file_suffix.size(), path + root.engine_prefix.size());
    std::size_t length = root.engine_prefix.size() + rest;
    path[length] = 0;
    std::u16string_view package(path, length);
    std::u16string_view short_name = package.substr(package.rfind(u'/') + 1);  // npos + 1 == 0
    if (short_name.size() >= world_short_name_chars) return world_refusal::short_name_too_long;
    short_name.copy(out.short_name, short_name.size());
    out.short_name[short_name.size()] = 0;
    return world_refusal::none;
  }
  return world_refusal::outside_content;
}

}  // namespace quellix

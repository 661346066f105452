#include "registry/world_rules.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "registry/ascii_case.h"

namespace quellix {
namespace {

constexpr std::size_t max_path = world_package_path_chars - 1;

struct content_root {
  std::u16string_view container_prefix;
  std::u16string_view engine_prefix;
};

constexpr std::u16string_view generated_directory_part = u"/_Generated_/";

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
  // Places before `head_from` in the head are not looked at.
  bool contains_from_slash(std::u16string_view part, std::size_t head_from = 0) const {
    auto matches = [&](std::size_t from) {
      if (size() - from < part.size()) return false;
      for (std::size_t k = 1; k < part.size(); ++k) {
        if (at(from + k) != part[k]) return false;
      }
      return true;
    };
    return any_place_of(head.data() + head_from, head.size() - head_from, u'/',
                        [&](std::size_t i) { return matches(head_from + i); }) ||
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

world_mount prepare_world_mount(std::u16string_view mount_point) {
  world_mount m{mount_point, joined_text{mount_point, {}}.contains_from_slash(generated_directory_part), {}};
  for (std::size_t r = 0; r < std::size(content_roots); ++r) {
    std::u16string_view prefix = content_roots[r].container_prefix;
    m.root_from_head[r] = mount_point.size() < prefix.size() ? -1 : starts_with_folded(mount_point, prefix);
  }
  return m;
}

world_refusal make_world(const world_mount& mount, std::u16string_view relative, world_entry& out) {
  if (relative.size() < 6 || !ends_with_folded(relative, world_file_suffix)) return world_refusal::not_a_world;
  // The optional segment of a package (UE 5.1 and later write it as X.o.umap into *.o.utoc
  // containers) holds no world of its own.
  if (ends_with_folded(relative, optional_segment_suffix)) return world_refusal::optional_segment;
  joined_text joined{mount.text, relative};
  // On the joined path: a container of World Partition cells has its mount point end inside
  // the _Generated_ folder, and its relative paths do not show it. What lies wholly in the
  // mount point was looked at once.
  std::size_t seam = mount.text.size() - std::min(mount.text.size(), generated_directory_part.size() - 1);
  if (mount.generated || joined.contains_from_slash(generated_directory_part, seam)) {
    return world_refusal::generated_directory;
  }
  if (starts_with_folded(relative, u"_Generated_/")) return world_refusal::generated_root;
  if (joined.size() > max_path) return world_refusal::too_long;

  for (std::size_t r = 0; r < std::size(content_roots); ++r) {
    const content_root& root = content_roots[r];
    bool under = mount.root_from_head[r] >= 0 ? mount.root_from_head[r] == 1
                                               : joined.starts_with_folded(root.container_prefix);
    if (!under) continue;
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

world_refusal make_world(std::u16string_view mount, std::u16string_view relative, world_entry& out) {
  return make_world(prepare_world_mount(mount), relative, out);
}

}  // namespace quellix

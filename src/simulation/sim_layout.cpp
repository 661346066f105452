/*
 * Finds where the switch sites, data root, reload folder, variant name and armour call word lie in
 * the loaded simulation module. When CU4's built-in offsets hold known bytes they are used as they
 * are. Otherwise the records file is read, and the first simulation record that both resolves
 * against the image and passes the same byte check supplies the layout, with CU4's as the
 * fallback. The answer is cached under an SRW lock, keyed by base, image size, timestamp and the
 * file's look, so the file is reread only when one of these changes.
 */
#include "simulation/sim_layout.h"

#include <windows.h>

#include <cstdio>

#include "host/module.h"
#include "host/records_source.h"
#include "host/refusals.h"
#include "records/resolve.h"
#include "simulation/armor_call.h"
#include "simulation/sim_module.h"
#include "simulation/variant_paths.h"

namespace quellix {
namespace {

simulation_layout cu4_layout() {
  simulation_layout layout{};
  layout.sites = cu4_site_offsets();
  layout.data_root = simulation_data_root_offset;
  layout.reload_folder = simulation_reload_folder_offset;
  layout.variant_name = simulation_variant_name_offset;
  layout.armor_call_word = armor_call_word_offset;
  return layout;
}

// The module and the file as the last look found them: a simulation unloaded and loaded again,
// another build, or an edited file are looked at afresh.
struct layout_key {
  const std::uint8_t* base;
  std::uint64_t size;
  std::uint32_t stamp;
  records_file_look file;
};

// same_records_look decides when the file counts as edited; the module fields must match exactly.
bool same_key(const layout_key& a, const layout_key& b) {
  return a.base == b.base && a.size == b.size && a.stamp == b.stamp && same_records_look(a.file, b.file);
}

SRWLOCK cache_lock = SRWLOCK_INIT;
// Whether cached_key and cached hold a search's result yet; all three are touched only under
// cache_lock.
bool cached_once = false;
layout_key cached_key{};
simulation_layout cached{};

// Problems found here are logged as build refusals, never returned to the caller.
void refuse(const std::string& line) { log_refusal(refusal_kind::build, "%s", line.c_str()); }

// Keeps the record's line and each entry's line so that layout_entry_source can cite them; a
// nonzero record_line marks a layout taken from the file.
simulation_layout record_layout(const file_record& record, const simulation_offsets& offsets) {
  simulation_layout layout{};
  for (std::size_t i = 0; i < switch_site_count; ++i) layout.sites.at[i] = offsets.at[i];
  layout.data_root = offsets.at[simulation_data_root];
  layout.reload_folder = offsets.at[simulation_reload_folder];
  layout.variant_name = offsets.at[simulation_variant_name];
  layout.armor_call_word = offsets.at[simulation_armor_call_word];
  layout.record_line = record.line;
  for (int i = 0; i < simulation_entry_count; ++i) layout.entry_lines[i] = record.entries[static_cast<std::size_t>(i)].line;
  std::snprintf(layout.record_name, sizeof layout.record_name, "%s", record.name.c_str());
  return layout;
}

// The first simulation record of the file that fits the module at `base`, or CU4's layout.
simulation_layout layout_from_file(const std::uint8_t* base, const layout_key& key) {
  // With no file present, CU4's layout is returned and nothing is logged.
  if (!key.file.present) return cu4_layout();
  records_file records;
  std::string reason;
  if (!read_records_file(key.file, &records, &reason)) {
    refuse(reason);
    return cu4_layout();
  }
  bool any = false;
  for (const file_record& record : records.records) any |= record.type == record_type::simulation;
  for (const record_refusal& r : records.refusals) {
    if (r.simulation) refuse(refusal_text(records_file_name, r));
  }
  if (!any) return cu4_layout();
  pe_headers headers;
  // No record can be resolved until the image's headers and its readable code have been checked.
  if (!loaded_image_headers(base, &headers, &reason) || !loaded_code_readable(base, headers, &reason)) {
    refuse(std::string(records_file_name) + ": the simulation: " + reason + "; no simulation record is used");
    return cu4_layout();
  }
  const image_view image{base, headers};
  for (const file_record& record : records.records) {
    if (record.type != record_type::simulation) continue;
    simulation_offsets offsets{};
    record_refusal refusal{};
    // A record that fails is logged and the next one is tried, so file order decides between
    // records that would both fit.
    if (!resolve_simulation_record(image, record, &offsets, &refusal)) {
      refuse(refusal_text(records_file_name, refusal));
      continue;
    }
    const simulation_layout layout = record_layout(record, offsets);
    // Found where the record says is not enough: the bytes there must be the ones the patches
    // know, or the record is of a build whose code changed.
    const int bad = first_refused_site(base, key.size, layout.sites);
    if (bad >= 0) {
      char text[256];
      std::snprintf(text, sizeof text, "+%x holds neither the CU4 bytes nor the patch (%s); the record \"%s\" is refused",
                    static_cast<unsigned>(layout.sites.at[bad]), switch_sites[bad].name, layout.record_name);
      refuse(refusal_text(records_file_name, {layout.entry_lines[bad], simulation_entries[bad].name, text, true}));
      continue;
    }
    log_line("megalo: the simulation is served by the record \"%s\" of %s:%d", layout.record_name, records_file_name,
             layout.record_line);
    return layout;
  }
  // Every record was refused: CU4's layout, whose sites the caller already found wrong, so
  // engine_switch then refuses too and the status reads "engine_record none".
  return cu4_layout();
}

std::uint32_t image_stamp(const std::uint8_t* base) {
  // e_lfanew at 0x3C gives the PE signature's offset; the COFF TimeDateStamp lies 8 bytes past it.
  const auto pe_offset = *reinterpret_cast<const std::int32_t*>(base + 0x3C);
  return *reinterpret_cast<const std::uint32_t*>(base + pe_offset + 8);
}

}  // namespace

simulation_layout simulation_layout_at(const std::uint8_t* base) {
  const std::uint64_t size = simulation_image_size(base);
  simulation_layout layout = cu4_layout();
  // When CU4's offsets already hold known bytes, neither the lock nor the file is needed.
  if (first_refused_site(base, size, layout.sites) < 0) return layout;
  const layout_key key{base, size, image_stamp(base), look_at_records_file()};
  // One caller reads and searches; the others wait for its answer rather than search too.
  AcquireSRWLockExclusive(&cache_lock);
  if (!cached_once || !same_key(key, cached_key)) {
    // If reading throws, CU4's layout is cached under this key, and the file is not tried again
    // until the key changes.
    try {
      cached = layout_from_file(base, key);
    } catch (...) {
      refuse(std::string(records_file_name) + ": out of memory while reading it; no simulation record is used");
      cached = cu4_layout();
    }
    cached_key = key;
    cached_once = true;
  }
  // Copied out while the lock is still held, so a later miss cannot change it during the copy.
  layout = cached;
  ReleaseSRWLockExclusive(&cache_lock);
  return layout;
}

// Gives an empty line with no module loaded, the record's file line when a record serves,
// "built-in" when CU4's offsets pass, and otherwise "none".
std::string simulation_record_status_line() {
  const std::uint8_t* base = simulation_base();
  if (!base) return "";
  const simulation_layout layout = simulation_layout_at(base);
  if (layout.record_line > 0) return std::string("engine_record ") + records_file_name + ":" + std::to_string(layout.record_line);
  return first_refused_site(base, simulation_image_size(base), layout.sites) < 0 ? "engine_record built-in" : "engine_record none";
}

std::string layout_entry_source(const simulation_layout& layout, int entry) {
  // CU4's layout has record_line 0 and no entry lines, so refusals made under it cite no source.
  if (layout.record_line == 0) return "";
  return std::string(" [") + records_file_name + ":" + std::to_string(layout.entry_lines[entry]) + ": " +
         simulation_entries[entry].name + "]";
}

}  // namespace quellix

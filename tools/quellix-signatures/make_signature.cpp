#include "quellix-signatures/make_signature.h"

#include <capstone/capstone.h>

#include <cstring>
#include <vector>

#include "records/resolve.h"

namespace quellix {
namespace {

constexpr std::size_t longest = 64;  // bytes: past this a signature is too brittle to share
// A pattern of fewer fixed bytes may be unique in this build and yet match new code in the next
// one (two bytes such as 40 53 begin countless functions): grown to this many at least.
constexpr std::size_t fewest_fixed = 8;

struct decoder {
  csh handle = 0;
  bool ok = false;
  decoder() {
    ok = cs_open(CS_ARCH_X86, CS_MODE_64, &handle) == CS_ERR_OK && cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON) == CS_ERR_OK;
  }
  ~decoder() {
    if (ok) cs_close(&handle);
  }
};

bool is_branch(const cs_insn* insn) {
  for (std::uint8_t i = 0; i < insn->detail->groups_count; ++i) {
    const std::uint8_t g = insn->detail->groups[i];
    if (g == CS_GRP_JUMP || g == CS_GRP_CALL) return true;
  }
  return false;
}

// Appends one instruction to the pattern, its moving parts as wildcards.
void append(byte_pattern* pattern, const cs_insn* insn) {
  const cs_x86& x86 = insn->detail->x86;
  const std::size_t start = pattern->bytes.size();
  for (std::uint16_t i = 0; i < insn->size; ++i) {
    pattern->bytes.push_back(insn->bytes[i]);
    pattern->fixed.push_back(true);
  }
  auto wild = [&](std::uint8_t offset, std::uint8_t size) {
    for (std::uint8_t i = 0; i < size && offset + i < insn->size; ++i) {
      pattern->bytes[start + offset + i] = 0;
      pattern->fixed[start + offset + i] = false;
    }
  };
  bool rip = false;
  for (std::uint8_t i = 0; i < x86.op_count; ++i) {
    if (x86.operands[i].type == X86_OP_MEM && x86.operands[i].mem.base == X86_REG_RIP) rip = true;
  }
  if (rip && x86.encoding.disp_offset) wild(x86.encoding.disp_offset, x86.encoding.disp_size);
  if (x86.encoding.imm_offset && ((is_branch(insn) && x86.encoding.imm_size == 4) || x86.encoding.imm_size == 8)) {
    wild(x86.encoding.imm_offset, x86.encoding.imm_size);
  }
}

// Grows a pattern from `start` an instruction at a time until it is unique in the code; false
// when it is not by `longest` bytes, or the bytes there do not decode.
bool grow(const image_view& image, const decoder& d, std::uint32_t start, byte_pattern* pattern) {
  pattern->bytes.clear();
  pattern->fixed.clear();
  const pe_section* section = section_at(image.headers, start, 1);
  if (!section) return false;
  std::uint32_t at = start;
  cs_insn* insn = cs_malloc(d.handle);
  bool unique = false;
  while (insn && pattern->bytes.size() < longest) {
    const std::uint8_t* code = image.base + at;
    std::size_t left = section->rva + section->size - at;
    std::uint64_t address = at;
    if (!cs_disasm_iter(d.handle, &code, &left, &address, insn)) break;
    append(pattern, insn);
    at = static_cast<std::uint32_t>(address);
    std::size_t fixed = 0;
    for (bool f : pattern->fixed) fixed += f ? 1 : 0;
    if (fixed >= fewest_fixed && find_in_code(image, *pattern, 2, nullptr) == 1) {
      unique = true;
      break;
    }
  }
  if (insn) cs_free(insn, 1);
  return unique && pattern->bytes.size() <= longest;
}

// The instruction that holds a 32-bit relative operand at `operand`, reaching past its end:
// its start, or 0.
std::uint32_t instruction_with_operand(const image_view& image, const decoder& d, std::uint32_t operand) {
  cs_insn* insn = cs_malloc(d.handle);
  std::uint32_t found = 0;
  // The longest instruction first: a REX prefix before the opcode belongs to it.
  for (std::uint32_t back = 11; back >= 1 && insn && !found; --back) {
    if (back > operand) continue;
    const std::uint32_t start = operand - back;
    const std::uint8_t* code = image.base + start;
    std::size_t left = back + 4;
    std::uint64_t address = start;
    if (!cs_disasm_iter(d.handle, &code, &left, &address, insn) || insn->size != back + 4) continue;
    const cs_x86& x86 = insn->detail->x86;
    bool rip = false;
    for (std::uint8_t i = 0; i < x86.op_count; ++i) {
      if (x86.operands[i].type == X86_OP_MEM && x86.operands[i].mem.base == X86_REG_RIP) rip = true;
    }
    const bool disp = rip && x86.encoding.disp_offset == back && x86.encoding.disp_size == 4;
    const bool branch = is_branch(insn) && x86.encoding.imm_offset == back && x86.encoding.imm_size == 4;
    if (disp || branch) found = start;
  }
  if (insn) cs_free(insn, 1);
  return found;
}

}  // namespace

bool make_signature(const image_view& image, std::uint32_t rva, const record_entry& entry, entry_rule* out, std::string* reason) {
  decoder d;
  if (!d.ok) {
    *reason = "the x86-64 decoder cannot be started";
    return false;
  }
  entry_rule best;
  bool have = false;
  // A function is best found by its own code.
  if (entry.kind == entry_kind::function || entry.kind == entry_kind::code) {
    if (grow(image, d, rva, &best.pattern)) {
      best.by_signature = true;
      best.offset = 0;
      best.read = read_kind::match;
      have = true;
    }
  }
  // Otherwise by the code that reaches it: every 32-bit operand in the code whose target it is.
  if (!have) {
    for (const pe_section& s : image.headers.sections) {
      if (!(s.characteristics & section_executable) || s.size < 4) continue;
      for (std::uint32_t p = s.rva; p + 4 <= s.rva + s.size; ++p) {
        std::int32_t operand;
        std::memcpy(&operand, image.base + p, 4);
        if (static_cast<std::int64_t>(p) + 4 + operand != rva) continue;
        const std::uint32_t start = instruction_with_operand(image, d, p);
        entry_rule candidate;
        if (!start || !grow(image, d, start, &candidate.pattern)) continue;
        if (p - start + 4 > candidate.pattern.bytes.size()) continue;
        if (have && candidate.pattern.bytes.size() >= best.pattern.bytes.size()) continue;
        candidate.by_signature = true;
        candidate.offset = p - start;
        candidate.read = read_kind::rel32;
        best = candidate;
        have = true;
      }
    }
  }
  if (!have) {
    *reason = entry.kind == entry_kind::function ? "neither its own code nor any call or jump to it gives a unique signature"
                                                 : "no code that reaches it gives a unique signature";
    return false;
  }
  // What the module will do with it must give this address back.
  std::uint32_t again = 0;
  if (!resolve_entry(image, best, entry, &again, reason)) return false;
  if (again != rva) {
    *reason = "the signature made finds another address";
    return false;
  }
  *out = best;
  return true;
}

}  // namespace quellix

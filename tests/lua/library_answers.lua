-- sandbox: --mod $ROOT/lua --root "表表表表表表表表表表表表表表表表表表表表" --path-length 700
-- Answers that are true: a refusal of more than 2,000 bytes of multi-byte text is whole in the
-- log and the reply and cut between characters with a mark in the status, all valid UTF-8, and
-- numbered and named by its call; the raw exports give the reason for a wrong argument;
-- q.check_variant answers without staging or logging.
local q = require("quellix")
local in_game = require("in_game")
local files = require("files")
local here = debug.getinfo(1, "S").source:sub(2)
local data = here:gsub("tests\\lua\\[^\\]+$", "tests\\simulation\\data\\")
local valid = assert(files.read(data .. "scripted.mglo"))


-- 1. A refusal longer than the status keeps: a relative pak path of 511 characters of three
-- bytes each, made whole in a game folder some 700 characters long.
local long = ("\u{8868}"):rep(511)
in_game(q, function()
  local mounted, err = q.mount({ long })
  assert(mounted == nil and utf8.len(err), "the reply is not UTF-8")
  assert(#err > 2000 and err:find(long, 1, true), "the reply is not whole: " .. #err .. " bytes")
end)
local log = game.log()
assert(utf8.len(log), "the log is not UTF-8")
assert(log:find(long .. " is %d+ characters long once whole"), "the log line is not whole")
local raw = quellix_map_call("quellix_status", "")
assert(utf8.len(raw), "the status is not UTF-8")
local refusal = assert(q.status().refusals.mount)
assert(utf8.len(refusal.text) and #refusal.text <= 2048 and refusal.text:sub(-6) == " [...]", refusal.text)
assert(refusal.call == "quellix_mount_paks" and refusal.sequence >= 1)

-- 2. The raw exports: nil and why, for a wrong argument.
for _, case in ipairs({
  { { quellix_map_call("quellix_nothing", "") }, "no handler named quellix_nothing" },
  { { quellix_map_call(7, "") }, "the handler name is missing or not a string" },
  { { quellix_map_call("quellix_status") }, "the request for quellix_status is missing or not a string" },
  { { quellix_megalo_variant_hex("0a0") }, "the variant's hexadecimal text has an odd number of characters" },
  { { quellix_megalo_variant_hex("zz") }, "the variant's hexadecimal text holds a character that is not a hexadecimal digit" },
  { { quellix_megalo_variant_hex({}) }, "the variant's hexadecimal text is missing or not a string" },
}) do
  assert(case[1][1] == nil and case[1][2] == case[2], tostring(case[1][2]))
end

-- 3. Checking a variant stages nothing and writes no line.
local broken = valid:sub(1, 40)
local log_before, name_before = game.log(), game.variant_name()
assert(q.check_variant(valid) == true)
local ok, reason, bit = q.check_variant(broken)
assert(ok == false and reason == "out of data at bit 292, 64 bit(s) wanted" and bit == 292,
  tostring(reason) .. " " .. tostring(bit))
ok, reason, bit = q.check_variant(string.char(0, 0, 0, 0x6c) .. valid:sub(5))
assert(ok == false and reason == "encoding version 0x6c" and bit == 32, tostring(reason) .. " " .. tostring(bit))
assert(game.log() == log_before and game.variant_name() == name_before and q.status().variant == nil)


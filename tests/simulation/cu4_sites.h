// The CU4 code at the eight engine switch sites and its patch, written out independently of
// the module's table, for the native and the sandbox tests alike.
#pragma once

#include <cstdint>

struct expected_site {
  std::uint32_t offset;
  const char* shipped;
  const char* patch;
};

inline constexpr expected_site expected_sites[] = {
    {0xF6DB, "41b803000000", "41b802000000"},
    {0x55AF56, "48b8e013180008000000", "48b8e013080008000000"},
    {0x55E8C7, "7431", "7434"},
    {0x45B1A3, "48b8e013180008000000", "48b8e013080008000000"},
    {0x2AD2E2, "7436", "eb36"},
    {0x3F8A8D, "488d9508500000488bcbe874693500", "c7850850000000500000b0010f1f00"},
    {0x209B5E, "7433", "742e"},
    {0xEF18, "0f850d050000", "660f1f440000"},
};

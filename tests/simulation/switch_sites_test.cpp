/*
 * Checks the switch-site table against the CU4 bytes written out independently in cu4_sites.h. It
 * also covers the bytes wanted at each site in each engine mode and the mode texts. Two image
 * readers are tested: first_refused_site, which names the first site, in table order, whose bytes
 * fit no accepted state, and read_engine_in_place, which reports the engine the code currently
 * selects. The ShippedImage fixture fills a 0x560000-byte buffer with 0xCC and writes the shipped
 * bytes at every site. Each image test therefore starts from pristine code and edits single sites.
 */
#include "simulation/switch_sites.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/simulation/cu4_sites.h"

namespace quellix {
namespace {

// Two hex digits per byte; a lone trailing digit is dropped by the i + 1 bound.
std::vector<std::uint8_t> bytes_of(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Lower-case, two digits per byte, so results compare directly with the strings in cu4_sites.h.
std::string hex_of(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// A module image holding the shipped bytes at every site.
struct ShippedImage : testing::Test {
  // 0x560000 covers the highest site, 0x55AF56 plus its 10 bytes; 0xCC fills everything outside
  // the sites.
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(0x560000, 0xCC);
  void SetUp() override {
    for (std::size_t i = 0; i < switch_site_count; ++i) put_hex(i, expected_sites[i].shipped);
  }
  void put_hex(std::size_t site, const std::string& hex) {
    auto bytes = bytes_of(hex);
    std::copy(bytes.begin(), bytes.end(), image.begin() + expected_sites[site].offset);
  }
  // -1 when every site passes, otherwise the table index of the first refused site.
  int refused() const { return first_refused_site(image.data(), image.size()); }
};

TEST(SwitchSites, TableHoldsTheCu4BytesAndPatches) {
  ASSERT_EQ(switch_site_count, std::size(expected_sites));
  for (std::size_t i = 0; i < switch_site_count; ++i) {
    const switch_site& site = switch_sites[i];
    EXPECT_EQ(site.offset, expected_sites[i].offset) << i;
    EXPECT_EQ(hex_of(site.shipped, site.length), expected_sites[i].shipped) << i;
    EXPECT_EQ(hex_of(site.patch, site.length), expected_sites[i].patch) << i;
    EXPECT_NE(site.name, nullptr);
  }
  EXPECT_STREQ(switch_sites[0].name, "map load asks for the Megalo engine");
}

TEST(SwitchSites, WantedBytesPerMode) {
  // Site 0 carries the engine number; 1 to 6 are shipped only when off; 7 is patched in every mode.
  for (int mode : {engine_mode_off, engine_mode_forge, engine_mode_megalo}) {
    for (std::size_t i = 0; i < switch_site_count; ++i) {
      std::uint8_t wanted[16];
      wanted_site_bytes(i, mode, wanted);
      std::string expected;
      // Only site 0's third byte depends on the mode: 3 when off, 1 for forge, 2 for megalo.
      if (i == 0) {
        expected = mode == engine_mode_off ? "41b803000000" : mode == engine_mode_forge ? "41b801000000" : "41b802000000";
      } else if (i == 7 || mode != engine_mode_off) {
        expected = expected_sites[i].patch;
      } else {
        expected = expected_sites[i].shipped;
      }
      EXPECT_EQ(hex_of(wanted, switch_sites[i].length), expected) << "mode " << mode << " site " << i;
    }
  }
}

TEST(SwitchSites, ModeTexts) {
  EXPECT_STREQ(engine_mode_text(0), "off: shipped bytes");
  EXPECT_STREQ(engine_mode_text(1), "FORGE: the next map load starts the sandbox engine");
  EXPECT_STREQ(engine_mode_text(2), "ON: the next map load starts the Megalo engine");
  // Numbers outside 0 to 2 give null, so a caller must check before printing the text.
  EXPECT_EQ(engine_mode_text(3), nullptr);
  EXPECT_EQ(engine_mode_text(-1), nullptr);
}

TEST_F(ShippedImage, ShippedAndPatchedStatesPass) {
  EXPECT_EQ(refused(), -1);
  for (std::size_t i = 0; i < switch_site_count; ++i) put_hex(i, expected_sites[i].patch);
  EXPECT_EQ(refused(), -1);
  // A switch stopped part way leaves a mix, which the next call must accept and complete.
  put_hex(2, expected_sites[2].shipped);
  put_hex(5, expected_sites[5].shipped);
  EXPECT_EQ(refused(), -1);
}

TEST_F(ShippedImage, SiteZeroAcceptsEngineNumbersOneToThreeOnly) {
  const struct {
    const char* bytes;
    bool passes;
  } cases[] = {
      {"41b801000000", true},  {"41b802000000", true},  {"41b803000000", true},  {"41b800000000", false},
      {"41b804000000", false}, {"41b802000001", false}, {"41b902000000", false},
  };
  // Only the third byte may vary, and only as 1, 2 or 3; a change in any other byte, even the last
  // one, refuses site 0.
  for (const auto& c : cases) {
    put_hex(0, c.bytes);
    EXPECT_EQ(refused(), c.passes ? -1 : 0) << c.bytes;
  }
}

TEST_F(ShippedImage, TheFirstSiteHoldingOtherBytesIsNamed) {
  // Half a patch is neither state.
  put_hex(5, "c7850850000000500000488bcbe8");
  EXPECT_EQ(refused(), 5);
  put_hex(3, "48b8e013100008000000");
  // Site 3 is refused as well, and it is reported although site 5 sits at a lower offset, so the
  // search follows table order.
  EXPECT_EQ(refused(), 3);
  // Site 7 with its shipped jump target changed.
  put_hex(3, expected_sites[3].shipped);
  put_hex(5, expected_sites[5].shipped);
  put_hex(7, "0f850e050000");
  // Site 7 passes only as exactly its shipped or patched bytes, so one changed byte of the jump
  // refuses it.
  EXPECT_EQ(refused(), 7);
}

TEST_F(ShippedImage, AnImageTooSmallForASiteRefusesItWithoutReadingPastIt) {
  // Sites in table order: 0xF6DB, then 0x55AF56 (10 bytes) is the first beyond a 0x55AF5F image.
  EXPECT_EQ(first_refused_site(image.data(), 0x55AF5F), 1);
  // One byte more fits site 1, and site 2 at 0x55E8C7 becomes the first site beyond the image.
  EXPECT_EQ(first_refused_site(image.data(), 0x55AF60), 2);
  // A 0x1000-byte image ends before site 0 at 0xF6DB.
  EXPECT_EQ(first_refused_site(image.data(), 0x1000), 0);
}

// The engine read back from the code: whatever the mode wrote, the pristine shipped code, and a
// site that fits no engine named.
TEST_F(ShippedImage, TheEngineInPlaceIsReadFromTheSites) {
  EXPECT_EQ(read_engine_in_place(image.data(), image.size()).engine, engine_in_place::shipped) << "pristine CU4";
  const struct {
    int mode;
    engine_in_place engine;
  } modes[] = {{engine_mode_megalo, engine_in_place::megalo},
               {engine_mode_forge, engine_in_place::forge},
               {engine_mode_off, engine_in_place::shipped}};
  for (const auto& m : modes) {
    for (std::size_t i = 0; i < switch_site_count; ++i) {
      std::uint8_t wanted[16];
      wanted_site_bytes(i, m.mode, wanted);
      std::copy(wanted, wanted + switch_sites[i].length, image.begin() + switch_sites[i].offset);
    }
    // Each mode's wanted bytes, written at every site, must read back as that mode's engine, and
    // the last pass leaves the image shipped.
    EXPECT_EQ(read_engine_in_place(image.data(), image.size()).engine, m.engine) << m.mode;
  }
  // Megalo's number at site 0 with site 3 still shipped: half switched.
  image[switch_sites[0].offset + 2] = 2;
  const engine_reading mixed = read_engine_in_place(image.data(), image.size());
  EXPECT_EQ(mixed.engine, engine_in_place::mixed);
  EXPECT_EQ(mixed.site, 1);
  // 9 fits no engine, so site 0 itself is named.
  image[switch_sites[0].offset + 2] = 9;
  EXPECT_EQ(read_engine_in_place(image.data(), image.size()).site, 0);
  // An image too short for site 1 is reported as unreadable, not as a guessed engine.
  EXPECT_EQ(read_engine_in_place(image.data(), 0x55AF5F).engine, engine_in_place::unreadable);
}

}  // namespace
}  // namespace quellix

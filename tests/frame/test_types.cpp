/*
 * Checks the basic value types and the global state that the program shares: strings of fixed
 * capacity, conversions from reals to 16-bit integers, and the byte form of a product record. The
 * record is packed, compared byte by byte, then unpacked and compared again. The last test dirties
 * some global tables and expects ResetState to clear them.
 */
#include <gtest/gtest.h>

#include "frame/state.h"
#include "frame/types.h"

namespace kx {
namespace {

// The copy into the wider type brings only the seven characters that were kept, leaving room for
// four of the six appended.
TEST(Types, StringsTruncateOnAssignmentAndIndexFromOne) {
  ST7 s = "0123456789";
  EXPECT_EQ(s.view(), "0123456");
  EXPECT_EQ(s.length(), 7);
  EXPECT_EQ(s[1], '0');
  ST11 wide = s;
  wide += "abcdef";
  EXPECT_EQ(wide.view(), "0123456abcd");
}

// Out-of-range reals stop at the nearest 16-bit limit, whereas Wrap16 keeps the low bits: 70000 -
// 65536 = 4464.
TEST(Types, RoundingIsHalfToEvenAndConversionsSaturate) {
  EXPECT_EQ(RoundInt(2.5), 2);
  EXPECT_EQ(RoundInt(3.5), 4);
  EXPECT_EQ(RoundInt(-2.5), -2);
  EXPECT_EQ(TruncInt(-2.7), -2);
  EXPECT_EQ(RoundInt(1e9), 32767);
  EXPECT_EQ(RoundInt(-1e9), -32768);
  EXPECT_EQ(RoundInt(std::nan("")), 0);
  EXPECT_EQ(Wrap16(70000), 4464);
}

TEST(Types, ProductRecordKeepsItsByteLayout) {
  INPROD p;
  p.CIND = -2;
  p.CNOM = "NaOH";
  p.CTI = 3;
  p.CTJ = 64;
  p.CIAB = 2;
  p.CC = 0.1;
  p.CV = 10;
  byte raw[kInprodBytes];
  // Bytes 0 and 1 hold CIND low byte first, so -2 (0xFFFE) gives FE FF. Byte 2 is the name length,
  // bytes 3 to 13 the eleven name characters, and the small fields follow from byte 14.
  PackInprod(p, raw);
  EXPECT_EQ(raw[0], 0xFE);
  EXPECT_EQ(raw[1], 0xFF);
  EXPECT_EQ(raw[2], 4);
  EXPECT_EQ(raw[3], 'N');
  EXPECT_EQ(raw[14], 3);
  EXPECT_EQ(raw[15], 64);
  EXPECT_EQ(raw[16], 2);
  INPROD back = UnpackInprod(raw);
  EXPECT_EQ(back.CIND, -2);
  EXPECT_EQ(back.CNOM.view(), "NaOH");
  EXPECT_EQ(back.CC, 0.1);
  EXPECT_EQ(back.CV, 10);
  // A length byte beyond the capacity never reads past the name field.
  raw[2] = 200;
  EXPECT_EQ(UnpackInprod(raw).CNOM.length(), 11);
}

TEST(Types, ResetStateZeroesEverything) {
  XEI[250][20] = 5;
  NOMCOURBE[3] = "pH";
  PP = true;
  ResetState();
  EXPECT_EQ(XEI[250][20], 0);
  EXPECT_TRUE(NOMCOURBE[3].empty());
  EXPECT_FALSE(PP);
}

}  // namespace
}  // namespace kx

// The three archive layouts against records written byte by byte here,
// with the offsets of the file format, and back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "files/records.h"

namespace kx {
namespace {

using Bytes = std::vector<unsigned char>;

// Stores v low byte first. The masks keep the two's complement bits, so -1 becomes FF FF and 20000
// (4E20 hex) becomes 20 4E.
void I16(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
// Shifting the bit pattern out of an integer puts the low byte first on any host: 20.0 is
// 4034000000000000 hex and is stored as six zero bytes, then 34 and 40.
void F64(Bytes& b, std::size_t at, double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<unsigned char>(u >> (8 * i));
}
// A length byte, then the characters without a terminator. The rest of the field keeps the zeros
// of the buffer.
void S(Bytes& b, std::size_t at, const std::string& s) {
  b[at] = static_cast<unsigned char>(s.size());
  std::memcpy(&b[at + 1], s.data(), s.size());
}

TEST(Records, HeaderMatchesItsByteLayout) {
  Bytes b(217, 0);
  S(b, 0, "TP acide faible");
  b[41] = 1;
  S(b, 42, "Vo=10 ml");
  // Six doubles, 8 bytes apart, fill 163 to 210, so the integers start at 211 and the record ends
  // at 217.
  F64(b, 163, 0), F64(b, 171, 20), F64(b, 179, 0), F64(b, 187, 14), F64(b, 195, -0.5), F64(b, 203, 0.8);
  I16(b, 211, 2), I16(b, 213, 7), I16(b, 215, -1);
  EnteteBytes raw;
  std::memcpy(&raw, b.data(), 217);
  ENTETE h;
  Unpack(raw, h);
  EXPECT_EQ(h.TITRE, "TP acide faible");
  EXPECT_TRUE(h.SANSSYSTEME);
  EXPECT_EQ(h.LEGTEXTE, "Vo=10 ml");
  EXPECT_EQ(h.XMAX, 20);
  EXPECT_EQ(h.YMAX1, 14);
  EXPECT_EQ(h.YMIN2, -0.5);
  EXPECT_EQ(h.YMAX2, 0.8);
  EXPECT_EQ(h.NBCOURBES, 2);
  EXPECT_EQ(h.PREMIERE, 7);
  EXPECT_EQ(h.SYSTEME, -1);
  EnteteBytes back;
  Pack(h, back);
  // Covers the unused bytes behind the short strings as well, so Pack has to leave zeros there.
  EXPECT_EQ(0, std::memcmp(&back, b.data(), 217));
}

TEST(Records, CurveMatchesItsByteLayout) {
  Bytes b(1021, 0);
  // COLX[i] sits at 2 * (i - 1): COLX[250] is at 498, and COLY follows at 500.
  I16(b, 0, 1), I16(b, 2, 10), I16(b, 4, 0), I16(b, 6, 20000), I16(b, 498, -3);
  I16(b, 500, 22), I16(b, 502, 2), I16(b, 504, 12345), I16(b, 506, 19999);
  S(b, 1000, "pH (CH3COOH)");
  CourbeBytes raw;
  std::memcpy(&raw, b.data(), 1021);
  COURBEREC r;
  Unpack(raw, r);
  EXPECT_EQ(r.COLX[1], 1);
  EXPECT_EQ(r.COLX[2], 10);
  EXPECT_EQ(r.COLX[4], 20000);
  EXPECT_EQ(r.COLX[250], -3);
  EXPECT_EQ(r.COLY[1], 22);
  EXPECT_EQ(r.COLY[2], 2);
  EXPECT_EQ(r.COLY[3], 12345);
  EXPECT_EQ(r.NOM, "pH (CH3COOH)");
  CourbeBytes back;
  Pack(r, back);
  EXPECT_EQ(0, std::memcmp(&back, b.data(), 1021));
}

TEST(Records, SystemMatchesItsByteLayout) {
  Bytes b(916, 0);
  // Numbers and names are stored column by column, not product by product: the CIND of products 1
  // and 2 are 2 bytes apart, their CNOM 12.
  I16(b, 0, 12), I16(b, 2, 40);
  S(b, 12, "CH3COOH"), S(b, 24, "NaOH");
  S(b, 84, "CH3COO-");
  for (int k = 0; k < 6; ++k) b[156 + k] = static_cast<unsigned char>(k + 1);  // CTI..CJPR of product 1
  F64(b, 192, 0.1), F64(b, 200, 0.05), F64(b, 240, 20);
  // A row of PPKA is four doubles, so [2][2] lies 32 + 8 bytes after [1][1].
  F64(b, 288, 4.75), F64(b, 288 + 4 * 8 + 8, 9.2);  // PPKA[1][1], PPKA[2][2]
  F64(b, 480 + 8, 7.5), F64(b, 528 + 11 * 8, 3.25);
  // PXST and PXPR hold signed bytes in rows of 12 and 6: FF reads as -1, FD as -3.
  b[624] = 0xFF, b[624 + 12 + 3] = 2;  // PXST[1][1] = -1, PXST[2][4] = 2
  b[708 + 6 * 6 + 5] = 0xFD;           // PXPR[7][6] = -3
  F64(b, 750, 0.1), F64(b, 806 + 6 * 8, 0.2);
  I16(b, 862, 1), I16(b, 874 + 2, 1);
  I16(b, 886, 1), I16(b, 888, 2), I16(b, 890, 3), I16(b, 892, 1), I16(b, 894, 1), I16(b, 896, 1), I16(b, 898, 4);
  F64(b, 900, 15), F64(b, 908, 20);
  SystemeBytes raw;
  std::memcpy(&raw, b.data(), 916);
  SYSTEMEREC s;
  Unpack(raw, s);
  EXPECT_EQ(s.PROD[1].CIND, 12);
  EXPECT_EQ(s.PROD[2].CNOM, "NaOH");
  EXPECT_EQ(s.PSNOM[1], "CH3COO-");
  EXPECT_EQ(s.PROD[1].CTI, 1);
  EXPECT_EQ(s.PROD[1].CJPR, 6);
  EXPECT_EQ(s.PROD[2].CC, 0.05);
  EXPECT_EQ(s.PROD[1].CV, 20);
  EXPECT_EQ(s.PPKA[1][1], 4.75);
  EXPECT_EQ(s.PPKA[2][2], 9.2);
  EXPECT_EQ(s.PPKS[2], 7.5);
  EXPECT_EQ(s.PPKD[12], 3.25);
  EXPECT_EQ(s.PXST[1][1], -1);
  EXPECT_EQ(s.PXST[2][4], 2);
  EXPECT_EQ(s.PXPR[7][6], -3);
  EXPECT_EQ(s.PCINI[1], 0.1);
  EXPECT_EQ(s.PCTIT[7], 0.2);
  EXPECT_EQ(s.PASSAGE[1][1], 1);
  EXPECT_EQ(s.PASSAGE[2][2], 1);
  EXPECT_EQ(s.NPR, 1);
  EXPECT_EQ(s.NCPLX, 2);
  EXPECT_EQ(s.NCT, 3);
  EXPECT_EQ(s.NCR, 4);
  EXPECT_EQ(s.VM, 15);
  EXPECT_EQ(s.VO, 20);
  SystemeBytes back;
  Pack(s, back);
  EXPECT_EQ(0, std::memcmp(&back, b.data(), 916));
}

TEST(Records, LengthByteAboveCapacityIsCut) {
  Bytes b(217, 'x');
  // Claims 200 characters where the field has room for 40 before the flag at 41. Unpack must cut
  // the length, or the title would take in the fields behind it.
  b[0] = 200;
  EnteteBytes raw;
  std::memcpy(&raw, b.data(), 217);
  ENTETE h;
  Unpack(raw, h);
  EXPECT_EQ(h.TITRE.length(), 40);
}

}  // namespace
}  // namespace kx

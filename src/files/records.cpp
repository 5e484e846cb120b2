/*
 * Converts decoded graph, curve and system records to and from fixed byte images, so that neither
 * the host's byte order nor its struct padding reaches the archive. Each Pack clears its image,
 * then fills it through PutI16, PutF64 and PutStr; the matching Unpack reads the same fields back
 * with the Get helpers. The two sides must change together, since a field is known only by its
 * place in the image.
 */
#include "files/records.h"

#include <bit>
#include <cstring>

namespace kx {
namespace {

// Going through an unsigned 16-bit value gives negatives their two's complement form: -1, the mark
// for no system, becomes FF FF.
void PutI16(byte* p, integer v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<byte>(u & 0xFF);
  p[1] = static_cast<byte>(u >> 8);
}

// Low byte first: 2C 01 gives 44 + 256 = 300. The shift works in int, so the result is narrowed to
// 16 bits before it becomes an integer.
integer GetI16(const byte* p) {
  return static_cast<integer>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Stores the bit pattern itself, so no digit is lost: 1.0 is hexadecimal 3FF0000000000000 and
// becomes six zero bytes, then F0 and 3F.
void PutF64(byte* p, double v) {
  auto u = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<byte>((u >> (8 * i)) & 0xFF);
}

double GetF64(const byte* p) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return std::bit_cast<double>(u);
}

// Writes N + 1 bytes whatever the length: the count, then the whole character buffer, including
// what lies beyond s.len.
template <int N>
void PutStr(byte* p, const Str<N>& s) {
  p[0] = s.len;
  std::memcpy(p + 1, s.s, N);
}

template <int N>
void GetStr(const byte* p, Str<N>& s) {
  // Bounding the count keeps the read inside the field: 200 in a Str<40> gives 40 characters.
  s.assign(std::string_view(reinterpret_cast<const char*>(p + 1), std::min<int>(p[0], N)));
}

}  // namespace

void Pack(const ENTETE& h, EnteteBytes& b) {
  std::memset(&b, 0, sizeof b);
  PutStr(b.TITRE, h.TITRE);
  b.SANSSYSTEME[0] = h.SANSSYSTEME ? 1 : 0;
  PutStr(b.LEGTEXTE, h.LEGTEXTE);
  PutF64(b.XMIN, h.XMIN);
  PutF64(b.XMAX, h.XMAX);
  PutF64(b.YMIN1, h.YMIN1);
  PutF64(b.YMAX1, h.YMAX1);
  PutF64(b.YMIN2, h.YMIN2);
  PutF64(b.YMAX2, h.YMAX2);
  PutI16(b.NBCOURBES, h.NBCOURBES);
  PutI16(b.PREMIERE, h.PREMIERE);
  PutI16(b.SYSTEME, h.SYSTEME);
}

void Unpack(const EnteteBytes& b, ENTETE& h) {
  GetStr(b.TITRE, h.TITRE);
  // Any nonzero byte reads as true, though Pack writes only 0 or 1.
  h.SANSSYSTEME = b.SANSSYSTEME[0] != 0;
  GetStr(b.LEGTEXTE, h.LEGTEXTE);
  h.XMIN = GetF64(b.XMIN);
  h.XMAX = GetF64(b.XMAX);
  h.YMIN1 = GetF64(b.YMIN1);
  h.YMAX1 = GetF64(b.YMAX1);
  h.YMIN2 = GetF64(b.YMIN2);
  h.YMAX2 = GetF64(b.YMAX2);
  h.NBCOURBES = GetI16(b.NBCOURBES);
  h.PREMIERE = GetI16(b.PREMIERE);
  h.SYSTEME = GetI16(b.SYSTEME);
}

void Pack(const COURBEREC& r, CourbeBytes& b) {
  std::memset(&b, 0, sizeof b);
  // Tables count from 1 and byte arrays from 0, so row 250 goes to pair 249.
  for (int i = 1; i <= 250; ++i) {
    PutI16(b.COLX[i - 1], r.COLX[i]);
    PutI16(b.COLY[i - 1], r.COLY[i]);
  }
  PutStr(b.NOM, r.NOM);
}

void Unpack(const CourbeBytes& b, COURBEREC& r) {
  for (int i = 1; i <= 250; ++i) {
    r.COLX[i] = GetI16(b.COLX[i - 1]);
    r.COLY[i] = GetI16(b.COLY[i - 1]);
  }
  GetStr(b.NOM, r.NOM);
}

void Pack(const SYSTEMEREC& s, SystemeBytes& b) {
  std::memset(&b, 0, sizeof b);
  for (int i = 1; i <= 6; ++i) {
    const SYSPROD& p = s.PROD[i];
    PutI16(b.CIND[i - 1], p.CIND);
    PutStr(b.CNOM[i - 1], p.CNOM);
    PutStr(b.PSNOM[i - 1], s.PSNOM[i]);
    byte* c = b.CODES[i - 1];
    c[0] = p.CTI;
    c[1] = p.CTJ;
    c[2] = p.CIAB;
    c[3] = p.CJAB;
    c[4] = p.CIPR;
    c[5] = p.CJPR;
    PutF64(b.CC[i - 1], p.CC);
    PutF64(b.CV[i - 1], p.CV);
    // The 6 by 4 table is laid flat, row after row: i = 2, j = 3 goes to 1 * 4 + 3 - 1 = 6.
    for (int j = 1; j <= 4; ++j) PutF64(b.PPKA[(i - 1) * 4 + j - 1], s.PPKA[i][j]);
    PutF64(b.PPKS[i - 1], s.PPKS[i]);
    PutI16(b.PASSAGE1[i - 1], s.PASSAGE[i][1]);
    PutI16(b.PASSAGE2[i - 1], s.PASSAGE[i][2]);
  }
  for (int c = 1; c <= 12; ++c) PutF64(b.PPKD[c - 1], s.PPKD[c]);
  // Stoichiometric coefficients are small: one signed byte each, as stored.
  for (int r = 1; r <= 7; ++r) {
    // Only -128..127 survives the single byte: -2 is stored as FE, but 200 would come back as -56.
    for (int c = 1; c <= 12; ++c) b.PXST[(r - 1) * 12 + c - 1] = static_cast<byte>(static_cast<std::int8_t>(s.PXST[r][c]));
    for (int p = 1; p <= 6; ++p) b.PXPR[(r - 1) * 6 + p - 1] = static_cast<byte>(static_cast<std::int8_t>(s.PXPR[r][p]));
    PutF64(b.PCINI[r - 1], s.PCINI[r]);
    PutF64(b.PCTIT[r - 1], s.PCTIT[r]);
  }
  PutI16(b.NPR, s.NPR);
  PutI16(b.NCPLX, s.NCPLX);
  PutI16(b.NCT, s.NCT);
  PutI16(b.NCTD, s.NCTD);
  PutI16(b.NRT, s.NRT);
  PutI16(b.NRTD, s.NRTD);
  PutI16(b.NCR, s.NCR);
  PutF64(b.VM, s.VM);
  PutF64(b.VO, s.VO);
}

void Unpack(const SystemeBytes& b, SYSTEMEREC& s) {
  for (int i = 1; i <= 6; ++i) {
    SYSPROD& p = s.PROD[i];
    p.CIND = GetI16(b.CIND[i - 1]);
    GetStr(b.CNOM[i - 1], p.CNOM);
    GetStr(b.PSNOM[i - 1], s.PSNOM[i]);
    const byte* c = b.CODES[i - 1];
    p.CTI = c[0];
    p.CTJ = c[1];
    p.CIAB = c[2];
    p.CJAB = c[3];
    p.CIPR = c[4];
    p.CJPR = c[5];
    p.CC = GetF64(b.CC[i - 1]);
    p.CV = GetF64(b.CV[i - 1]);
    for (int j = 1; j <= 4; ++j) s.PPKA[i][j] = GetF64(b.PPKA[(i - 1) * 4 + j - 1]);
    s.PPKS[i] = GetF64(b.PPKS[i - 1]);
    s.PASSAGE[i][1] = GetI16(b.PASSAGE1[i - 1]);
    s.PASSAGE[i][2] = GetI16(b.PASSAGE2[i - 1]);
  }
  for (int c = 1; c <= 12; ++c) s.PPKD[c] = GetF64(b.PPKD[c - 1]);
  for (int r = 1; r <= 7; ++r) {
    // The int8_t cast restores the sign; without it FE would read as 254 instead of -2.
    for (int c = 1; c <= 12; ++c) s.PXST[r][c] = static_cast<std::int8_t>(b.PXST[(r - 1) * 12 + c - 1]);
    for (int p = 1; p <= 6; ++p) s.PXPR[r][p] = static_cast<std::int8_t>(b.PXPR[(r - 1) * 6 + p - 1]);
    s.PCINI[r] = GetF64(b.PCINI[r - 1]);
    s.PCTIT[r] = GetF64(b.PCTIT[r - 1]);
  }
  s.NPR = GetI16(b.NPR);
  s.NCPLX = GetI16(b.NCPLX);
  s.NCT = GetI16(b.NCT);
  s.NCTD = GetI16(b.NCTD);
  s.NRT = GetI16(b.NRT);
  s.NRTD = GetI16(b.NRTD);
  s.NCR = GetI16(b.NCR);
  s.VM = GetF64(b.VM);
  s.VO = GetF64(b.VO);
}

}  // namespace kx

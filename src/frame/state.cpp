#include "frame/state.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kx {

// Constant-initialised (no start-up code): the tools started once per curve
// would otherwise pay for building it at every start.
constinit Globals g_state;

void ResetState() {
  // Built on the heap: the object is several hundred kilobytes.
  auto fresh = std::make_unique<Globals>();
  g_state = *fresh;
}

void ClearCurveColumn(int c) { ClearColumn(g_state.frame.store, c); }

namespace {

void PutWord(byte* p, integer v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<byte>(u & 0xFF);
  p[1] = static_cast<byte>(u >> 8);
}

integer GetWord(const byte* p) { return static_cast<integer>(static_cast<std::uint16_t>(p[0] | (p[1] << 8))); }

}  // namespace

// Builds all 38 bytes, then copies the first part asked for: 22 stops after CEPS, leaving out CC
// and CV.
void PackInprod(const INPROD& r, byte* out, std::size_t bytes) {
  byte buf[kInprodBytes]{};
  PutWord(buf, r.CIND);
  buf[2] = r.CNOM.len;
  std::memcpy(buf + 3, r.CNOM.s, 11);
  buf[14] = r.CTI;
  buf[15] = r.CTJ;
  buf[16] = r.CIAB;
  buf[17] = r.CJAB;
  buf[18] = r.CIPR;
  buf[19] = r.CJPR;
  buf[20] = r.CCOND;
  buf[21] = r.CEPS;
  std::memcpy(buf + 22, &r.CC, 8);  // little-endian IEEE doubles on this host
  std::memcpy(buf + 30, &r.CV, 8);
  std::memcpy(out, buf, std::min(bytes, kInprodBytes));
}

INPROD UnpackInprod(const byte* in, std::size_t bytes) {
  // Zeroed first, so a 22-byte record yields CC and CV of 0.
  byte buf[kInprodBytes]{};
  std::memcpy(buf, in, std::min(bytes, kInprodBytes));
  INPROD r;
  r.CIND = GetWord(buf);
  r.CNOM.assign(std::string_view(reinterpret_cast<const char*>(buf + 3), std::min<int>(buf[2], 11)));
  r.CTI = buf[14];
  r.CTJ = buf[15];
  r.CIAB = buf[16];
  r.CJAB = buf[17];
  r.CIPR = buf[18];
  r.CJPR = buf[19];
  r.CCOND = buf[20];
  r.CEPS = buf[21];
  std::memcpy(&r.CC, buf + 22, 8);
  std::memcpy(&r.CV, buf + 30, 8);
  return r;
}

}  // namespace kx

#include "platform/system.h"

#ifndef KX_WASI
#include <unistd.h>
#endif

namespace kx {

std::string ProgramPath() { return M().program_path; }

void SetProgramPath(const char* argv0) {
#ifndef KX_WASI
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    M().program_path.assign(buf, static_cast<std::size_t>(n));
    return;
  }
#endif
  M().program_path = argv0;
}

void GetTime(int& hour, int& minute, int& second, int& hundredths) {
  // Read from the presenter's clock so that a virtual clock drives the
  // program's timeouts as the real one does.
  std::uint64_t ms = M().presenter().NowMs();
  hour = static_cast<int>((ms / 3600000) % 24);
  minute = static_cast<int>((ms / 60000) % 60);
  second = static_cast<int>((ms / 1000) % 60);
  hundredths = static_cast<int>((ms / 10) % 100);
}

std::uint64_t ClockMs() { return M().presenter().NowMs(); }
void Delay(std::uint32_t ms) { M().presenter().Delay(ms); }
void Sound(unsigned hz) { M().presenter().Sound(hz); }
void NoSound() { M().presenter().NoSound(); }

}  // namespace kx

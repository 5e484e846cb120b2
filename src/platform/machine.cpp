#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/console.h"
#include "platform/cp437.h"

namespace kx {
namespace {

Machine g_machine;
std::vector<std::function<void()>> g_exit_handlers;

}  // namespace

void Presenter::WaitForInput(Machine& m, int, std::uint32_t ms) {
  PollInput(m);
  if (m.keys.empty()) Delay(ms);
}

void NullPresenter::WaitForKey(Machine&) { Halt(0); }

Machine& M() { return g_machine; }

void ResetMachine() {
  Presenter* p = g_machine.installed;
  g_machine = Machine{};
  g_machine.installed = p;
}

void AddExitHandler(std::function<void()> handler) { g_exit_handlers.push_back(std::move(handler)); }
void ClearExitHandlers() { g_exit_handlers.clear(); }

[[noreturn]] void Halt(int code) {
  // Handlers may call Halt themselves; take them out first so each runs once.
  auto handlers = std::exchange(g_exit_handlers, {});
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) (*it)();
  M().presenter().ProgramEnds(M(), code);
#ifdef KX_WASI
  // The browser build has no C++ exceptions: the process ends here (WASI
  // proc_exit), and the page learns the code from the runtime.
  std::exit(code);
#else
  throw ProgramExit{code};
#endif
}

[[noreturn]] void FatalError(std::string_view cp437_message, int code) {
  Machine& m = M();
  m.fb.active = false;
  m.text.win_x1 = m.text.win_y1 = 1;
  m.text.win_x2 = kTextCols;
  m.text.win_y2 = kTextRows;
  m.text.attr = 0x07;
  ClrScr();
  Write(cp437_message);
  WriteLn();
  std::string utf8 = ToUtf8(cp437_message);
  std::fprintf(stderr, "%s\n", utf8.c_str());
  m.ending_message = true;
  Halt(code);
}

int RunProgram(const std::function<void()>& body) {
#ifdef KX_WASI
  body();
#else
  try {
    body();
  } catch (const ProgramExit& e) {
    return e.code;
  }
#endif
  auto handlers = std::exchange(g_exit_handlers, {});
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) (*it)();
  M().presenter().ProgramEnds(M(), 0);
  return 0;
}

}  // namespace kx

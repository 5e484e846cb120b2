// The program in the browser: a WASI command run by web/program.js, which
// lays out the file system (the program and its data under /kemitrax, the
// fonts under /fonts, the user's files under /home) before it starts.
#include <unistd.h>

#include "app/main_program.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/web/web_presenter.h"

int main() {
  // Files the program writes by relative names land in the persisted folder.
  if (chdir("/home") != 0) return 2;
  kx::M().program_path = "/kemitrax/kemitrax";
  // The diskette drives and the hard disk are all the persisted folder:
  // "A:\NAME" is kept like "NAME".
  for (char drive : {'A', 'B', 'C'}) kx::SetDriveDir(drive, "/home");
  kx::WebPresenter presenter;
  kx::M().SetPresenter(&presenter);
  int code = kx::RunProgram(kx::MainProgram);
  kx::M().SetPresenter(nullptr);
  return code;
}

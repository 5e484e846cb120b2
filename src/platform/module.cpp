#include "platform/module.h"

#include <dlfcn.h>

#include "platform/machine.h"

namespace kx {

void* OpenModuleBesideProgram(const char* name, std::string& path, std::string& why) {
  const std::string& program = M().program_path;
  const std::string::size_type slash = program.rfind('/');
  // "./" and not a bare name: a bare name would be looked up in the search path.
  path = (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/" + name;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    why = reason ? reason : "raison inconnue";
  }
  return handle;
}

}  // namespace kx

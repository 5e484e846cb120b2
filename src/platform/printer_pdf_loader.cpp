// WriteEscpPdf through the module kemitrax-pdf.so (see printer_pdf.cpp),
// looked for beside the program only, as the window module is, and kept
// loaded once it is.
#ifndef KX_WASI
#include <dlfcn.h>
#endif

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/printer.h"

namespace kx {
namespace {

using WriteFn = bool (*)(const EscpDocument&, const std::string&, std::string&);

// A failure is not remembered: the next document tries again.
WriteFn Loaded(std::string& error) {
  static WriteFn write = nullptr;
  if (!write) {
    std::string why;
#ifdef KX_WASI
    why = Cp437("Imprimante : pas de PDF dans la version pour navigateur");
#else
    const std::string& program = M().program_path;
    std::string::size_type slash = program.rfind('/');
    std::string path =
        (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/kemitrax-pdf.so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) write = reinterpret_cast<WriteFn>(dlsym(handle, "kx_write_escp_pdf"));
    if (!write) {
      const char* reason = handle ? "kx_write_escp_pdf absent" : dlerror();
      why = Cp437("Imprimante : module PDF " + path + " non chargé (" + (reason ? reason : "raison inconnue") + ")");
    }
#endif
    if (!write) error = why;
  }
  return write;
}

}  // namespace

bool WriteEscpPdf(const EscpDocument& doc, const std::string& path, std::string& error) {
  WriteFn write = Loaded(error);
  return write && write(doc, path, error);
}

}  // namespace kx

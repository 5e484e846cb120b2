// WriteEscpPdf through the module kemitrax-pdf.so (see printer_pdf.cpp),
// looked for beside the program only, as the window module is, and kept
// loaded once it is.
#include <dlfcn.h>

#include "platform/cp437.h"
#include "platform/module.h"
#include "platform/printer.h"

namespace kx {
namespace {

using WriteFn = bool (*)(const EscpDocument&, const std::string&, std::string&);

// A failure is not remembered: the next document tries again.
WriteFn Loaded(std::string& error) {
  static WriteFn write = nullptr;
  if (!write) {
    std::string path, why;
    void* handle = OpenModuleBesideProgram("kemitrax-pdf.so", path, why);
    if (handle) write = reinterpret_cast<WriteFn>(dlsym(handle, "kx_write_escp_pdf"));
    if (!handle)
      error = Cp437("Imprimante : module PDF " + path + " non chargé (" + why + ")");
    else if (!write)
      error = Cp437("Imprimante : module PDF " + path + " non chargé (kx_write_escp_pdf absent)");
  }
  return write;
}

}  // namespace

bool WriteEscpPdf(const EscpDocument& doc, const std::string& path, std::string& error) {
  WriteFn write = Loaded(error);
  return write && write(doc, path, error);
}

}  // namespace kx

#include "platform/window.h"

#include <dlfcn.h>

#include "platform/module.h"

namespace kx {
namespace {

constexpr const char* kModuleName = "kemitrax-sdl.so";

struct Module {
  bool tried = false;
  void* handle = nullptr;
  std::string error;
};

// The module is looked for beside the program only (its path from
// /proc/self/exe), never through the library search path, and stays
// loaded to the end: the presenter's code lives in it.
Module& Loaded() {
  static Module module;
  if (module.tried) return module;
  module.tried = true;
  std::string path, why;
  module.handle = OpenModuleBesideProgram(kModuleName, path, why);
  if (!module.handle) module.error = "module d'affichage " + path + " non chargé : " + why;
  return module;
}

template <class F>
F Entry(const char* name, std::string& error) {
  Module& module = Loaded();
  if (!module.handle) {
    error = module.error;
    return nullptr;
  }
  void* symbol = dlsym(module.handle, name);
  if (!symbol) error = std::string("module d'affichage incomplet : ") + name + " absent";
  return reinterpret_cast<F>(symbol);
}

}  // namespace

bool WindowAvailable(std::string& error) {
  auto available = Entry<bool (*)()>("kx_window_available", error);
  return available && available();
}

std::unique_ptr<Presenter> OpenWindow(std::string& error) {
  auto create = Entry<Presenter* (*)()>("kx_window_presenter_new", error);
  if (!create) return nullptr;
  return std::unique_ptr<Presenter>(create());
}

std::unique_ptr<SerialLine> OpenMouseTablet(std::string& error) {
  auto create = Entry<SerialLine* (*)()>("kx_mouse_tablet_line_new", error);
  if (!create) return nullptr;
  return std::unique_ptr<SerialLine>(create());
}

}  // namespace kx

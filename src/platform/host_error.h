// The host's error numbers in French, for messages that name a device or a
// file: the C library's own texts are English outside a French locale.
#pragma once

#include <string>

namespace kx {

// UTF-8 text of errno value err ("fichier ou dossier introuvable"); an
// unusual value is given by its number.
std::string HostErrorText(int err);

}  // namespace kx

/*
 * Maps errno values to short French phrases through one switch, with the bare number as the
 * fallback.
 */
#include "platform/host_error.h"

#include <cerrno>

namespace kx {

// The number comes in as an argument and errno itself is not read, so save errno right after the
// failing call, before another call can change it.
std::string HostErrorText(int err) {
  switch (err) {
    case ENOENT: return "fichier ou dossier introuvable";
    case ENOTDIR: return "un élément du chemin n'est pas un dossier";
    case EISDIR: return "c'est un dossier";
    case EACCES:
    case EPERM: return "accès refusé";
    case EROFS: return "système de fichiers en lecture seule";
    case ENOSPC: return "plus de place sur le disque";
    case EDQUOT: return "quota de disque dépassé";
    case EFBIG: return "fichier trop gros";
    case EIO: return "erreur d'entrée-sortie";
    case ENXIO: return "périphérique absent ou sans lecteur";
    case ENODEV: return "périphérique inconnu";
    case ENOTTY: return "ce n'est pas une ligne série";
    case EBUSY: return "périphérique occupé";
    case EAGAIN: return "périphérique momentanément indisponible";
    case EPIPE: return "plus personne ne lit à l'autre bout";
    case ENAMETOOLONG: return "nom trop long";
    case ELOOP: return "trop de liens symboliques";
    case EMFILE:
    case ENFILE: return "trop de fichiers ouverts";
    case ETXTBSY: return "fichier en cours d'utilisation";
    // EINVAL, 22 on Linux, has no case and gives « erreur système 22 ».
    default: return "erreur système " + std::to_string(err);
  }
}

}  // namespace kx

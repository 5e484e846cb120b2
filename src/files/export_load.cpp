/*
 * Loads a saved graph or a text curve straight into the shared curve store, with no dialog, and
 * draws what the store holds. Both loaders clear ISUP before PLACEGRAPHE, so the new curves
 * replace the old ones, and a load has to succeed before GraphScreen has that graph to draw.
 */
#include "files/export_load.h"

#include "files/curve_files.h"
#include "files/file_menu.h"
#include "experiment/exper.h"
#include "graphics/graph_export.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"

namespace kx {

bool ExportLoadArchive(std::string_view dir, long k, std::string& err) {
  const long size = ArchiveSize(dir);
  if (size < 0) {
    err = std::string(dir) + Cp437("fm1.sim : archive introuvable ou illisible");
    return false;
  }
  if (k < 1 || k > size) {
    err = std::string(dir) + Cp437("fm1.sim : pas de graphe ") + std::to_string(k) + Cp437(" (l'archive en compte ") +
          std::to_string(size) + ")";
    return false;
  }
  GRAPHELU g;
  if (!LITARCHIVE(dir, k - 1, true, g, err)) return false;
  ISUP = false;
  PLACEGRAPHE(g.H, g.R, g.H.NBCOURBES, false);
  if (g.AVECSYSTEME) RESTORESYSTEME(g.S);
  return true;
}

bool ExportLoadAsf(std::string_view name, integer codex, integer codey, std::string& err) {
  ASFLU f;
  if (!LITASF(name, f, err)) return false;
  if (f.CODES) codex = f.CODEX, codey = f.CODEY;
  GRAPHELU g;
  if (!ASFVERSREC(f, name, codex, codey, g.H, g.R[1], err)) return false;
  LEGENDE = f.CODES ? f.LEG : STRING();
  // PLACEGRAPHE copies the header's legend into LEGENDE on a replacement, so the header has to
  // carry the text just chosen.
  g.H.LEGTEXTE = LEGENDE;
  ISUP = false;
  PLACEGRAPHE(g.H, g.R, 1, false);
  return true;
}

bool GraphScreen(RgbImage& image) {
  if (!IGR) OpenGraphScreen();
  DrawLoadedGraph();
  return TakeMenuScreen(ExperimentalGraphMenu, image);
}

}  // namespace kx

// Digitising-tablet acquisition: a curve copied from a paper graph. Three
// reference points calibrate the tablet (the paper may lie at any angle),
// then a cross follows the pen over the graph and each press of its button
// stores a point of the new curve; three zones above the plot square
// finish, remove the last point or abandon.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "experiment/etatexp.h"
#include "frame/types.h"
#include "printing/serial_device.h"

namespace kx {

// --- Records --------------------------------------------------------------------
// The tablet sends text records: after a carriage return and any characters
// of code 42 or less, a status character, then a body of 50 characters that
// holds the two coordinates, each a sign and five digits.
constexpr int kTabletBody = 50;
constexpr integer kTabletStable = 30;  // successive readings must differ by less

struct TabletRecord {
  bool valid = false;
  integer x = 0, y = 0;
  bool pressed = false;  // status "4", "D", "d" or "T"
};

// The filter of one record from its status character and its body: the
// characters + , - . / 0..9 kept (at most 19, from the first 49), which must
// start with a sign; the x field up to the next sign and the y field from it,
// each six characters that must read as a sign and five digits.
TabletRecord FilterTabletRecord(char status, std::string_view body);

// Cuts the character stream into records. Feed it the characters that
// arrived (never the device's end-of-file character, which means "nothing
// yet"); Feed returns true when a record is complete, left in record().
class TabletRecordReader {
 public:
  bool Feed(char c);
  const TabletRecord& record() const { return record_; }
  void Restart() { phase_ = Phase::kToReturn; }

 private:
  enum class Phase { kToReturn, kToStatus, kBody };
  Phase phase_ = Phase::kToReturn;
  char status_ = 0;
  std::string body_;
  TabletRecord record_;
};

// --- Calibration and the world ----------------------------------------------------
// Tablet positions P0 (paper origin x = 0, y = 0), P1 (on the x axis, x =
// xmax) and P2 (on the y axis, y = ymax) give the physical point under the pen.
// Reference points closer than this (tablet units; a tenth of an inch on a
// tablet of 0.001 inch, 20 pixels of the mouse) give no usable axis: a
// second point this near the first, or a third this near their line.
constexpr double kTabletMinSpan = 200;

struct TabletCalibration {
  double X0 = 0, Y0 = 0;
  double DX = 1, DY = 0;       // P1 - P0
  double d = 1, c = 1, s = 0;  // length and direction of P0 -> P1
  double den = 1;              // c (Y2 - Y0) - s (X2 - X0)
  double xmax = 1, ymax = 1;

  // First step, from P0 and P1: false when P1 lies within kTabletMinSpan of P0.
  bool SetXAxis(integer X0, integer Y0, integer X1, integer Y1, double xmax);
  // Second step, from P2: false when P2 lies within kTabletMinSpan of the
  // line through P0 and P1.
  bool SetYAxis(integer X2, integer Y2, double ymax);
  void Map(integer X, integer Y, double& x, double& y) const;
};

// World units of a physical point on the graph: wx limited to 0..20000, wy to
// 0..22000 so that the pen reaches the command band above the plot square.
void TabletWorld(double x, double y, double xmin, double xmax, double ymin, double ymax, double& wx, double& wy);

// The command band (wy > 20000) and its three zones; the two borders 6700
// and 13300 belong to no zone.
enum class TabletZone { kPlot, kFinish, kRemove, kAbandon, kBorder };
TabletZone TabletZoneAt(double wx, double wy);

// --- The device ---------------------------------------------------------------------
// The serial text file of one acquisition and what the waits remember.
struct TabletLink {
  AuxFile file;
  TabletRecordReader reader;
  int com = 1;                    // port shown in messages (COMn)
  std::uint64_t last_valid_ms = 0;  // time of the last valid record
  bool silent_shown = false;      // the no-answer message is on the bar
  std::string bar;                // what the bar showed before it (CP437)
};
// A tablet that sends no valid record this long is reported on the bar.
constexpr std::uint32_t kTabletSilenceMs = 5000;

// Reads one accepted position: records until one is valid and within
// kTabletStable of the previous valid one (the first compared with X, Y as
// passed in), 2 ms after each record. Returns false, X and Y unchanged, as
// soon as a key waits (the key is left for the caller); while nothing
// valid comes the bar says after kTabletSilenceMs that the tablet does not
// answer. BOUTON is 1 when the button is pressed, else 0.
bool LITTABLETTE(TabletLink& link, integer& X, integer& Y, integer& BOUTON);

// The acquisition of one curve into column EXNCOURBE + 1 (entry mode 3 of
// the experimental graph). Finishing asks whether to correct the points at
// the keyboard (SAISIEPOINTS, which keeps or discards) or keeps the curve
// sorted; abandoning, or a key during the calibration, leaves the column
// all zero and CHCOURBE as on entry to EXPER. A configuration without a
// usable tablet (conf.fic lines 10..14) is refused with a message.
void ACQUISITION(ETATEXP& S);

// Added to a refusal shown before the acquisition returns, which waits for a key.
constexpr const char* kTabletAnyKey = " - une touche pour continuer";

// The configuration's tablet settings as the device codes, or a French
// message naming the conf.fic line that is wrong.
std::string TabletConfiguration(integer& baud_code, integer& parity_code);

}  // namespace kx

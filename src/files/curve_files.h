// The graph archive ("fm1.sim", "fm2.sim", "fm3.sim" in one directory) and
// the one-curve text files (".ASF"). Readers check everything they read and
// refuse a damaged file with a French message (CP437) naming the file and
// the record or line; on a refusal nothing is loaded and the store is left
// as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/records.h"

namespace kx {

// What one archive graph reads into: its header, its curves and its system.
struct GRAPHELU {
  ENTETE H;
  Tab<COURBEREC, 1, 20> R{};
  SYSTEMEREC S;
  bool AVECSYSTEME = false;  // S was read (header has a system and it was asked for)
};

// Appends the graph held in memory (curves 1..EXNCOURBE, the ranges, LEGENDE
// and, when a curve is simulated, the chemical system) to the archive in dir
// (a DOS directory ending with its separator, or a drive "A:"). Asks TML[38]
// when the archive does not exist. Curve and system records are written and
// synced before the header, so an interrupted save leaves every earlier graph
// readable. A write that fails puts every file back as it was (length and
// bytes) and is told as a full disk. Returns true when saved, with the
// graph's number in the listing (1-based) in numero; a refusal has been
// shown on the message bar (the key that closes it left waiting).
bool ECRITARCHIVE(std::string_view dir, std::string_view titre, long* numero = nullptr);

// Number of headers in dir's "fm1.sim", -1 when it cannot be opened.
long ArchiveSize(std::string_view dir);
// Title of header k (0-based); false with err when it cannot be read.
bool ArchiveTitle(std::string_view dir, long k, ST40& titre, std::string& err);
// Titles of headers first..last-1 read with the file opened once, into
// titres; false with err at the first that cannot be read (those before it
// are kept).
bool ArchiveTitles(std::string_view dir, long first, long last, std::vector<ST40>& titres, std::string& err);

// Reads header k (0-based), its curve records and, when with_system and the
// header has one, its system record. False with err on any fault.
bool LITARCHIVE(std::string_view dir, long k, bool with_system, GRAPHELU& g, std::string& err);

// Puts a system record back into the globals (PRODUIT, SELPROD, constants,
// totals, counts, volumes), rebuilds PNPK and the names (CHARGENOM).
void RESTORESYSTEME(const SYSTEMEREC& s);

// Writes the last held curve to the text file name (CR LF lines), replacing
// a file of that name only once the new one is whole. False after showing
// why (no such directory, TML[39], a full disk) and waiting for a key (left
// waiting).
bool ECRITASF(std::string_view name);

// Contents of an ".ASF" file as read.
struct ASFLU {
  int N = 0;           // points read, at most 248
  int ANNONCES = 0;    // points the file's first line gives
  Tab<double, 1, 248> X{}, Y{};
  bool CODES = false;  // lines 512..513 present and readable
  integer CODEX = 0, CODEY = 0;
  STRING LEG;          // line 514 when CODES
};

// Reads an ".ASF" file (CR LF or LF lines; integer, fixed or exponent
// numbers). False with err naming the file and the line on a fault.
bool LITASF(std::string_view name, ASFLU& f, std::string& err);

// Builds the header and the curve record of a read file with the codes
// chosen (the file's, or the user's when it has none). False with err when
// the ranges come out empty.
bool ASFVERSREC(const ASFLU& f, std::string_view name, integer codex, integer codey, ENTETE& h, COURBEREC& r,
                std::string& err);

// Parses a number as a text file holds it: optional blanks, sign, digits
// with an optional point and exponent; nothing else.
bool ParseNumber(std::string_view text, double& x);

// A name typed for a text file: its first 8 letters, digits, '-' and '_' in
// capitals (anything else left out), then ".ASF": TEST.ASF gives TESTASF.ASF;
// "" when none of the typed characters can go in a name.
std::string AsfFileName(std::string_view typed);
// "Le dossier A:DATA\ n'existe pas" (CP437) for a directory as typed.
std::string NoDirectory(std::string_view dir);
// A character a text file's name can hold.
bool AsfNameCharacter(char c);
// What the user is told when a file gave more than 248 points ("" otherwise).
std::string AsfCutNotice(const ASFLU& f, std::string_view name);

}  // namespace kx

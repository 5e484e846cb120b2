/*
 * Keeps graphs in an archive of three record files and exchanges single curves as text files with
 * one value per line. In the archive, a header record in fm1.sim points to a run of curve records
 * in fm2.sim and, unless it holds -1, to a system record in fm3.sim. Saving takes the graph from
 * the program's globals and appends it, header last; loading fills a structure that the caller
 * then applies, with RESTORESYSTEME putting the chemical system back into the globals. A text
 * curve is parsed first, then scaled into the same header and curve records that the archive uses.
 * The two save routines show their own messages, while the loading routines hand an error text
 * back to the caller.
 */
#include "files/curve_files.h"

#include <cctype>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "chemistry/names.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace kx {
namespace {

// No separator is added, so dir must already end with its backslash, slash or drive colon.
std::string Join(std::string_view dir, std::string_view name) { return std::string(dir) + std::string(name); }

// Shows a message and waits for a key without taking it, so that it goes on
// to whatever reads next.
void ShowAndWait(std::string_view text) {
  MESGR(text);
  while (!KeyPressed()) M().presenter().WaitForKey(M());
}

bool Finite(double x) { return std::isfinite(x); }

// Largest magnitude of a graph value read from a file, the bound of the
// program's guarded arithmetic: beyond it a range spread over 20000 world
// units can overflow when the points are placed.
constexpr double kValueBound = 1e37;
// NaN fails this comparison too, so it counts as out of bounds.
bool InBound(double x) { return std::fabs(x) <= kValueBound; }

// A header the program can place: counts and record numbers in range,
// finite non-empty ranges for the axes in use.
bool HeaderSound(const ENTETE& h) {
  // A SYSTEME of -1 is legal and means that the graph has no system record.
  if (h.NBCOURBES < 1 || h.NBCOURBES > 20 || h.PREMIERE < 0 || h.SYSTEME < -1) return false;
  // The record after the graph's last curve must still fit in 16 bits: with 20 curves, PREMIERE
  // may be at most 32747. Written as a subtraction, the test itself cannot overflow.
  if (h.PREMIERE > 32767 - h.NBCOURBES) return false;
  for (double x : {h.XMIN, h.XMAX, h.YMIN1, h.YMAX1, h.YMIN2, h.YMAX2})
    if (!Finite(x) || !InBound(x)) return false;
  // The right-axis range is left unordered here because many graphs do not use it; CurveSound
  // requires it when a curve does.
  return h.XMAX > h.XMIN && h.YMAX1 > h.YMIN1;
}

// Checks the codes and the count held in the first two rows of a curve: COLY[2] is the number of
// points, COLX[2] the x code and COLY[1] the y code, with 20 added for the right axis. A y code of
// 25 is code 5 on the right axis and passes if that axis has a range; 15 and 32 are refused, since
// their remainders by 20 are 15 and 12.
bool CurveSound(const ENTETE& h, const COURBEREC& r) {
  const int n = r.COLY[2];
  if (n < 0 || n > 248) return false;
  if (r.COLX[2] < 0 || r.COLX[2] > 11) return false;
  const int ycode = r.COLY[1];
  if (ycode < 0 || ycode > 39 || ycode % 20 > 11) return false;
  if (ycode >= 20 && !(h.YMAX2 > h.YMIN2)) return false;  // a right-axis curve needs a right range
  return true;
}

// Checks a system record before its counts and values can reach the globals through
// RESTORESYSTEME, which tests nothing itself.
bool SystemSound(const SYSTEMEREC& s) {
  if (s.NCT < 0 || s.NCT > 6 || s.NPR < 0 || s.NPR > 6 || s.NCPLX < 0 || s.NCPLX > 12) return false;
  if (s.NCTD < 0 || s.NCTD > 6 || s.NRT < 0 || s.NRT > 6 || s.NRTD < 0 || s.NRTD > 6) return false;
  if (s.NCR < 1 || s.NCR > 20) return false;
  // Written as !(x > 0) so that NaN is refused along with zero and negative volumes; infinity is
  // caught by Finite.
  if (!(s.VO > 0) || !(s.VM > 0) || !Finite(s.VO) || !Finite(s.VM)) return false;
  for (int i = 1; i <= 6; ++i) {
    if (s.PASSAGE[i][1] < 0 || s.PASSAGE[i][1] > 6 || s.PASSAGE[i][2] < 0 || s.PASSAGE[i][2] > 2) return false;
    if (s.PROD[i].CJAB > 4) return false;
    if (!Finite(s.PROD[i].CC) || !Finite(s.PROD[i].CV) || !Finite(s.PPKS[i])) return false;
    for (int j = 1; j <= 4; ++j)
      if (!Finite(s.PPKA[i][j])) return false;
  }
  for (int c = 1; c <= 12; ++c)
    if (!Finite(s.PPKD[c])) return false;
  for (int r = 1; r <= 7; ++r)
    if (!Finite(s.PCINI[r]) || !Finite(s.PCTIT[r])) return false;
  return true;
}

std::string NotAFile(std::string_view file) {
  return Cp437("Archive endommagée : ") + std::string(file) + Cp437(" est un dossier, pas un fichier");
}
std::string Missing(std::string_view file) { return Cp437("Archive incomplète : ") + std::string(file) + Cp437(" absent"); }
std::string Record(std::string_view file, long k, const char* what) {
  return std::string(file) + Cp437(" : enregistrement ") + std::to_string(k) + Cp437(what);
}

// Reads record k, counted from 0, into rec, which must be a buffer of the record size the file was
// opened with. The range is tested first so that a file that is too short gets a different message
// from a failed read. On success err is left as it was.
bool ReadRecord(TypedFile& f, std::string_view file, long k, void* rec, std::string& err) {
  if (k < 0 || k >= f.Size()) {
    err = Record(file, k, " absent (fichier trop court)");
    return false;
  }
  if (!f.Seek(k) || !f.Read(rec)) {
    err = Record(file, k, " illisible");
    return false;
  }
  return true;
}

// Gathers the system to be saved, the counterpart of RESTORESYSTEME. PNPK is not part of the
// record because it can be worked out again from PPKA.
SYSTEMEREC SystemFromGlobals() {
  SYSTEMEREC s;
  for (int i = 1; i <= 6; ++i) {
    const INPROD& p = SELPROD[i];
    s.PROD[i] = {p.CIND, p.CNOM, p.CTI, p.CTJ, p.CIAB, p.CJAB, p.CIPR, p.CJPR, p.CC, p.CV};
    s.PSNOM[i] = PSNOM[i];
    s.PPKA[i] = PPKA[i];
    s.PPKS[i] = PPKS[i];
    s.PASSAGE[i] = PASSAGE[i];
  }
  s.PPKD = PPKD;
  s.PXST = PXST;
  s.PXPR = PXPR;
  s.PCINI = PCINI;
  s.PCTIT = PCTIT;
  s.NPR = NPR;
  s.NCPLX = NCPLX;
  s.NCT = NCT;
  s.NCTD = NCTD;
  s.NRT = NRT;
  s.NRTD = NRTD;
  s.NCR = NCR;
  s.VM = VM;
  s.VO = VO;
  return s;
}

// Points of curve c: its count when that is sound, else the rows up to the
// first whose x and y are both 0.
int PointCount(int c) {
  // Points start at row 3, hence the offset in the fallback scan: with rows 3 to 7 filled and row
  // 8 zero, the scan stops at n = 5.
  int n = YEI[2][c];
  if (n >= 1 && n <= 248) return n;
  n = 0;
  while (n < 248 && !(XE[n + 3][c] == 0 && YE[n + 3][c] == 0)) ++n;
  return n;
}

// Magnitudes under 3e-39 are written as 0, whatever their sign.
std::string AsfValue(double v) {
  if (std::fabs(v) < 3e-39) v = 0;
  return TRAITE(v, 12);
}

}  // namespace

namespace {

// One archive file during a save: its length and the bytes past the point
// where the save writes, so that a failed save puts it back as it was.
struct Rollback {
  TypedFile* file = nullptr;
  bool created = false;
  long long length = 0;
  // Byte offset at which the save starts writing in this file.
  long long from = 0;
  std::vector<unsigned char> tail;

  // Must run before the first write to the file, while the old bytes are still there. For a file
  // of 5 records written from record 3, the tail holds the last two; when the file ends at or
  // before the write position, its length alone is enough to restore it. False means that the save
  // must not go ahead.
  bool Keep(TypedFile& f, bool made, long long write_from) {
    file = &f;
    created = made;
    length = f.Bytes();
    from = write_from;
    if (length < 0) return false;
    if (length > from) {
      tail.resize(static_cast<std::size_t>(length - from));
      return f.ReadAt(from, tail.data(), tail.size());
    }
    return true;
  }
  // Rewriting bytes that were there and cutting back need no new room.
  void Undo() {
    // The Keep calls are chained with &&, so after an early failure the later entries have no file
    // and are skipped here.
    if (!file || !file->IsOpen()) return;
    if (!tail.empty()) file->WriteAt(from, tail.data(), tail.size());
    file->Truncate(length);
  }
};

}  // namespace

// Appends the graph in memory and returns false if nothing was saved. The positions s, q and r are
// the records, counted from 0, that receive the header, the first curve and the system. The last
// two come from what the existing headers claim, not from the file sizes. The caller must hold 1
// to 20 curves, the range HeaderSound accepts when the archive is read again.
bool ECRITARCHIVE(std::string_view dir, std::string_view titre, long* numero) {
  const std::string f1 = Join(dir, "fm1.sim"), f2 = Join(dir, "fm2.sim"), f3 = Join(dir, "fm3.sim");
  // Tested before opening, so that a missing folder is reported as such and does not lead to the
  // offer to create an archive.
  if (!ParentDirExists(f1)) {
    ShowAndWait(NoDirectory(dir) + Cp437(" : rien n'est enregistré"));
    return false;
  }
  TypedFile a1, a2, a3;
  long s = 0, q = 0, r = 0;
  bool created = false;
  if (!a1.Open(f1, kEnteteBytes, TypedFile::Mode::ReadWrite)) {
    // An fm1.sim that exists but cannot be opened is refused here; otherwise the user would be
    // offered the creation of an archive that is already there.
    if (FileExists(f1)) {
      ShowAndWait(TML[39]);
      return false;
    }
    MESGR(TML[38]);
    // The yes letter comes from the message table, with O when that entry is empty. Just the typed
    // key is put in upper case, so the table must hold a capital.
    const char yes = TMC[93].empty() ? 'O' : TMC[93][1];
    const bool create = std::toupper(static_cast<unsigned char>(CARNOTF1())) == static_cast<unsigned char>(yes);
    MESGR(LEGENDE);
    if (!create) return false;
    created = true;
    // The three files are created together: if one of them or the directory sync fails, the whole
    // set is removed, because an fm1.sim alone would be refused as incomplete by the next save.
    if (!a1.Open(f1, kEnteteBytes, TypedFile::Mode::Create) || !a2.Open(f2, kCourbeBytes, TypedFile::Mode::Create) ||
        !a3.Open(f3, kSystemeBytes, TypedFile::Mode::Create) || !SyncDir(ParentDir(f1))) {
      a1.Close(), a2.Close(), a3.Close();
      for (const std::string* f : {&f1, &f2, &f3}) std::remove(HostPath(*f).c_str());
      SyncDir(ParentDir(f1));
      ShowAndWait(TML[39]);
      return false;
    }
  } else {
    // With fm1.sim present the other two files must exist as well. They are not recreated, since
    // the headers already refer to records in them.
    if (!a2.Open(f2, kCourbeBytes, TypedFile::Mode::ReadWrite)) {
      ShowAndWait((IsDirectory(f2) ? NotAFile(f2) : Missing(f2)) + Cp437(" : rien n'est enregistré"));
      return false;
    }
    if (!a3.Open(f3, kSystemeBytes, TypedFile::Mode::ReadWrite)) {
      ShowAndWait((IsDirectory(f3) ? NotAFile(f3) : Missing(f3)) + Cp437(" : rien n'est enregistré"));
      return false;
    }
    // The new header goes after the existing ones. In an archive with no header yet, q and r stay
    // 0.
    s = a1.Size();
    if (s > 0) {
      EnteteBytes b{};
      ENTETE h;
      std::string err;
      if (!ReadRecord(a1, f1, s - 1, &b, err)) {
        ShowAndWait(err + Cp437(" : rien n'est enregistré"));
        return false;
      }
      Unpack(b, h);
      if (!HeaderSound(h)) {
        ShowAndWait(Record(f1, s - 1, " incohérent : rien n'est enregistré"));
        return false;
      }
      // Curve records are handed out in sequence, so the last header is enough to find the next
      // free one: PREMIERE 12 with 3 curves uses records 12 to 14 and gives q = 15.
      q = h.PREMIERE + h.NBCOURBES;
      // The last graph may have no system, in which case the search goes back to the nearest
      // header that has one. With SYSTEME values 4, -1, -1 the next system record is 5. If fm3.sim
      // is empty the search is skipped and r is 0.
      if (h.SYSTEME >= 0) {
        r = h.SYSTEME + 1;
      } else if (a3.Size() == 0) {
        r = 0;
      } else {
        r = 0;
        for (long k = s - 2; k >= 0; --k) {
          if (!ReadRecord(a1, f1, k, &b, err)) {
            ShowAndWait(err + Cp437(" : rien n'est enregistré"));
            return false;
          }
          Unpack(b, h);
          if (h.SYSTEME >= 0) {
            r = h.SYSTEME + 1;
            break;
          }
        }
      }
      // Records beyond what the headers claim are left by an interrupted save
      // and may be written over; a file shorter than they claim is damage.
      if (q > a2.Size() || r > a3.Size()) {
        ShowAndWait(Cp437("Archive endommagée (") + (q > a2.Size() ? f2 : f3) +
                    Cp437(" trop court) : rien n'est enregistré"));
        return false;
      }
    }
  }
  // Record numbers are stored as 16-bit integers, so these limits also keep the casts below from
  // losing anything. The one on curves matches the test in HeaderSound.
  if (s >= 32767 || q + EXNCOURBE > 32767 || r >= 32767) {
    ShowAndWait(Cp437("Archive pleine : rien n'est enregistré"));
    return false;
  }

  ENTETE h;
  h.TITRE = titre;
  // One curve with 0 in its first x row is enough to have the system saved. Flags 1, 0, 1 store
  // it; 1, 1, 1 do not. A curve loaded from a text file carries 1 there.
  h.SANSSYSTEME = true;
  for (int c = 1; c <= EXNCOURBE; ++c)
    if (XEI[1][c] == 0) h.SANSSYSTEME = false;
  h.LEGTEXTE = LEGENDE;
  h.XMIN = XMIN;
  h.XMAX = XMAX;
  h.YMIN1 = YMIN1;
  h.YMAX1 = YMAX1;
  h.YMIN2 = YMIN2;
  h.YMAX2 = YMAX2;
  h.NBCOURBES = EXNCOURBE;
  h.PREMIERE = static_cast<integer>(q);
  h.SYSTEME = h.SANSSYSTEME ? integer{-1} : static_cast<integer>(r);

  Rollback back[3];
  // The old state of the three files is recorded before anything is written, so that a failure at
  // whatever later step can be undone in all of them.
  bool ok = back[0].Keep(a1, created, static_cast<long long>(s) * kEnteteBytes) &&
            back[1].Keep(a2, created, static_cast<long long>(q) * kCourbeBytes) &&
            back[2].Keep(a3, created, static_cast<long long>(r) * kSystemeBytes);
  ok = ok && a2.Seek(q);
  for (int c = 1; ok && c <= EXNCOURBE; ++c) {
    COURBEREC rec;
    // The whole column is copied, including rows 1 and 2, which hold the flag, codes and point
    // count that CurveSound reads back.
    for (int i = 1; i <= 250; ++i) {
      rec.COLX[i] = XEI[i][c];
      rec.COLY[i] = YEI[i][c];
    }
    rec.NOM = NOMCOURBE[c];
    CourbeBytes b{};
    Pack(rec, b);
    ok = a2.Write(&b);
  }
  // Synced ahead of the header: a stop in between leaves records that no header claims, and the
  // next save finds the same q and writes over them.
  ok = ok && a2.Sync();
  if (ok && !h.SANSSYSTEME) {
    SystemeBytes b{};
    Pack(SystemFromGlobals(), b);
    ok = a3.Seek(r) && a3.Write(&b) && a3.Sync();
  }
  // The header goes last: until it is on the disk the graph does not exist.
  if (ok) {
    EnteteBytes b{};
    Pack(h, b);
    ok = a1.Seek(s) && a1.Write(&b) && a1.Sync();
  }
  if (!ok) {
    // Nothing more is written: every file goes back to what it held.
    for (Rollback& k : back) k.Undo();
    // The files are closed after the Undo calls, which do nothing on a closed file, and before the
    // removal, which some systems refuse for an open file.
    a1.Close(), a2.Close(), a3.Close();
    if (created) {
      for (const std::string* f : {&f1, &f2, &f3}) std::remove(HostPath(*f).c_str());
      SyncDir(ParentDir(f1));
    }
    ShowAndWait(Cp437("Écriture impossible (disque plein ?) : rien n'est enregistré"));
    return false;
  }
  a1.Close(), a2.Close(), a3.Close();
  // The number given back counts from 1, whereas LITARCHIVE expects k counted from 0. The pointer
  // may be null.
  if (numero) *numero = s + 1;
  return true;
}

// Returns -1 when fm1.sim cannot be opened, which keeps that case apart from an archive with 0
// graphs.
long ArchiveSize(std::string_view dir) {
  TypedFile a1;
  if (!a1.Open(Join(dir, "fm1.sim"), kEnteteBytes, TypedFile::Mode::Read)) return -1;
  return a1.Size();
}

// Reads the titles of records first to last - 1, counted from 0, opening the file once for the
// whole range. The headers are not checked for soundness, so a graph that LITARCHIVE would refuse
// can still be listed. After a read failure titres holds the titles read up to that point.
bool ArchiveTitles(std::string_view dir, long first, long last, std::vector<ST40>& titres, std::string& err) {
  titres.clear();
  const std::string f1 = Join(dir, "fm1.sim");
  TypedFile a1;
  if (!a1.Open(f1, kEnteteBytes, TypedFile::Mode::Read)) {
    err = Missing(f1);
    return false;
  }
  for (long k = first; k < last; ++k) {
    EnteteBytes b{};
    if (!ReadRecord(a1, f1, k, &b, err)) return false;
    ENTETE h;
    Unpack(b, h);
    titres.push_back(h.TITRE);
  }
  return true;
}

bool ArchiveTitle(std::string_view dir, long k, ST40& titre, std::string& err) {
  std::vector<ST40> one;
  // The range k to k + 1 yields exactly one title on success, so front() below is valid.
  if (!ArchiveTitles(dir, k, k + 1, one, err)) return false;
  titre = one.front();
  return true;
}

// Loads graph k, counted from 0, into a local copy that replaces g once all the requested records
// have been read and checked; on failure g is unchanged and err tells why. The globals are not
// touched.
bool LITARCHIVE(std::string_view dir, long k, bool with_system, GRAPHELU& g, std::string& err) {
  const std::string f1 = Join(dir, "fm1.sim"), f2 = Join(dir, "fm2.sim"), f3 = Join(dir, "fm3.sim");
  TypedFile a1, a2, a3;
  if (!a1.Open(f1, kEnteteBytes, TypedFile::Mode::Read)) {
    err = Missing(f1);
    return false;
  }
  EnteteBytes hb{};
  if (!ReadRecord(a1, f1, k, &hb, err)) return false;
  GRAPHELU out;
  Unpack(hb, out.H);
  // This check must come before the curve loop, whose bound is NBCOURBES: it keeps the number of
  // curve records within 20.
  if (!HeaderSound(out.H)) {
    err = Record(f1, k, " incohérent");
    return false;
  }
  if (!a2.Open(f2, kCourbeBytes, TypedFile::Mode::Read)) {
    err = IsDirectory(f2) ? NotAFile(f2) : Missing(f2);
    return false;
  }
  for (int i = 1; i <= out.H.NBCOURBES; ++i) {
    CourbeBytes cb{};
    const long rec = out.H.PREMIERE + i - 1;
    if (!ReadRecord(a2, f2, rec, &cb, err)) return false;
    Unpack(cb, out.R[i]);
    if (!CurveSound(out.H, out.R[i])) {
      err = Record(f2, rec, " incohérent");
      return false;
    }
  }
  // fm3.sim is opened just when its record is wanted, so a graph can be shown without its system
  // even if that file is missing. AVECSYSTEME is set after the record has passed its check.
  if (with_system && out.H.SYSTEME >= 0) {
    if (!a3.Open(f3, kSystemeBytes, TypedFile::Mode::Read)) {
      err = IsDirectory(f3) ? NotAFile(f3) : Missing(f3);
      return false;
    }
    SystemeBytes sb{};
    if (!ReadRecord(a3, f3, out.H.SYSTEME, &sb, err)) return false;
    Unpack(sb, out.S);
    if (!SystemSound(out.S)) {
      err = Record(f3, out.H.SYSTEME, " incohérent");
      return false;
    }
    out.AVECSYSTEME = true;
  }
  g = out;
  return true;
}

// Copies a stored system into the globals without testing it, so s should have passed SystemSound,
// as a record from LITARCHIVE with AVECSYSTEME set has. PRODUIT serves as the working record and
// ends up holding product 6.
void RESTORESYSTEME(const SYSTEMEREC& s) {
  for (int i = 1; i <= 6; ++i) {
    const SYSPROD& p = s.PROD[i];
    PRODUIT.CIND = p.CIND;
    PRODUIT.CNOM = p.CNOM;
    PRODUIT.CTI = p.CTI;
    PRODUIT.CTJ = p.CTJ;
    PRODUIT.CIAB = p.CIAB;
    PRODUIT.CJAB = p.CJAB;
    PRODUIT.CIPR = p.CIPR;
    PRODUIT.CJPR = p.CJPR;
    PRODUIT.CC = p.CC;
    PRODUIT.CV = p.CV;
    // KEPT: CCOND and CEPS are not stored; SELPROD gets what PRODUIT held.
    SELPROD[i] = PRODUIT;
    PSNOM[i] = s.PSNOM[i];
    PASSAGE[i] = s.PASSAGE[i];
    PPKA[i] = s.PPKA[i];
    // PNPK is rebuilt as the position of the last nonzero PPKA: values 4.7, 0, 9.2, 0 give 3, and
    // four zeros give 0.
    PNPK[i] = 0;
    for (int j = 1; j <= 4; ++j)
      if (s.PPKA[i][j] != 0) PNPK[i] = static_cast<integer>(j);
  }
  PPKS = s.PPKS;
  PPKD = s.PPKD;
  PCINI = s.PCINI;
  PCTIT = s.PCTIT;
  PXST = s.PXST;
  PXPR = s.PXPR;
  NCT = s.NCT;
  NCPLX = s.NCPLX;
  NPR = s.NPR;
  NCTD = s.NCTD;
  NRTD = s.NRTD;
  NRT = s.NRT;
  NCR = s.NCR;
  VM = s.VM;
  VO = s.VO;
  CHARGENOM();
}

// Writes the last curve held, number EXNCOURBE, as 514 lines: the point count, 255 x values, 255 y
// values, the x code, the y code and the legend.
bool ECRITASF(std::string_view name) {
  const int c = EXNCOURBE;
  std::vector<std::string> lines;
  if (c < 1 || c > 20) {
    ShowAndWait(TML[39]);
    return false;
  }
  if (!ParentDirExists(name)) {
    const auto colon = name.find(':');
    // Cuts the name after its last slash or its drive colon, whichever is later. When no slash is
    // found, npos + 1 wraps to 0, so "A:X.ASF" leaves "A:", which NoDirectory words as a drive.
    const std::size_t cut = std::max(name.find_last_of("\\/") + 1, colon == std::string_view::npos ? 0 : colon + 1);
    ShowAndWait(NoDirectory(name.substr(0, cut)) + Cp437(" : rien n'est enregistré"));
    return false;
  }
  const int n = PointCount(c);
  lines.reserve(514);
  lines.push_back(std::to_string(n));
  // Point k lies in row k + 2. The blocks keep 255 lines whatever the count, with "0" as padding,
  // because LITASF finds the y values by line number.
  for (int k = 1; k <= 255; ++k) lines.push_back(k <= n ? AsfValue(XE[k + 2][c]) : "0");
  for (int k = 1; k <= 255; ++k) lines.push_back(k <= n ? AsfValue(YE[k + 2][c]) : "0");
  lines.push_back(std::to_string(CHCOURBE[3]));
  // The remainder drops the right-axis offset: a curve with code 25 is written with code 5.
  lines.push_back(std::to_string(TYPECOURBE[c] % 20));
  lines.push_back(LEGENDE.str());
  switch (ReplaceTextLines(name, lines)) {
    case Written::Done: return true;
    case Written::NotCreated: ShowAndWait(TML[39]); return false;
    case Written::NotWritten: ShowAndWait(Cp437("Écriture impossible (disque plein ?) : rien n'est enregistré")); return false;
  }
  return false;
}

// Accepts text that is a decimal number from end to end, apart from surrounding blanks. The form
// is checked by hand because strtod alone would also take "12abc" up to the letters, hexadecimal,
// "inf" and "nan". So "-.5", "3." and " 1.5E3 " pass, while "", "1,5" and "1e" do not. "1e999" has
// a valid form but returns false, with x already set to infinity.
bool ParseNumber(std::string_view t, double& x) {
  std::size_t i = 0, e = t.size();
  while (i < e && (t[i] == ' ' || t[i] == '\t')) ++i;
  while (e > i && (t[e - 1] == ' ' || t[e - 1] == '\t')) --e;
  std::string s(t.substr(i, e - i));
  std::size_t p = 0;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  int digits = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p, ++digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p, ++digits;
  }
  if (digits == 0) return false;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    int ed = 0;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p, ++ed;
    if (ed == 0) return false;
  }
  if (p != s.size()) return false;
  x = std::strtod(s.c_str(), nullptr);  // the program runs in the C locale
  return std::isfinite(x);
}

// Parses a text curve into f, which is left unchanged on failure. The count and the two blocks of
// 255 values, 511 lines in all, are required; the codes and the legend after them are optional.
bool LITASF(std::string_view name, ASFLU& f, std::string& err) {
  std::vector<std::string> lines;
  const std::string file(name);
  if (!ReadTextLines(name, lines)) {
    err = Cp437("Lecture impossible : ") + file;
    return false;
  }
  if (lines.size() < 511) {
    err = file + Cp437(" : ") + std::to_string(lines.size()) +
          Cp437(lines.size() > 1 ? " lignes seulement, 511 attendues" : " ligne seulement, 511 attendues");
    return false;
  }
  auto bad_line = [&](std::size_t l) {
    err = file + Cp437(" : ligne ") + std::to_string(l) + Cp437(" : nombre illisible");
    return false;
  };
  ASFLU out;
  double v = 0;
  if (!ParseNumber(lines[0], v) || v != std::floor(v)) return bad_line(1);
  if (v < 0 || v > 32767) {
    err = file + Cp437(" : ligne 1 : ") + lines[0] + Cp437(" points (de 0 à 248)");
    return false;
  }
  // A curve holds 248 points: a file that gives more is read up to there.
  out.ANNONCES = static_cast<int>(v);
  out.N = std::min(out.ANNONCES, 248);
  for (std::size_t l = 2; l <= 511; ++l) {
    if (!ParseNumber(lines[l - 1], v)) return bad_line(l);
    if (!InBound(v)) {
      err = file + Cp437(" : ligne ") + std::to_string(l) + Cp437(" : valeur hors de l'étendue admise (±1E37)");
      return false;
    }
    const std::size_t k = l <= 256 ? l - 1 : l - 256;
    if (k <= 248) (l <= 256 ? out.X : out.Y)[static_cast<int>(k)] = v;
  }
  double cx = 0, cy = 0;
  // Missing or unusable codes are not an error: CODES is simply not set here, and the legend is
  // then ignored too. The accepted ranges are those of CurveSound, so codes taken from here will
  // not make it refuse the curve.
  if (lines.size() >= 513 && ParseNumber(lines[511], cx) && ParseNumber(lines[512], cy) && cx == std::floor(cx) &&
      cy == std::floor(cy) && cx >= 0 && cx <= 11 && cy >= 0 && cy <= 39 && static_cast<int>(cy) % 20 <= 11) {
    out.CODES = true;
    out.CODEX = static_cast<integer>(cx);
    out.CODEY = static_cast<integer>(cy);
    if (lines.size() >= 514) out.LEG = lines[513];
  }
  f = out;
  return true;
}

// Turns a parsed curve into a one-curve header and record, with points in world units of 0 to
// 20000 over the axis range. With x from 2 to 10, a value of 4 becomes (4 - 2) * 20000 / 8 = 5000.
// h and r are set on success alone.
bool ASFVERSREC(const ASFLU& f, std::string_view name, integer codex, integer codey, ENTETE& h, COURBEREC& r,
                std::string& err) {
  double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
  for (int k = 1; k <= f.N; ++k) {
    if (k == 1 || f.X[k] < xlo) xlo = f.X[k];
    if (k == 1 || f.X[k] > xhi) xhi = f.X[k];
    if (k == 1 || f.Y[k] < ylo) ylo = f.Y[k];
    if (k == 1 || f.Y[k] > yhi) yhi = f.Y[k];
  }
  ENTETE hh;
  // Some codes impose their axis limits: x code 2 gives 0 to 14 and y code 2 gives 0 to 15, while
  // x code 10 and y code 9 fix just the lower end at 0. Other limits come from the data.
  hh.XMIN = (codex == 10 || codex == 2) ? 0 : xlo;
  hh.XMAX = codex == 2 ? 14 : xhi;
  const int qy = codey % 20;
  hh.YMIN1 = (qy == 2 || qy == 9) ? 0 : ylo;
  hh.YMAX1 = qy == 2 ? 15 : yhi;
  hh.YMIN2 = hh.YMAX2 = 0;
  // A curve for the right axis (a code of 20 or more, from the graph in use
  // or a file written elsewhere) is loaded with that range as the right
  // range: with the left one only, its values would all come back as 0.
  if (codey >= 20) {
    hh.YMIN2 = hh.YMIN1;
    hh.YMAX2 = hh.YMAX1;
  }
  hh.NBCOURBES = 1;
  hh.SYSTEME = -1;
  hh.SANSSYSTEME = true;
  // Guards the divisions below. A curve whose points share one x or one y is refused unless the
  // axis limits imposed by the code open a range. An empty curve gets through only when both codes
  // are 2.
  if (!(hh.XMAX > hh.XMIN) || !(hh.YMAX1 > hh.YMIN1) || !std::isfinite(hh.XMAX - hh.XMIN) ||
      !std::isfinite(hh.YMAX1 - hh.YMIN1)) {
    err = std::string(name) + Cp437(" : les valeurs ne couvrent aucune étendue, rien n'est chargé");
    return false;
  }
  COURBEREC rr;
  // Marks the curve as having no system, the flag that ECRITARCHIVE looks at in row 1.
  rr.COLX[1] = 1;
  rr.COLX[2] = codex;
  rr.COLY[1] = codey;
  rr.COLY[2] = static_cast<integer>(f.N);
  for (int k = 1; k <= f.N; ++k) {
    // Data outside imposed limits is not clipped to the plot: with x code 2, a value of 16 gives
    // 22857. A value of 30 gives 42857, more than 16 bits can hold, hence SatInt16.
    rr.COLX[k + 2] = SatInt16(RoundHalfEven((f.X[k] - hh.XMIN) * 20000 / (hh.XMAX - hh.XMIN)));
    rr.COLY[k + 2] = SatInt16(RoundHalfEven((f.Y[k] - hh.YMIN1) * 20000 / (hh.YMAX1 - hh.YMIN1)));
  }
  h = hh;
  r = rr;
  return true;
}

// Builds a file name from typed text by keeping the first eight accepted characters in upper case
// and skipping the others: "ab-1 x" gives "AB-1X.ASF". The result is empty when nothing usable was
// typed.
std::string AsfFileName(std::string_view typed) {
  std::string out;
  for (std::size_t i = 0; i < typed.size() && out.size() < 8; ++i) {
    const unsigned char c = static_cast<unsigned char>(typed[i]);
    if (AsfNameCharacter(static_cast<char>(c))) out += static_cast<char>(std::toupper(c));
  }
  return out.empty() ? std::string() : out + ".ASF";
}

std::string NoDirectory(std::string_view dir) {
  // Two characters or fewer are taken for a bare drive such as "A:", which needs a different
  // wording.
  if (dir.size() <= 2) return Cp437("Le dossier du lecteur ") + std::string(dir) + Cp437(" n'existe pas");
  return Cp437("Le dossier ") + std::string(dir) + Cp437(" n'existe pas");
}
bool AsfNameCharacter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // The limit of 128 keeps accented characters out whatever isalnum says of them, and the unsigned
  // copy keeps its argument in the range it accepts.
  return u < 128 && (std::isalnum(u) || c == '-' || c == '_');
}

// Returns an empty text when nothing was cut. It tests ANNONCES, the count stated by the file,
// because N has already been reduced to 248.
std::string AsfCutNotice(const ASFLU& f, std::string_view name) {
  if (f.ANNONCES <= 248) return {};
  return std::string(name) + Cp437(" : ") + std::to_string(f.ANNONCES) +
         Cp437(" points annoncés, les 248 premiers sont chargés (le reste est laissé de côté)");
}

}  // namespace kx

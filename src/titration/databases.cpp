/*
 * Scans fixed-size records held in memory and returns a French message for the first one that
 * breaks a rule, or an empty string. The three checks share no state and read single bytes at
 * fixed offsets through one helper. The catalogue check also needs the number of acid-base
 * records, so that table has to be read before it. Record numbers in messages count from 1.
 */
#include "titration/databases.h"

#include <cstdint>

#include "titration/text.h"

namespace kx {
namespace {

// Going through unsigned char keeps a byte above 127 positive where char is signed: 200 stays 200
// instead of becoming -56 and then a huge unsigned value.
unsigned Byte(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

}  // namespace

std::string PkaFault(std::string_view pka) {
  // The division counts whole records only, so every offset read below lies inside the data.
  for (std::size_t k = 0; k < pka.size() / kPkaRecordBytes; ++k) {
    const std::size_t r = k * kPkaRecordBytes;
    // A name's length byte beyond its field means the record is not one.
    if (Byte(pka, r) > 21 || Byte(pka, r + 22) > 11)
      return "classe acide-base " + std::to_string(k + 1) + " : longueur de nom " +
             std::to_string(Byte(pka, r) > 21 ? Byte(pka, r) : Byte(pka, r + 22)) + " hors du champ (fichier abîmé)";
  }
  return {};
}

std::string PksFault(std::string_view pks) {
  const long pairs = static_cast<long>(pks.size() / kPksRecordBytes);
  if (pairs != kPksTableRows * kPksTableCols)
    return std::to_string(pairs) + " enregistrements au lieu de " + std::to_string(kPksTableRows * kPksTableCols) +
           " (table de 40 ligands sur 40 cations incomplète)";
  // A precipitate takes 1 to 6 particles of each kind (the model's table of
  // precipitates) and a pKs below 60, as the conditions editor accepts it;
  // the complexes' bytes are all usable (log beta 0 to 51).
  for (long k = 0; k < pairs; ++k) {
    const std::size_t r = static_cast<std::size_t>(k) * kPksRecordBytes;
    const unsigned ligands = Byte(pks, r), cations = Byte(pks, r + 1);
    // Low byte first, then read as signed tenths: bytes 44 and 1 give 44 + 256 = 300, a pKs of
    // 30,0, while 255 and 255 give -1.
    const int tenths = static_cast<std::int16_t>(static_cast<std::uint16_t>(Byte(pks, r + 2) | Byte(pks, r + 3) << 8));
    // Zero or negative means no precipitate to check, so the two particle counts are not tested.
    if (tenths <= 0) continue;
    std::string what;
    if (ligands < 1 || ligands > 6 || cations < 1 || cations > 6)
      what = "précipité de " + std::to_string(ligands) + " ligands et " + std::to_string(cations) +
             " cations, de 1 à 6 attendus";
    else if (tenths >= 600)
      what = "pKs " + std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " hors de 0..60";
    // Records run through all cations of one ligand before the next: k = 85 is ligand 3, cation 6,
    // record 86.
    if (!what.empty())
      return "couple ligand " + std::to_string(k / kPksTableCols + 1) + ", cation " +
             std::to_string(k % kPksTableCols + 1) + " (enregistrement " + std::to_string(k + 1) + ") : " + what +
             " (fichier abîmé)";
  }
  return {};
}

std::string Fic1Fault(std::string_view fic1, std::size_t classes) {
  for (std::size_t k = 0; k < fic1.size() / kFic1RecordBytes; ++k) {
    const std::size_t r = k * kFic1RecordBytes;
    const unsigned length = Byte(fic1, r + 2);
    const unsigned column = Byte(fic1, r + 14), row = Byte(fic1, r + 15);
    // Values 0 to 2 pass whatever the table's size; from 3 on the number must be a record of it.
    const unsigned ciab = Byte(fic1, r + 16), cjab = Byte(fic1, r + 17);
    const unsigned cipr = Byte(fic1, r + 18), cjpr = Byte(fic1, r + 19);
    std::string what;
    if (length > 11)
      what = "longueur de nom " + std::to_string(length) + " hors du champ de 11";
    else if (column < 1 || column > 4 || row < 1 || row > 64)
      what = "placé en colonne " + std::to_string(column) + ", ligne " + std::to_string(row) +
             ", hors de la grille de 4 colonnes sur 64 lignes";
    else if (ciab >= 3 && (ciab > 249 || ciab > classes))
      what = "classe acide-base " + std::to_string(ciab) + " absente de PKA.FIC (" + std::to_string(classes) +
             " classes)";
    else if (cjab > 4)
      what = std::to_string(cjab) + " protons, au plus 4";
    else if (cipr > kPksTableRows)
      what = "ligand " + std::to_string(cipr) + " hors de PKS.FIC (40 ligands)";
    else if (cjpr > kPksTableCols)
      what = "cation " + std::to_string(cjpr) + " hors de PKS.FIC (40 cations)";
    if (!what.empty()) {
      // The length is capped at 11 so that a bad one cannot pull the bytes after the name field
      // into the message.
      const std::string name = NameToUtf8(std::string(fic1.substr(r + 3, length < 11 ? length : 11)));
      return "enregistrement " + std::to_string(k + 1) + " (" + name + ") : " + what;
    }
  }
  return {};
}

}  // namespace kx

// Start-up: program directory, empty chemical system, and on the first call
// the presence test of the data files, the configuration and the messages.
#pragma once

#include <string>
#include <vector>

namespace kx {

// Leaves NOMPROG, IAIDE = 1, the empty system (PRODUIT0, SELPROD, PASSAGE,
// totals), VO = VM = 10, PKI = 14; when PP: PAR, BEX, BEY, CHOICOUL,
// COULEUR and the message tables. A missing data file, or a directory in
// its place, ends the program with a message (exit 2), as does an
// unreadable configuration.
void INITIALISE();

// The configuration (PAR, BEX, BEY, CHOICOUL, COULEUR) and the message
// tables from the program's directory, as the first INITIALISE reads them;
// for commands that draw without the program's start. An unreadable file
// ends the program with a message (exit 2).
void LoadSettings();

// The seven data files in the order of the presence test, with the name the
// absence message shows.
struct DataFile {
  const char* file;
  const char* shown;
  int record_size;  // 0 for text files
};
const std::vector<DataFile>& DataFiles();

// Reads the 29 values of the configuration lines into PAR, BEX, BEY.
// Returns 0 when all are read, else the 1-based number of the faulty line.
int ReadConfiguration(const std::vector<std::string>& lines);

// Steps of INITIALISE that read files beside the program (NOMPROG), each
// false with its French message (CP437) where INITIALISE ends the program:
// conf.fic into PAR, BEX, BEY, CHOICOUL and COULEUR; mesc.fic, mesm.fic and
// mesl.fic into TMC, TMM and TML.
bool LoadConfiguration(std::string& error);
bool LoadMessageFiles(std::string& error);

}  // namespace kx

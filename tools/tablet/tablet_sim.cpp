// kemitrax-tablet-sim: plays a script of pen positions and presses onto a
// serial destination, as a digitising tablet would send them.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/serial.h"
#include "tablet_script.h"

namespace {

// The defaults quoted here are set elsewhere: 3 and 1 records in ParseScript, 20 and 0 ms in main.
// Change them together.
const char kUsage[] =
    "usage : kemitrax-tablet-sim [--interval MS] [--stay] SCRIPT DEST\n"
    "  SCRIPT  positions du stylet, une par ligne :\n"
    "            move X Y [N]   stylet levé en (X, Y), N relevés (3 par défaut)\n"
    "            press X Y [N]  bouton appuyé en (X, Y), N relevés (1 par défaut)\n"
    "            wait MS        rien pendant MS millisecondes\n"
    "            send TEXTE     TEXTE tel quel (un relevé mal formé)\n"
    "  DEST    tty:PERIPHERIQUE  une ligne série ou un pseudo-terminal existant\n"
    "          pty               un nouveau pseudo-terminal : son nom est écrit, Entrée lance le script\n"
    "          file:CHEMIN       les relevés écrits dans CHEMIN (remplacé)\n"
    "  --interval MS  pause après chaque relevé (20 par défaut, 0 pour un fichier)\n"
    "  --stay         la ligne reste ouverte à la fin du script, jusqu'à l'arrêt du programme\n";

void Sleep(std::uint32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sends one byte, waiting while the line cannot take it.
void Put(kx::SerialLine& line, char c) {
  while (!line.TransmitterReady()) Sleep(1);
  // Where char is signed, a byte such as 0xC3 is held as -61; the cast gives back 0xC3.
  line.Send(static_cast<std::uint8_t>(c));
}

}  // namespace

// The script is read and parsed in full before the destination is touched, so a script error
// leaves an existing output file as it was. Usage, script and destination errors return 2.
int main(int argc, char** argv) {
  // -1 means not given; the default depends on the destination and is chosen later.
  long interval = -1;
  bool stay = false;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--stay") == 0) {
      stay = true;
    } else if (std::strcmp(argv[i], "--interval") == 0 && i + 1 < argc) {
      char* end = nullptr;
      interval = std::strtol(argv[++i], &end, 10);
      if (*end || interval < 0 || interval > 60000) {
        std::fprintf(stderr, "kemitrax-tablet-sim : intervalle invalide : %s\n", argv[i]);
        return 2;
      }
    } else {
      break;
    }
  }
  // Options must come before SCRIPT: the loop stops at the first word it does not know, and
  // exactly two must remain.
  if (argc - i != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string script_path = argv[i], dest = argv[i + 1];

  std::ifstream in(script_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kemitrax-tablet-sim : script illisible : %s\n", script_path.c_str());
    return 2;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<kx::tablet::Step> steps;
  std::string error;
  if (!kx::tablet::ParseScript(ss.str(), steps, error)) {
    std::fprintf(stderr, "kemitrax-tablet-sim : %s, %s\n", script_path.c_str(), error.c_str());
    return 2;
  }

  const bool to_file = dest.rfind("file:", 0) == 0;
  if (dest.rfind("tty:", 0) != 0 && dest != "pty" && !to_file) {
    std::fprintf(stderr, "kemitrax-tablet-sim : destination inconnue : %s (tty:PERIPHERIQUE, pty ou file:CHEMIN)\n",
                 dest.c_str());
    return 2;
  }
  if (to_file) {
    // Opening with trunc creates or empties the file; the stream closes at the end of this block,
    // before the line is made.
    std::ofstream out(dest.substr(5), std::ios::binary | std::ios::trunc);
    if (!out) {
      std::fprintf(stderr, "kemitrax-tablet-sim : impossible d'écrire %s\n", dest.substr(5).c_str());
      return 2;
    }
  }
  auto line = kx::MakeSerialLine(dest, error);
  if (!line) {
    std::fprintf(stderr, "kemitrax-tablet-sim : %s\n", error.c_str());
    return 2;
  }
  line->Init(0xE3);  // 9600 bauds, 8 bits, no parity, one stop bit
  if (dest == "pty") {
    std::fprintf(stderr, "kemitrax-tablet-sim : pseudo-terminal %s\n"
                         "  lancez par exemple : kemitrax --com2 tty:%s\n"
                         "  puis Entrée ici pour jouer le script\n",
                 line->Describe().c_str() + 4, line->Describe().c_str() + 4);
    // Holds the script until Enter, so a reader can be attached first. At end of input it returns
    // at once.
    std::string ignored;
    std::getline(std::cin, ignored);
  }
  if (interval < 0) interval = to_file ? 0 : 20;

  for (const auto& step : steps) {
    // Records in a step have equal length, so the division gives the size of one. For "move 10
    // 20", 159 bytes / 3 = 53, with a pause after bytes 53, 106 and 159. A wait step has no
    // records, and the test avoids dividing by zero.
    const std::size_t per = step.records > 0 ? step.bytes.size() / static_cast<std::size_t>(step.records) : 0;
    for (std::size_t k = 0; k < step.bytes.size(); ++k) {
      Put(*line, step.bytes[k]);
      if (per > 0 && (k + 1) % per == 0) Sleep(static_cast<std::uint32_t>(interval));
    }
    // Comes on top of the pause after the last record; it is 0 except for wait steps.
    Sleep(step.wait_ms);
  }
  // What the line still holds leaves before the end.
  while (!line->TransmitterReady()) Sleep(1);
  // Never returns, so the line object is not destroyed until the process is stopped.
  if (stay)
    for (;;) Sleep(1000);
  return 0;
}

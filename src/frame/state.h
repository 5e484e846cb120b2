// The shared state of the program: every variable that the subsystems share,
// declared once. It all lives in one object (`g_state`) so that a test resets
// everything by assigning a fresh one (ResetState). Each variable is reached by
// its own name through a reference alias, so routines read as they always did.
#pragma once

#include "frame/types.h"
#include "titration/chemical_model.h"
#include "titration/curve_store.h"
#include "platform/bgi.h"

#include "chemistry/chem_screen_state.h"
#include "curvechoice/curvechoice_state.h"
#include "experiment/experiment_state.h"
#include "files/files_state.h"
#include "graphics/graphics_state.h"
#include "graphtools/graphtools_state.h"
#include "printing/printing_state.h"
#include "simulation/simulation_state.h"

namespace kx {

// Product record: 38 bytes in files (see PackInprod); fields in file order.
struct INPROD {
  integer CIND = 0;  // catalogue number; 254 new or renamed product, 255 the new-product entry, 0 empty
  ST11 CNOM;         // name as shown
  byte CTI = 0;      // catalogue grid column 1..4 (0 in the system's products)
  byte CTJ = 0;      // catalogue grid row 1..64
  byte CIAB = 0;     // acid-base class: 0 none, 1 strong acid, 2 strong base, 3..249 PKA.FIC record, 250 typed
  byte CJAB = 0;     // protons on top of the base form, 0..4
  byte CIPR = 0;     // ligand row of PKS.FIC (>1 to act as a ligand), 0 none
  byte CJPR = 0;     // cation column of PKS.FIC 1..40, 0 none
  byte CCOND = 0;    // carried along
  byte CEPS = 0;     // carried along
  double CC = 0;     // concentration in its vessel, mol/l
  double CV = 0;     // VO when put into the beaker (> 0), 0 for the burette
};
constexpr std::size_t kInprodBytes = 38;
constexpr std::size_t kCatalogueRecordBytes = 22;  // the first ten fields
void PackInprod(const INPROD& p, byte* out, std::size_t bytes = kInprodBytes);
INPROD UnpackInprod(const byte* in, std::size_t bytes = kInprodBytes);

struct FrameState {
  // --- Curve store -------------------------------------------------------
  CurveStore store;                // XE, YE, XEI, YEI, STRES, ACPT, TYPECOURBE, NOMCOURBE, EXNCOURBE, NBCOURBE, NCOURBE

  // --- Curve choice ------------------------------------------------------
  CurveChoice choice;                       // CHCOURBE, CHESP and COEFF
  integer NIVEAU = 0;                       // level of the curve-choice screen

  // --- Axes and scaling --------------------------------------------------
  Axes axes;                                // XMIN..YMAX2, FEX, FEY1, FEY2
  double ALPHX = 0, BETX = 0, ALPHY = 0, BETY = 0;  // world-to-screen mapping
  word MAXX = 0, MAXY = 0;                  // largest pixel column and row
  Tab<ST7, 1, 11> AXY;                      // axis titles by quantity
  STRING MGX;                               // x axis title as drawn
  STRING LEGENDE;                           // legend line at the foot of the graphics screen
  Tab<double, 1, 3> PAG;                    // graduation steps
  Tab<integer, 1, 3> PER, FM;               // graduation settings

  // --- State flags -------------------------------------------------------
  bool PP = false;       // first entry: configuration and messages still to read
  bool PEG = false;      // graphics not opened yet
  bool IGR = false;      // screen in graphics mode
  bool IDS = false;      // system defined and accepted
  bool IMS = false;      // conditions accepted
  bool ICHS = false;     // curves chosen
  bool CALCULE = false;  // simulated curves exist for the current system
  bool PBNOUV = false;   // next sweep must solve (else replays STRES)
  bool ISUP = false;     // superposition onto the held curves
  bool BUR = false;      // definition screen edits the burette
  integer FILTRE = 0;    // complex filter 0, 2 or 4
  integer IAIDE = 0;     // screen in use, for the help key
  integer OMP = 0, EXOMP = 0;  // current and previous main-menu entry
  char CH = 0;           // last key read by the main loops
  char CHL = 0;          // key passed between number entry and callers

  // --- Colours and configuration ------------------------------------------
  Tab<integer, 1, 27> PAR;       // integer parameters of conf.fic
  double BEX = 0, BEY = 0;       // plotter scale factors
  Tab<byte, 1, 5> COULEUR;       // graphics colours
  Tab<byte, 1, 5> EXCOUL;        // copy of COULEUR while erasing
  Tab<byte, 1, 5> CHOICOUL;      // text colours
  word COL = 0;                  // colour of the pixel being drawn
  Tab<byte, 1, 26> ETAPOINT;     // dash phase per drawing identity
  integer GRAPHPILOTE = 0, GRAPHMODE = 0, ERRORCODE = 0;
  integer XMI = 0, XMA = 0, YMI = 0, YMA = 0;  // pixel bounds of the drawing window
  Image FLECHE;                  // image of the cursor cross (empty when none)
  word TAILFLEC = 0;             // its size in bytes
  // KEPT wider than 80 characters: Linux paths are longer than DOS ones.
  STRING NOMPROG;                // program directory ending with its separator, or empty

  // --- Message tables ------------------------------------------------------
  Tab<ST12, 1, 103> TMC;
  Tab<ST36, 1, 53> TMM;
  Tab<ST75, 1, 51> TML;

  // --- Chemical system (rules in chemistry/model) ---------------------------
  // The solver's model (constants, totals, volumes, TAMPON, PABSEUL), each
  // field reached by its own name below.
  ChemicalModel model;
  Tab<ST11, 1, 6> PSNOM;                     // constituent names (blanks above NCT)
  Tab<integer, 1, 6> ORDPR;                  // order of appearance of the precipitates
  Tab<INPROD, 1, 6> SELPROD;                 // products in the order added
  Tab<INPROD, 1, 6> SPROD;                   // declared, unused
  INPROD PRODUIT0, PRODUIT, PRODUITV;        // empty product, work records
  Tab<Tab<integer, 1, 2>, 1, 6> PASSAGE;     // [a,1] constituent (0 strong acid/base), [a,2] 2 beaker 1 burette
  Tab<double, 1, 4> PK;                      // pK typed in the new-product dialog, 0 empty
  integer NCTD = 0, NRT = 0, NRTD = 0, NPK = 0, NCR = 0, NAC = 0;
  ST11 NOM1, NOM2;       // new-product dialog names
  Tab<ST20, 1, 50> CTNOM;  // species names
};

struct Globals {
  FrameState frame;
  GraphicsState graphics;
  ChemScreenState chem_screen;
  SimulationState simulation;
  GraphToolsState graphtools;
  CurveChoiceState curvechoice;
  ExperimentState experiment;
  FilesState files;
  PrintingState printing;
};

extern Globals g_state;

// Every variable back to zero bytes, as before the program runs.
void ResetState();

// Rows 1..250 of curve column c back to 0 in XE, YE, XEI and YEI (the
// column's code and name are left to the caller).
void ClearCurveColumn(int c);

// Names of the shared variables.
#define KX_ALIAS(name) inline auto& name = g_state.frame.name;
KX_ALIAS(NIVEAU) KX_ALIAS(ALPHX) KX_ALIAS(BETX) KX_ALIAS(ALPHY) KX_ALIAS(BETY) KX_ALIAS(MAXX) KX_ALIAS(MAXY)
KX_ALIAS(AXY) KX_ALIAS(MGX) KX_ALIAS(LEGENDE) KX_ALIAS(PAG) KX_ALIAS(PER) KX_ALIAS(FM) KX_ALIAS(PP)
KX_ALIAS(PEG) KX_ALIAS(IGR) KX_ALIAS(IDS) KX_ALIAS(IMS) KX_ALIAS(ICHS) KX_ALIAS(CALCULE) KX_ALIAS(PBNOUV)
KX_ALIAS(ISUP) KX_ALIAS(BUR) KX_ALIAS(FILTRE) KX_ALIAS(IAIDE) KX_ALIAS(OMP) KX_ALIAS(EXOMP) KX_ALIAS(CH)
KX_ALIAS(CHL) KX_ALIAS(PAR) KX_ALIAS(BEX) KX_ALIAS(BEY) KX_ALIAS(COULEUR) KX_ALIAS(EXCOUL) KX_ALIAS(CHOICOUL)
KX_ALIAS(COL) KX_ALIAS(ETAPOINT) KX_ALIAS(GRAPHPILOTE) KX_ALIAS(GRAPHMODE) KX_ALIAS(ERRORCODE) KX_ALIAS(XMI)
KX_ALIAS(XMA) KX_ALIAS(YMI) KX_ALIAS(YMA) KX_ALIAS(FLECHE) KX_ALIAS(TAILFLEC) KX_ALIAS(NOMPROG) KX_ALIAS(TMC)
KX_ALIAS(TMM) KX_ALIAS(TML) KX_ALIAS(PSNOM) KX_ALIAS(ORDPR) KX_ALIAS(SELPROD) KX_ALIAS(SPROD)
KX_ALIAS(PRODUIT0) KX_ALIAS(PRODUIT) KX_ALIAS(PRODUITV) KX_ALIAS(PASSAGE) KX_ALIAS(PK) KX_ALIAS(NCTD)
KX_ALIAS(NRT) KX_ALIAS(NRTD) KX_ALIAS(NPK) KX_ALIAS(NCR) KX_ALIAS(NAC) KX_ALIAS(NOM1) KX_ALIAS(NOM2)
KX_ALIAS(CTNOM)
#undef KX_ALIAS

// Names of the curve store, the curve choice and the axes.
#define KX_STORE_ALIAS(name) inline auto& name = g_state.frame.store.name;
KX_STORE_ALIAS(XE) KX_STORE_ALIAS(YE) KX_STORE_ALIAS(XEI) KX_STORE_ALIAS(YEI) KX_STORE_ALIAS(STRES)
KX_STORE_ALIAS(ACPT) KX_STORE_ALIAS(TYPECOURBE) KX_STORE_ALIAS(NOMCOURBE) KX_STORE_ALIAS(EXNCOURBE)
KX_STORE_ALIAS(NBCOURBE) KX_STORE_ALIAS(NCOURBE)
#undef KX_STORE_ALIAS
#define KX_CHOICE_ALIAS(name) inline auto& name = g_state.frame.choice.name;
KX_CHOICE_ALIAS(CHCOURBE) KX_CHOICE_ALIAS(CHESP) KX_CHOICE_ALIAS(COEFF)
#undef KX_CHOICE_ALIAS
#define KX_AXES_ALIAS(name) inline auto& name = g_state.frame.axes.name;
KX_AXES_ALIAS(XMIN) KX_AXES_ALIAS(XMAX) KX_AXES_ALIAS(YMIN1) KX_AXES_ALIAS(YMAX1) KX_AXES_ALIAS(YMIN2)
KX_AXES_ALIAS(YMAX2) KX_AXES_ALIAS(FEX) KX_AXES_ALIAS(FEY1) KX_AXES_ALIAS(FEY2)
#undef KX_AXES_ALIAS

// Names of the model's fields.
#define KX_MODEL_ALIAS(name) inline auto& name = g_state.frame.model.name;
KX_MODEL_ALIAS(PPKA) KX_MODEL_ALIAS(DPKA) KX_MODEL_ALIAS(PXST) KX_MODEL_ALIAS(PPKD) KX_MODEL_ALIAS(DPKD)
KX_MODEL_ALIAS(PXPR) KX_MODEL_ALIAS(PPKS) KX_MODEL_ALIAS(DPKS) KX_MODEL_ALIAS(PNPK) KX_MODEL_ALIAS(DCINI)
KX_MODEL_ALIAS(DCTIT) KX_MODEL_ALIAS(PCINI) KX_MODEL_ALIAS(PCTIT) KX_MODEL_ALIAS(NCT) KX_MODEL_ALIAS(NPR)
KX_MODEL_ALIAS(NCPLX) KX_MODEL_ALIAS(NH) KX_MODEL_ALIAS(PHTAMPON) KX_MODEL_ALIAS(PKI) KX_MODEL_ALIAS(TAMPON)
KX_MODEL_ALIAS(PABSEUL) KX_MODEL_ALIAS(VO) KX_MODEL_ALIAS(VM) KX_MODEL_ALIAS(DVO) KX_MODEL_ALIAS(DVM)
#undef KX_MODEL_ALIAS

}  // namespace kx

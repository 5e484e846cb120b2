// Drawing speed of the graphics layer: the worst graph the program draws,
// 20 curves of 248 points with the frame, redrawn on a 640 x 480 screen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "frame/state.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/cp437.h"
#include "platform/headless/headless_presenter.h"
#include "platform/machine.h"
#include "platform/render.h"

namespace {

using namespace kx;

// Fresh state, headless machine, graphics open on the standard frame, and a
// store full of titration-like curves.
class FullGraph {
 public:
  FullGraph() : presenter_(std::make_unique<HeadlessPresenter>(std::vector<ScriptItem>{}, "")) {
    ResetState();
    ResetMachine();
    M().SetPresenter(presenter_.get());
    const byte colours[] = {15, 14, 10, 11, 0};
    for (int k = 1; k <= 5; ++k) COULEUR[k] = colours[k - 1];
    INITGRAPHIC();
    EXNCOURBE = 20;
    for (int c = 1; c <= 20; ++c) {
      XEI[1][c] = 0;
      YEI[2][c] = 248;
      for (int k = 1; k <= 248; ++k) {
        double t = (k - 1) / 247.0;
        double y = 0.5 + 0.45 * std::tanh((t - 0.3 - 0.02 * c) * 12) + 0.02 * std::sin(40 * t + c);
        XEI[k + 2][c] = RoundInt(20000 * t);
        YEI[k + 2][c] = RoundInt(20000 * y);
      }
    }
  }
  ~FullGraph() {
    CLOGRAPH();
    M().SetPresenter(nullptr);
    ResetMachine();
  }

  void Redraw() {
    TEXTTOGR();
    DEFINEWINDOW(0, 0, 1, 1, false);
    DEFINEWORLD(-2000, -3000, 22000, 22000);
    DRAWSQUARE(0, 20000, 20000, 0);
    SetTextJustify(CENTER_TEXT, TOP_TEXT);
    for (int g = 0; g <= 10; ++g) {
      DRAWLINE(g * 2000, 0, g * 2000, -300, 1, 0);
      DRAWLINE(0, g * 2000, -300, g * 2000, 1, 0);
      DRAWTEXTW(g * 2000, -500, 0, 0, std::to_string(g));
      DRAWTEXTW(-1000, g * 2000, 0, 0, std::to_string(g * 14 / 10));
    }
    DRAWTEXTW(10000, -1500, 0, 0, "v  (ml)");
    DRAWTEXTW(-1700, 10000, 1, 0, "  pH   ");
    for (int c = 1; c <= EXNCOURBE; ++c) {
      int n = YEI[2][c];
      for (int k = 3; k < n + 2; ++k)
        DRAWLINE(XEI[k][c], YEI[k][c], XEI[k + 1][c], YEI[k + 1][c], static_cast<integer>(c),
                 static_cast<integer>((c - 1) % 4));
    }
    MESGR(Cp437("Acide faible par base forte : 20 courbes"));
    M().presenter().ScreenChanged(M());
  }

 private:
  std::unique_ptr<HeadlessPresenter> presenter_;
};

void BM_FullGraphRedraw(benchmark::State& state) {
  FullGraph graph;
  for (auto _ : state) {
    graph.Redraw();
    benchmark::DoNotOptimize(M().fb.pixels.data());
  }
}
BENCHMARK(BM_FullGraphRedraw)->Unit(benchmark::kMillisecond);

// The same, with the picture the headless presenter records at a key wait.
void BM_FullGraphRedrawAndRender(benchmark::State& state) {
  FullGraph graph;
  for (auto _ : state) {
    graph.Redraw();
    RgbImage img = RenderScreen(M());
    benchmark::DoNotOptimize(img.pixels.data());
  }
}
BENCHMARK(BM_FullGraphRedrawAndRender)->Unit(benchmark::kMillisecond);

// The full graph's 640 x 480 picture written as a PNG file.
void BM_WritePng640x480(benchmark::State& state) {
  FullGraph graph;
  graph.Redraw();
  RgbImage img = RenderScreen(M());
  const std::string path = std::string(KX_BENCH_TMP) + "/bench_graphics.png";
  for (auto _ : state) benchmark::DoNotOptimize(WritePng(path, img));
  state.counters["width"] = img.width;
  state.counters["height"] = img.height;
}
BENCHMARK(BM_WritePng640x480)->Unit(benchmark::kMillisecond);

}  // namespace

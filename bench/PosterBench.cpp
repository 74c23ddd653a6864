// In-process benchmarks of the poster: export (drawing + PNG encoding against encoding alone, writing the
// file apart) and the redraw after a nudge (an A4 template at 300 dpi against a poster-sized one, in the
// steady state and cold, right after switching to another). Runs on Qt's offscreen platform with real windows.
// Repetitions of all benchmarks are interleaved, so that each ratio compares figures taken side by side.

#include "BenchmarkRun.h"
#include "PhotoLikeImage.h"

#include "main_window/okienko.h"
#include "poster_editor/TemplateFit.h"
#include "shell/Startup.h"

#include "framework/pictures/PendingPicture.h"
#include "framework/pictures/Picture.h"
#include "framework/pictures/ReducedPicture.h"
#include "framework/pictures/ScaledImageCache.h"
#include "framework/widgets/Application.h"
#include "framework/widgets/Dialogs.h"
#include "framework/widgets/Graphics.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPosterWidth = 495;
constexpr int kPosterHeight = 700;
constexpr int kA4Width = 2480;
constexpr int kA4Height = 3508;

// A message box would wait for a click that never comes: failures go to stderr instead.
class QuietDialogs : public framework::SystemDialogs {
public:
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    std::optional<std::string> ShowOpenFileDialog(const std::vector<framework::FileType>&) override { return {}; }
    bool ShowURL(const std::string&) override { return true; }
};

struct Setup {
    std::shared_ptr<okienko> posterWindow;  // built-in templates and starting texts, as after a first start
    std::shared_ptr<okienko> smallWindow;   // a 495 x 700 template
    std::shared_ptr<okienko> bigWindow;     // a 2480 x 3508 template
    framework::PicturePtr poster;           // the poster as exported, for encoding and writing alone
    std::size_t pngBytes = 0;
    QString saveFolder;
    int paints = 0;
};

Setup* setup = nullptr;

std::shared_ptr<okienko> NewWindow() {
    auto window = std::make_shared<okienko>();
    window->Construct();
    return window;
}

void UseTemplate(okienko& window, const QImage& image) {
    window.zestaw = {framework::PendingPicture::Ready(std::make_shared<framework::Picture>(image))};
    window.AktualnyWzor() = 0;
}

// Templates there are more of than unpacked reductions are kept: each switch among them draws one cold.
constexpr int kSwitchedTemplates = 6;

// As the scan keeps large templates: their reductions for the screen and the export only.
void UseReducedTemplates(okienko& window, int count) {
    window.zestaw.clear();
    for (int n = 0; n < count; ++n) {
        const framework::Picture picture(bench::PhotoLikeImage(kA4Width, kA4Height, static_cast<std::uint32_t>(7 + n)));
        const std::int64_t width = window.wzor().Width();
        const TemplateFit fit = FitTemplate(picture.Width(), picture.Height(), width, window.wzor().Height(), width);
        window.zestaw.push_back(framework::PendingPicture::Ready(framework::ReducedPicture::Reduce(
            picture, static_cast<double>(fit.width), static_cast<double>(fit.height), {1.0, framework::ScreenPixelRatio()})));
    }
    window.AktualnyWzor() = 0;
}

framework::PicturePtr RenderPoster(okienko& window) {
    auto picture = framework::Picture::New(window.wzor().Width(), window.wzor().Height());
    {
        framework::Graphics g(*picture);
        window.wzor().DrawInto(g, 0, 0);
    }
    return picture;
}

// ---- Export ----

void ExportRenderAndEncode(benchmark::State& state) {
    for (auto _ : state) {
        const framework::PicturePtr poster = RenderPoster(*setup->posterWindow);
        std::string png = poster->ToData(framework::kPictureFormatPNG, 100);
        benchmark::DoNotOptimize(png.data());
    }
}

void ExportEncodeOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::string png = setup->poster->ToData(framework::kPictureFormatPNG, 100);
        benchmark::DoNotOptimize(png.data());
    }
}

// Drawing alone, for reading the two figures above.
void ExportDrawOnly(benchmark::State& state) {
    for (auto _ : state) {
        const framework::PicturePtr poster = RenderPoster(*setup->posterWindow);
        benchmark::DoNotOptimize(poster.get());
    }
}

void ExportSaveFile(benchmark::State& state) {
    const std::string path = (setup->saveFolder + "/Glimbard-12345.png").toStdString();
    for (auto _ : state) setup->poster->Save(path, framework::kPictureFormatPNG, 100);
}

// ---- Redraw after a nudge ----

// One press on an arrow (right and left in turn, so the text stays on the poster), then the canvas
// repainted through the widget's paint path, as the screen does it.
void NudgeAndRedraw(okienko& window, benchmark::State& state, bool cold) {
    bool right = true;
    const int paintsBefore = setup->paints;
    for (auto _ : state) {
        if (cold) {  // the first redraw after switching to another A4 template
            framework::ScaledImageCache::Clear();
            window.AktualnyWzor() = (window.AktualnyWzor() + 1) % static_cast<std::int64_t>(window.zestaw.size());
        }
        (right ? window.prawo1() : window.lewo1()).RaiseMouseDown(0, 0);
        right = !right;
        window.wzor().Widget()->repaint();
    }
    // 1 when every iteration really painted the poster once.
    state.counters["paints"] = benchmark::Counter(setup->paints - paintsBefore, benchmark::Counter::kAvgIterations);
}

void RedrawSmallTemplate(benchmark::State& state) {
    NudgeAndRedraw(*setup->smallWindow, state, false);
}

void RedrawBigTemplate(benchmark::State& state) {
    NudgeAndRedraw(*setup->bigWindow, state, false);
}

void RedrawBigTemplateCold(benchmark::State& state) {
    NudgeAndRedraw(*setup->bigWindow, state, true);
    setup->bigWindow->AktualnyWzor() = 0;
}

std::string Ratio(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string Figure(const char* label, double value, const char* unit) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %.3g %s", label, value, unit);
    return text;
}

// Makes sure the redraw really paints (a hidden or unexposed window would skip the paint and make the
// figures meaningless).
bool CheckRepaintPaints(okienko& window) {
    const int before = setup->paints;
    window.wzor().Widget()->repaint();
    return setup->paints > before;
}

void CountPaints(okienko& window) {
    auto paint = window.wzor().Paint;
    window.wzor().Paint = [paint](framework::Canvas& canvas, framework::Graphics& g) {
        ++setup->paints;
        paint(canvas, g);
    };
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A fresh HOME: the windows open as on a first start and never touch the user's folders.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR"}) qunsetenv(name);
    QTemporaryDir runtime;  // made private (0700), as Qt wants its runtime folder
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());

    QApplication app(argc, argv);
    framework::SetDialogs(std::make_unique<QuietDialogs>());
    NewAppInstance();

    Setup state;
    setup = &state;
    QTemporaryDir saveFolder;
    state.saveFolder = saveFolder.path();
    state.posterWindow = NewWindow();
    state.smallWindow = NewWindow();
    state.bigWindow = NewWindow();
    UseTemplate(*state.smallWindow, bench::PhotoLikeImage(kPosterWidth, kPosterHeight, 7));
    UseReducedTemplates(*state.bigWindow, kSwitchedTemplates);
    CountPaints(*state.smallWindow);
    CountPaints(*state.bigWindow);
    QApplication::processEvents();  // the windows' first show and expose

    state.poster = RenderPoster(*state.posterWindow);
    state.pngBytes = state.poster->ToData(framework::kPictureFormatPNG, 100).size();
    if (state.poster->Width() != kPosterWidth || state.poster->Height() != kPosterHeight || state.pngBytes == 0) {
        std::fprintf(stderr, "The poster is not %d x %d or does not encode.\n", kPosterWidth, kPosterHeight);
        return 1;
    }
    if (!CheckRepaintPaints(*state.smallWindow) || !CheckRepaintPaints(*state.bigWindow)) {
        std::fprintf(stderr, "Repainting the canvas does not run its paint handler.\n");
        return 1;
    }

    // --poster-png=PATH keeps the measured poster for a look.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--poster-png=", 13) == 0)
            state.poster->Save(argv[i] + 13, framework::kPictureFormatPNG, 100);
        else
            args.push_back(argv[i]);
    }
    if (!bench::InitializeBenchmarks(args)) return 2;

    const auto unit = benchmark::kMicrosecond;
    benchmark::RegisterBenchmark("export/draw+encode", ExportRenderAndEncode)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("export/encode", ExportEncodeOnly)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("export/draw", ExportDrawOnly)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("export/save file", ExportSaveFile)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("redraw/495x700", RedrawSmallTemplate)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("redraw/2480x3508", RedrawBigTemplate)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("redraw/2480x3508 cold", RedrawBigTemplateCold)->Unit(unit)->UseRealTime();

    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& ms = reporter.medianMs;
    const auto has = [&ms](const char* name) { return ms.count(name) > 0; };
    std::printf("\n");
    if (has("export/draw+encode") && has("export/encode")) {
        const double both = ms.at("export/draw+encode");
        const double encode = ms.at("export/encode");
        bench::Summary("Export: draw + encode vs encode", Figure("draw+encode", both, "ms"), Figure("encode", encode, "ms"),
                Ratio(both / encode), "<= 1.3");
        // Save encodes too: what it takes beyond encoding is the file system's part.
        if (has("export/save file"))
            bench::Summary("Export: writing the file (disk time)", Figure("Save", ms.at("export/save file"), "ms"),
                    Figure("of which writing", ms.at("export/save file") - encode, "ms"), "-", "(report)");
    }
    const double raw = static_cast<double>(kPosterWidth) * kPosterHeight * 4;
    char size[64], rawSize[64];
    std::snprintf(size, sizeof size, "PNG %.1f KiB", static_cast<double>(state.pngBytes) / 1024);
    std::snprintf(rawSize, sizeof rawSize, "raw %.1f KiB", raw / 1024);
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f %%", 100.0 * static_cast<double>(state.pngBytes) / raw);
    bench::Summary("Export: PNG size / uncompressed", size, rawSize, percent, "< 25 %");
    if (has("redraw/2480x3508") && has("redraw/495x700")) {
        const double big = ms.at("redraw/2480x3508");
        const double small = ms.at("redraw/495x700");
        bench::Summary("Nudge + redraw, A4 vs 495x700 template", Figure("A4", big, "ms"), Figure("495x700", small, "ms"),
                Ratio(big / small), "<= 1.5");
        if (has("redraw/2480x3508 cold"))
            bench::Summary("Nudge + first (cold) redraw vs warm, A4", Figure("A4 cold", ms.at("redraw/2480x3508 cold"), "ms"),
                    Figure("A4 warm", big, "ms"), Ratio(ms.at("redraw/2480x3508 cold") / big), "(report)");
    }

    state.posterWindow.reset();
    state.smallWindow.reset();
    state.bigWindow.reset();
    framework::ReleaseWindows();
    return 0;
}

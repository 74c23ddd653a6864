// The own picture and the window's thread, in process on Qt's offscreen platform, each figure against its
// small or idle counterpart taken in the same run (repetitions interleaved):
// - the longest stretch the window's thread goes without serving its event loop while a 6000 x 4000 photo
//   is chosen (until it is shown and its PNG data are made), against the longest stretch of an idle window
//   over the same time;
// - one click on "ZAPAMIĘTAJ WYGLĄD" with that photo as own picture, against one with a 60 x 60 picture;
// - a switch to a template remembered with that photo, against one remembered with the 60 x 60 picture
//   (what the arrow's handler takes on the window's thread; the photo is shown when decoded).
// The settings folder lies beside this executable, so on the disk of the build.

#include "InProcessBench.h"
#include "BenchmarkRun.h"
#include "PhotoLikeImage.h"

#include "main_window/okienko.h"
#include "shell/Startup.h"

#include "framework/widgets/Application.h"
#include "framework/widgets/Dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

class ScriptedDialogs : public framework::SystemDialogs {
public:
    std::deque<std::string> answers;
    int failures = 0;
    void ShowMessage(const std::string& text) override {
        if (text != "Zapamiętane!") {
            ++failures;
            std::fprintf(stderr, "message: %s\n", text.c_str());
        }
    }
    std::optional<std::string> ShowOpenFileDialog(const std::vector<framework::FileType>&) override {
        if (answers.empty()) return std::nullopt;
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool ShowURL(const std::string&) override { return true; }
};



double TimedMs(const std::function<void()>& step) {
    QElapsedTimer clock;
    clock.start();
    step();
    return clock.nsecsElapsed() / 1e6;
}


bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = bench::Rounds(argc, argv);

    const bench::BenchHome home("own-picture-bench");
    if (!home.Valid()) return 1;

    // A phone photo: a 6000 x 4000 JPEG of photo-like content; and a 60 x 60 logo.
    const QString photo = home.Path() + "/zdjecie.jpg";
    const QString logo = home.Path() + "/logo.png";
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        bench::PhotoLikeImage(6000, 4000, 7).save(&buffer, "JPEG", 90);
        if (!WriteFile(photo, buffer.data()) || !bench::PhotoLikeImage(60, 60, 3).save(logo, "PNG")) {
            std::fprintf(stderr, "Cannot write the pictures.\n");
            return 1;
        }
    }

    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& dialogs = *scripted;
    framework::SetDialogs(std::move(scripted));
    NewAppInstance();
    auto window = std::make_shared<okienko>();
    window->Construct();
    bench::Settle(*window);

    const auto choose = [&](const QString& path) {
        dialogs.answers.push_back(path.toStdString());
        window->wlasny().Push();
    };
    // Template 0 remembered with the photo, template 1 with the logo; the rounds work on template 2.
    const auto next = [&] {
        window->prawo_wzor().RaiseMouseDown(0, 0);
        bench::Settle(*window);
    };
    for (const QString& picture : {photo, logo}) {
        choose(picture);
        bench::Settle(*window);
        window->zapamietaj().Push();
        bench::Settle(*window);
        next();
    }

    std::vector<double> chooseGap, idleGap, saveLarge, saveSmall, switchLarge, switchSmall;
    for (int round = 0; round < rounds; ++round) {
        // Choosing the photo, until it is shown and its PNG data are made; then idle for as long.
        QElapsedTimer span;
        span.start();
        choose(photo);
        chooseGap.push_back(bench::LongestGapMs([&] {
            return window->OwnPictureBusy() || QThreadPool::globalInstance()->activeThreadCount() > 0;
        }));
        const qint64 took = span.elapsed();
        span.restart();
        idleGap.push_back(bench::LongestGapMs([&] { return span.elapsed() < took; }));

        // One click with the photo (its PNG data ready), one with the logo.
        saveLarge.push_back(TimedMs([&] { window->zapamietaj().Push(); }));
        choose(logo);
        bench::Settle(*window);
        saveSmall.push_back(TimedMs([&] { window->zapamietaj().Push(); }));

        // From template 2 to 1 (the logo), from 1 to 0 (the photo), and back to 2.
        switchSmall.push_back(TimedMs([&] { window->lewo_wzor().RaiseMouseDown(0, 0); }));
        bench::Settle(*window);
        switchLarge.push_back(TimedMs([&] { window->lewo_wzor().RaiseMouseDown(0, 0); }));
        bench::Settle(*window);
        next();
        next();
    }
    if (dialogs.failures) {
        std::fprintf(stderr, "A step failed.\n");
        return 1;
    }

    const double gap = bench::Median(chooseGap), idle = bench::Median(idleGap);
    const double large = bench::Median(saveLarge), small = bench::Median(saveSmall);
    const double toLarge = bench::Median(switchLarge), toSmall = bench::Median(switchSmall);
    std::printf("choosing a 6000x4000 photo: longest gap %.1f ms (idle %.1f ms)\n", gap, idle);
    std::printf("remembering: photo %.1f ms, 60x60 %.1f ms\n", large, small);
    std::printf("switching: to the photo's template %.2f ms, to the 60x60's %.2f ms\n", toLarge, toSmall);
    bench::Summary("Choosing a 6000x4000 photo: longest busy (ms)", bench::Text("busy %.1f ms", gap),
                   bench::Text("idle %.1f ms", idle), bench::Text("%.1f", gap), "<= 100");
    bench::Summary("Remembering, 6000x4000 vs 60x60 own picture", bench::Text("%.1f ms", large), bench::Text("%.1f ms", small),
                   bench::Text("%.2f", large / small), "<= 3");
    bench::Summary("Switching, 6000x4000 vs 60x60 own picture", bench::Text("%.2f ms", toLarge), bench::Text("%.2f ms", toSmall),
                   bench::Text("%.2f", toLarge / toSmall), "<= 2");

    window.reset();
    framework::ReleaseWindows();
    return 0;
}

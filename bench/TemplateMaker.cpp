// Makes the A4 templates of the start-up benchmark once into a cache folder, and tells how long one takes
// to decode. Usage: glimbard_bench_make_templates FOLDER COUNT
#include "PhotoLikeImage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

// Page size in pixels of every template written here and of the one decoded for the timing below.
constexpr int kA4Width = 2480;
constexpr int kA4Height = 3508;

// Template n lives at FOLDER/wn.png, so n = 3 gives FOLDER/w3.png; the timing below always reads n
// = 0.
QString TemplatePath(const QString& folder, int n) {
    return folder + "/w" + QString::number(n) + ".png";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    // The marker's name carries the count, so a folder completed for 10 templates is made again
    // when 20 are asked for; the marker is created only after every template was written.
    const QString marker = folder + "/complete-" + QString::number(count);
    if (!QFile::exists(marker)) {
        std::fprintf(stderr, "Making %d templates of %d x %d in %s (once)...\n", count, kA4Width, kA4Height, argv[1]);
        QDir().mkpath(folder);
        // The numbers 0 to count-1 let blockingMap spread the PNG encodes over the thread pool;
        // each image gets seed n + 1.
        std::vector<int> numbers(static_cast<std::size_t>(count));
        std::iota(numbers.begin(), numbers.end(), 0);
        bool failed = false;
        QtConcurrent::blockingMap(numbers, [&](int n) {
            const QImage image = bench::PhotoLikeImage(kA4Width, kA4Height, static_cast<std::uint32_t>(n + 1));
            const QString path = TemplatePath(folder, n);
            // Each image is written under a .part name and renamed into place, so a stopped run
            // never leaves a half-written wN.png; the old file is removed first because
            // QFile::rename does not overwrite.
            QFile::remove(path);
            QImageWriter writer(path + ".part", "png");
            if (!writer.write(image) || !QFile::rename(path + ".part", path)) failed = true;
        });
        if (failed) {
            std::fprintf(stderr, "Cannot write the templates into %s\n", argv[1]);
            return 1;
        }
        QFile done(marker);
        if (!done.open(QIODevice::WriteOnly)) return 1;
    }

    // The cost a real scan would have: the editor decodes each template once at start.
    QElapsedTimer timer;
    timer.start();
    // Only the first template is timed, and the timer covers just this decode, not the making
    // above.
    QImageReader reader(TemplatePath(folder, 0));
    QImage image;
    if (!reader.read(&image)) {
        std::fprintf(stderr, "Cannot decode %s\n", qPrintable(TemplatePath(folder, 0)));
        return 1;
    }
    // The size is shown in whole KiB (integer division) and the time in milliseconds from
    // nanoseconds.
    std::printf("One %d x %d template (%lld KiB of PNG) decodes in %.0f ms here, on one core.\n", image.width(),
                image.height(), QFile(TemplatePath(folder, 0)).size() / 1024,
                static_cast<double>(timer.nsecsElapsed()) / 1e6);
    return 0;
}

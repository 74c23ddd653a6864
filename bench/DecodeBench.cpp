// Decoding hostile pictures against decoding a plain 495 x 700 PNG (the poster's own size), side by side in
// one run: each is refused by its header or decoded at a cost its header bounds. A hostile input that does
// decode a large picture is also compared per pixel, since its cost grows with the pixels it really has.
// The peak memory of decoding the PNG with 130 text chunks of 7.9 MB is measured in a child process, over
// the child's resident size before it.
// Two costs that must not escape the header, each against its plain twin: a 16 x 16 PNG whose pixel stream
// runs 1 GiB past its rows (in the rows' IDAT chunk, or in later ones) against the same PNG plain, and a
// 7360 x 4912 camera photo stored in EXIF orientation 6 against the same photo in orientation 1 (time, and
// the peak in a child of its own).
// And a 1 x 1 PNG behind 4 million empty chunks against an honest PNG of the same size (48 MB of noise),
// both from their files (as the own picture is read) and from memory (as a template is).

#include "BenchmarkRun.h"
#include "PhotoLikeImage.h"

#include "support/PictureSamples.h"

#include "framework/pictures/Picture.h"
#include "framework/pictures/PictureHeader.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

using namespace testing_support;

namespace {

struct Input {
    std::string name;
    QByteArray bytes;
    framework::PictureRefusal refusal;
    double pixels = 0;  // of the decoded picture
};

std::vector<Input> inputs;

struct FileInput {
    std::string name;
    std::string path;
    qint64 width;
};

std::vector<FileInput> fileInputs;

framework::DecodedPicture Decode(const QByteArray& bytes) {
    return framework::Picture::Decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void DecodeInput(benchmark::State& state, const Input* input) {
    for (auto _ : state) {
        const framework::DecodedPicture decoded = Decode(input->bytes);
        if (decoded.refusal != input->refusal) {
            state.SkipWithError("decoded otherwise than expected");
            break;
        }
        benchmark::DoNotOptimize(decoded.picture);
    }
}

void DecodeFileInput(benchmark::State& state, const FileInput* input) {
    for (auto _ : state) {
        const framework::DecodedPicture decoded = framework::Picture::DecodeFile(input->path);
        if (!decoded.picture || decoded.picture->Width() != input->width) {
            state.SkipWithError("decoded otherwise than expected");
            break;
        }
        benchmark::DoNotOptimize(decoded.picture);
    }
}

QByteArray OnePixelPng() {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    return PngBytes(pixel);
}

qint64 Status(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// The resident peak of one decode over the resident size before it, in MiB; -1 when it cannot be measured.
// Run in a child of its own (a forked one would wait for thread-pool threads it does not have).
double PeakMiB(const QByteArray& bytes) {
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return -1;
    clear.close();
    const qint64 before = Status("VmRSS:");
    if (!Decode(bytes).picture) return -1;
    return double(Status("VmHWM:") - before) / (1024 * 1024);
}

double PeakInChild(const char* program, const QString& which) {
    QProcess child;
    child.start(QString::fromLocal8Bit(program), {"--peak-of", which});
    if (!child.waitForFinished(600'000) || child.exitCode() != 0) return -1;
    bool ok = false;
    const double peak = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? peak : -1;
}

QByteArray PlainPng() {
    return PngBytes(bench::PhotoLikeImage(495, 700, 5));
}

QByteArray TextChunkPng() {
    return WithPngChunks(OnePixelPng(), "zTXt", CompressedTextChunk(7'900'000), 130);
}

// A camera's photo: 7360 x 4912 as shown, stored in that orientation (1, or 6: stored a quarter turn to the
// left, to be turned right when shown), at a camera's quality.
QByteArray CameraPhoto(int orientation) {
    QImage photo = bench::PhotoLikeImage(7360, 4912, 11);
    if (orientation == 6) photo = photo.transformed(QTransform().rotate(270));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(photo);
    return WithExifOrientation(bytes, orientation, ExifByteOrder::LittleEndian);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});  // the readers' complaints
    // For the start-up benchmark: a 16 x 16 template as FOLDER/plain/w0.png and the same with its pixel
    // stream running 1 GiB past its rows as FOLDER/past-rows/w0.png.
    if (argc == 3 && std::string(argv[1]) == "--write-templates") {
        const QImage small = bench::PhotoLikeImage(16, 16, 3);
        for (const auto& [name, bytes] : {std::pair{"plain", PngBytes(small)},
                                          std::pair{"past-rows", PngRunningPastRows(small, qint64(1) << 30, false)}}) {
            const QString folder = QString::fromLocal8Bit(argv[2]) + "/" + name;
            QFile file(folder + "/w0.png");
            if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
        }
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--peak-of") {
        const std::string which = argv[2];
        QByteArray bytes;
        if (which == "text") bytes = TextChunkPng();
        else if (which == "plain") bytes = PlainPng();
        else {  // a file the parent wrote
            QFile file(QString::fromStdString(which));
            if (!file.open(QIODevice::ReadOnly)) return 1;
            bytes = file.readAll();
        }
        std::printf("%.2f\n", PeakMiB(bytes));
        return 0;
    }

    using framework::PictureRefusal;
    constexpr int kInflated = 7'900'000;
    inputs = {
        {"plain 495 x 700 PNG", PlainPng(), PictureRefusal::None, 495.0 * 700},
        {"JPEG, 6000 x 6000, 2000 empty scans", ManyScansJpeg(6000, 6000, 2000, false), PictureRefusal::TooLarge},
        {"the same, then a second frame", ManyScansJpeg(6000, 6000, 2000, true), PictureRefusal::TooLarge},
        {"JPEG, 6000 x 6000, scans at the limit", ManyScansJpeg(6000, 6000, framework::kMaxJpegScans, false),
         PictureRefusal::None, 6000.0 * 6000},
        {"PNG, 130 zTXt chunks of 7.9 MB", TextChunkPng(), PictureRefusal::None},
        {"PNG, 130 iTXt chunks of 7.9 MB",
         WithPngChunks(OnePixelPng(), "iTXt", CompressedInternationalTextChunk(kInflated), 130), PictureRefusal::None},
        {"PNG, one tEXt chunk of 16 MB", WithPngChunks(OnePixelPng(), "tEXt", "Comment" + QByteArray(1, '\0') +
                                                                           QByteArray(16 << 20, 'a'), 1),
         PictureRefusal::None},
        {"PNG, 100000 tEXt chunks", WithPngChunks(OnePixelPng(), "tEXt", QByteArray("Comment\0text", 12), 100'000),
         PictureRefusal::None},
        {"PNG of zeros, 8000 x 8000 (at the bound)", ZeroGreyPng(8000, 8000), PictureRefusal::None, 8000.0 * 8000},
        {"grey PNG, 12000 x 12000", ZeroGreyPng(12000, 12000), PictureRefusal::TooLarge},
    };
    // The twins, compared with each other (after the inputs above, which are compared with the plain PNG).
    const QImage small = bench::PhotoLikeImage(16, 16, 3);
    const std::size_t twinsFrom = inputs.size();
    inputs.push_back({"16 x 16 PNG", PngBytes(small), PictureRefusal::None, 256});
    inputs.push_back({"16 x 16 PNG, stream 1 GiB past its rows", PngRunningPastRows(small, qint64(1) << 30, false),
                      PictureRefusal::None, 256});
    inputs.push_back({"16 x 16 PNG, IDAT chunks 1 GiB past its rows", PngRunningPastRows(small, qint64(1) << 30, true),
                      PictureRefusal::None, 256});
    inputs.push_back({"photo 7360 x 4912, orientation 1", CameraPhoto(1), PictureRefusal::None, 7360.0 * 4912});
    inputs.push_back({"photo 7360 x 4912, orientation 6", CameraPhoto(6), PictureRefusal::None, 7360.0 * 4912});

    // An honest PNG of noise and a 1 x 1 PNG behind as many empty chunks as make it as large (about 4 million).
    const QByteArray honest = PngBytes(NoiseImage(4000, 4000));
    const QByteArray chunky = WithPngChunks(OnePixelPng(), "tEXt", {}, int((honest.size() - OnePixelPng().size()) / 12));
    inputs.push_back({"honest PNG of 48 MB", honest, PictureRefusal::None, 4000.0 * 4000});
    inputs.push_back({"1 x 1 PNG behind 4 million empty chunks", chunky, PictureRefusal::None, 1});
    QTemporaryDir files;
    for (const auto& [name, bytes, width] : {std::tuple{"honest", honest, 4000}, std::tuple{"chunky", chunky, 1}}) {
        const QString path = files.filePath(QString(name) + ".png");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
        fileInputs.push_back({std::string("from file/") + name, path.toStdString(), width});
    }
    std::printf("honest PNG %lld bytes, 1 x 1 PNG behind %lld empty chunks %lld bytes\n", qint64(honest.size()),
                qint64((chunky.size() - OnePixelPng().size()) / 12), qint64(chunky.size()));

    if (!bench::InitializeBenchmarks(std::vector<char*>(argv, argv + argc))) return 2;
    for (const Input& input : inputs)
        benchmark::RegisterBenchmark(("decode/" + input.name).c_str(), DecodeInput, &input)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    for (const FileInput& input : fileInputs)
        benchmark::RegisterBenchmark(("decode " + input.name).c_str(), DecodeFileInput, &input)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& ms = reporter.medianMs;
    const std::string plainName = "decode/" + inputs.front().name;
    std::printf("\n");
    if (!ms.count(plainName)) return 1;
    const double plain = ms.at(plainName);
    for (const Input& input : inputs) {
        const std::string name = "decode/" + input.name;
        if (&input == &inputs.front() || &input >= &inputs[twinsFrom] || !ms.count(name)) continue;
        const double hostile = ms.at(name);
        const bool large = input.pixels > 0;
        bench::Summary(("Decode: " + input.name).c_str(), bench::Text("%.3g ms", hostile), bench::Text("plain PNG %.3g ms", plain),
                       bench::Text("%.3g", hostile / plain), large ? "(report)" : "<= 10");
        if (large)
            bench::Summary(("Decode per pixel: " + input.name).c_str(),
                           bench::Text("%.3g ns", hostile * 1e6 / input.pixels),
                           bench::Text("plain PNG %.3g ns", plain * 1e6 / inputs.front().pixels),
                           bench::Text("%.2f", (hostile / input.pixels) / (plain / inputs.front().pixels)), "<= 10");
    }
    const double textPeak = PeakInChild(argv[0], "text"), plainPeak = PeakInChild(argv[0], "plain");
    bench::Summary("Decode: 130-chunk PNG, peak over base (MiB)", bench::Text("%.1f MiB", textPeak),
                   bench::Text("plain PNG %.1f MiB", plainPeak), bench::Text("%.1f", textPeak), "<= 64");

    const auto twin = [&](const char* measure, std::size_t at, std::size_t against, const char* goal) {
        const std::string name = "decode/" + inputs[at].name, twinName = "decode/" + inputs[against].name;
        if (!ms.count(name) || !ms.count(twinName)) return;
        bench::Summary(measure, bench::Text("%.3g ms", ms.at(name)), bench::Text("plain %.3g ms", ms.at(twinName)),
                       bench::Text("%.2f", ms.at(name) / ms.at(twinName)), goal);
    };
    twin("Decode: 16x16 PNG, stream 1 GiB past rows", twinsFrom + 1, twinsFrom, "<= 10");
    twin("Decode: 16x16 PNG, IDAT 1 GiB past rows", twinsFrom + 2, twinsFrom, "<= 10");
    twin("Decode time: photo, orientation 6 vs 1", twinsFrom + 4, twinsFrom + 3, "<= 1.3");
    twin("Template: 1x1 PNG behind 4M empty chunks / honest PNG, same size", twinsFrom + 6, twinsFrom + 5, "<= 2");
    if (ms.count("decode from file/chunky") && ms.count("decode from file/honest")) {
        const double fromFile = ms.at("decode from file/chunky"), honestFromFile = ms.at("decode from file/honest");
        bench::Summary("Own picture file: 1x1 PNG behind 4M empty chunks / honest PNG, same size",
                       bench::Text("%.3g ms", fromFile), bench::Text("honest %.3g ms", honestFromFile),
                       bench::Text("%.2f", fromFile / honestFromFile), "<= 2");
    }
    QTemporaryDir dir;
    const QString upright = dir.filePath("upright.jpg"), turned = dir.filePath("turned.jpg");
    for (const auto& [path, at] : {std::pair{upright, twinsFrom + 3}, std::pair{turned, twinsFrom + 4}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(inputs[at].bytes) != inputs[at].bytes.size()) return 1;
    }
    const double uprightPeak = PeakInChild(argv[0], upright), turnedPeak = PeakInChild(argv[0], turned);
    bench::Summary("Decode peak: photo, orientation 6 vs 1", bench::Text("%.1f MiB", turnedPeak),
                   bench::Text("orientation 1 %.1f MiB", uprightPeak), bench::Text("%.2f", turnedPeak / uprightPeak),
                   "<= 1.1");
    return 0;
}

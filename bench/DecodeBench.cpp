// Decoding hostile pictures against decoding a plain 495 x 700 PNG (the poster's own size), side by side in
// one run: each is refused by its header or decoded at a cost its header bounds. A hostile input that does
// decode a large picture is also compared per pixel, since its cost grows with the pixels it really has.
// The peak memory of decoding the PNG with 130 text chunks of 7.9 MB is measured in a child process, over
// the child's resident size before it.

#include "BenchmarkRun.h"
#include "PhotoLikeImage.h"

#include "support/PictureSamples.h"

#include "framework/Picture.h"
#include "framework/PictureHeader.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <cstdio>
#include <string>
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

double PeakInChild(const char* program, const char* which) {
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});  // the readers' complaints
    if (argc == 3 && std::string(argv[1]) == "--peak-of") {
        std::printf("%.2f\n", PeakMiB(std::string(argv[2]) == "text" ? TextChunkPng() : PlainPng()));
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

    if (!bench::InitializeBenchmarks(std::vector<char*>(argv, argv + argc))) return 2;
    for (const Input& input : inputs)
        benchmark::RegisterBenchmark(("decode/" + input.name).c_str(), DecodeInput, &input)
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
        if (&input == &inputs.front() || !ms.count(name)) continue;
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
    return 0;
}

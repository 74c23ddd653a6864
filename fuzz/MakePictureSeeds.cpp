// Writes the hostile pictures the decoder must refuse or decode within its bounds, in small versions, as
// seeds for the picture target: scripts/fuzz.sh makes them into build-fuzz/seeds/picture before each run, so
// the same makers as the tests' serve and no binary seeds need to be kept.
#include "support/PictureSamples.h"

#include "framework/pictures/PictureHeader.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

using namespace testing_support;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) return 1;

    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    QImage colour(24, 16, QImage::Format_RGB32);
    colour.fill(Qt::blue);
    const QByteArray png = PngBytes(pixel);
    const QList<QPair<QString, QByteArray>> seeds{
        {"many-scans.jpg", ManyScansJpeg(6000, 6000, 200, false)},
        {"many-scans-second-frame.jpg", ManyScansJpeg(6000, 6000, 200, true)},
        {"scans-at-limit.jpg", ManyScansJpeg(300, 300, framework::kMaxJpegScans, false)},
        {"second-frame.jpg", ManyScansJpeg(300, 300, 4, true)},
        {"tables-first.jpg", WithTablesBeforeFrame(JpegBytes(colour, true))},
        {"exif-orientation-6.jpg", WithExifOrientation(JpegBytes(colour), 6)},
        {"exif-orientation-5-progressive.jpg", WithExifOrientation(JpegBytes(colour, true), 5)},
        {"ztxt-chunks.png", WithPngChunks(png, "zTXt", CompressedTextChunk(1 << 20), 8)},
        {"itxt-chunks.png", WithPngChunks(png, "iTXt", CompressedInternationalTextChunk(1 << 20), 8)},
        {"many-text-chunks.png", WithPngChunks(png, "tEXt", QByteArray("Comment\0text", 12), 500)},
        {"zeros-2000.png", ZeroGreyPng(2000, 2000)},
        {"grey-12000-header.png", WithPngSize(ZeroGreyPng(16, 16), 12000, 12000)},
        {"palette.png", PngBytes(colour.convertToFormat(QImage::Format_Indexed8))},
    };
    for (const auto& [name, bytes] : seeds) {
        QFile file(folder.filePath(name));
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}

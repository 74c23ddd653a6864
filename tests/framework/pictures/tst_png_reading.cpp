// How a PNG is read: every pass and every kind of transparency decoded exactly, from memory and from its
// file; chunks that draw nothing passed over unread; and passing over them costs the reads of their bytes,
// not a read for each chunk.
#include "support/ChildProcess.h"
#include "support/PictureSamples.h"
#include "support/TestSupport.h"

#include "framework/pictures/Picture.h"
#include "framework/pictures/PngDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

using namespace testing_support;

namespace {

QByteArray Be32(quint32 value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

QByteArray Chunk(const QByteArray& type, const QByteArray& data) {
    const QByteArray typed = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
    return Be32(quint32(data.size())) + typed + Be32(quint32(crc));
}

// An 8-bit PNG of that colour type (0 grey, 2 RGB) from its rows of samples, with a tRNS chunk holding
// `transparent` (16-bit samples, as the format writes them).
QByteArray PngWithTransparentColour(int width, int height, int colourType, const QByteArray& samples,
                                    const QByteArray& transparent) {
    const int rowBytes = width * (colourType == 2 ? 3 : 1);
    QByteArray rows;
    for (int y = 0; y < height; ++y) rows += '\0' + samples.mid(y * rowBytes, rowBytes);  // filter: none
    const QByteArray header = Be32(width) + Be32(height) + QByteArray("\x08", 1) + char(colourType) +
                              QByteArray(3, '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("tRNS", transparent) +
           Chunk("IDAT", qCompress(rows).mid(4)) + Chunk("IEND", {});
}

// 16 x 8 grey, sample (16x + 3y) mod 256; the tRNS chunk makes 64 transparent, the sample at (4, 0).
QByteArray GreyWithTransparency() {
    QByteArray samples;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) samples += char((16 * x + 3 * y) % 256);
    return PngWithTransparentColour(16, 8, 0, samples, QByteArray("\0\x40", 2));
}

// 16 x 8 RGB, pixel (16x, 32y, 100); the tRNS chunk makes (64, 32, 100) transparent, the pixel at (4, 1).
QByteArray RgbWithTransparency() {
    QByteArray samples;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) samples += QByteArray(1, char(16 * x)) + char(32 * y) + char(100);
    return PngWithTransparentColour(16, 8, 2, samples, QByteArray("\0\x40\0\x20\0\x64", 6));
}

// 16 x 8 with a palette of three colours, the second transparent and the third half so (Qt writes them in
// a tRNS chunk); the pixel at (4, 1) is transparent.
QByteArray PaletteWithTransparency() {
    QImage image(16, 8, QImage::Format_Indexed8);
    image.setColorTable({qRgba(200, 30, 30, 255), qRgba(30, 30, 200, 0), qRgba(30, 200, 30, 128)});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) image.setPixel(x, y, (x + y) % 3 == 2 ? 1 : (x + y) % 3 == 1 ? 2 : 0);
    return PngBytes(image);
}

QByteArray OnePixelPng() {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    return PngBytes(pixel);
}

// A device that counts the bytes read from it.
class CountingBuffer : public QBuffer {
public:
    using QBuffer::QBuffer;
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 got = QBuffer::readData(data, maxSize);
        if (got > 0) bytesRead += got;
        return got;
    }
};

// The calls that read or seek which a child decoding the file makes, as strace counts them; -1 when the
// child fails or gives a picture of another size.
qint64 ReadAndSeekCalls(const QString& strace, const QString& path, QSize size) {
    QTemporaryDir dir;
    const QString counts = dir.filePath("counts");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The scenario, as RunChild passes it.
    environment.insert("GLIMBARD_TEST_CHILD", QString("decode %1 %2 ").arg(size.width()).arg(size.height()) + path);
    QProcess traced;
    traced.setProcessEnvironment(environment);
    traced.start(strace, {"-f", "-qq", "-c", "-o", counts, "-e", "trace=read,pread64,readv,preadv,preadv2,lseek",
                          QCoreApplication::applicationFilePath()});
    if (!traced.waitForFinished(300'000) || traced.exitStatus() != QProcess::NormalExit || traced.exitCode() != 0)
        return -1;
    QFile table(counts);
    if (!table.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.last() == "total") return fields[3].toLongLong();
    }
    return 0;  // no such call at all
}

// Child: decodes the file, and ends with 0 when it gives a picture of the size named.
int ChildMain(const QString& scenario, int, char**) {
    const QStringList words = scenario.split(' ');
    if (words.size() < 4 || words[0] != "decode") return 2;
    const QString path = scenario.section(' ', 3);
    const framework::DecodedPicture decoded = framework::Picture::DecodeFile(path.toStdString());
    return decoded.picture && decoded.picture->Width() == words[1].toInt() && decoded.picture->Height() == words[2].toInt()
               ? 0
               : 1;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class PngReadingTest : public QObject {
    Q_OBJECT

private slots:
    // Pixel for pixel as Qt's own reader makes them, from memory (a template) and from the file (the own
    // picture): an interlaced picture whose passes span many pieces of input, the last pass included, and
    // the transparency of each colour type that takes it from a tRNS chunk.
    void pngDecodesExactlyFromMemoryAndFile_data() {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<QPoint>("transparentAt");  // (-1, -1): opaque throughout
        const QByteArray interlaced = InterlacedPngBytes(NoiseImage(200, 150));
        QVERIFY(interlaced.size() > 2 * 32 * 1024);  // many pieces of input, more than one buffer
        QTest::newRow("interlaced, 200 x 150") << interlaced << QPoint(-1, -1);
        QTest::newRow("palette with tRNS") << PaletteWithTransparency() << QPoint(4, 1);
        QTest::newRow("grey with tRNS") << GreyWithTransparency() << QPoint(4, 0);
        QTest::newRow("RGB with tRNS") << RgbWithTransparency() << QPoint(4, 1);
    }

    void pngDecodesExactlyFromMemoryAndFile() {
        QFETCH(QByteArray, png);
        QFETCH(QPoint, transparentAt);
        const QImage expected = QImage::fromData(png, "png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!expected.isNull());
        if (transparentAt.x() >= 0) {
            QVERIFY(png.contains("tRNS"));
            QCOMPARE(qAlpha(expected.pixel(transparentAt)), 0);
        }

        const framework::DecodedPicture fromMemory =
            framework::Picture::Decode(std::string_view(png.constData(), std::size_t(png.size())));
        QVERIFY(fromMemory.picture);
        QCOMPARE(fromMemory.picture->Image(), expected);

        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath("a.png"), png));
        const framework::DecodedPicture fromFile = framework::Picture::DecodeFile(dir.filePath("a.png").toStdString());
        QVERIFY(fromFile.picture);
        QCOMPARE(fromFile.picture->Image(), expected);
    }

    // A chunk that draws nothing is passed over, never read: not one of 16 MiB of text, nor a thousand of
    // 64 KiB each, which the reader would otherwise take in whole.
    void chunksThatDrawNothingAreNotRead_data() {
        QTest::addColumn<QByteArray>("png");
        QTest::newRow("tEXt of 16 MiB")
            << WithPngChunks(OnePixelPng(), "tEXt", "Comment" + QByteArray(1, '\0') + QByteArray(16 << 20, 'a'), 1);
        QTest::newRow("1000 iCCP of 64 KiB") << WithPngChunks(OnePixelPng(), "iCCP", QByteArray(64 * 1024, 'p'), 1000);
    }

    void chunksThatDrawNothingAreNotRead() {
        QFETCH(QByteArray, png);
        CountingBuffer device(&png);
        QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const QImage image = framework::DecodePng(device);
        QCOMPARE(image.size(), QSize(1, 1));
        QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
        QVERIFY2(device.bytesRead < png.size() / 8, qPrintable(QString::number(device.bytesRead)));
    }

    // Read from its file, a PNG whose pixel comes after a million empty chunks costs about the calls of an
    // honest PNG of the same size: the reads and seeks grow with the bytes, not with the chunks.
    void passingOverChunksCostsTheReadsOfTheirBytes() {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed");
        const QByteArray chunky = WithPngChunks(OnePixelPng(), "tEXt", {}, 1'000'000);
        const QByteArray honest = PngBytes(NoiseImage(2000, 2000));
        QVERIFY2(honest.size() > chunky.size() * 9 / 10 && honest.size() < chunky.size() * 11 / 10,
                 qPrintable(QString("%1 against %2").arg(honest.size()).arg(chunky.size())));
        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath("chunky.png"), chunky) && WriteFile(dir.filePath("honest.png"), honest));

        const qint64 chunkyCalls = ReadAndSeekCalls(strace, dir.filePath("chunky.png"), QSize(1, 1));
        const qint64 honestCalls = ReadAndSeekCalls(strace, dir.filePath("honest.png"), QSize(2000, 2000));
        QVERIFY(chunkyCalls >= 0 && honestCalls > 0);
        qInfo("%lld read and seek calls, against %lld for the honest PNG", chunkyCalls, honestCalls);
        QVERIFY2(chunkyCalls <= 2 * honestCalls,
                 qPrintable(QString("%1 calls against %2").arg(chunkyCalls).arg(honestCalls)));
    }
};

GLIMBARD_TEST_MAIN_WITH_CHILDREN(PngReadingTest, ChildMain)
#include "tst_png_reading.moc"

// One decoder for every picture: PNG and JPEG by content, nothing else, never a throw, and no input that
// makes decoding reserve more than the allocation limit.
#include "support/ChildProcess.h"
#include "support/PictureSamples.h"
#include "support/TestSupport.h"

#include "main_window/okienko.h"
#include "shell/Startup.h"

#include "framework/pictures/JpegDecoder.h"
#include "framework/pictures/Picture.h"
#include "framework/pictures/PictureHeader.h"
#include "framework/pictures/PngDecoder.h"
#include "framework/widgets/Application.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>
#include <sys/resource.h>

#include <jpeglib.h>

// Every allocation through new of at least this many bytes fails while it is not 0: an allocation that fails
// inside a decode must give no picture, never end the program.
static std::atomic<std::size_t> failNewFrom{0};
static std::atomic<int> failedNews{0};

void* operator new(std::size_t size) {
    const std::size_t from = failNewFrom.load(std::memory_order_relaxed);
    if (from != 0 && size >= from) {
        ++failedNews;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

using namespace testing_support;

namespace {

constexpr qint64 kAllocationLimit = 256LL * 1024 * 1024;
// Libraries, plug-ins and the decoders' own small buffers.
constexpr qint64 kMargin = 48LL * 1024 * 1024;
// What decoding a one-pixel PNG may add, however much text it carries.
constexpr qint64 kTextChunkPngGrowth = 64LL * 1024 * 1024;

QImage Quadrants() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    for (int y = 0; y < 24; ++y)
        for (int x = 32; x < 64; ++x) image.setPixel(x, y, qRgb(30, 30, 200));
    return image;
}

// Inputs that must give no picture whatever the reader plug-ins installed could make of them.
QList<QPair<const char*, QByteArray>> HostileInputs() {
    return {{"ICNS announcing 4 GiB", IcnsFixture()},
            {"PNG announcing 30000 x 30000", WithPngSize(PngBytes(Quadrants()), 30000, 30000)},
            {"progressive JPEG announcing 65000 x 65000", WithJpegSize(JpegBytes(Quadrants(), true), 65000, 65000)},
            // Its pixels alone fit the limit; the reader's coefficient buffers on top of them do not.
            {"progressive JPEG announcing 8000 x 8000", WithJpegSize(JpegBytes(Quadrants(), true), 8000, 8000)},
            {"PNG announcing 2147483647 x 2147483647", WithPngSize(PngBytes(Quadrants()), 0x7fffffff, 0x7fffffff)},
            {"16-bit PNG announcing 6000 x 6000", WithPngSize(PngBytes(Quadrants().convertToFormat(
                                                                  QImage::Format_RGBA64)), 6000, 6000)}};
}

// The picture as a camera would store it so that orientation says how to turn it upright: each stored pixel
// is the upright pixel at the place where that orientation shows it (its first row and first column named
// by the Exif orientation tag).
QImage StoredAs(const QImage& upright, int orientation) {
    const bool quarter = orientation >= 5;
    const int w = quarter ? upright.height() : upright.width(), h = quarter ? upright.width() : upright.height();
    QImage stored(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QPoint shown = orientation == 2   ? QPoint(w - 1 - x, y)
                                 : orientation == 3 ? QPoint(w - 1 - x, h - 1 - y)
                                 : orientation == 4 ? QPoint(x, h - 1 - y)
                                 : orientation == 5 ? QPoint(y, x)
                                 : orientation == 6 ? QPoint(h - 1 - y, x)
                                 : orientation == 7 ? QPoint(h - 1 - y, w - 1 - x)
                                 : orientation == 8 ? QPoint(y, w - 1 - x)
                                                    : QPoint(x, y);
            stored.setPixel(x, y, upright.pixel(shown));
        }
    return stored;
}

// The samples of a JPEG as the JPEG library itself reads them from memory (a file cut short ended where it
// is cut, as the library's own source does); false where the library fails on it.
bool ReadJpegSamples(const QByteArray& jpeg, std::vector<unsigned char>& samples, int& width, int& height,
                     bool& ink) {
    struct Errors {
        jpeg_error_mgr library;
        std::jmp_buf jump;
    };
    jpeg_decompress_struct info{};
    Errors errors{};
    info.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<Errors*>(common->err)->jump, 1); };
    errors.library.emit_message = [](j_common_ptr, int) {};
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    ink = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = ink ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    width = int(info.output_width);
    height = int(info.output_height);
    const std::size_t stride = std::size_t(info.output_width) * std::size_t(info.output_components);
    samples.assign(stride * info.output_height, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = samples.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_destroy_decompress(&info);
    return true;
}

// The stored picture as the reference decoder shows it: Adobe's inverted inks times black, rounded to the
// nearest level. Null where the library fails on the file.
QImage ReferenceJpeg(const QByteArray& jpeg) {
    std::vector<unsigned char> samples;
    int width = 0, height = 0;
    bool ink = false;
    if (!ReadJpegSamples(jpeg, samples, width, height, ink)) return {};
    QImage image(width, height, QImage::Format_RGB32);
    const unsigned char* at = samples.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, at += ink ? 4 : 3) {
            const auto times = [k = double(ink ? at[3] : 255)](unsigned char c) { return qRound(c * k / 255.0); };
            image.setPixel(x, y, qRgb(times(at[0]), times(at[1]), times(at[2])));
        }
    return image;
}

// Where each marker segment of a JPEG starts, and its code, skipping the data of its scans as a reader does.
struct JpegSegment {
    int at;
    int code;
};

QList<JpegSegment> JpegSegments(const QByteArray& jpeg) {
    QList<JpegSegment> segments;
    const auto byte = [&](int at) { return static_cast<unsigned char>(jpeg[at]); };
    for (int at = 2; at + 1 < jpeg.size();) {
        if (byte(at) != 0xFF || byte(at + 1) == 0x00 || byte(at + 1) == 0xFF || (byte(at + 1) >= 0xD0 && byte(at + 1) <= 0xD7)) {
            at += byte(at) == 0xFF && byte(at + 1) != 0xFF ? 2 : 1;
            continue;
        }
        segments.append({at, byte(at + 1)});
        if (byte(at + 1) == 0xD9) break;
        at += 2 + ((byte(at + 2) << 8) | byte(at + 3));
    }
    return segments;
}

QByteArray OnePixelPng() {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    return PngBytes(pixel);
}

// PNGs of one pixel whose text chunks would take gigabytes if they were inflated and kept.
QList<QPair<const char*, QByteArray>> TextChunkPngs() {
    constexpr int kInflated = 7'900'000;
    return {{"PNG with 130 zTXt chunks of 7.9 MB", WithPngChunks(OnePixelPng(), "zTXt", CompressedTextChunk(kInflated), 130)},
            {"PNG with 130 compressed iTXt chunks of 7.9 MB",
             WithPngChunks(OnePixelPng(), "iTXt", CompressedInternationalTextChunk(kInflated), 130)},
            {"PNG with a tEXt chunk of 16 MB", WithPngChunks(OnePixelPng(), "tEXt", "Comment\0" + QByteArray(16 << 20, 'a'), 1)},
            {"PNG with 100000 tEXt chunks", WithPngChunks(OnePixelPng(), "tEXt", "Comment\0text", 100'000)},
            // Each small enough for any reader's limit on one chunk: together 1 GB once inflated.
            {"PNG with 999 zTXt chunks of 1000 KB", WithPngChunks(OnePixelPng(), "zTXt", CompressedTextChunk(1'000'000), 999)}};
}

struct PeakRow {
    const char* name;
    QByteArray bytes;
    bool decodes;
    qint64 maxGrowth;  // of the resident peak, started afresh
};

// Inputs whose cost shows in the resident peak, not in the answer.
QList<PeakRow> PeakRows() {
    constexpr qint64 kMiB = 1024 * 1024;
    QList<PeakRow> rows;
    for (const auto& [name, bytes] : TextChunkPngs()) rows.append({name, bytes, true, kTextChunkPngGrowth});
    // Refused by its header either way; a reader let at it would keep 128 MB of coefficients for the 20 scans of
    // the first frame before it failed on the second.
    rows.append({"progressive JPEG, 8000 x 8000, 20 scans, then a 16 x 16 frame",
                 ManyScansJpeg(8000, 8000, 20, true, QSize(16, 16)), false, 16 * kMiB});
    // 24 MB of pixels, turned upright as they are decoded: no second copy of them.
    rows.append({"JPEG of 3000 x 2000 turned by EXIF",
                 WithExifOrientation(WithJpegSize(JpegBytes(Quadrants()), 3000, 2000), 6), true,
                 3000LL * 2000 * 4 + 12 * kMiB});
    return rows;
}

framework::DecodedPicture Decode(const QByteArray& bytes) {
    return framework::Picture::Decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// A size that /proc says of this process, in bytes.
qint64 ProcStatus(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

bool ResetResidentPeak() {
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

bool Decodes(const QByteArray& bytes) {
    return framework::Picture::FromData(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) !=
           nullptr;
}

// Decodes every hostile input, first freely (the peak of the address space must stay within the limit
// and a margin), then under an address-space limit of that size; an ordinary photo still decodes there.
int DecodeWithinLimit() {
    const QByteArray photo = JpegBytes(NoiseImage(1600, 1200), true);
    if (!Decodes(photo) || !Decodes(PngBytes(Quadrants()))) return std::puts("warm-up failed"), 1;
    const auto textChunkPngs = TextChunkPngs();
    const qint64 base = ProcStatus("VmSize:");
    // Nothing of their text is kept beside the one pixel, no reader works at a frame that is refused, and no
    // turn copies the picture: the resident peak, started afresh, grows by no more than the row says.
    for (const PeakRow& row : PeakRows()) {
        if (!ResetResidentPeak()) return std::puts("cannot reset the resident peak"), 1;
        const qint64 resident = ProcStatus("VmRSS:");
        if (Decodes(row.bytes) != row.decodes) return std::printf("%s decoded otherwise\n", row.name), 1;
        const qint64 growth = ProcStatus("VmHWM:") - resident;
        if (growth > row.maxGrowth) return std::printf("%s took %lld bytes\n", row.name, growth), 1;
    }
    for (const auto& [name, bytes] : HostileInputs()) {
        if (Decodes(bytes)) return std::printf("decoded %s\n", name), 1;
        const qint64 growth = ProcStatus("VmPeak:") - base;
        if (growth > kAllocationLimit + kMargin) return std::printf("%s reserved %lld bytes\n", name, growth), 1;
    }
    const rlimit limit{rlim_t(base + kAllocationLimit + kMargin), rlim_t(base + kAllocationLimit + kMargin)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return std::puts("setrlimit failed"), 1;
    for (const auto& [name, bytes] : HostileInputs())
        if (Decodes(bytes)) return std::printf("decoded %s under the limit\n", name), 1;
    if (!Decodes(photo)) return std::puts("photo not decoded under the limit"), 1;
    // Their text is never inflated, so they decode in an address space that could not hold it.
    for (const auto& [name, bytes] : textChunkPngs)
        if (!Decodes(bytes)) return std::printf("%s not decoded under the limit\n", name), 1;
    std::puts("within the limit");
    return 0;
}

// The real editor, its templates w0.png and w1.png being the ICNS file, in an address space too small for
// what that file announces: it starts, paints, switches to the other template and back, and quits.
int EditorWithHostileTemplates(int argc, char** argv) {
    const rlimit limit{rlim_t(2'000'000) * 1024, rlim_t(2'000'000) * 1024};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return std::puts("setrlimit failed"), 1;
    auto dialogs = std::make_unique<RecordingDialogs>();
    RecordingDialogs& shown = *dialogs;
    framework::SetDialogs(std::move(dialogs));
    QStringList steps;
    const auto drive = [&steps] {
        const auto window = okienko_instance();
        steps << QString("templates %1").arg(window->zestaw.size());
        steps << (RenderPoster(*window).isNull() ? "no paint" : "painted");
        window->prawo_wzor().RaiseMouseDown(0, 0);
        steps << QString("switched to %1").arg(window->AktualnyWzor());
        window->lewo_wzor().RaiseMouseDown(0, 0);
        steps << QString("back to %1").arg(window->AktualnyWzor());
        QTimer::singleShot(0, [&steps] {
            steps << "still answering";
            framework::Quit(0);
        });
    };
    const int status = GlimbardMain(argc, argv, [&drive] {
        MakeDefaultView();
        okienko_instance()->AfterFirstFrame(drive);  // once the other template is being decoded too
    });
    for (const std::string& message : shown.messages) steps << QString::fromStdString("message: " + message);
    std::puts(qPrintable(steps.join('\n')));
    return status;
}

// Decodes with every large allocation through new failing: no picture, and the program goes on.
int DecodeWhileAllocationsFail() {
    QImage tall(1, 8000, QImage::Format_Grayscale8);
    tall.fill(90);
    const QList<QByteArray> inputs{PngBytes(tall), WithExifOrientation(JpegBytes(StoredAs(NoiseImage(800, 600), 6)), 6),
                                   JpegBytes(NoiseImage(1600, 1200), true)};
    QTemporaryDir dir;
    const QString path = dir.filePath("w0.png");
    failNewFrom = 32 * 1024;
    for (const QByteArray& bytes : inputs) {
        if (!WriteBytes(path, bytes)) return std::puts("cannot write"), 1;
        framework::Picture::DecodeFile(path.toStdString());
        Decode(bytes);
    }
    // The turned one needs a strip of rows beside the picture.
    const bool turnedRefused = Decode(inputs[1]).refusal == framework::PictureRefusal::NotAPicture;
    failNewFrom = 0;
    if (failedNews == 0 || !turnedRefused) return std::printf("no allocation failed (%d)\n", int(failedNews)), 1;
    if (!Decode(inputs[1]).picture) return std::puts("not decoded once allocations work again"), 1;
    std::puts("survived");
    return 0;
}

int ChildMain(const QString& scenario, int argc, char** argv) {
    if (scenario == "decode-within-limit") return DecodeWithinLimit();
    if (scenario == "decode-while-allocations-fail") return DecodeWhileAllocationsFail();
    if (scenario == "editor-with-hostile-templates") return EditorWithHostileTemplates(argc, argv);
    return 2;
}

}  // namespace

class PictureDecodingTest : public QObject {
    Q_OBJECT

private slots:
    void inputsGiveAPictureOrNone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QSize>("size");  // invalid: no picture

        const QByteArray png = PngBytes(Quadrants());
        const QByteArray jpeg = JpegBytes(Quadrants());
        const QByteArray noisePng = PngBytes(NoiseImage(64, 64));
        QTest::newRow("png") << png << "a.png" << QSize(64, 48);
        QTest::newRow("jpeg") << jpeg << "a.jpg" << QSize(64, 48);
        QTest::newRow("progressive jpeg") << JpegBytes(Quadrants(), true) << "a.jpeg" << QSize(64, 48);
        QTest::newRow("png named .jpg") << png << "logo.jpg" << QSize(64, 48);
        QTest::newRow("jpeg named .png") << jpeg << "w0.png" << QSize(64, 48);
        QTest::newRow("png named .bmp") << png << "a.bmp" << QSize(64, 48);
        QTest::newRow("palette png") << PngBytes(Quadrants().convertToFormat(QImage::Format_Indexed8)) << "a.png"
                                     << QSize(64, 48);
        QTest::newRow("16-bit png") << PngBytes(Quadrants().convertToFormat(QImage::Format_RGBA64)) << "a.png"
                                    << QSize(64, 48);
        QTest::newRow("png with transparency") << PngBytes(Quadrants().convertToFormat(QImage::Format_ARGB32))
                                               << "a.png" << QSize(64, 48);
        QTest::newRow("interlaced png") << InterlacedPngBytes(Quadrants()) << "a.png" << QSize(64, 48);
        // What follows the end of a JPEG (another picture, as some cameras append) is not read.
        QTest::newRow("jpeg with another after its end") << jpeg + JpegBytes(NoiseImage(300, 200)) << "a.jpg"
                                                         << QSize(64, 48);
        // Huffman tables are frame-like markers (C4) that encoders may write before the frame header.
        QTest::newRow("jpeg with its tables first") << WithTablesBeforeFrame(jpeg) << "a.jpg" << QSize(64, 48);
        QTest::newRow("progressive jpeg with its tables first")
            << WithTablesBeforeFrame(JpegBytes(Quadrants(), true)) << "a.jpg" << QSize(64, 48);
        // Cameras and phones write the orientation in either byte order, most as a SHORT, some as a LONG.
        for (const ExifByteOrder order : {ExifByteOrder::BigEndian, ExifByteOrder::LittleEndian})
            for (const ExifType type : {ExifType::Short, ExifType::Long})
                for (int orientation = 1; orientation <= 8; ++orientation)
                    QTest::addRow("jpeg stored in EXIF orientation %d, %s %s", orientation,
                                  order == ExifByteOrder::BigEndian ? "MM" : "II",
                                  type == ExifType::Short ? "SHORT" : "LONG")
                        << WithExifOrientation(JpegBytes(StoredAs(Quadrants(), orientation)), orientation, order, type)
                        << "a.jpg" << QSize(64, 48);
        QTest::newRow("progressive jpeg stored in EXIF orientation 6, tables first")
            << WithExifOrientation(WithTablesBeforeFrame(JpegBytes(StoredAs(Quadrants(), 6), true)), 6) << "a.jpg"
            << QSize(64, 48);
        QTest::newRow("truncated png") << noisePng.left(noisePng.size() / 2) << "a.png" << QSize();
        QTest::newRow("png header only") << png.left(33) << "a.png" << QSize();
        QTest::newRow("truncated jpeg header") << jpeg.left(40) << "a.jpg" << QSize();
        QTest::newRow("bmp") << BmpBytes(Quadrants()) << "a.bmp" << QSize();
        QTest::newRow("bmp named .png") << BmpBytes(Quadrants()) << "w1.png" << QSize();
        QTest::newRow("gif") << GifBytes() << "a.gif" << QSize();
        QTest::newRow("empty") << QByteArray() << "a.png" << QSize();
        QTest::newRow("text") << QByteArray("not a picture") << "a.png" << QSize();
        for (const auto& [name, bytes] : HostileInputs()) QTest::newRow(name) << bytes << "w0.png" << QSize();
    }

    void inputsGiveAPictureOrNone() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        QVERIFY(WriteBytes(path, bytes));

        framework::PicturePtr fromData, opened;
        try {
            fromData = framework::Picture::FromData(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            opened = framework::Picture::Open(path.toStdString());
        } catch (...) {
            QFAIL("a decoder raised");
        }
        for (const framework::PicturePtr& picture : {fromData, opened}) {
            QCOMPARE(picture != nullptr, size.isValid());
            if (!picture) continue;
            QCOMPARE(QSize(int(picture->Width()), int(picture->Height())), size);
            QCOMPARE(picture->Image().format(), QImage::Format_ARGB32_Premultiplied);
            // Red on the left, blue top right: the right pixels, not just the right size.
            const QColor left = picture->Image().pixelColor(8, 40), topRight = picture->Image().pixelColor(56, 8);
            QVERIFY2(left.red() > 150 && left.blue() < 80, qPrintable(left.name()));
            QVERIFY2(topRight.blue() > 150 && topRight.red() < 80, qPrintable(topRight.name()));
        }
    }

    // Inputs made to cost far more than their size: each is refused by its header, or decoded at a cost its
    // header bounds.
    void hostileInputsAreRefusedOrDecodedWithinBounds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QSize>("size");  // when decoded
        using framework::PictureRefusal;
        const auto row = [](const char* name, const QByteArray& bytes, PictureRefusal refusal, QSize size = {}) {
            QTest::newRow(name) << bytes << int(refusal) << size;
        };
        row("progressive JPEG, 6000 x 6000, 2000 empty scans", ManyScansJpeg(6000, 6000, 2000, false),
            PictureRefusal::TooLarge);
        row("the same, then a second frame header", ManyScansJpeg(6000, 6000, 2000, true), PictureRefusal::TooLarge);
        row("progressive JPEG, 20 empty scans, then a second frame header", ManyScansJpeg(600, 600, 20, true),
            PictureRefusal::NotAPicture);
        row("progressive JPEG, 64 empty scans (as many as allowed)", ManyScansJpeg(600, 600, 64, false),
            PictureRefusal::None, QSize(600, 600));
        row("progressive JPEG, 65 empty scans", ManyScansJpeg(600, 600, 65, false), PictureRefusal::TooLarge);
        row("progressive JPEG with its tables first, announcing 8000 x 8000",
            WithTablesBeforeFrame(WithJpegSize(JpegBytes(Quadrants(), true), 8000, 8000)), PictureRefusal::TooLarge);
        // Its pixels fit the limit, but not twice: a turn that copied them would refuse it.
        row("JPEG announcing 6000 x 5900, turned by EXIF",
            WithExifOrientation(WithJpegSize(JpegBytes(Quadrants()), 6000, 5900), 6), PictureRefusal::None,
            QSize(5900, 6000));
        row("JPEG announcing 8200 x 8200, turned by EXIF",
            WithExifOrientation(WithJpegSize(JpegBytes(Quadrants()), 8200, 8200), 6), PictureRefusal::TooLarge);
        // Costs what its rows cost, however far its pixel stream runs on (not a second's work per GiB).
        row("PNG whose pixel stream runs 256 MiB past its rows", PngRunningPastRows(Quadrants(), 256 << 20, false),
            PictureRefusal::None, QSize(64, 48));
        row("PNG whose rows are followed by IDAT chunks of 256 MiB more",
            PngRunningPastRows(Quadrants(), 256 << 20, true), PictureRefusal::None, QSize(64, 48));
        for (const auto& [name, bytes] : TextChunkPngs()) row(name, bytes, PictureRefusal::None, QSize(1, 1));
        row("grey PNG of zeros, 8000 x 8000 (at the bound)", ZeroGreyPng(8000, 8000), PictureRefusal::None,
            QSize(8000, 8000));
        // One byte a pixel in the file, four once decoded: 576 MB.
        row("grey PNG, 12000 x 12000", ZeroGreyPng(12000, 12000), PictureRefusal::TooLarge);
    }

    void hostileInputsAreRefusedOrDecodedWithinBounds() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, refusal);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("w0.png");
        QVERIFY(WriteBytes(path, bytes));
        for (const framework::DecodedPicture& decoded : {Decode(bytes), framework::Picture::DecodeFile(path.toStdString())}) {
            QCOMPARE(int(decoded.refusal), refusal);
            QCOMPARE(decoded.picture != nullptr, refusal == int(framework::PictureRefusal::None));
            if (decoded.picture) QCOMPARE(QSize(int(decoded.picture->Width()), int(decoded.picture->Height())), size);
        }
    }

    // The header says the size as drawn; the turn changes nothing of what decoding costs.
    void headerOfATurnedJpeg() {
        const QByteArray stored = JpegBytes(StoredAs(Quadrants(), 6));
        QBuffer plain, turned;
        plain.setData(stored);
        turned.setData(WithExifOrientation(stored, 6, ExifByteOrder::LittleEndian));
        QVERIFY(plain.open(QIODevice::ReadOnly) && turned.open(QIODevice::ReadOnly));
        const framework::PictureHeader header = framework::InspectPictureHeader(turned);
        const framework::PictureHeader plainHeader = framework::InspectPictureHeader(plain);
        QCOMPARE(QSize(int(header.width), int(header.height)), QSize(64, 48));
        QCOMPARE(QSize(int(plainHeader.width), int(plainHeader.height)), QSize(48, 64));
        QCOMPARE(header.orientation, 6);
        QCOMPARE(header.scans, 1);
        QCOMPARE(header.decodeBytes, plainHeader.decodeBytes);
    }

    // Every form of JPEG comes out as the reference decoder shows it, pixel for pixel, turned exactly as the
    // orientation says (the picture, stored back as that orientation stores it, is the same). Pictures of one
    // strip of rows and of several, so that every strip's rows land where they belong.
    void jpegFormsDecodeExactlyInEveryOrientation_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("orientation");
        // Odd sizes: partial blocks at the right and the bottom; 150 rows are more than four strips.
        for (const QSize size : {QSize(37, 23), QSize(69, 150)}) {
            const QImage image = NoiseImage(size.width(), size.height());
            const QList<QPair<const char*, QByteArray>> forms{
                {"baseline 4:2:0", JpegBytes(image)},
                {"progressive", JpegBytes(image, true)},
                {"grey", JpegInForm(image, JpegForm::Grey)},
                {"4:4:4", JpegInForm(image, JpegForm::Sampled444)},
                {"arithmetic", JpegInForm(image, JpegForm::Arithmetic)},
                {"restart markers", JpegInForm(image, JpegForm::RestartMarkers)},
                {"CMYK", JpegInForm(image, JpegForm::Cmyk)},
                {"YCCK", JpegInForm(image, JpegForm::Ycck)},
                {"progressive CMYK", JpegInForm(image, JpegForm::ProgressiveCmyk)}};
            for (const auto& [name, jpeg] : forms)
                for (int orientation = 1; orientation <= 8; ++orientation)
                    QTest::addRow("%d x %d %s, orientation %d", size.width(), size.height(), name, orientation)
                        << WithExifOrientation(jpeg, orientation, ExifByteOrder::LittleEndian) << orientation;
        }
    }

    void jpegFormsDecodeExactlyInEveryOrientation() {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, orientation);
        const QImage expected = ReferenceJpeg(jpeg);
        QVERIFY(!expected.isNull());
        const framework::PicturePtr picture = Decode(jpeg).picture;
        QVERIFY(picture);
        QCOMPARE(StoredAs(picture->Image(), orientation), expected);
    }

    // Inks times black, rounded to the nearest level as the reference decoder rounds them, not floored.
    void inksAreRoundedToTheNearestLevel_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QList<int>>("inks");
        QTest::addColumn<uint>("expected");
        struct Case {
            const char* name;
            uchar c, m, y, k;
            QRgb expected;
        };
        const Case cases[] = {{"all 200 (156.86 each)", 200, 200, 200, 200, qRgb(157, 157, 157)},
                              {"just over a half (0.502, 50.2, 75.3)", 1, 100, 150, 128, qRgb(1, 50, 75)},
                              {"just under a whole (0.44, 1.06, 2.99)", 37, 90, 254, 3, qRgb(0, 1, 3)},
                              {"full and none", 255, 0, 77, 255, qRgb(255, 0, 77)},
                              {"grey, just over a half (0.502)", 1, 1, 1, 128, qRgb(1, 1, 1)},
                              {"grey, just under a whole (2.99)", 254, 254, 254, 3, qRgb(3, 3, 3)}};
        for (const JpegForm form : {JpegForm::Cmyk, JpegForm::Ycck})
            for (const Case& c : cases)
                // YCCK keeps its inks exactly only where they are grey.
                if (form == JpegForm::Cmyk || (c.c == c.m && c.m == c.y))
                    QTest::addRow("%s, %s", form == JpegForm::Cmyk ? "CMYK" : "YCCK", c.name)
                    << UniformInkJpeg(c.c, c.m, c.y, c.k, form) << QList<int>{c.c, c.m, c.y, c.k} << uint(c.expected);
    }

    void inksAreRoundedToTheNearestLevel() {
        QFETCH(QByteArray, jpeg);
        QFETCH(QList<int>, inks);
        QFETCH(uint, expected);
        // The file holds exactly these inks, else the case would prove nothing.
        std::vector<unsigned char> samples;
        int width = 0, height = 0;
        bool ink = false;
        QVERIFY(ReadJpegSamples(jpeg, samples, width, height, ink) && ink);
        QCOMPARE((QList<int>{samples[0], samples[1], samples[2], samples[3]}), inks);
        const framework::PicturePtr picture = Decode(jpeg).picture;
        QVERIFY(picture);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(QString::number(picture->Image().pixel(x, y), 16), QString::number(expected, 16));
    }

    // Segments the reader skips (ICC profiles, XMP) may together run far past the decoder's input window,
    // and their bytes may look like markers.
    void largeSegmentsBeforeTheFrameAreSkipped_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("orientation");
        const QImage image = NoiseImage(69, 150);
        QTest::newRow("baseline, two APP2 of 65000 bytes") << WithAppSegments(JpegBytes(image), 2, 65000) << 1;
        QTest::newRow("progressive, two APP2 of 65000 bytes") << WithAppSegments(JpegBytes(image, true), 2, 65000) << 1;
        QTest::newRow("CMYK, two APP2 of 65000 bytes")
            << WithAppSegments(JpegInForm(image, JpegForm::Cmyk), 2, 65000) << 1;
        QTest::newRow("baseline, three APP2 of the longest length")
            << WithAppSegments(JpegBytes(image), 3, 0xFFFF) << 1;
        QTest::newRow("turned by EXIF after two APP2 of 65000 bytes")
            << WithAppSegments(WithExifOrientation(JpegBytes(image), 6), 2, 65000) << 6;
    }

    void largeSegmentsBeforeTheFrameAreSkipped() {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, orientation);
        const QImage expected = ReferenceJpeg(jpeg);
        QVERIFY(!expected.isNull());
        QTemporaryDir dir;
        const QString path = dir.filePath("a.jpg");
        QVERIFY(WriteBytes(path, jpeg));
        for (const framework::DecodedPicture& decoded : {Decode(jpeg), framework::Picture::DecodeFile(path.toStdString())}) {
            QVERIFY(decoded.picture);
            QCOMPARE(StoredAs(decoded.picture->Image(), orientation), expected);
        }
    }

    // A file cut short shows every scan it holds whole, wherever the cut falls once its first scan header is
    // whole: a cut in a table or a scan header is as if the file ended before that segment, one in a scan's
    // data as if it ended there (as the reference decoder shows such a file).
    void cutJpegShowsTheScansItHolds_data() {
        QTest::addColumn<QByteArray>("cut");
        QTest::addColumn<QByteArray>("held");  // what it shows, as a file the reference decoder takes; empty: none
        const QImage image = NoiseImage(69, 150);
        const QByteArray progressive = JpegBytes(image, true);
        const QList<JpegSegment> segments = JpegSegments(progressive);
        QList<JpegSegment> scans, laterTables;
        for (const JpegSegment& segment : segments) {
            if (segment.code == 0xDA) scans << segment;
            else if (segment.code == 0xC4 && !scans.isEmpty()) laterTables << segment;
        }
        QVERIFY(scans.size() >= 6 && laterTables.size() >= 2);
        const auto length = [](const QByteArray& jpeg, const JpegSegment& segment) {
            return 2 + ((static_cast<unsigned char>(jpeg[segment.at + 2]) << 8) | static_cast<unsigned char>(jpeg[segment.at + 3]));
        };
        const auto row = [](const char* name, const QByteArray& jpeg, int cut, int held) {
            QTest::newRow(name) << jpeg.left(cut) << (held < 0 ? QByteArray() : jpeg.left(held));
        };
        const JpegSegment table = laterTables[1];
        row("in a Huffman table's counts, between scans", progressive, table.at + 10, table.at);
        row("in a Huffman table's values", progressive, table.at + length(progressive, table) / 2, table.at);
        row("after a table's first byte", progressive, table.at + 1, table.at);
        row("in a table's length", progressive, table.at + 3, table.at);
        row("in a scan header", progressive, scans[3].at + 6, scans[3].at);
        row("in the last scan header", progressive, scans.last().at + 4, scans.last().at);
        const int dataStart = scans[3].at + length(progressive, scans[3]);
        int dataEnd = progressive.size();
        for (const JpegSegment& segment : segments)
            if (segment.at > scans[3].at) {
                dataEnd = segment.at;
                break;
            }
        const int inData = (dataStart + dataEnd) / 2;
        row("in a scan's data", progressive, inData, inData);
        const int inFirstData = scans[0].at + length(progressive, scans[0]) + 100;
        row("in the first scan's data", progressive, inFirstData, inFirstData);
        row("before its end marker", progressive, progressive.size() - 2, progressive.size() - 2);
        row("in the first scan header", progressive, scans[0].at + 6, -1);
        // A table may be defined again between scans (here the quantisation table, as it was).
        const QByteArray quantisation = progressive.mid(segments[1].at, length(progressive, segments[1]));
        QVERIFY(static_cast<unsigned char>(quantisation[1]) == 0xDB);
        const QByteArray withTable = QByteArray(progressive).insert(scans[2].at, quantisation);
        row("in a quantisation table between scans", withTable, scans[2].at + 4, scans[2].at);

        const QByteArray ink = JpegInForm(image, JpegForm::ProgressiveCmyk);
        QList<JpegSegment> inkScans;
        for (const JpegSegment& segment : JpegSegments(ink))
            if (segment.code == 0xDA) inkScans << segment;
        QVERIFY(inkScans.size() >= 6);
        row("progressive CMYK, in a scan header", ink, inkScans[4].at + 7, inkScans[4].at);
    }

    void cutJpegShowsTheScansItHolds() {
        QFETCH(QByteArray, cut);
        QFETCH(QByteArray, held);
        QTemporaryDir dir;
        QFile file(dir.filePath("a.jpg"));
        QVERIFY(WriteBytes(file.fileName(), cut) && file.open(QIODevice::ReadOnly));
        QBuffer buffer(&cut);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const QImage expected = held.isEmpty() ? QImage() : ReferenceJpeg(held);
        QVERIFY(held.isEmpty() || !expected.isNull());
        for (QIODevice* device : std::initializer_list<QIODevice*>{&buffer, &file})
            QCOMPARE(framework::DecodeJpeg(*device, 1), expected);
    }

    // Every cut of a small progressive JPEG after its first scan header gives a picture, and none before it,
    // decoded alone and as a picture.
    void everyCutOfAProgressiveJpegAfterItsFirstScanHeaderGivesAPicture() {
        const QByteArray jpeg = JpegBytes(NoiseImage(24, 20), true);
        const QList<JpegSegment> segments = JpegSegments(jpeg);
        const auto firstScan = std::find_if(segments.begin(), segments.end(), [](const JpegSegment& s) { return s.code == 0xDA; });
        QVERIFY(firstScan != segments.end());
        const int firstData = firstScan->at + 2 + ((static_cast<unsigned char>(jpeg[firstScan->at + 2]) << 8) |
                                                   static_cast<unsigned char>(jpeg[firstScan->at + 3]));
        QList<int> wrong;
        for (int cut = 2; cut <= jpeg.size(); ++cut) {
            QByteArray bytes = jpeg.left(cut);
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            const QImage image = framework::DecodeJpeg(buffer, 1);
            if (image.isNull() == (cut >= firstData) || (!image.isNull() && image.size() != QSize(24, 20))) wrong << cut;
            // The whole path, whose header check walks the segments first, agrees.
            else if (!framework::Picture::FromData(std::string_view(bytes.constData(), std::size_t(bytes.size()))) !=
                     image.isNull())
                wrong << cut;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QString("%1 of %2 cuts, from %3").arg(wrong.size()).arg(jpeg.size() - 1).arg(wrong.value(0))));
    }

    // Decoded pixel for pixel as Qt's own reader does, every pass of an interlaced one included.
    void pngDecodesExactly_data() {
        QTest::addColumn<QByteArray>("png");
        for (const QSize size : {QSize(1, 1), QSize(1, 9), QSize(9, 1), QSize(5, 3), QSize(33, 17)}) {
            const QImage image = NoiseImage(size.width(), size.height());
            QTest::addRow("%d x %d", size.width(), size.height()) << PngBytes(image);
            QTest::addRow("%d x %d, interlaced", size.width(), size.height()) << InterlacedPngBytes(image);
        }
        QTest::newRow("16-bit with transparency") << PngBytes(NoiseImage(33, 17).convertToFormat(QImage::Format_RGBA64));
        QTest::newRow("rows running past their stream's end") << PngRunningPastRows(NoiseImage(33, 17), 1 << 20, false);
    }

    void pngDecodesExactly() {
        QFETCH(QByteArray, png);
        const QImage expected = QImage::fromData(png, "png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!expected.isNull());
        const framework::PicturePtr picture = Decode(png).picture;
        QVERIFY(picture);
        QCOMPARE(picture->Image(), expected);
    }

    // Once its last row has come, nothing more of a PNG is read, so nothing more is inflated: not the rest of
    // the stream after the rows (256 MiB of zeros in about 256 KB), nor IDAT chunks that follow.
    void pngIsReadNoFurtherThanItsRows_data() {
        QTest::addColumn<QByteArray>("png");
        QTest::newRow("stream running on after the rows") << PngRunningPastRows(Quadrants(), 256 << 20, false);
        QTest::newRow("rows, then IDAT chunks of more") << PngRunningPastRows(Quadrants(), 256 << 20, true);
    }

    void pngIsReadNoFurtherThanItsRows() {
        QFETCH(QByteArray, png);
        QVERIFY(png.size() > 200'000);
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const QImage image = framework::DecodePng(buffer);
        QCOMPARE(image.size(), QSize(64, 48));
        QVERIFY2(buffer.pos() <= 64 * 1024, qPrintable(QString::number(buffer.pos())));
    }

    void anAllocationThatFailsGivesNoPicture() {
        const ChildOutcome outcome = RunChild("decode-while-allocations-fail");
        QVERIFY2(!outcome.crashed && outcome.exitCode == 0, qPrintable(outcome.output));
    }

    // The plug-ins are there, so refusing these formats is the policy's doing.
    void otherFormatsWouldDecodeWithoutThePolicy() {
        QVERIFY(!QImage::fromData(BmpBytes(Quadrants())).isNull());
        QVERIFY(!QImage::fromData(GifBytes()).isNull());
        QVERIFY2(QImageReader::supportedImageFormats().contains("icns"), "qt6-image-formats-plugins is missing");
    }

    void missingFileAndBundleNameGiveNone() {
        QVERIFY(!framework::Picture::Open("/nonexistent/w0.png"));
        QVERIFY(!framework::Picture::Open("/"));
        QVERIFY(!framework::Picture::OpenFromApp("no_such_picture"));
        QVERIFY(framework::Picture::OpenFromApp("s_gora"));
    }

    void decodingStaysWithinTheAllocationLimit() {
#ifdef GLIMBARD_SANITIZE_BUILD
        QSKIP("AddressSanitizer reserves its shadow memory up front: an address-space limit cannot work");
#endif
        const ChildOutcome outcome = RunChild("decode-within-limit");
        QVERIFY2(!outcome.crashed && outcome.exitCode == 0, qPrintable(outcome.output));
    }

    void editorKeepsRunningWithHostileTemplates() {
#ifdef GLIMBARD_SANITIZE_BUILD
        QSKIP("AddressSanitizer reserves its shadow memory up front: an address-space limit cannot work");
#endif
        const TempHome home;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        for (const char* name : {"/w0.png", "/w1.png"}) QVERIFY(WriteBytes(home.SettingsFolder() + name, IcnsFixture()));
        QProcessEnvironment environment;
        environment.insert("HOME", home.Path());
        const ChildOutcome outcome = RunChild("editor-with-hostile-templates", environment);
        QVERIFY2(!outcome.crashed && outcome.exitCode == 0, qPrintable(outcome.output));
        for (const char* step : {"templates 2", "painted", "switched to 1", "back to 0", "still answering"})
            QVERIFY2(outcome.output.contains(step), qPrintable(outcome.output));
        QVERIFY2(!outcome.output.contains("message:"), qPrintable(outcome.output));
    }
};

GLIMBARD_TEST_MAIN_WITH_CHILDREN(PictureDecodingTest, ChildMain)
#include "tst_picture_decoding.moc"

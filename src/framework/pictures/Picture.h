#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace framework {

class Picture;
using PicturePtr = std::shared_ptr<Picture>;  // "no picture" is a null pointer

inline constexpr int kPictureFormatPNG = 150;

// Why a decoding gave no picture: the bytes are no PNG or JPEG (or a damaged one), or the picture they
// announce would cost more to decode than any picture may.
enum class PictureRefusal { None, NotAPicture, TooLarge };

struct DecodedPicture {
    PicturePtr picture;  // none unless refusal is None
    PictureRefusal refusal = PictureRefusal::NotAPicture;
};

// A decoded picture, held in premultiplied ARGB so that drawing it needs no conversion.
class Picture {
public:
    explicit Picture(QImage image);

    // A new transparent picture; raises RuntimeException for a size that cannot be made.
    static PicturePtr New(std::int64_t width, std::int64_t height);
    // PNG and JPEG only, judged by content (never by the name). Anything else, anything that does not
    // decode, and anything whose decoding would take more than the allocation limit gives no picture;
    // these never raise.
    static PicturePtr FromData(std::string_view bytes);
    static PicturePtr Open(const std::string& path);
    // The same, saying why there is no picture.
    static DecodedPicture Decode(std::string_view bytes);
    static DecodedPicture DecodeFile(const std::string& path);
    // A picture bundled with the program, by name; none when the bundle lacks it.
    static PicturePtr OpenFromApp(const std::string& name);
    // How many times the bundle was asked for that name (shared pictures must be loaded once).
    static int OpenFromAppCount(const std::string& name);

    std::int64_t Width() const { return image_.width(); }
    std::int64_t Height() const { return image_.height(); }

    // PNG bytes; empty when the picture cannot be encoded. PNG is lossless, so the quality picks nothing
    // visible: every PNG is written with one sensible compression level.
    std::string ToData(int format, int quality) const;
    // Writes through a temporary file and an atomic rename; raises IOException when it cannot.
    void Save(const std::string& path, int format, int quality) const;
    // The same, but never over a file that is there: false (and nothing written) when the name is taken,
    // also by a file that appeared a moment ago.
    bool SaveAsNew(const std::string& path, int format, int quality) const;

    const QImage& Image() const { return image_; }
    QImage& MutableImage() { return image_; }

private:
    bool Write(const std::string& path, int format, int quality, bool replace) const;

    QImage image_;
};

}  // namespace framework

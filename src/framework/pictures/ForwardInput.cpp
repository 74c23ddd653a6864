#include "framework/pictures/ForwardInput.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace framework {

namespace {

// What is read after a seek: a page.
constexpr qsizetype kAfterSeekBytes = 4096;

}  // namespace

ForwardInput::ForwardInput(QIODevice& device, qsizetype bufferBytes)
    : device_(device), buffer_(static_cast<std::size_t>(bufferBytes)) {}

const unsigned char* ForwardInput::Peek(qsizetype length) {
    if (end_ - begin_ < length && !Fill(length)) return nullptr;
    return buffer_.data() + begin_;
}

std::span<unsigned char> ForwardInput::Buffered() {
    if (begin_ == end_ && !Fill(1)) return {};
    return {buffer_.data() + begin_, static_cast<std::size_t>(end_ - begin_)};
}

void ForwardInput::Skip(qint64 length) {
    const qint64 inBuffer = std::min<qint64>(length, end_ - begin_);
    begin_ += static_cast<qsizetype>(inBuffer);
    if (length > inBuffer) {  // past the buffer: passed over at the next fill
        skip_ += length - inBuffer;
        begin_ = end_ = 0;
    }
}

bool ForwardInput::Fill(qsizetype wanted) {
    const qsizetype capacity = static_cast<qsizetype>(buffer_.size());
    if (wanted > capacity) return false;
    unsigned char* const buffer = buffer_.data();
    if (begin_ > 0) {  // what is left moves to the front
        std::memmove(buffer, buffer + begin_, static_cast<std::size_t>(end_ - begin_));
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ < wanted) {
        qsizetype ask = capacity - end_;
        if (skip_ >= capacity || !placed_) {
            // Far ahead: a seek, then a short read, since the next few bytes may be all that is wanted there
            // (a chunk's head, before the chunk is passed over too).
            next_ += skip_;
            skip_ = 0;
            if (next_ > device_.size() || !device_.seek(next_)) return false;
            placed_ = true;
            ask = std::min(ask, std::max(wanted - end_, kAfterSeekBytes));
        }
        const qint64 got = device_.read(reinterpret_cast<char*>(buffer + end_), ask);
        if (got <= 0) return false;
        next_ += got;
        // Near ahead: read through rather than seek, and drop what is passed over (the buffer is empty then).
        const qsizetype dropped = static_cast<qsizetype>(std::min(skip_, got));
        skip_ -= dropped;
        if (dropped > 0) std::memmove(buffer, buffer + dropped, static_cast<std::size_t>(got - dropped));
        end_ += static_cast<qsizetype>(got) - dropped;
    }
    return true;
}

}  // namespace framework

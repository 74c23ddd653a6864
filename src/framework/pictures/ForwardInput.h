#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

class QIODevice;

namespace framework {

// Reads a device forwards from its start through a buffer of its own, so that passing over bytes costs no
// more than reading them: a skip within the buffer calls nothing, a short one past it is read through at
// the next fill, and only one longer than the buffer is a seek (followed by a read of a page). However many
// pieces are read or skipped, the device is called at most about three times for each buffer's worth of
// bytes the input moves on.
class ForwardInput {
public:
    ForwardInput(QIODevice& device, qsizetype bufferBytes);

    // The next `length` bytes (at most the buffer's size), left unconsumed; nullptr when the device ends
    // or fails before them.
    const unsigned char* Peek(qsizetype length);
    // What is buffered from here on, at least one byte (filled when none is), left unconsumed; empty at
    // the end or on a failure.
    std::span<unsigned char> Buffered();
    // Passes over the next `length` bytes; past the end, the next read finds nothing.
    void Skip(qint64 length);

private:
    bool Fill(qsizetype wanted);

    QIODevice& device_;
    std::vector<unsigned char> buffer_;
    qsizetype begin_ = 0, end_ = 0;  // the bytes not consumed yet
    qint64 next_ = 0;                // where the device stands: at the byte after them
    qint64 skip_ = 0;                // bytes after next_ to pass over before the next one wanted
    bool placed_ = false;            // whether the device was sought to next_ yet
};

}  // namespace framework

#pragma once

#include "framework/pictures/Picture.h"

#include <functional>
#include <memory>
#include <string>

namespace framework {

// The PNG data of one picture, made before anyone asks for it, so that writing a picture never waits for
// its encoding: encoded on a worker, or the very PNG bytes the picture was decoded from. A default one
// belongs to no picture. Copies share the data.
class PngData {
public:
    PngData() = default;

    // The bytes the picture was decoded from (PNG data already).
    static PngData FromBytes(const PicturePtr& picture, std::shared_ptr<const std::string> bytes);
    // Encoded on a worker, starting now.
    static PngData EncodeOnWorker(const PicturePtr& picture);
    // Encoded here and now: only for a picture whose encoding costs little.
    static PngData EncodeHere(const PicturePtr& picture);
    // True when the picture's bytes start as every PNG file does.
    static bool IsPng(const std::string& bytes);

    // Whether these are the data of that picture (never of none).
    bool Of(const PicturePtr& picture) const;
    bool Empty() const { return !state_; }
    bool Ready() const;
    // Once Ready(): the data; empty when the picture could not be encoded (and when Empty()).
    std::shared_ptr<const std::string> Bytes() const;
    // Runs the action once the data are ready: here and now when they are already, otherwise on the worker
    // that made them. An action meant for another thread hands itself over to it.
    void WhenReady(std::function<void()> action) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace framework

#pragma once

#include <cstdint>
#include <functional>

namespace framework::picture_testing {

enum class PictureWork { Decode, Encode };

// Called on the thread that did the work, after every decode and every PNG encoding of a picture, with the
// picture's size (the tests check which thread decodes and encodes large pictures). Never set by the
// program.
void SetWorkHook(std::function<void(PictureWork work, std::int64_t width, std::int64_t height)> hook);
void NoteWork(PictureWork work, std::int64_t width, std::int64_t height);

}  // namespace framework::picture_testing

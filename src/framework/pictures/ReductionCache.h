#pragma once

#include "framework/pictures/ContentKey.h"
#include "framework/pictures/ReducedPicture.h"

#include <QString>

#include <cstdint>

namespace framework {

// Reductions of templates kept between runs in the user's cache folder, by the content of the file they
// came from, so that a start with unchanged templates decodes none of them. The cache only ever saves
// time: an entry that is missing, damaged or unreadable is a miss, and a failure to store one is dropped.
namespace ReductionCache {

// The reductions stored for that content, or none.
ReducedPicturePtr Find(const ContentKey& key);
// Stores them (a picture kept whole is not stored), then drops the least recently used entries beyond
// the size bound.
void Store(const ContentKey& key, const ReducedPicture& picture);

QString Folder();
// The bound on all entries together: 256 MiB, room for the reductions of a hundred A4 templates at
// twice the pixel density. Tests set a smaller one.
std::int64_t MaxBytes();
void SetMaxBytes(std::int64_t bytes);

}  // namespace ReductionCache

}  // namespace framework

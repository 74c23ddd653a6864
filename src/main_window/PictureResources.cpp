/*
 * Loads the twelve bundled pictures lazily through a replaceable loader and keeps each one in its
 * own function-local slot, with one mutex guarding every slot and the loader. Each getter made by
 * the macro passes its slot and its own name to Held, which loads only while the slot is empty.
 * PictureGetterByName maps a control table's resource name to its getter. SetBundleLoader swaps
 * the loader under the same mutex, so pictures already held stay and only empty slots use the new
 * loader.
 */
#include "main_window/PictureResources.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

// The built-in templates may be loaded on a worker thread while the window starts.
std::mutex heldMutex;
// The loader is read and replaced only while heldMutex is locked.
BundleLoader loader = framework::Picture::OpenFromApp;

// A load that gives none, or raises, holds nothing: the next request loads again.
framework::PicturePtr Held(framework::PicturePtr& held, const char* name) {
    std::lock_guard lock(heldMutex);
    // On the first call of s_gora this runs loader("s_gora"); a null result leaves the slot empty
    // for a retry, and a throw unlocks the mutex with the slot unchanged.
    if (!held) held = loader(name);
    return held;
}

}  // namespace

// The stringified name is both the resource name loaded and the key PictureGetterByName uses.
#define GLIMBARD_PICTURE_GETTER(name)              \
    framework::PicturePtr name() {                 \
        static framework::PicturePtr held;         \
        return Held(held, #name);                  \
    }

GLIMBARD_PICTURE_GETTER(s_gora)
GLIMBARD_PICTURE_GETTER(s_dol)
GLIMBARD_PICTURE_GETTER(s_lewo)
GLIMBARD_PICTURE_GETTER(s_prawo)
GLIMBARD_PICTURE_GETTER(t_plus)
GLIMBARD_PICTURE_GETTER(t_minus)
GLIMBARD_PICTURE_GETTER(male250x50)
GLIMBARD_PICTURE_GETTER(w0)
GLIMBARD_PICTURE_GETTER(w1)
GLIMBARD_PICTURE_GETTER(w2)
GLIMBARD_PICTURE_GETTER(w3)
GLIMBARD_PICTURE_GETTER(w4)

#undef GLIMBARD_PICTURE_GETTER

BundleLoader SetBundleLoader(BundleLoader replacement) {
    std::lock_guard lock(heldMutex);
    // A null replacement restores the bundle loader; the caller gets the previous loader back to
    // restore later.
    return std::exchange(loader, replacement ? replacement : framework::Picture::OpenFromApp);
}

PictureGetter PictureGetterByName(std::string_view name) {
    // std::less<> lets find take the string_view without building a std::string.
    static const std::map<std::string, PictureGetter, std::less<>> getters = {
        {"s_gora", s_gora}, {"s_dol", s_dol}, {"s_lewo", s_lewo}, {"s_prawo", s_prawo},
        {"t_plus", t_plus}, {"t_minus", t_minus}, {"male250x50", male250x50},
        {"w0", w0}, {"w1", w1}, {"w2", w2}, {"w3", w3}, {"w4", w4}};
    const auto found = getters.find(name);
    return found == getters.end() ? nullptr : found->second;
}

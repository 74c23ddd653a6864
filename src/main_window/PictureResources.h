#pragma once

#include "framework/pictures/Picture.h"

#include <string>
#include <string_view>

// The twelve pictures bundled with the program. Each getter loads its picture on first use and then hands
// out the same picture object for the rest of the run; a load that gives none is tried again next time.
framework::PicturePtr s_gora();
framework::PicturePtr s_dol();
framework::PicturePtr s_lewo();
framework::PicturePtr s_prawo();
framework::PicturePtr t_plus();
framework::PicturePtr t_minus();
framework::PicturePtr male250x50();
framework::PicturePtr w0();
framework::PicturePtr w1();
framework::PicturePtr w2();
framework::PicturePtr w3();
framework::PicturePtr w4();

// The getter of that resource name (for the control table); nullptr for an unknown name.
using PictureGetter = framework::PicturePtr (*)();
PictureGetter PictureGetterByName(std::string_view name);

// Where the getters load from: the bundle (Picture::OpenFromApp) unless replaced, as tests do to stand
// for a bundle that lacks a picture. Gives the loader it replaces; nullptr puts the bundle back.
using BundleLoader = framework::PicturePtr (*)(const std::string& name);
BundleLoader SetBundleLoader(BundleLoader replacement);

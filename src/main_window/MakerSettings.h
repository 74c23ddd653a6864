#pragma once

// The maker's addresses. The label shows the web address without its scheme.
inline constexpr const char* kMakerWebAddress = "https://www.example.org/glimbard";
inline constexpr const char* kMakerWebAddressShown = "www.example.org/glimbard";
inline constexpr const char* kMakerSupportEmail = "pomoc@example.org";

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The 43 controls of the main window, in creation order.
enum class ControlClass { Canvas, TextArea, PushButton, Label };

struct ControlRow {
    std::string_view name;
    ControlClass kind;
    std::int64_t left, top, width, height, tabIndex;
    std::string_view text;      // designer text of a text area or label, caption of a button
    std::string_view backdrop;  // picture resource shown by the canvas; empty for none
};

inline constexpr std::size_t kControlCount = 43;
const std::array<ControlRow, kControlCount>& ControlTable();

// The designer record lists, byte for byte.
const std::string& WindowDesignerList();
const std::string& ControlDesignerList(std::size_t index);

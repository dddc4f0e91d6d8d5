// Colours, fonts and anchors: the look of a control as its design gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ui {

// A CSS colour ("#rrggbb"); the named ones are the system colours of the grey theme.
using Color = std::string;
inline const Color clWhite = "#ffffff";
inline const Color clBlack = "#000000";
inline const Color clRed = "#ff0000";
inline const Color clSilver = "#c0c0c0";
inline const Color clBtnFace = "#f0f0f0";
inline const Color clWindow = "#ffffff";
inline const Color clHotLight = "#0066cc";

// A font as designed. `px` is the character height in pixels; sizes in points convert at 96 dpi.
struct Font {
  std::string family;  // empty: the parent's
  double px = 0;       // 0: the parent's
  bool bold = false;
  bool italic = false;
  std::optional<Color> color = {};

  double points() const { return px * 72.0 / 96.0; }
  void setPoints(double points) { px = points * 96.0 / 72.0; }
  bool operator==(const Font&) const = default;
};

// Which edges of its parent a control keeps its designed distance to. Bits, so that every
// control holds them in a byte.
struct Anchors {
  bool left : 1 = true, top : 1 = true, right : 1 = false, bottom : 1 = false;
  bool operator==(const Anchors&) const = default;
  std::string text() const;  // "ltrb" letters of the anchored edges
};

inline constexpr Anchors akLeftTop{true, true, false, false};
inline constexpr Anchors akTopRight{false, true, true, false};
inline constexpr Anchors akLeftBottom{true, false, false, true};
inline constexpr Anchors akLeftTopRight{true, true, true, false};
inline constexpr Anchors akAll{true, true, true, true};

enum class Alignment : std::uint8_t { Left, Center, Right };
const char* alignmentName(Alignment a);

}  // namespace ui

// Fonts are interned (ui/Interned.h): controls hold a pointer to the one shared copy.
template <>
struct std::hash<ui::Font> {
  std::size_t operator()(const ui::Font& f) const noexcept;
};

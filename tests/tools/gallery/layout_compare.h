#pragma once
// The layout of a rendered picture as its pixels show it, and its comparison with the same
// picture rendered at 100 % and scaled: areas of one colour (panes, controls, fields), the ink
// inside them (texts, marks) and the background left unpainted.
#include <QImage>
#include <QRgb>
#include <string>
#include <vector>

namespace layout_compare {

// The background a picture is rendered on: a pixel of it was painted by nobody.
inline constexpr QRgb kBackground = 0xFFFF00FF;

// What differs between `scaled` (the picture at `scale`) and `base` (at 100 %) beyond a pixel
// of rounding: a missing or misplaced area, ink of an area cut at its edge that had room at
// 100 %, background showing where the 100 % picture has none (a gap). One line each. Given
// `twice` (the picture at 200 %), areas drawn otherwise there as well (pictures with their own
// 2x artwork, a style's hairlines one device pixel thin) are not compared.
std::vector<std::string> Compare(const QImage& base, const QImage& scaled, double scale,
                                 const QImage& twice = {});

}  // namespace layout_compare

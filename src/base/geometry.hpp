#pragma once
// Pixel geometry shared by every layer: sizes, rectangles, screen points and
// edge boxes. Every value is in whole pixels; which space (screen, client,
// reference frame) is the caller's to say.
#include <compare>
#include <ostream>
#include <string>

namespace zelto {

struct Size {
    int width = 0;
    int height = 0;
    friend auto operator<=>(const Size&, const Size&) = default;
};

// A pixel position.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Edges; right and bottom are exclusive (the layout of a Win32 RECT).
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    friend bool operator==(const Box&, const Box&) = default;
};

// A rectangle; right and bottom are one past the last column and row.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    // Shared edges count as inside; a rectangle contains itself.
    bool contains(const Rect& other) const {
        return other.left >= left && other.top >= top && other.right() <= right() && other.bottom() <= bottom();
    }
    // From edges, without reordering them.
    static Rect from_ltrb(int left, int top, int right, int bottom) { return {left, top, right - left, bottom - top}; }
    static Rect from_box(const Box& b) { return from_ltrb(b.left, b.top, b.right, b.bottom); }
    Box box() const { return {left, top, right(), bottom()}; }
    // "1600x900 @ (160,90)": part of log lines the panel parses.
    std::string text() const;

    friend auto operator<=>(const Rect&, const Rect&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& r);

}  // namespace zelto

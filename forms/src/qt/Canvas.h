#pragma once
#include <QPainter>

// What a form hands each control while it paints: the painter, already clipped to the
// client area.
class TCanvas {
public:
    explicit TCanvas(QPainter& painter) : painter_(painter) {}
    QPainter& Painter() { return painter_; }

private:
    QPainter& painter_;
};

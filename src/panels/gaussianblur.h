#pragma once

#include <QImage>

// A Gaussian blur with the given standard deviation in pixels, applied as two one-dimensional
// passes over premultiplied colours; pixels beyond the edges repeat the edge.
QImage gaussianBlur(const QImage &image, double sigma);

#pragma once

#include <functional>

class QWidget;

// Runs the action on the turn of the event loop after the widget was first painted, so work
// that can wait does not hold back the window's first frame.
void afterFirstFrame(QWidget &widget, std::function<void()> action);

#pragma once

#include <QThreadPool>

// The program's own thread pool for long work, one thread: never Qt's global pool, on which
// the raster paint engine runs its large fills and waits for them on the event loop, and which
// the application's end waits for. One core stays for the window.
QThreadPool &offLoopPool();

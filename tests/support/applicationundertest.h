#pragma once

#include "fakeaudioplayer.h"
#include "fakeclock.h"
#include "recordingnetwork.h"
#include "recordingurllauncher.h"

#include "app/application.h"
#include "app/platformservices.h"
#include "desktop/toastservice.h"
#include "desktop/trayservice.h"
#include "desktop/windowservice.h"

#include <functional>

// The program's own Application, started as main starts it, on the desktop's toasts, tray and
// window, with fakes where a test is about the program's logic: the audio runs on the test's
// clock, and web addresses are recorded instead of opened. The end of the run is counted, and
// `atEnd` sees the program as it ends, instead of the test program's event loop ending.
struct ApplicationUnderTest {
    using AtEnd = std::function<void(ApplicationUnderTest &)>;

    explicit ApplicationUnderTest(PlayerSettings &prefs, AtEnd atEnd = {}, WindowStart start = WindowStart::shown)
        : application(prefs,
                      {
                          .audioPlayer = audioPlayer,
                          .toasts = toasts,
                          .tray = tray,
                          .window = window,
                          .urlLauncher = urlLauncher,
                          .clock = clock,
                          .network = network,
                          .endRun =
                              [this, atEnd = std::move(atEnd)] {
                                  ++endsOfRun;
                                  if (atEnd) {
                                      atEnd(*this);
                                  }
                              },
                      },
                      start)
    {
    }
    ApplicationUnderTest(PlayerSettings &prefs, WindowStart start)
        : ApplicationUnderTest(prefs, {}, start)
    {
    }

    int endsOfRun = 0;
    RecordingNetwork network;
    FakeClock clock;
    FakeAudioPlayer audioPlayer{clock};
    ToastService toasts;
    TrayService tray;
    WindowService window;
    RecordingUrlLauncher urlLauncher;
    Application application;
};

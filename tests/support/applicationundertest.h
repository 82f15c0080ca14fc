#pragma once

#include "fakeaudioplayer.h"
#include "fakeclock.h"
#include "recordingurllauncher.h"

#include "app/application.h"
#include "platform/toastservice.h"
#include "platform/trayservice.h"
#include "platform/windowservice.h"

#include <QNetworkAccessManager>

// The program's own Application, started as main starts it, on the desktop's toasts, tray and
// window, with fakes where a test is about the program's logic: the audio runs on the test's
// clock, and web addresses are recorded instead of opened.
struct ApplicationUnderTest {
    explicit ApplicationUnderTest(PlayerSettings &prefs, WindowStart start = WindowStart::shown)
        : application(prefs,
                      {
                          .audioPlayer = audioPlayer,
                          .toasts = toasts,
                          .tray = tray,
                          .window = window,
                          .urlLauncher = urlLauncher,
                          .clock = clock,
                          .network = network,
                      },
                      start)
    {
    }

    QNetworkAccessManager network;
    FakeClock clock;
    FakeAudioPlayer audioPlayer{clock};
    ToastService toasts;
    TrayService tray;
    WindowService window;
    RecordingUrlLauncher urlLauncher;
    Application application;
};

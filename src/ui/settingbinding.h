#pragma once

class BoolSetting;
class QAbstractButton;

// Makes a checkable control (an option row, a switch) the face of a setting: it shows the
// value in force and follows its changes, and the listener's flip sets it. A failed write-back
// keeps the value for this run; the next start reads what was stored before.
void bindToSetting(QAbstractButton &control, BoolSetting &setting);

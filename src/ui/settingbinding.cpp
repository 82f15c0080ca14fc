#include "ui/settingbinding.h"

#include "storage/boolsetting.h"

#include <QAbstractButton>

void bindToSetting(QAbstractButton &control, BoolSetting &setting)
{
    control.setChecked(setting.value());
    QObject::connect(&control, &QAbstractButton::clicked, &setting, &BoolSetting::set);
    QObject::connect(&setting, &BoolSetting::changed, &control, [&control](bool value) {
        // The listener's own flip is already shown, and a switch's thumb still slides.
        if (control.isChecked() != value) {
            control.setChecked(value);
        }
    });
}

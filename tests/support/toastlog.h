#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <utility>

// What the toasts' logging category says while this lives, kept besides going on to the
// handler that was there before.
class ToastLog {
public:
    ToastLog()
    {
        _messages.clear();
        _previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (QByteArrayView(context.category) == "varnel.toasts") {
                    _messages.append({type, message});
                }
                _previous(type, context, message);
            });
    }
    ~ToastLog() { qInstallMessageHandler(_previous); }
    ToastLog(const ToastLog &) = delete;
    ToastLog &operator=(const ToastLog &) = delete;

    // The messages of one type, in order.
    QStringList of(QtMsgType type) const
    {
        QStringList texts;
        for (const auto &[messageType, text] : std::as_const(_messages)) {
            if (messageType == type) {
                texts.append(text);
            }
        }
        return texts;
    }

private:
    static inline QList<std::pair<QtMsgType, QString>> _messages;
    static inline QtMessageHandler _previous = nullptr;
};

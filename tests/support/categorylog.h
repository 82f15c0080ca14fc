#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <utility>

// What one logging category says while this lives, kept besides going on to the handler that
// was there before (so ignoreMessage still works).
class CategoryLog {
public:
    explicit CategoryLog(const char *category)
    {
        _messages.clear();
        _category = category;
        _previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (QByteArrayView(context.category) == _category) {
                    _messages.append({type, message});
                }
                _previous(type, context, message);
            });
    }
    ~CategoryLog() { qInstallMessageHandler(_previous); }
    CategoryLog(const CategoryLog &) = delete;
    CategoryLog &operator=(const CategoryLog &) = delete;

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
    static inline const char *_category = nullptr;
};

#pragma once

#include <QString>

#include <optional>

// A folder of this user's own under a shared parent such as /tmp, where anyone may create
// names: it is used only when it is a real directory (no link), owned by this user, with mode
// 0700, and created so when it is missing. When someone else holds the name, "<name>-<uid>"
// beside it is used under the same rules.
namespace PrivateFolder {
// The folder's path, or nothing when neither name can be made safe.
std::optional<QString> ensure(const QString &parent, const QString &name);
// The folder ensure would give, if it is there already; nothing is created.
std::optional<QString> existing(const QString &parent, const QString &name);
} // namespace PrivateFolder

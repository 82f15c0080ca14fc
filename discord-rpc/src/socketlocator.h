#pragma once

#include <QStringList>

namespace discordrpc {

// Every path where a running Discord may listen, in the order to try: discord-ipc-0 to -9 in the
// first of XDG_RUNTIME_DIR, TMPDIR, TMP and TEMP that is set (else /tmp), then in the sub-folders
// that sandboxed installs use.
QStringList candidateSocketPaths();

} // namespace discordrpc

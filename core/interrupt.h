#pragma once

// Stopping a run at once, leaving no unfinished file behind.
//
// The file writers create every temporary file through beginTemporary and
// move it into place through finishTemporary, so the process knows at each
// moment which temporaries exist. stopAndRemoveTemporaries, called when the
// window closes or tessarine-split receives SIGINT, SIGTERM or SIGHUP, marks
// the process as stopped, removes every temporary in flight and keeps the
// registry locked until the process ends: no new temporary is begun and no
// rename half happens, so every file under a final name is whole.
//
// Temporary names begin with "." (hidden), hold the process id and end in
// ".~PID-N"; what a kill -9 or a power cut leaves behind is removed by the
// next run that writes into the same folder (removeStaleTemporaries), as
// long as the process named in it no longer exists.

#include <QByteArray>

#include <functional>

namespace tessarine::interrupt {

// True once the process has been stopped.
bool isStopped();

// Runs create (which makes the temporary file and returns its encoded path,
// or an empty array when it made none) under the registry's lock and records
// what it made. Returns false, without calling create, once stopped.
bool beginTemporary(const std::function<QByteArray()> &create);

// Forgets a temporary that the caller removed or renamed itself.
void forgetTemporary(const QByteArray &path);

// Runs rename (which moves the temporary into place or throws) under the
// registry's lock and forgets the temporary. Returns false, without calling
// rename, once stopped.
bool finishTemporary(const QByteArray &path, const std::function<void()> &rename);

// The temporary name for the encoded final path: "." + file name + suffix in
// the same folder, or "." + suffix alone when that name would be too long.
QByteArray temporaryNameFor(const QByteArray &finalPath, unsigned serial);

// Marks the process as stopped and removes every temporary in flight. The
// registry stays locked: call this only when the process ends right after.
// Safe to call once from any thread; a second call returns at once.
void stopAndRemoveTemporaries();

// Removes, once per folder and process, the temporaries of this program's
// naming in folder (the encoded folder of a final path) whose process no
// longer exists. Nothing else is touched.
void removeStaleTemporaries(const QByteArray &folder);

} // namespace tessarine::interrupt

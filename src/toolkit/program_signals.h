#pragma once
// The signals a desktop program meets besides its window's events.
//   - SIGXFSZ (a file size limit reached) is ignored: the write that passes the limit
//     fails with "File too large" and the run reports it, instead of the program
//     being killed.
//   - SIGTERM, SIGINT and SIGHUP end the program as closing its window does, through
//     Desktop::terminate(), so that what waits to be written (the results file's
//     lines) reaches the file first. The handler only writes the signal's number to
//     a pipe (async-signal-safe); the event loop reads it, also the nested event
//     processing inside a run and a message box's own loop, and terminates there.

namespace qv::tk {

class Desktop;

// Installs both for the life of the program; needs the application object. Call once.
void handleProgramSignals(Desktop& desktop);

}  // namespace qv::tk

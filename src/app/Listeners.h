// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The run's listeners put beside the form, as the start-up and the tests do it.

#include "run/ReviewLog.h"

#include <memory>

class ClassServer;
class RunRecorder;
class ServerClient;
class TForm1;
struct Settings;
namespace Archive {
class Sink;
}

namespace Listeners {

// Every run is written by recorder; the pupil gives a name and class first.
void journal(TForm1 &form, RunRecorder &recorder);
// A review after the grade of what log keeps.
void review(TForm1 &form, Review::Log &log, Review::Mode mode);
// The run is the class server's: the name screen asks the lesson's code, the client begins
// and sends the answers, and the grade shown is the server's.
void server(TForm1 &form, ServerClient &client);
// The pupil's program with a class server in settings: the client made from them and wired
// to form, what an earlier run left unsent sent first. Null without a server.
std::unique_ptr<ServerClient> servedBy(TForm1 &form, const Settings &settings);
// Every record the journal or the class server writes goes into the archive too.
void archive(RunRecorder &recorder, Archive::Sink &sink);
void archive(ClassServer &server, Archive::Sink &sink);

} // namespace Listeners

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Listeners.h"

#include "app/Settings.h"

#include "form/Unit1.h"
#include "net/ServerClient.h"
#include "results/RunRecorder.h"
#ifdef ORMIVAR_ARCHIVE
#include "archive/Sink.h"
#endif
#ifdef ORMIVAR_SERVER
#include "server/ClassServer.h"
#endif

namespace Listeners {

void journal(TForm1 &form, RunRecorder &recorder)
{
    form.AskForPupil = true;
    QObject::connect(&form, &TForm1::pupilGiven, &recorder, &RunRecorder::pupil);
    QObject::connect(&form, &TForm1::runBegun, &recorder, &RunRecorder::begun);
    QObject::connect(&form, &TForm1::runCounted, &recorder, &RunRecorder::counted);
    QObject::connect(&form, &TForm1::questionAnswered, &recorder, &RunRecorder::answered);
    QObject::connect(&form, &TForm1::runEnded, &recorder, &RunRecorder::ended);
    recorder.setCountsSwitches(form.CountSwitches);
    QObject::connect(&form, &TForm1::switchedAway, &recorder, &RunRecorder::switchedAway);
    // Said by the writing thread, shown by the window's.
    QObject::connect(&recorder, &RunRecorder::kept, &form, &TForm1::ShowKept, Qt::QueuedConnection);
}

void review(TForm1 &form, Review::Log &log, Review::Mode mode)
{
    form.ReviewMode = mode;
    form.ReviewItems = &log;
    QObject::connect(&form, &TForm1::runBegun, &form, [&log] { log.begun(); });
    QObject::connect(&form, &TForm1::runCounted, &form,
                     [&log](const RunEvents::Counted &c) { log.counted(c); });
    QObject::connect(&form, &TForm1::questionAnswered, &form,
                     [&log](const RunEvents::Answered &a) { log.answered(a); });
    QObject::connect(&form, &TForm1::runEnded, &form,
                     [&log](const RunEvents::Ended &e) { log.ended(e); });
}

void server(TForm1 &form, ServerClient &client)
{
    form.AskForPupil = true;
    form.ServerMode = true;
    form.ShowServedTimeUnknown();
    QObject::connect(&form, &TForm1::identificationShown, &client, &ServerClient::hello);
    QObject::connect(&form, &TForm1::pupilForServer, &client, &ServerClient::begin);
    QObject::connect(&client, &ServerClient::begun, &form, &TForm1::BeginServedRun);
    QObject::connect(&client, &ServerClient::rosterOffered, &form, &TForm1::ExpectRoster);
    QObject::connect(&form, &TForm1::rosterWanted, &client, &ServerClient::roster);
    QObject::connect(&client, &ServerClient::rosterGiven, &form, &TForm1::ShowRoster);
    QObject::connect(&client, &ServerClient::rosterRefused, &form, &TForm1::RefuseRoster);
    QObject::connect(&client, &ServerClient::refused, &form, &TForm1::RefuseIdentification);
    QObject::connect(&form, &TForm1::questionShown, &client, &ServerClient::shown);
    QObject::connect(&form, &TForm1::questionAnswered, &client, &ServerClient::answered);
    QObject::connect(&form, &TForm1::runEnded, &client, &ServerClient::ended);
    QObject::connect(&client, &ServerClient::waiting, &form, &TForm1::ShowAnswersWaiting);
    QObject::connect(&client, &ServerClient::graded, &form, &TForm1::ShowServerResult);
    QObject::connect(&client, &ServerClient::endedWaiting, &form, &TForm1::ShowServerWaiting);
    QObject::connect(&client, &ServerClient::beaten, &form, &TForm1::FollowServerTime);
}

std::unique_ptr<ServerClient> servedBy(TForm1 &form, const Settings &settings)
{
    if (settings.server.isEmpty())
        return nullptr;
    auto client = std::make_unique<ServerClient>(settings.server, settings.serverPin);
    server(form, *client);
    // What an earlier run left unsent goes first.
    client->deliverWaiting();
    return client;
}

#ifdef ORMIVAR_ARCHIVE
// Said on the writer's thread and taken there: the sink only queues it for its own thread.
void archive(RunRecorder &recorder, Archive::Sink &sink)
{
    QObject::connect(
        &recorder, &RunRecorder::written, &recorder,
        [&sink](const QString &name, const QByteArray &bytes) { sink.written(name, bytes); },
        Qt::DirectConnection);
}

#ifdef ORMIVAR_SERVER
void archive(ClassServer &server, Archive::Sink &sink)
{
    QObject::connect(
        &server, &ClassServer::recordWritten, &server,
        [&sink](const QString &name, const QByteArray &bytes) { sink.written(name, bytes); },
        Qt::DirectConnection);
}
#endif
#endif

} // namespace Listeners

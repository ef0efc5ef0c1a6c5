// Runs one database job of a window on a worker thread.
#include "ui/sql/USqlRunner.h"

#include "platform/base/Error.h"
#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <future>

// How often a stop request is sent again while the job goes on.
constexpr int StopRetryMilliseconds = 250;

TSqlRunner::TSqlRunner(QObject* Parent) : QObject(Parent), FRetry(new QTimer(this)) {
    FRetry->setInterval(StopRetryMilliseconds);
    connect(FRetry, &QTimer::timeout, this, [this] {
        std::string Ignored;
        if (FWorker.joinable() && FCanceller)
            (void)FCanceller->Cancel(Ignored);
    });
}

TSqlRunner::~TSqlRunner() {
    if (!FWorker.joinable())
        return;
    std::string Ignored;
    if (FCanceller)
        (void)FCanceller->Cancel(Ignored);
    // The job's end is not reported any more: the window is going away.
    FWorker.join();
    if (FConnection)
        FConnection->SetOwnerThread(std::thread::id());
}

void TSqlRunner::Start(db::Connection& Connection, std::function<void()> Job) {
    if (FWorker.joinable())
        throw EKestrova("A statement is still running.");
    FCanceller = Connection.MakeCanceller();
    FConnection = &Connection;
    FStopRequested = false;
    // The job waits until the connection is handed over, so that it cannot end (and hand the
    // connection back) before it was given.
    std::promise<void> HandedOver;
    std::shared_future<void> Go = HandedOver.get_future().share();
    FWorker = std::thread([this, &Connection, Go, Job = std::move(Job)] {
        Go.wait();
        std::exception_ptr Error;
        try {
            Job();
        } catch (...) {
            // Carried to the window's thread, which reports or rethrows it there.
            Error = std::current_exception();
        }
        Connection.SetOwnerThread(std::thread::id());
        QMetaObject::invokeMethod(
            this, [this, Error] { JobEnded(Error); }, Qt::QueuedConnection);
    });
    Connection.SetOwnerThread(FWorker.get_id());
    HandedOver.set_value();
}

void TSqlRunner::JobEnded(std::exception_ptr Error) {
    FRetry->stop();
    if (FWorker.joinable())
        FWorker.join();
    FCanceller.reset();
    emit Finished(Error);
}

bool TSqlRunner::Stop(std::string& Error) {
    if (!FWorker.joinable() || !FCanceller) {
        Error = "No statement is running.";
        return false;
    }
    FStopRequested = true;
    FRetry->start();
    return FCanceller->Cancel(Error);
}

void TSqlRunner::WaitForFinished() {
    while (FWorker.joinable())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void TSqlRunner::Post(std::function<void()> Action) {
    QMetaObject::invokeMethod(this, std::move(Action), Qt::QueuedConnection);
}

// Runs one database job of a window on a worker thread, so that the window keeps painting and
// answering while the server works, and lets the user stop it.
#pragma once

#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace db {
class Connection;
class StatementCanceller;
} // namespace db

/// One job at a time on one connection. While the job runs the connection belongs to the worker
/// thread (any other use of it is refused by the connection) and Stop asks the server to cancel the
/// running statement. Finished is emitted on the window's thread once the job has ended and the
/// connection is handed back.
class TSqlRunner : public QObject {
    Q_OBJECT
public:
    explicit TSqlRunner(QObject* Parent = nullptr);
    /// Stops a running job and waits for its end.
    ~TSqlRunner() override;

    /// Starts Job on a worker thread with the connection handed to it. Throws EKestrova when a job
    /// runs already, and the connection's errors when it is not connected.
    void Start(db::Connection& Connection, std::function<void()> Job);
    bool IsRunning() const { return FWorker.joinable(); }
    /// Asks the server to stop the running statement; the job then fails with ORA-01013. The
    /// request is sent again now and then until the job ends, since a request that arrives between
    /// two statements stops nothing. False (with the reason) when no job runs or the request could
    /// not be sent.
    [[nodiscard]] bool Stop(std::string& Error);
    /// Whether Stop was asked during this job; jobs of several statements check it between them.
    bool StopRequested() const { return FStopRequested.load(); }
    /// Waits on the window's thread, letting its events run, until the job has ended and Finished
    /// has been emitted.
    void WaitForFinished();

    /// Runs Action on the window's thread (queued); for jobs that report progress.
    void Post(std::function<void()> Action);

signals:
    /// The job ended; Error holds its exception (null when it succeeded).
    void Finished(std::exception_ptr Error);

private:
    void JobEnded(std::exception_ptr Error);

    std::thread FWorker;
    db::Connection* FConnection = nullptr;
    std::shared_ptr<db::StatementCanceller> FCanceller;
    std::atomic<bool> FStopRequested{false};
    class QTimer* FRetry;
};

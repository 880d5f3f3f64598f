#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/Mark.h"

class AlertPresenter;
class BackendClient;
class CloudDefaults;
class CloudEngine;
class NetworkMonitor;
class UiScheduler;

/// Keeps the user's marks and the device's photo statistics in step with the
/// backend: watches the network, synchronises on a new connection and every
/// 15 minutes while connected (the engine decides whether one is due),
/// fetches the marks changed on the backend before it uploads the ones
/// changed here, one at a time. It counts as connected while the network
/// monitor sees a network, or else while the backend answers: a backend the
/// machine reaches by a way the monitor does not see (an address of its own
/// interface, no route in the main table) is online when it answers. All of
/// it runs on the UI thread; the network monitor's reports are posted there.
class BackendController {
public:
    static constexpr int kSyncMinutes = 15;
    static constexpr const char* kDontAskKey = "account.dontaskforcreation";

    using Finish = std::function<void()>;

    BackendController(BackendClient& client, CloudEngine& engine, UiScheduler& ui, CloudDefaults& defaults,
                      std::string photosFolder,
                      std::function<std::unique_ptr<NetworkMonitor>()> makeMonitor);
    ~BackendController();
    BackendController(const BackendController&) = delete;
    BackendController& operator=(const BackendController&) = delete;

    /// At start: reads the stored session and has the backend confirm it.
    /// While the backend cannot be reached it is asked again: on Refresh, on
    /// the timer, on a new connection, and ever later on a timer of its own.
    void restoreSession();

    void startNetworkMonitor();
    /// The application pauses: the monitor is cancelled (the next start
    /// makes a new one).
    void stopNetworkMonitor();
    bool networkMonitorRunning() const noexcept { return networkmonitor_ != nullptr; }
    /// The monitor's report, on the UI thread. A network that went away
    /// makes the backend's earlier answers old news: without one, only a
    /// new answer counts.
    void onPathUpdate(bool satisfied, const std::string& description);
    /// Whether the backend answered a request (the client reports each).
    void onBackendAnswer(bool answered);
    /// Marks and statistics, each when the engine says it is due.
    void sync();
    /// A mark synchronisation now (after a login, and from `sync`).
    void syncMarks(Finish finish);
    /// The marks list's refresh: `finish` runs when the synchronisation ends,
    /// or at once when it cannot start.
    void syncMarksFromList(Finish finish);
    void syncStats(Finish finish);
    /// The immediate upload of a mark the engine reports changed, when a
    /// user is logged in and the machine is connected; not connected, the
    /// back-off asks the backend soon and the mark goes up once it answers.
    void uploadChangedMark(const std::string& id);
    void handleMarkUploaded(const Mark& sent, const std::optional<Mark>& stored, const std::string& message);
    /// Once per installation, while connected and nobody is logged in:
    /// whether the user wants an account ("yes" runs `openAccountScreen`).
    void askForAccountCreation(AlertPresenter& presenter, std::function<void()> openAccountScreen);

    /// Called after every mark synchronisation and every answer to an upload,
    /// when the engine's marks may have changed (a list re-reads them then);
    /// an observer that answers false is dropped.
    void observeMarks(std::function<bool()> observer) { markObservers_.push_back(std::move(observer)); }

    /// The delay of the next attempt to reach the backend about the stored
    /// session, a logout or marks whose upload failed; it doubles up to the
    /// synchronisation period.
    static constexpr std::chrono::seconds kFirstRetry{15};
    /// The longest wait between those attempts while marks made here wait
    /// to go up: each attempt is one cheap request while the backend is
    /// away, and the marks reach it soon after it is back, however long the
    /// outage was.
    static constexpr std::chrono::seconds kUnsentMarksRetry{30};

    /// What went wrong in the last mark synchronisation, for the person who
    /// asked for it (a mark the backend refused, no connection); empty when
    /// it went through.
    const std::string& lastSyncProblem() const noexcept { return lastSyncProblem_; }

    /// The monitor sees a network, or the backend answered last.
    bool connected() const noexcept { return connected_; }
    bool markSyncInProgress() const noexcept { return marksyncinprogress_; }
    bool statsSyncInProgress() const noexcept { return statssyncinprogress_; }
    BackendClient& client() noexcept { return client_; }
    CloudEngine& engine() noexcept { return engine_; }

private:
    /// Asks the backend about the stored session; `then` runs with its answer.
    void confirmSession(std::function<void(std::optional<std::string> problem)> then);
    /// Ends the logouts and confirms the session the backend missed.
    void retryPending();
    /// A mark synchronisation unless one runs, connected or not (its first
    /// request asks whether the backend answers): a user must be logged in
    /// and the engine's store ready. `finish` runs at its end, or at once.
    void startListSync(Finish finish);
    /// Keeps asking, ever later, while something waits for the backend;
    /// also while not connected, as only the backend's answer tells when
    /// it is back where the monitor sees no network.
    void scheduleRetry();
    /// Connected or not as the monitor and the backend's last answer say:
    /// a new connection syncs and starts the timer, a lost one stops it.
    void updateConnection(const std::string& description);
    /// A session to confirm, a logout to tell, marks that could not go up
    /// for want of the backend, or a logged-in user while not connected.
    bool waitsForBackend() const;
    /// Ends the back-off once nothing waits for the backend.
    void settleRetry();
    /// An upload that did not reach the backend: the back-off sends again.
    void uploadFailed();
    void marksChanged();
    bool canSync() const;
    void startMarkSync(Finish finish);
    void applyCloudMarks(std::optional<std::vector<Mark>> marks, const std::string& message,
                         const std::string& serverDate, Finish finish);
    void uploadLocalMarks(Finish finish);
    void uploadMarks(std::shared_ptr<std::vector<Mark>> marks, std::size_t index, Finish finish);
    void scheduleSync(int minutes);
    /// Takes the backend's id for a mark sent, and marks it in step unless it
    /// was changed again while the answer was on its way.
    void settleUploaded(const Mark& sent, const Mark& stored);
    /// Writes a mark as the backend has it into the engine (in step).
    void takeBackendMark(const Mark& mark);
    bool hasUnsentMarks();
    void noteProblem(const std::string& text);

    BackendClient& client_;
    CloudEngine& engine_;
    UiScheduler& ui_;
    CloudDefaults& defaults_;
    std::string photosFolder_;
    std::function<std::unique_ptr<NetworkMonitor>()> makeMonitor_;

    std::unique_ptr<NetworkMonitor> networkmonitor_;
    bool connected_ = false;
    bool pathSatisfied_ = false;
    bool backendAnswers_ = false;  // the last request sent got an answer
    bool marksyncinprogress_ = false;
    bool statssyncinprogress_ = false;
    std::optional<uint64_t> synctask_;
    std::optional<uint64_t> retrytask_;
    std::chrono::seconds retryDelay_ = kFirstRetry;
    bool retryShort_ = false;  // the pending attempt waits no longer than kUnsentMarksRetry
    bool confirming_ = false;
    bool uploadsWaiting_ = false;
    std::vector<std::function<void(std::optional<std::string>)>> confirmWaiters_;
    std::vector<std::function<bool()>> markObservers_;
    std::string lastSyncProblem_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

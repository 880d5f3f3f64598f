#include "cloud/BackendController.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "cloud/Alert.h"
#include "cloud/BackendClient.h"
#include "cloud/CloudController.h"
#include "cloud/CloudEngine.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudPlatform.h"
#include "cloud/CloudText.h"

namespace {

/// Bytes in decimal units as the screens write them ("%dB", "%.1fkB", ...).
std::string byteSizeText(int64_t bytes) {
    char text[32];
    if (bytes <= 1000) {
        std::snprintf(text, sizeof text, "%dB", static_cast<int>(bytes));
    } else if (bytes <= 1000000) {
        std::snprintf(text, sizeof text, "%.1fkB", static_cast<double>(static_cast<float>(bytes) / 1000.0f));
    } else if (bytes <= 1000000000) {
        std::snprintf(text, sizeof text, "%.1fMB", static_cast<double>(static_cast<float>(bytes) / 1e6f));
    } else {
        std::snprintf(text, sizeof text, "%.1fGB", static_cast<double>(static_cast<float>(bytes) / 1e9f));
    }
    return text;
}

/// The fields a user edits: equal when nothing changed between the two.
bool sameContent(const Mark& a, const Mark& b) {
    return a.dbid == b.dbid && a.active == b.active && a.location == b.location && a.group == b.group &&
           a.color == b.color && a.name == b.name && a.editedname == b.editedname && a.elevoff == b.elevoff;
}

}  // namespace

BackendController::BackendController(BackendClient& client, CloudEngine& engine, UiScheduler& ui,
                                     CloudDefaults& defaults, std::string photosFolder,
                                     std::function<std::unique_ptr<NetworkMonitor>()> makeMonitor)
    : client_(client),
      engine_(engine),
      ui_(ui),
      defaults_(defaults),
      photosFolder_(std::move(photosFolder)),
      makeMonitor_(std::move(makeMonitor)) {
    // The marks on the device stay the account's when it logs out; what is
    // made afterwards goes to whoever logs in next. A logout the backend
    // could not be told of is told again.
    client_.setLoggedOutHandler([this] {
        engine_.mark_cloudloggedout();
        // The marks not sent stay with the account; they go up when it logs in again.
        uploadsWaiting_ = false;
        scheduleRetry();
    });
    client_.setReachHandler([this](bool answered) { onBackendAnswer(answered); });
}

BackendController::~BackendController() {
    client_.setLoggedOutHandler({});
    client_.setReachHandler({});
    if (synctask_) {
        ui_.cancel(*synctask_);
    }
    if (retrytask_) {
        ui_.cancel(*retrytask_);
    }
}

void BackendController::restoreSession() {
    confirmSession([this](std::optional<std::string> problem) {
        if (problem) {
            scheduleRetry();
        } else if (client_.currentUser()) {
            sync();
        }
    });
}

void BackendController::confirmSession(std::function<void(std::optional<std::string>)> then) {
    confirmWaiters_.push_back(std::move(then));
    if (confirming_) {
        return;
    }
    confirming_ = true;
    std::weak_ptr<const bool> alive = alive_;
    client_.restoreSession([this, alive](std::optional<BackendError> error) {
        if (alive.expired()) {
            return;
        }
        confirming_ = false;
        std::optional<std::string> problem;
        if (client_.hasUnconfirmedSession()) {
            // Out of reach: the token is kept and asked about again.
            problem = error ? error->message : cloudText("backend_unreachable");
            cloudlog::info("backendcontroller: the stored session is not confirmed yet: " + *problem);
        } else {
            settleRetry();
        }
        auto waiters = std::move(confirmWaiters_);
        confirmWaiters_.clear();
        for (auto& waiter : waiters) {
            if (waiter) waiter(problem);
        }
    });
}

void BackendController::retryPending() {
    client_.retryLogouts();
    if (client_.hasUnconfirmedSession()) {
        confirmSession([this](std::optional<std::string> problem) {
            if (!problem) {
                sync();
            }
        });
    }
    scheduleRetry();
}

bool BackendController::waitsForBackend() const {
    // Not connected, a logged-in user waits for the backend too: where the
    // monitor sees no network, only asking tells when the backend is back.
    return client_.hasUnconfirmedSession() || client_.hasPendingLogouts() ||
           ((uploadsWaiting_ || !connected_) && client_.currentUser());
}

void BackendController::settleRetry() {
    if (waitsForBackend()) {
        return;
    }
    if (retrytask_) {
        ui_.cancel(*retrytask_);
        retrytask_.reset();
    }
    retryDelay_ = kFirstRetry;
}

void BackendController::uploadFailed() {
    uploadsWaiting_ = true;
    scheduleRetry();
}

void BackendController::scheduleRetry() {
    // The doubling goes on for the logouts; marks of this account not yet
    // sent (its session confirmed or not) keep the wait short, also when
    // they were made while a long wait ran.
    const bool marksWait = (client_.currentUser() || client_.hasUnconfirmedSession()) && hasUnsentMarks();
    if (retrytask_) {
        if (!marksWait || retryShort_) {
            return;
        }
        ui_.cancel(*retrytask_);
        retrytask_.reset();
    }
    const auto delay = marksWait ? std::min(retryDelay_, kUnsentMarksRetry) : retryDelay_;
    retryShort_ = delay <= kUnsentMarksRetry;
    std::weak_ptr<const bool> alive = alive_;
    retrytask_ = ui_.after(delay, [this, alive] {
        if (alive.expired()) {
            return;
        }
        retrytask_.reset();
        if (!waitsForBackend()) {
            retryDelay_ = kFirstRetry;
            return;
        }
        retryDelay_ = std::min(retryDelay_ * 2, std::chrono::seconds(std::chrono::minutes(kSyncMinutes)));
        retryPending();
        // Not connected, the fetch is what asks whether the backend answers.
        if (uploadsWaiting_ || !connected_) {
            startListSync({});
        }
    });
}

void BackendController::marksChanged() {
    auto observers = std::move(markObservers_);
    markObservers_.clear();
    std::vector<std::function<bool()>> kept;
    for (auto& observer : observers) {
        if (observer && observer()) {
            kept.push_back(std::move(observer));
        }
    }
    // Observers added while these ran come after them.
    markObservers_.insert(markObservers_.begin(), std::make_move_iterator(kept.begin()),
                          std::make_move_iterator(kept.end()));
}

void BackendController::startNetworkMonitor() {
    if (!networkmonitor_) {
        networkmonitor_ = makeMonitor_();
        cloudlog::debug("backendcontroller: network monitor initialized");
    }
    cloudlog::debug("backendcontroller: network monitor started");
    // The monitor reports on its own thread; everything the report changes
    // belongs to the UI thread, so the whole reaction is posted there.
    std::weak_ptr<const bool> alive = alive_;
    networkmonitor_->start([this, alive](bool satisfied, const std::string& description) {
        ui_.post([this, alive, satisfied, description] {
            if (!alive.expired()) {
                onPathUpdate(satisfied, description);
            }
        });
    });
}

void BackendController::stopNetworkMonitor() {
    if (!networkmonitor_)
        return;
    cloudlog::debug("backendcontroller: network monitor stopped");
    networkmonitor_.reset();
}

void BackendController::onPathUpdate(bool satisfied, const std::string& description) {
    if (pathSatisfied_ && !satisfied) {
        backendAnswers_ = false;
    }
    pathSatisfied_ = satisfied;
    updateConnection(description);
    if (!connected_) {
        // Nothing syncs meanwhile: the log says why.
        cloudlog::info("backendcontroller: offline (" + description + "); marks sync once the backend answers");
    }
}

void BackendController::onBackendAnswer(bool answered) {
    if (answered == backendAnswers_) {
        return;
    }
    backendAnswers_ = answered;
    updateConnection(answered ? "the backend answers" : "the backend does not answer");
}

void BackendController::updateConnection(const std::string& description) {
    const bool connected = pathSatisfied_ || backendAnswers_;
    if (connected && !connected_) {
        connected_ = true;
        cloudlog::info("backendcontroller: connected");
        cloudlog::debug("backendcontroller: info: (" + description + ")");
        sync();
        scheduleSync(kSyncMinutes);
    } else if (!connected && connected_) {
        connected_ = false;
        if (synctask_) {
            ui_.cancel(*synctask_);
            synctask_.reset();
        }
        cloudlog::info("backendcontroller: disconnected");
        cloudlog::debug("backendcontroller: info: (" + description + ")");
        // The back-off goes on asking: the backend's answer may come back
        // before the monitor sees a network, or without one.
        if (waitsForBackend()) {
            scheduleRetry();
        }
    }
}

void BackendController::scheduleSync(int minutes) {
    if (synctask_) {
        ui_.cancel(*synctask_);
    }
    std::weak_ptr<const bool> alive = alive_;
    synctask_ = ui_.after(std::chrono::minutes(minutes), [this, alive, minutes] {
        if (alive.expired()) {
            return;
        }
        synctask_.reset();
        sync();
        scheduleSync(minutes);
    });
}

bool BackendController::hasUnsentMarks() {
    const auto unsent = engine_.mark_idsBySource(0);
    return std::any_of(unsent.begin(), unsent.end(), [](const std::string& id) { return !id.empty(); });
}

void BackendController::noteProblem(const std::string& text) {
    if (!lastSyncProblem_.empty()) {
        lastSyncProblem_ += "\n";
    }
    lastSyncProblem_ += text;
}

void BackendController::sync() {
    // What the backend missed while out of reach comes first: the logouts
    // made meanwhile, and the stored session, whose confirmation syncs.
    if (connected_ && (client_.hasUnconfirmedSession() || client_.hasPendingLogouts())) {
        retryPending();
        if (client_.hasUnconfirmedSession()) {
            return;
        }
    }
    // Changes made here (offline ones above all) go up whenever there are
    // any, not only once the hourly fetch is due again.
    if (engine_.mark_shouldsync() || (canSync() && hasUnsentMarks())) {
        syncMarks({});
    }
    if (engine_.stats_shouldsync()) {
        syncStats({});
    }
}

bool BackendController::canSync() const {
    return client_.currentUser() && connected_ && engine_.mark_localstorageready();
}

void BackendController::syncMarks(Finish finish) {
    if (!canSync()) {
        return;
    }
    if (marksyncinprogress_) {
        cloudlog::debug("backendcontroller: Sync is already in progess");
        return;
    }
    startMarkSync(std::move(finish));
}

void BackendController::syncMarksFromList(Finish finish) {
    // Refresh asks the backend, connected or not (its answer is what tells),
    // what it missed while out of reach too; a session it cannot confirm is
    // said, as a sync that failed is.
    if (client_.hasUnconfirmedSession() || client_.hasPendingLogouts()) {
        retryPending();
        if (client_.hasUnconfirmedSession()) {
            lastSyncProblem_.clear();
            confirmSession([this, finish = std::move(finish)](std::optional<std::string> problem) mutable {
                if (problem) {
                    noteProblem(cloudText("marks_sync_failed") + " " + *problem);
                    if (finish) finish();
                    return;
                }
                startListSync(std::move(finish));
            });
            return;
        }
    }
    startListSync(std::move(finish));
}

void BackendController::startListSync(Finish finish) {
    if (!client_.currentUser() || !engine_.mark_localstorageready()) {
        if (finish) finish();
        return;
    }
    if (marksyncinprogress_) {
        cloudlog::debug("backendcontroller: Sync is already in progess");
        if (finish) finish();
        return;
    }
    startMarkSync(std::move(finish));
}

void BackendController::startMarkSync(Finish finish) {
    marksyncinprogress_ = true;
    lastSyncProblem_.clear();
    cloudlog::debug("backendcontroller: Sync marks with cloud");
    const std::string since = engine_.mark_cloudsyncstart();
    cloudlog::debug("backendcontroller: get marks since " + since);
    std::weak_ptr<const bool> alive = alive_;
    CloudController::findMarksNewerThan(
        client_, since,
        [this, alive, finish = std::move(finish)](std::optional<std::vector<Mark>> marks, const std::string& message,
                                                  std::optional<backendjson::Date> serverDate) {
            if (alive.expired()) {
                return;
            }
            applyCloudMarks(std::move(marks), message, serverDate ? serverDate->text() : "", finish);
        });
}

void BackendController::applyCloudMarks(std::optional<std::vector<Mark>> marks, const std::string& message,
                                        const std::string& serverDate, Finish finish) {
    if (!marks) {
        cloudlog::error("backendcontroller: creating mark failed: " + message);
        noteProblem(cloudText("marks_sync_failed") + " " + message);
        if (hasUnsentMarks()) {
            uploadFailed();
        }
        marksyncinprogress_ = false;
        if (finish) finish();
        return;
    }
    cloudlog::debug("backendcontroller: found " + std::to_string(marks->size()) + " marks");
    // A mark changed here and not yet uploaded keeps its local change unless
    // the backend's copy was changed later (on another device): the newer
    // change wins, by when it was made. The fetched copy is often the echo
    // of this device's own upload; the local change then goes up below.
    const std::vector<std::string> changedHere = engine_.mark_idsBySource(0);
    for (const Mark& mark : *marks) {
        if (std::find(changedHere.begin(), changedHere.end(), mark.objectId) != changedHere.end()) {
            const int64_t localEdit = engine_.mark_editedat(mark.objectId);
            const bool theirsIsNewer =
                mark.editedAt && localEdit > 0 && mark.editedAt->time.time_since_epoch().count() > localEdit;
            if (!theirsIsNewer) {
                cloudlog::debug("backendcontroller: keeping the local change of " + mark.objectId);
                continue;
            }
            cloudlog::debug("backendcontroller: the later change of " + mark.objectId + " replaces the local one");
        }
        // The backend's copy of a mark whose earlier upload lost its answer:
        // the device's copy goes up again and takes the backend's id then.
        if (!mark.localId.empty() && engine_.mark_exists(mark.localId)) {
            continue;
        }
        takeBackendMark(mark);
    }
    engine_.mark_cloudsyncdone(serverDate);
    uploadLocalMarks(std::move(finish));
}

void BackendController::takeBackendMark(const Mark& mark) {
    if (!mark.fitsEngine()) {
        cloudlog::error("backendcontroller: mark " + mark.objectId + " has a number out of range; skipped");
        return;
    }
    engine_.mark_createOrUpdate(mark.objectId, static_cast<int32_t>(mark.dbid), static_cast<int32_t>(mark.active),
                                mark.location.latitude, mark.location.longitude, mark.group, mark.color, mark.name,
                                mark.editedname, static_cast<int32_t>(mark.elevoff),
                                mark.createdAt ? mark.createdAt->text() : "",
                                mark.updatedAt ? mark.updatedAt->text() : "");
}

void BackendController::uploadLocalMarks(Finish finish) {
    auto marks = std::make_shared<std::vector<Mark>>();
    for (const std::string& id : engine_.mark_idsBySource(0)) {
        if (id.empty()) {
            continue;
        }
        if (auto mark = Mark::fromLocalStorage(engine_, id)) {
            marks->push_back(std::move(*mark));
        }
    }
    uploadMarks(marks, 0, [this, finish = std::move(finish)] {
        marksyncinprogress_ = false;
        marksChanged();
        if (finish) finish();
    });
}

void BackendController::uploadMarks(std::shared_ptr<std::vector<Mark>> marks, std::size_t index, Finish finish) {
    if (!connected_) {
        cloudlog::error("backendcontroller: cannot update marks. no connection");
        noteProblem(cloudText("marks_sync_offline"));
        finish();
        return;
    }
    if (index >= marks->size()) {
        cloudlog::info("backendcontroller: update marks done");
        uploadsWaiting_ = false;
        settleRetry();
        finish();
        return;
    }
    std::weak_ptr<const bool> alive = alive_;
    CloudController::markCreateOrUpdate(
        client_, (*marks)[index],
        [this, alive, marks, index, finish = std::move(finish)](std::optional<Mark> stored, const std::string& message,
                                                                bool refused) {
            if (alive.expired()) {
                return;
            }
            if (!stored && refused) {
                // This mark alone: it stays unsent, the others still go up.
                const Mark& mark = (*marks)[index];
                cloudlog::error("backendcontroller: mark refused: " + mark.description() + ": " + message);
                noteProblem(cloudText("marks_sync_refused") + " \"" + mark.displayName() + "\": " + message);
                uploadMarks(marks, index + 1, finish);
                return;
            }
            if (!stored) {
                cloudlog::error("backendcontroller: creating mark failed: " + message);
                noteProblem(cloudText("marks_sync_failed") + " " + message);
                uploadFailed();
                finish();
                return;
            }
            settleUploaded((*marks)[index], *stored);
            uploadMarks(marks, index + 1, finish);
        });
}

void BackendController::settleUploaded(const Mark& sent, const Mark& stored) {
    if (sent.objectId != stored.objectId) {
        engine_.mark_updateId(sent.objectId, stored.objectId);
    }
    const auto now = Mark::fromLocalStorage(engine_, stored.objectId);
    if (now && !sameContent(*now, sent)) {
        cloudlog::debug("backendcontroller: " + stored.objectId + " changed again; it goes up with the next sync");
        return;
    }
    if (!sameContent(stored, sent)) {
        // The backend kept a later change made on another device.
        cloudlog::debug("backendcontroller: the backend has a later change of " + stored.objectId);
        takeBackendMark(stored);
        return;
    }
    engine_.mark_updateSource(stored.objectId, 1);
}

void BackendController::uploadChangedMark(const std::string& id) {
    if (!connected_) {
        // The back-off asks the backend soon; the mark goes up once it answers.
        if (client_.currentUser()) {
            uploadsWaiting_ = true;
        }
        if (waitsForBackend()) {
            scheduleRetry();
        }
        return;
    }
    if (!client_.currentUser()) {
        // A session the backend has not confirmed yet: the mark goes up
        // with the others once it answers, soon.
        if (client_.hasUnconfirmedSession()) {
            scheduleRetry();
        }
        return;
    }
    auto mark = Mark::fromLocalStorage(engine_, id);
    if (!mark) {
        return;
    }
    std::weak_ptr<const bool> alive = alive_;
    CloudController::markCreateOrUpdate(client_, *mark,
                                        [this, alive, sent = *mark](std::optional<Mark> stored, const std::string& message,
                                                                    bool refused) {
                                            if (alive.expired()) {
                                                return;
                                            }
                                            if (!stored && !refused) {
                                                uploadFailed();
                                            }
                                            handleMarkUploaded(sent, stored, message);
                                        });
}

void BackendController::handleMarkUploaded(const Mark& sent, const std::optional<Mark>& stored,
                                           const std::string& message) {
    if (!stored) {
        cloudlog::error("backendcontroller: creating mark failed: " + message);
        return;
    }
    cloudlog::debug("backendcontroller: createdorupdated " + stored->description() + ", " + sent.objectId);
    settleUploaded(sent, *stored);
    marksChanged();
}

void BackendController::syncStats(Finish finish) {
    if (!canSync()) {
        return;
    }
    if (statssyncinprogress_) {
        cloudlog::debug("backendcontroller: Sync is already in progess");
        return;
    }
    const std::string deviceId = engine_.stats_getorcreatedeviceid();
    engine_.photobrowser_collectStats(photosFolder_);
    const int32_t count = engine_.photobrowser_statsPhotosCount();
    const int64_t size = engine_.photobrowser_statsPhotosSize();
    if (deviceId.empty()) {
        return;
    }
    cloudlog::debug("backendcontroller: Sync stats with cloud. Photos: #" + std::to_string(count) + ", " +
                    byteSizeText(size));
    statssyncinprogress_ = true;
    std::weak_ptr<const bool> alive = alive_;
    CloudController::deviceUpdateStats(client_, deviceId, size, count,
                                       [this, alive, finish = std::move(finish)](bool ok, const std::string& message) {
                                           if (alive.expired()) {
                                               return;
                                           }
                                           statssyncinprogress_ = false;
                                           // Recorded only when the backend has the numbers:
                                           // a failed upload is tried again at the next sync.
                                           if (ok) {
                                               engine_.stats_cloudsyncdone();
                                           } else {
                                               cloudlog::error("backendcontroller: stats sync failed: " + message);
                                           }
                                           if (finish) finish();
                                       });
}

void BackendController::askForAccountCreation(AlertPresenter& presenter, std::function<void()> openAccountScreen) {
    if (!connected_ || client_.currentUser() || defaults_.boolean(kDontAskKey).value_or(false)) {
        return;
    }
    defaults_.setBool(kDontAskKey, true);
    auto alert = std::make_shared<Alert>();
    alert->title = cloudText("marks");
    alert->message = cloudText("account_create");
    alert->actions.push_back(Alert::Action{cloudText("no"), Alert::ActionStyle::Default, {}});
    alert->actions.push_back(Alert::Action{cloudText("yes"), Alert::ActionStyle::Default,
                                           [open = std::move(openAccountScreen)] {
                                               if (open) open();
                                           }});
    presenter.present(alert, true);
}
